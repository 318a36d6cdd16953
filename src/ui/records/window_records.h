#pragma once

#include "records/record_keeper.h"
#include "ui/records/write_all_preview.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QLabel;
class QSettings;
class QStatusBar;
class QWidget;

namespace model {
class BoardModel;
}

#include "records/users.h"

#include <QElapsedTimer>

#include <memory>
#include <optional>
#include <utility>

namespace records {
class RecordStore;
}

namespace ui {

class WindowOperator;

// The window's side of the calibration records and of the look before a
// board is overwritten:
// - the record keeper on the window's model, with the operator's name
//   (asked once, "操作员", when the first record begins and none is
//   saved; kept in the settings as "records/operator");
// - the store's problems in the status line and the number of items still
//   waiting to be saved or sent in a panel of the status bar (shown only
//   when there are any); a problem never stops an operation;
// - "全部写入保存" first identifies the board, then shows what would
//   change and asks once, unless the operator chose "不再提示"
//   ("safety/confirmWriteAll"); another board than the one read is always
//   asked about;
// - "恢复校准前参数" writes back what the first read all of this
//   connection found, with the same look and the read-back, onto that
//   board only; the button can be used only while there is such an image.
//
// Without settings nothing is asked and nothing remembered (tests and
// benchmarks that drive the window directly); without a store nothing is
// recorded, but the as-found image is still kept for restoring.
class WindowRecords : public QObject {
    Q_OBJECT
public:
    WindowRecords(model::BoardModel &model, WindowOperator &op, QWidget *window, QStatusBar *statusBar,
                  QAbstractButton *restoreButton, records::RecordStore *store, QSettings *settings,
                  QObject *parent = nullptr);

    records::RecordKeeper &keeper() { return keeper_; }
    QLabel *queuePanel() const { return queuePanel_; }

    // The bodies of the buttons' operations.
    void readAll();
    void writeAll();
    void restoreAsFound();
    // The program ends: the open record ends and everything waiting goes to the store.
    void end();
    // Before an operation that changes the board: true when the records
    // know the operator (asked now when they do not; names with control
    // characters are refused and asked again) or nothing is recorded.
    // False, with a word in the status line, when no name was given: the
    // operation does not start.
    bool requireOperator();

    // A change of the bench's configuration into the audit trail, by the
    // operator now set; a problem shows in the status line.
    void recordConfiguration(const QList<records::SettingChange> &changes, const QString &reason = QString());

    // Tests answer here instead of the dialogs.
    std::function<WriteAllPreview::Answer(const model::ParameterOperations::PendingChanges &)> confirmWriteAll;
    std::function<QString()> askOperatorName;
    // Tests sign in here instead of the dialog (nullopt: cancelled).
    std::function<std::optional<std::pair<QString, QByteArray>>(const QString &problem)> askSignIn;

    // Once the bench has users, the operator is the user signed in: at the
    // start, and again before a board-changing operation after the idle
    // time ("access/idleMinutes", default 15) without a key or a click.
    bool usersRequired();
    bool signIn();
    QString signedInUser() const { return signedIn_; }

    // The store records go into; null when nothing is recorded.
    records::RecordStore *store() const;
    // Whether the bench has users, so an administrator can be asked for.
    bool hasUsers() { return usersRequired(); }
    // The hand that changes the bench's configuration now: on a bench with
    // users an administrator, who gives name and password for it (asked
    // again after a refusal, with why); on a bench without users the
    // operator. Nothing when cancelled, or nothing can be recorded; the
    // words why are in the status line then.
    std::optional<QString> confirmAdministrator();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool confirm(const model::ParameterOperations::PendingChanges &pending);
    void askOperatorIfNeeded();
    // Asks until a usable name is given (true) or none (false).
    bool askOperator();
    QString askOperatorOnce();
    void showQueue(int pending);
    void showProblem(const QString &text);

    model::BoardModel &m_;
    WindowOperator &op_;
    QPointer<QWidget> window_;
    QPointer<QAbstractButton> restore_;
    QPointer<records::RecordStore> store_;
    QSettings *settings_;
    QLabel *queuePanel_ = nullptr;
    records::RecordKeeper keeper_;
    std::unique_ptr<records::Users> users_;
    QString signedIn_;
    QElapsedTimer lastActivity_;
};

} // namespace ui
