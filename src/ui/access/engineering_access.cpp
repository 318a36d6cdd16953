/*
 * Puts an "工程师" button into the status bar and reveals the raw memory tab once the right access
 * code is given. switchOn sets on_, after which a click shows the tab again without asking for the
 * code.
 */
#include "ui/access/engineering_access.h"

#include "ui/language/language.h"
#include "ui/language/tr.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

namespace ui {

EngineeringAccess::EngineeringAccess(QTabWidget *tabs, QStatusBar *bar, QObject *parent) : QObject(parent), tabs_(tabs)
{
    // The status bar owns the button.
    button_ = new QToolButton(bar);
    button_->setObjectName(QStringLiteral("engineeringButton"));
    language::setText(button_, ui::Tr::tr("工程师"));
    language::setToolTip(button_, ui::Tr::tr("输入访问码，打开板卡内存页"));
    button_->setAutoRaise(true);
    connect(button_, &QToolButton::clicked, this, [this] {
        if (on_)
            switchOn(true);
        else
            askForCode();
    });
}

void EngineeringAccess::switchOn(bool showPage)
{
    on_ = true;
    // With the tab widget gone, on_ is still set and nothing else happens.
    if (!tabs_)
        return;
    tabs_->setTabVisible(kRawMemoryTab, true);
    if (showPage)
        tabs_->setCurrentIndex(kRawMemoryTab);
}

bool EngineeringAccess::askForCode()
{
    std::optional<QString> code;
    // When codeEntry is set it replaces the dialog entirely.
    if (codeEntry) {
        code = codeEntry();
    } else {
        bool ok = false;
        const QString text = QInputDialog::getText(
            button_ ? button_->window() : nullptr, language::display(ui::Tr::tr("工程师")),
            language::display(ui::Tr::tr("访问码:")), QLineEdit::Password, QString(), &ok);
        if (ok)
            code = text;
    }
    // Cancelling returns false without emitting refused; only a wrong code does that.
    if (!code)
        return false;
    if (!code_.isAccessCode(*code)) {
        emit refused(ui::Tr::tr("访问码不正确。"));
        return false;
    }
    switchOn(true);
    return true;
}

} // namespace ui
