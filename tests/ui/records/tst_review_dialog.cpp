// A reviewer signs a record from the history window: the dialog asks the
// name, the password (again) and the meaning; what the bench's rules refuse
// is said in a message and nothing is added to the record.

#include "records/record_store.h"
#include "records/users.h"
#include "ui/records/history_window.h"
#include "ui/records/record_view.h"
#include "ui/records/review_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>

using namespace records;

namespace {

// Every user added in init() gets this password; "secret-2" in the data rows is the wrong one.
const QByteArray kPassword = "secret-1";

// The dialog's sign button.
QPushButton *signButton(ui::ReviewDialog &dialog)
{
    // Takes the dialog's first button box and returns nullptr when there is none, so the caller's
    // QVERIFY reports it instead of crashing.
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    return buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
}

// Counts events of the Review kind; a refused signature must leave 0 and an accepted one exactly
// 1.
int reviewEvents(const Record &record)
{
    return int(std::count_if(record.events.cbegin(), record.events.cend(),
                             [](const Event &e) { return e.kind == QLatin1String(kind::Review); }));
}

} // namespace

class TestReviewDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void signsOnlyWithNameAndPassword();
    void signsFromTheHistory_data();
    void signsFromTheHistory();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<RecordStore> store_;
    QString uuid_; // a record calibrated by "li"
};

void TestReviewDialog::initTestCase()
{
    // Test mode redirects standard locations, so the setting written below does not land in the
    // user's real configuration.
    QStandardPaths::setTestModeEnabled(true);
    // With self-approval off, "li" may review the record "li" calibrated but may not approve it.
    QSettings().setValue(QStringLiteral("records/allowSelfApproval"), false);
    // Set once for the whole run, before init() adds any user.
    Users::setMinimalCostForTests(true);
}

void TestReviewDialog::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    StoreConfig c;
    c.localPath = dir_->filePath(QStringLiteral("records.sqlite"));
    c.keyPath = dir_->filePath(QStringLiteral("key.ed25519"));
    store_ = std::make_unique<RecordStore>(c);
    RecordHeader h;
    h.boardId = QStringLiteral("B-1");
    h.operatorName = QStringLiteral("li");
    // The record's operator is "li", and the Ended event follows; this is the record that
    // openRow(0) shows later.
    uuid_ = store_->beginRecord(h);
    QVERIFY(store_->append(uuid_, Event{QString::fromLatin1(kind::Ended), QDateTime(), {}}));

    // Users are kept in the same SQLite file as the records.
    Users users(c.localPath);
    QString error;
    // "admin" is added first, acting as itself, and then adds the other three.
    QVERIFY2(users.add(QStringLiteral("admin"), Role::Administrator, kPassword, QStringLiteral("admin"), &error),
             qPrintable(error));
    // "wang" and "li" are reviewers and "zhao" only an operator, which gives the refusal rows
    // their cases.
    for (const auto &[name, role] :
         {std::pair{"wang", Role::Reviewer}, std::pair{"li", Role::Reviewer}, std::pair{"zhao", Role::Operator}})
        QVERIFY2(users.add(QLatin1String(name), role, kPassword, QStringLiteral("admin"), &error), qPrintable(error));
}

void TestReviewDialog::cleanup()
{
    store_.reset();
    dir_.reset();
}

// Nothing to sign without a name and a password; what was typed is what
// the signature asks for.
void TestReviewDialog::signsOnlyWithNameAndPassword()
{
    // Built with only the record's id, without a store, so only the form's own rules are checked
    // here.
    ui::ReviewDialog dialog(uuid_);
    QPushButton *sign = signButton(dialog);
    QVERIFY(sign);
    // Sign stays disabled until both the trimmed name and the password are non-empty: "  wang "
    // with no password is disabled, and a name of blanks disables it again.
    QVERIFY(!sign->isEnabled());
    dialog.nameEdit()->setText(QStringLiteral("  wang "));
    QVERIFY(!sign->isEnabled());
    dialog.passwordEdit()->setText(QString::fromLatin1(kPassword));
    QVERIFY(sign->isEnabled());
    dialog.nameEdit()->setText(QStringLiteral("   "));
    QVERIFY(!sign->isEnabled());
    dialog.nameEdit()->setText(QStringLiteral("  wang "));
    QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
    // Index 1 must be the "approved" meaning, as the request check shows.
    dialog.meaningBox()->setCurrentIndex(1);

    // The request trims the name ("  wang " gives "wang") and passes the password on as bytes.
    const ReviewRequest request = dialog.request();
    QCOMPARE(request.recordUuid, uuid_);
    QCOMPARE(request.name, QStringLiteral("wang"));
    QCOMPARE(request.password, kPassword);
    QCOMPARE(request.meaning, QStringLiteral("approved"));
}

void TestReviewDialog::signsFromTheHistory_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("meaning");
    QTest::addColumn<QString>("refusal"); // empty: signed

    QTest::newRow("reviewed") << "wang" << kPassword << "reviewed" << QString();
    QTest::newRow("approved") << "wang" << kPassword << "approved" << QString();
    // Only approving one's own calibration is refused.
    QTest::newRow("own record reviewed") << "li" << kPassword << "reviewed" << QString();
    QTest::newRow("own record approved") << "li" << kPassword << "approved"
                                         << "不能批准自己的记录";
    // A wrong password and an unknown name get the same message.
    QTest::newRow("wrong password") << "wang" << QByteArray("secret-2") << "reviewed"
                                    << "用户名或密码不正确";
    QTest::newRow("unknown user") << "nobody" << kPassword << "reviewed"
                                  << "用户名或密码不正确";
    // Here the expected text names the role the operator lacks.
    QTest::newRow("operator") << "zhao" << kPassword << "reviewed"
                              << "此操作需要 reviewer";
}

void TestReviewDialog::signsFromTheHistory()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, password);
    QFETCH(QString, meaning);
    QFETCH(QString, refusal);

    ui::HistoryWindow window(*store_);
    window.show();
    // Row 0 is the only record in the store.
    window.openRow(0);
    QVERIFY(window.recordView()->record());
    // Kept so the check below can show that exactly one event row was added, or none.
    const int eventsBefore = window.recordView()->eventsTable()->rowCount();
    auto *review = window.findChild<QPushButton *>(QStringLiteral("reviewButton"));
    QVERIFY(review && review->isEnabled());

    // The dialog and the message after it are modal: they are answered as
    // they come up.
    bool dialogSeen = false;
    QString message;
    // review->click() blocks in the dialog's modal loop and then in any message box's loop. A 10
    // ms timer still fires inside those loops, so it answers each one as it appears.
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // dialogSeen makes sure the dialog is filled and signed only once, even if it is still the
        // modal widget on a later tick.
        if (auto *dialog = qobject_cast<ui::ReviewDialog *>(modal); dialog && !dialogSeen) {
            dialogSeen = true;
            dialog->nameEdit()->setText(name);
            dialog->passwordEdit()->setText(QString::fromUtf8(password));
            dialog->meaningBox()->setCurrentIndex(dialog->meaningBox()->findData(meaning));
            signButton(*dialog)->click();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // If more than one box appears, the last text is kept.
            message = box->text();
            box->accept();
        }
    });
    answer.start();
    review->click();
    // Stopped once click() returns, which is after every modal loop has closed.
    answer.stop();
    QVERIFY(dialogSeen);

    const std::optional<Record> stored = store_->record(uuid_);
    QVERIFY(stored);
    if (!refusal.isEmpty()) {
        // A refusal message must contain both the fixed prefix and the specific reason.
        QVERIFY2(message.contains(QStringLiteral("未签名")) && message.contains(refusal), qPrintable(message));
        QCOMPARE(reviewEvents(*stored), 0);
        QCOMPARE(window.recordView()->eventsTable()->rowCount(), eventsBefore);
        return;
    }
    QVERIFY2(message.isEmpty(), qPrintable(message));
    QCOMPARE(reviewEvents(*stored), 1);
    // The signature is the record's last event, and its data carries the meaning and the signer's
    // name.
    const Event &signature = stored->events.constLast();
    QCOMPARE(signature.data.value(QStringLiteral("meaning")).toString(), meaning);
    QCOMPARE(signature.data.value(QStringLiteral("by")).toString(), name);
    // In none of the accepted rows, including "li" reviewing her own record, is a self-approval
    // mark stored.
    QVERIFY(!signature.data.contains(QStringLiteral("selfApproval")));
    // The record shown has the signature among its events.
    QCOMPARE(window.recordView()->eventsTable()->rowCount(), eventsBefore + 1);
    // The status text names the signed record's id.
    QCOMPARE(window.statusLabel()->text(), QStringLiteral("记录 %1 已签名。").arg(uuid_));
}

QTEST_MAIN(TestReviewDialog)
#include "tst_review_dialog.moc"
