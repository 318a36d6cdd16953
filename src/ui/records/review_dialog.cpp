/*
 * Shows a record's ID and asks for a name, a password and the meaning of the signature, then hands
 * them back as a review request. The sign button is enabled only while the trimmed name and the
 * password are both non-empty.
 */
#include "ui/records/review_dialog.h"

#include "ui/language/tr.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ui {

ReviewDialog::ReviewDialog(const QString &recordUuid, QWidget *parent) : QDialog(parent), uuid_(recordUuid)
{
    setWindowTitle(ui::Tr::tr("审核/批准记录"));
    auto *form = new QFormLayout(this);
    form->addRow(new QLabel(ui::Tr::tr("记录 %1").arg(recordUuid), this));
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("reviewName"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("reviewPassword"));
    password_->setEchoMode(QLineEdit::Password);
    meaning_ = new QComboBox(this);
    meaning_->setObjectName(QStringLiteral("reviewMeaning"));
    // Each item carries an untranslated key ("reviewed" or "approved") as its data. request()
    // reads that data, so the translated label never reaches the request.
    meaning_->addItem(ui::Tr::tr("已审核 (reviewed)"), QStringLiteral("reviewed"));
    meaning_->addItem(ui::Tr::tr("已批准 (approved)"), QStringLiteral("approved"));
    form->addRow(ui::Tr::tr("用户名:"), name_);
    form->addRow(ui::Tr::tr("密码:"), password_);
    form->addRow(ui::Tr::tr("签名含义:"), meaning_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(ui::Tr::tr("签名"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Nothing to sign without a name and a password: the button says so.
    auto update = [this, buttons] {
        buttons->button(QDialogButtonBox::Ok)
            ->setEnabled(!name_->text().trimmed().isEmpty() && !password_->text().isEmpty());
    };
    connect(name_, &QLineEdit::textChanged, this, update);
    connect(password_, &QLineEdit::textChanged, this, update);
    // Run once now, so the button starts disabled while both fields are still empty.
    update();
}

records::ReviewRequest ReviewDialog::request() const
{
    records::ReviewRequest r;
    r.recordUuid = uuid_;
    // The name is trimmed but the password is not. A password's leading or trailing spaces count,
    // while spaces around a name do not.
    r.name = name_->text().trimmed();
    // The password leaves as UTF-8 bytes, as the request's byte field expects.
    r.password = password_->text().toUtf8();
    r.meaning = meaning_->currentData().toString();
    return r;
}

} // namespace ui
