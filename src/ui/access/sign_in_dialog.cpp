/*
 * Shows a modal dialog on the stack asking for a name and password. It returns the trimmed name
 * and the password as UTF-8 bytes, or nullopt when the dialog is cancelled.
 */
#include "ui/access/sign_in_dialog.h"

#include "ui/language/tr.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ui::access {

std::optional<SignInAnswer> askSignIn(QWidget *parent, const QString &problem)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(ui::Tr::tr("登录"));
    auto *form = new QFormLayout(&dialog);
    // The explanation row appears only when a previous try was refused.
    if (!problem.isEmpty()) {
        auto *why = new QLabel(problem, &dialog);
        why->setWordWrap(true);
        form->addRow(why);
    }
    auto *name = new QLineEdit(&dialog);
    name->setObjectName(QStringLiteral("signInName"));
    auto *password = new QLineEdit(&dialog);
    password->setObjectName(QStringLiteral("signInPassword"));
    password->setEchoMode(QLineEdit::Password);
    form->addRow(ui::Tr::tr("用户名:"), name);
    form->addRow(ui::Tr::tr("密码:"), password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // OK is enabled only when the name holds a non-blank character and the password is not empty;
    // the password is not trimmed, so blanks in it count.
    auto update = [&] {
        buttons->button(QDialogButtonBox::Ok)
            ->setEnabled(!name->text().trimmed().isEmpty() && !password->text().isEmpty());
    };
    QObject::connect(name, &QLineEdit::textChanged, &dialog, update);
    QObject::connect(password, &QLineEdit::textChanged, &dialog, update);
    // Called once so that OK starts disabled on the empty fields.
    update();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The fields are still alive here because the dialog lives until the function returns.
    return SignInAnswer{name->text().trimmed(), password->text().toUtf8()};
}

} // namespace ui::access
