#include "ui/records/window_records.h"
#include "ui/access/sign_in_dialog.h"

#include "model/board_model.h"
#include "model/parameters/board_identity.h"
#include "records/record_store.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"
#include "ui/window/window_operator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QInputDialog>
#include <QLabel>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

namespace ui {

namespace {

const QString kOperatorKey = QStringLiteral("records/operator");
const QString kConfirmKey = QStringLiteral("safety/confirmWriteAll");

} // namespace

WindowRecords::WindowRecords(model::BoardModel &model, WindowOperator &op, QWidget *window, QStatusBar *statusBar,
                             QAbstractButton *restoreButton, records::RecordStore *store, QSettings *settings,
                             QObject *parent)
    : QObject(parent),
      m_(model),
      op_(op),
      window_(window),
      restore_(restoreButton),
      store_(store),
      settings_(settings),
      keeper_(model, store)
{
    if (settings_) {
        // A stored name that could not go into a record is asked for again.
        const QString name = settings_->value(kOperatorKey).toString();
        if (records::operatorNameProblem(name).isEmpty())
            keeper_.setOperatorName(name);
    }

    if (restore_) {
        restore_->setEnabled(keeper_.hasAsFound());
        connect(&keeper_, &records::RecordKeeper::asFoundChanged, restore_, &QAbstractButton::setEnabled);
    }

    if (statusBar) {
        queuePanel_ = new QLabel(statusBar);
        queuePanel_->setObjectName(QStringLiteral("StatusBar1_Records"));
        queuePanel_->setAlignment(Qt::AlignCenter);
        queuePanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        queuePanel_->hide();
        // Between the message panel (the status bar's one normal widget)
        // and the date.
        statusBar->insertPermanentWidget(1, queuePanel_);
    }

    if (store_ && settings_) {
        users_ = std::make_unique<records::Users>(store_->localPath());
        lastActivity_.start();
        qApp->installEventFilter(this);
        // A bench with users signs in as the window starts; the name in
        // the settings is nobody's signature.
        if (usersRequired()) {
            keeper_.setOperatorName(QString());
            QTimer::singleShot(0, this, [this] { signIn(); });
        }
    }
    if (store_) {
        connect(store_, &records::RecordStore::errorOccurred, this, &WindowRecords::showProblem);
        connect(store_, &records::RecordStore::queueChanged, this, &WindowRecords::showQueue);
        showQueue(store_->pendingForward());
        // What went wrong before the window was there (a refused address,
        // an unwritable database) shows once the window runs.
        const QString problem = store_->lastError();
        if (!problem.isEmpty())
            QTimer::singleShot(0, this, [this, problem] { showProblem(problem); });
    }
}

void WindowRecords::showQueue(int pending)
{
    if (!queuePanel_)
        return;
    language::setText(queuePanel_, ui::Tr::tr("待保存/发送的记录：%1").arg(pending));
    queuePanel_->setVisible(pending > 0);
}

void WindowRecords::showProblem(const QString &text)
{
    if (text.isEmpty())
        return;
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    op_.showStatus(ui::Tr::tr("校准记录：%1").arg(line));
}

bool WindowRecords::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
        lastActivity_.restart();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool WindowRecords::usersRequired()
{
    if (!users_)
        return false;
    // A database that cannot be read has its own message in the status
    // line, and keeps no records to sign.
    return users_->signInRequired();
}

bool WindowRecords::signIn()
{
    QString problem;
    for (;;) {
        std::optional<std::pair<QString, QByteArray>> answer;
        if (askSignIn) {
            answer = askSignIn(problem);
        } else if (auto a = access::askSignIn(window_, problem)) {
            answer = std::make_pair(a->name, a->password);
        }
        if (!answer)
            return false;
        const auto user = users_->signIn(answer->first, answer->second, records::Role::Operator, &problem);
        if (user) {
            signedIn_ = user->name;
            keeper_.setOperatorName(user->name);
            keeper_.setOperatorRole(records::roleKey(user->role));
            lastActivity_.restart();
            m_.status(ui::Tr::tr("已登录：%1").arg(user->name));
            return true;
        }
        // Refused visibly, and asked again.
    }
}

records::RecordStore *WindowRecords::store() const
{
    return store_.data();
}

std::optional<QString> WindowRecords::confirmAdministrator()
{
    if (!store_) {
        m_.status(ui::Tr::tr("没有校准记录库，无法记录此更改，未更改。"));
        return std::nullopt;
    }
    if (!usersRequired()) {
        if (!requireOperator())
            return std::nullopt;
        if (keeper_.operatorName().isEmpty()) {
            m_.status(ui::Tr::tr("未输入操作员姓名，未更改。"));
            return std::nullopt;
        }
        return keeper_.operatorName();
    }
    QString problem = ui::Tr::tr("此操作需要管理员登录。");
    for (;;) {
        std::optional<std::pair<QString, QByteArray>> answer;
        if (askSignIn) {
            answer = askSignIn(problem);
        } else if (auto a = access::askSignIn(window_, problem)) {
            answer = std::make_pair(a->name, a->password);
        }
        if (!answer) {
            m_.status(ui::Tr::tr("未经管理员确认，未更改。"));
            return std::nullopt;
        }
        // Refused visibly (a wrong password, or not an administrator), and asked again.
        if (const auto user = users_->signIn(answer->first, answer->second, records::Role::Administrator, &problem))
            return user->name;
    }
}

void WindowRecords::askOperatorIfNeeded()
{
    if (usersRequired()) {
        if (signedIn_.isEmpty())
            signIn();
        return;
    }
    if (!store_ || !settings_ || !keeper_.beginsRecord() || !keeper_.operatorName().isEmpty())
        return;
    askOperator();
}

bool WindowRecords::requireOperator()
{
    if (usersRequired()) {
        const int idleMinutes = settings_->value(QStringLiteral("access/idleMinutes"), 15).toInt();
        const bool idle = idleMinutes > 0 && lastActivity_.elapsed() > qint64(idleMinutes) * 60 * 1000;
        if (!signedIn_.isEmpty() && !idle)
            return true;
        signedIn_.clear();
        if (signIn())
            return true;
        m_.status(ui::Tr::tr("未登录，操作未开始，板卡未改变。"));
        return false;
    }
    if (!store_ || !settings_ || !keeper_.operatorName().isEmpty())
        return true;
    if (askOperator())
        return true;
    m_.status(ui::Tr::tr("未输入操作员姓名，操作未开始，板卡未改变。"));
    return false;
}

void WindowRecords::recordConfiguration(const QList<records::SettingChange> &changes, const QString &reason)
{
    if (!store_)
        return;
    QString error;
    records::recordConfigurationChange(*store_, keeper_.operatorName(), reason, changes, &error);
    if (!error.isEmpty())
        showProblem(error);
}

bool WindowRecords::askOperator()
{
    for (;;) {
        const QString name = askOperatorOnce().trimmed();
        if (name.isEmpty())
            return false; // asked again when the next record begins
        const QString problem = records::operatorNameProblem(name);
        if (problem.isEmpty()) {
            const QString before = settings_->value(kOperatorKey).toString();
            settings_->setValue(kOperatorKey, name);
            keeper_.setOperatorName(name);
            recordConfiguration({{QString::fromLatin1(records::setting::Operator), before, name, false}});
            return true;
        }
        // Refused visibly, and asked again.
        op_.message(problem);
    }
}

QString WindowRecords::askOperatorOnce()
{
    QString name;
    if (askOperatorName) {
        name = askOperatorName();
    } else {
        // The operation has not talked to the board yet; the question
        // comes before the read, not in the middle of it.
        QList<QCursor> cursors;
        while (const QCursor *cursor = QApplication::overrideCursor()) {
            cursors.prepend(*cursor);
            QApplication::restoreOverrideCursor();
        }
        name = QInputDialog::getText(window_, language::display(ui::Tr::tr("操作员")),
                                     language::display(ui::Tr::tr("请输入操作员姓名：")));
        for (const QCursor &cursor : cursors)
            QApplication::setOverrideCursor(cursor);
    }
    return name;
}

bool WindowRecords::confirm(const model::ParameterOperations::PendingChanges &pending)
{
    // Write all refuses fields that do not convert by itself, before
    // anything is sent; there is nothing to look at then. Another board
    // than the one read is always asked about, "不再提示" or not: it would
    // get every value of the window, the old board's ID and calibration too.
    const bool anotherBoard = !pending.known && !pending.previousBoardId.isEmpty();
    if (!settings_ || !pending.refusals.isEmpty() || (!anotherBoard && !settings_->value(kConfirmKey, true).toBool()))
        return true;
    const WriteAllPreview::Answer answer = confirmWriteAll ? confirmWriteAll(pending)
                                                           : WriteAllPreview::ask(pending, window_);
    if (answer.dontAskAgain)
        settings_->setValue(kConfirmKey, false);
    return answer.write;
}

void WindowRecords::readAll()
{
    askOperatorIfNeeded();
    m_.parameters().readAll();
}

void WindowRecords::writeAll()
{
    if (!requireOperator())
        return;
    // Fields that do not convert are refused by write all itself, before
    // anything is sent. Otherwise the board is identified first: after a
    // reconnect another board may be there, and the look must compare
    // with that board (or say that its values are unknown).
    if (m_.parameters().pendingChanges().refusals.isEmpty() && !m_.identity().confirm())
        return;
    if (!confirm(m_.parameters().pendingChanges())) {
        m_.status(ui::Tr::tr("全部写入保存已取消，板卡未改变。"));
        return;
    }
    m_.parameters().writeAll();
}

void WindowRecords::restoreAsFound()
{
    if (!requireOperator())
        return;
    bool declined = false;
    keeper_.restoreAsFound([this, &declined](const model::ParameterOperations::PendingChanges &pending) {
        declined = !confirm(pending);
        return !declined;
    });
    if (declined)
        m_.status(ui::Tr::tr("恢复校准前参数已取消，板卡未改变。"));
}

void WindowRecords::end()
{
    keeper_.end();
}

} // namespace ui
