// The verification dialog in the window: on the simulator a whole run (as
// found after reading the board, as left after write all) needs no typing;
// on a real tool the operator types what the reference instrument shows, or
// accepts the nominal value, and may cancel.

#include "support/app_fixture.h"

#include "model/verification/verification.h"
#include "records/record_store.h"
#include "records/references.h"
#include "records/users.h"
#include "ui/records/history_button.h"
#include "ui/records/references_dialog.h"
#include "ui/records/window_records.h"
#include "ui/verification/verification_dialog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace {

// Answers each prompt of the dialog as it comes, through its widgets, as an
// operator would; gives up (cancels) when more prompts come than expected.
class Typist : public QObject {
public:
    using Answer = std::function<void(ui::VerificationDialog &, int prompt)>;

    // Exercises VerificationDialog both as the window's own dialog and as one built by ownDialog
    // over settings.ini in dir_. Typist polls the dialog from the event loop and, while it
    // prompts, calls the test's answer with a zero-based prompt index; part, type, tick and column
    // drive widgets by object name and read table columns. init clears default settings groups and
    // builds an AppFixture with its link; windowWithRecords swaps in one that borrows a records
    // store and bench settings, released after the fixture in cleanup. dir_ is made once per test
    // object, so settings.ini carries over between test functions.
    Typist(ui::VerificationDialog &dialog, Answer answer) : dialog_(dialog), answer_(std::move(answer))
    {
        // The check runs only when the event loop turns, so answers arrive only while the code
        // under test is processing events; a 1 ms interval makes each prompt answered almost as
        // soon as it appears.
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Ticks while the dialog is not prompting do nothing and are not counted.
            if (!dialog_.isPrompting())
                return;
            // Past 20 prompts the run is cancelled so a test that keeps being asked ends instead
            // of looping; the count still rises, to 21, for that last prompt.
            if (++prompts_ > 20) {
                dialog_.cancelRun();
                return;
            }
            // prompts_ is already incremented, so the first prompt is passed as 0.
            answer_(dialog_, prompts_ - 1);
        });
        timer_.start();
    }
    // Counts prompts seen, including any that ended in the cancel above; tests compare it with the
    // number of points they expect to be asked.
    int prompts() const { return prompts_; }

private:
    // Held by reference, so the dialog must outlive the Typist; each test declares the Typist
    // after its dialog so it is destroyed first.
    ui::VerificationDialog &dialog_;
    Answer answer_;
    // The timer is a member, so it stops when the Typist goes out of scope.
    QTimer timer_;
    int prompts_ = 0;
};

template <class T>
T *part(QWidget &dialog, const char *name)
{
    // findChild matches the object name and gives null when no child has it; callers dereference
    // the result directly.
    return dialog.findChild<T *>(QString::fromLatin1(name));
}

void type(ui::VerificationDialog &d, const QString &text)
{
    // The text is set even when empty, and accept is clicked either way; the dialog decides
    // whether to take it or ask again.
    part<QLineEdit>(d, "Verification_reference")->setText(text);
    part<QPushButton>(d, "Verification_accept")->click();
}

// Ticks the reference of this serial in the dialog's list; false when it
// is not listed.
bool tick(ui::VerificationDialog &d, const QString &serial, bool on = true)
{
    auto *list = part<QListWidget>(d, "Verification_references");
    for (int i = 0; i < list->count(); ++i) {
        // Items are matched by the serial kept in Qt::UserRole, not by their visible text.
        if (list->item(i)->data(Qt::UserRole).toString() == serial) {
            list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    }
    return false;
}

model::verify::ReferenceStandard calibrator(const QString &serial, const QDate &due)
{
    model::verify::ReferenceStandard r;
    r.serial = serial;
    r.model = QStringLiteral("CPC6050");
    r.kind = model::verify::ReferenceKind::Pressure;
    r.range = QStringLiteral("0..100 kPa");
    r.unit = QStringLiteral("kPa");
    // Accuracy::parse gives an optional, dereferenced here without a check because the literal is
    // fixed.
    r.accuracy = *model::verify::Accuracy::parse(QStringLiteral("0.01%+0.002;k=2"));
    // Deriving the certificate from the serial lets a test check it later, "CNAS-P-1" for serial
    // "P-1".
    r.certificate = QStringLiteral("CNAS-") + serial;
    // The calibration date is one year before the due date, so passing yesterday as due gives an
    // overdue reference.
    r.calibratedOn = due.addYears(-1);
    r.due = due;
    return r;
}

QStringList column(QTableWidget *table, int c)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << table->item(r, c)->text();
    return texts;
}

} // namespace

class TestVerificationDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup()
    {
        // The fixture goes first because it borrows store_ and benchSettings_ (see
        // windowWithRecords); the store and settings go before the temporary directory their files
        // live in.
        fx.reset();
        store_.reset();
        benchSettings_.reset();
        recordsDir_.reset();
    }

    void asFoundAfterReadAsLeftAfterWriteAll();
    void operatorTypesReferences();
    void operatorCancels();
    void pointsAreKeptInTheSettings();
    void overdueReferenceIsRefusedUnlessAnAdministratorOverrides();
    void runRecordsItsReferencesAndConditions();
    void conditionsOfBeforeAreUsedOnlyOnceConfirmed();
    void chosenReferencesGoIntoTheRun();
    void judgementFromTheSettings();

private:
    // A dialog of the test's own, parented to the window, keeping its settings in dir_'s
    // settings.ini instead of the program's settings.
    std::unique_ptr<ui::VerificationDialog> ownDialog();
    // The window with a records database (and its settings) of its own.
    void windowWithRecords();
    // The window's own dialog, found by object name; null until the window has made it.
    ui::VerificationDialog *windowDialog()
    {
        return fx->window().findChild<ui::VerificationDialog *>(QStringLiteral("VerificationDialog"));
    }
    records::StoreConfig storeConfig() const
    {
        records::StoreConfig c;
        c.localPath = recordsDir_->filePath(QStringLiteral("records.sqlite"));
        c.keyPath = recordsDir_->filePath(QStringLiteral("records.key"));
        // 600000 ms is ten minutes, far longer than any test here.
        c.retryIntervalMs = 600000;
        return c;
    }
    std::unique_ptr<QTemporaryDir> recordsDir_;
    std::unique_ptr<records::RecordStore> store_;
    std::unique_ptr<QSettings> benchSettings_;

    std::unique_ptr<AppFixture> fx;
    // Made once for the whole test object, so settings.ini written by one test function is still
    // there for the next.
    QTemporaryDir dir_;
};

void TestVerificationDialog::init()
{
    // The window's own dialog keeps its points in the program's settings.
    QSettings().remove(QStringLiteral("verification"));
    QSettings().remove(QStringLiteral("environment"));
    fx = std::make_unique<AppFixture>();
    fx->attachLink();
}

std::unique_ptr<ui::VerificationDialog> TestVerificationDialog::ownDialog()
{
    return std::make_unique<ui::VerificationDialog>(fx->model(), &fx->window(),
                                                    dir_.filePath(QStringLiteral("settings.ini")));
}

// The whole bench story in the window on "SIM": connect and read the board,
// the status bar offers the verification as found; after write all it
// offers it as left. The program sets each reference itself, so nobody types,
// and each run is told to the journal with its kind.
void TestVerificationDialog::asFoundAfterReadAsLeftAfterWriteAll()
{
    // The simulator supplies each reference reading, which is why this run needs no prompts.
    ui::installSimulatorReference(fx->model(), fx->sim());
    QList<QJsonObject> notes;
    // Collects the data of every verification journal entry, so the test can count runs and read
    // what each reported.
    connect(&fx->model(), &model::BoardModel::journal, this, [&notes](const QString &kind, const QJsonObject &data) {
        if (kind == QLatin1String("verification"))
            notes << data;
    });
    auto clickButton = [this](const char *name) {
        auto *b = fx->find<QPushButton>(QString::fromLatin1(name));
        QVERIFY2(b && b->isEnabled(), name);
        b->click();
    };
    auto *offer = fx->find<QPushButton>(QStringLiteral("Command_verify"));
    QVERIFY(offer);

    QVERIFY(fx->connectThroughButtons());
    clickButton("Command_read_all");
    QVERIFY2(fx->messages.isEmpty(), qPrintable(fx->messages.join('\n')));
    // Reading the board makes the offer button offer the as-found run; nothing is journalled until
    // it is clicked.
    QCOMPARE(offer->text(), QStringLiteral("校准前校验"));
    // Offered, never started by itself.
    QVERIFY(notes.isEmpty());

    offer->click();
    auto *dialog = fx->window().findChild<ui::VerificationDialog *>(QStringLiteral("VerificationDialog"));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(part<QLabel>(*dialog, "Verification_title")->text(), QStringLiteral("校准前校验"));
    QCOMPARE(part<QLineEdit>(*dialog, "Verification_points")->text(), QStringLiteral("0,25,50,75,100"));

    // Should it ever ask, nobody answers: the run is cancelled and fails below.
    Typist typist(*dialog, [](ui::VerificationDialog &d, int) { d.cancelRun(); });
    // Snapshot of the simulated board's flash, compared after the run to show verification writes
    // nothing to it.
    const auto flashBefore = fx->sim().board().flash();
    part<QPushButton>(*dialog, "Verification_start")->click();

    QCOMPARE(typist.prompts(), 0);
    auto *table = part<QTableWidget>(*dialog, "Verification_table");
    QCOMPARE(table->rowCount(), 5);
    // Column 0 lists the percent of each point, in the order of the points field.
    QCOMPARE(column(table, 0), (QStringList{"0", "25", "50", "75", "100"}));
    QCOMPARE(column(table, 2), (QStringList{"0.000", "25.000", "50.000", "75.000", "100.000"}));
    // Column 5 follows 4 + 16 × percent / 100, so 25 % gives 8.000.
    QCOMPARE(column(table, 5), (QStringList{"4.000", "8.000", "12.000", "16.000", "20.000"}));
    QCOMPARE(column(table, 8), QStringList(5, QStringLiteral("合格")));
    QCOMPARE(part<QLabel>(*dialog, "Verification_verdict")->text(), QStringLiteral("校准前校验结论：合格"));
    QVERIFY(part<QPushButton>(*dialog, "Verification_start")->isEnabled());
    QVERIFY(!part<QPushButton>(*dialog, "Verification_cancel")->isEnabled());
    QVERIFY(fx->sim().board().flash() == flashBefore);
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.last().value(QStringLiteral("as")).toString(), QStringLiteral("found"));
    QCOMPARE(notes.last().value(QStringLiteral("passed")).toBool(), true);
    // The board id in the journal entry is the simulator's.
    QCOMPARE(notes.last().value(QStringLiteral("boardId")).toString(), QStringLiteral("100001"));
    // Done: no longer offered.
    QCOMPARE(offer->text(), QStringLiteral("校验"));

    // Closing keeps the dialog; clicking the offer again shows the same object, which is why table
    // and dialog stay valid below.
    dialog->close();
    clickButton("Command_write_all");
    QVERIFY2(fx->messages.isEmpty(), qPrintable(fx->messages.join('\n')));
    QCOMPARE(offer->text(), QStringLiteral("校准后校验"));
    // Writing all is not itself a verification run: the count stays at one.
    QCOMPARE(notes.size(), 1);

    offer->click();
    QVERIFY(dialog->isVisible());
    QCOMPARE(part<QLabel>(*dialog, "Verification_title")->text(), QStringLiteral("校准后校验"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("校准后校验"));
    // It opens clean: the as-found run is not shown as if it were this one.
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(part<QLabel>(*dialog, "Verification_verdict")->text(), QString());
    part<QPushButton>(*dialog, "Verification_start")->click();
    QCOMPARE(typist.prompts(), 0);
    QCOMPARE(table->rowCount(), 5);
    QCOMPARE(part<QLabel>(*dialog, "Verification_verdict")->text(), QStringLiteral("校准后校验结论：合格"));
    QCOMPARE(notes.size(), 2);
    QCOMPARE(notes.last().value(QStringLiteral("as")).toString(), QStringLiteral("left"));
    QCOMPARE(notes.last().value(QStringLiteral("completed")).toBool(), true);
    QCOMPARE(offer->text(), QStringLiteral("校验"));
}

// Typed, nominal and mistyped references; Enter in an empty field takes
// nothing.
void TestVerificationDialog::operatorTypesReferences()
{
    auto dialog = ownDialog();
    dialog->show();
    // Three points at the same percent give three prompts with the same nominal value.
    part<QLineEdit>(*dialog, "Verification_points")->setText(QStringLiteral("50,50,50"));
    // No simulator reference is installed here, so each point prompts; the pressure set on the
    // board is what the tool reads.
    fx->sim().board().setInputPressure(50.0);
    QStringList prompts;
    Typist typist(*dialog, [&prompts](ui::VerificationDialog &d, int prompt) {
        prompts << part<QLabel>(d, "Verification_prompt")->text();
        switch (prompt) {
        case 0:
            // An empty answer is not taken: the dialog asks again and its verdict label points to
            // the nominal button, all within this same prompt.
            type(d, QString()); // no reading: asked again, the nominal value only on its button
            QVERIFY(d.isPrompting());
            QVERIFY(part<QLabel>(d, "Verification_verdict")->text().contains(QStringLiteral("采用标称值")));
            // Taking the nominal value marks point 0 with Source::Nominal and its cell with the
            // nominal mark.
            part<QPushButton>(d, "Verification_nominal")->click();
            break;
        case 1:
            // A letter O in place of a zero is refused and echoed in the verdict label; the
            // correct entry that follows is taken.
            type(d, QStringLiteral("5O.1")); // mistyped: asked again
            QVERIFY(d.isPrompting());
            QVERIFY(part<QLabel>(d, "Verification_verdict")->text().contains(QStringLiteral("5O.1")));
            type(d, QStringLiteral("50.05"));
            break;
        default:
            // 51 against a nominal 50 is the one reading that fails, as column 8 shows.
            type(d, QStringLiteral("51"));
            break;
        }
    });
    part<QPushButton>(*dialog, "Verification_start")->click();

    // Retries inside one prompt do not count, since the callback handles them in the same tick:
    // three points give three prompts.
    QCOMPARE(typist.prompts(), 3);
    QVERIFY2(prompts.at(0).contains(QStringLiteral("第1/3点（50%）")), qPrintable(prompts.at(0)));
    // The prompt shows the point number, its percent and the nominal value with the unit as the
    // dialog writes it.
    QVERIFY(prompts.at(0).contains(QStringLiteral("50.000 Kpa")));
    auto *table = part<QTableWidget>(*dialog, "Verification_table");
    QCOMPARE(column(table, 2), (QStringList{"50.000 (标称)", "50.050", "51.000"}));
    QCOMPARE(column(table, 8), (QStringList{"合格", "合格", "不合格"}));
    QCOMPARE(part<QLabel>(*dialog, "Verification_verdict")->text(),
             QStringLiteral("校准前校验结论：不合格\n参考值为标称值，未测量。"));
    const model::Verification::Result &r = fx->model().verification().lastResult();
    QCOMPARE(r.points.at(0).source, model::Verification::Source::Nominal);
    QCOMPARE(r.points.at(1).source, model::Verification::Source::Measured);
    // The reference field is disabled once the run has ended.
    QVERIFY(!part<QLineEdit>(*dialog, "Verification_reference")->isEnabled());
}

void TestVerificationDialog::operatorCancels()
{
    auto dialog = ownDialog();
    dialog->show();
    Typist typist(*dialog, [](ui::VerificationDialog &d, int prompt) {
        // The first prompt is answered with 0 and the second cancelled, so one point is measured
        // and one row shown.
        if (prompt == 0)
            type(d, QStringLiteral("0"));
        else
            part<QPushButton>(d, "Verification_cancel")->click();
    });
    part<QPushButton>(*dialog, "Verification_start")->click();

    QCOMPARE(typist.prompts(), 2);
    QCOMPARE(part<QTableWidget>(*dialog, "Verification_table")->rowCount(), 1);
    QCOMPARE(part<QLabel>(*dialog, "Verification_verdict")->text(), QStringLiteral("校验已取消，未完成。"));
    const model::Verification::Result &r = fx->model().verification().lastResult();
    QVERIFY(r.cancelled);
    QVERIFY(!r.completed);
    // Cancelling leaves the board out of configuration mode.
    QVERIFY(!fx->sim().board().inConfigMode());
}

// The points the operator ran with are the bench's points from then on; a
// list that does not convert runs nothing.
void TestVerificationDialog::pointsAreKeptInTheSettings()
{
    ui::installSimulatorReference(fx->model(), fx->sim());
    // Each change of the settings goes to the audit trail of the configuration.
    QList<records::SettingChange> changes;
    const QVariant held = QSettings(dir_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
                              .value(QStringLiteral("verification/points"));
    // QSettings reads a comma-separated INI value back as a string list, so it is joined to match
    // the single text the dialog reports as the old value.
    const QString before = held.typeId() == QMetaType::QStringList ? held.toStringList().join(u',') : held.toString();
    {
        auto dialog = ownDialog();
        dialog->configurationChanged = [&changes](const QList<records::SettingChange> &c) { changes << c; };
        // "0,x" does not convert: no request goes to the board and no setting change is reported.
        part<QLineEdit>(*dialog, "Verification_points")->setText(QStringLiteral("0,x"));
        part<QPushButton>(*dialog, "Verification_start")->click();
        QVERIFY(part<QLabel>(*dialog, "Verification_verdict")->text().startsWith(QStringLiteral("校验点无效")));
        QVERIFY(fx->requests().isEmpty());
        QVERIFY(changes.isEmpty());

        // Spaces after commas are accepted; the points are saved without them, as "10,90".
        part<QLineEdit>(*dialog, "Verification_points")->setText(QStringLiteral("10, 90"));
        part<QPushButton>(*dialog, "Verification_start")->click();
        QCOMPARE(part<QTableWidget>(*dialog, "Verification_table")->rowCount(), 2);
    }
    QVERIFY(!changes.isEmpty());
    QCOMPARE(changes[0].setting, QStringLiteral("verification/points"));
    QCOMPARE(changes[0].oldValue, before);
    QCOMPARE(changes[0].newValue, QStringLiteral("10,90"));
    const QSettings settings(dir_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    QCOMPARE(model::VerificationSettings::fromSettings(settings).points, (QList<double>{10, 90}));
    // A new dialog reads the saved points back into its field.
    QCOMPARE(part<QLineEdit>(*ownDialog(), "Verification_points")->text(), QStringLiteral("10,90"));
}

void TestVerificationDialog::windowWithRecords()
{
    // The first fixture is released before the store and settings it will not share are made.
    fx.reset();
    recordsDir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(recordsDir_->isValid());
    store_ = std::make_unique<records::RecordStore>(storeConfig());
    benchSettings_ = std::make_unique<QSettings>(recordsDir_->filePath(QStringLiteral("bench.ini")),
                                                 QSettings::IniFormat);
    AppFixture::Options lent;
    lent.records = store_.get();
    lent.settings = benchSettings_.get();
    fx = std::make_unique<AppFixture>(lent);
    // The operator's name is answered without showing a dialog.
    fx->window().records().askOperatorName = [] { return QStringLiteral("Li"); };
    fx->attachLink();
}

// A reference past its due date keeps "开始校验" disabled, the dialog
// naming it and its due date; nothing is measured. An administrator (not
// an operator) lets it be used for the next run, with a reason that goes
// to the audit trail before the run.
void TestVerificationDialog::overdueReferenceIsRefusedUnlessAnAdministratorOverrides()
{
    windowWithRecords();
    // Switched on for this test and off again at its end, since it applies to records::Users as a
    // whole.
    records::Users::setMinimalCostForTests(true);
    {
        records::Users users(store_->localPath());
        QString error;
        QVERIFY2(
            users.add(QStringLiteral("boss"), records::Role::Administrator, "boss-pw", QStringLiteral("boss"), &error),
            qPrintable(error));
        QVERIFY2(users.add(QStringLiteral("op"), records::Role::Operator, "op-pw", QStringLiteral("boss"), &error),
                 qPrintable(error));
    }
    // Due yesterday, so the reference is already overdue today.
    const QDate yesterday = QDate::currentDate().addDays(-1);
    {
        records::References reg(store_->localPath());
        QString error;
        QVERIFY2(reg.add(calibrator(QStringLiteral("P-OLD"), yesterday), QStringLiteral("boss"), *store_, &error),
                 qPrintable(error));
    }
    QList<std::pair<QString, QByteArray>> answers;
    QStringList signInProblems;
    // Each sign-in request is logged and answered from the queue; an empty queue answers nothing,
    // as if the sign-in were cancelled.
    fx->window().records().askSignIn = [&](const QString &problem) -> std::optional<std::pair<QString, QByteArray>> {
        signInProblems << problem;
        if (answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    };
    ui::VerificationDialog *dialog = windowDialog();
    QVERIFY(dialog);
    // Refreshed so the list shows the reference added above.
    dialog->refreshReferences();
    auto *start = part<QPushButton>(*dialog, "Verification_start");
    auto *problem = part<QLabel>(*dialog, "Verification_referenceProblem");
    // With nothing ticked there is nothing to refuse, so start is enabled.
    QVERIFY(start->isEnabled());
    QVERIFY(tick(*dialog, QStringLiteral("P-OLD")));
    QVERIFY(!start->isEnabled());
    QVERIFY2(problem->text().contains(QStringLiteral("P-OLD")), qPrintable(problem->text()));
    QVERIFY2(problem->text().contains(yesterday.toString(Qt::ISODate)), qPrintable(problem->text()));
    // Calling start() directly, past the disabled button, still sends nothing to the board.
    dialog->start();
    QVERIFY(fx->requests().isEmpty());

    // An operator's password does not do; the administrator's does.
    dialog->askOverrideReason = [] { return std::optional<QString>(QStringLiteral("the new one is late")); };
    answers = {{QStringLiteral("op"), "op-pw"}, {QStringLiteral("boss"), "boss-pw"}};
    signInProblems.clear();
    auto *override = part<QPushButton>(*dialog, "Verification_override");
    QVERIFY(override->isEnabled());
    override->click();
    // Two sign-ins are asked: the operator's is refused, and the second request says an
    // administrator is needed; the administrator's is taken.
    QCOMPARE(signInProblems.size(), 2);
    QVERIFY2(signInProblems.at(1).contains(QStringLiteral("administrator")), qPrintable(signInProblems.at(1)));
    QVERIFY(start->isEnabled());
    // After the override the problem label names who allowed it.
    QVERIFY2(problem->text().contains(QStringLiteral("boss")), qPrintable(problem->text()));

    // Another choice is judged again: the override was for those references.
    QVERIFY(tick(*dialog, QStringLiteral("P-OLD"), false));
    QVERIFY(tick(*dialog, QStringLiteral("P-OLD")));
    QVERIFY(!start->isEnabled());
    records::Users::setMinimalCostForTests(false);
}

// A run from the window names the reference chosen and the tool's ammeter,
// and the conditions the operator typed; the record holds them, and the
// bench remembers both.
void TestVerificationDialog::runRecordsItsReferencesAndConditions()
{
    windowWithRecords();
    {
        records::References reg(store_->localPath());
        QString error;
        // Due in six months, so this reference is valid for the run.
        QVERIFY2(reg.add(calibrator(QStringLiteral("P-1"), QDate::currentDate().addMonths(6)), QStringLiteral("boss"),
                         *store_, &error),
                 qPrintable(error));
    }
    // The register is reached from the history window too.
    fx->find<QToolButton>(QStringLiteral("historyButton"))->click();
    auto *history = fx->window().findChild<ui::HistoryLauncher *>()->window();
    QVERIFY(history);
    auto *registerButton = history->findChild<QPushButton *>(QStringLiteral("referencesButton"));
    QVERIFY(registerButton && !registerButton->isHidden());
    registerButton->click();
    auto *registerPage = fx->window().findChild<ui::ReferencesDialog *>(QStringLiteral("ReferencesDialog"));
    QVERIFY(registerPage && registerPage->isVisible());
    // The register page lists the reference just added in its first row.
    QCOMPARE(registerPage->table()->item(0, 0)->text(), QStringLiteral("P-1"));
    registerPage->close();
    history->close();

    ui::installSimulatorReference(fx->model(), fx->sim());
    QVERIFY(fx->connectThroughButtons());
    fx->find<QPushButton>(QStringLiteral("Command_read_all"))->click();
    fx->find<QPushButton>(QStringLiteral("Command_verify"))->click();
    ui::VerificationDialog *dialog = windowDialog();
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(tick(*dialog, QStringLiteral("P-1")));
    // The temperature field may be prefilled, so it is cleared before typing.
    part<QLineEdit>(*dialog, "Verification_temperature")->clear();
    QTest::keyClicks(part<QLineEdit>(*dialog, "Verification_temperature"), QStringLiteral("21.5"));
    // A humidity that is not a number disables start and is echoed in the conditions label.
    QTest::keyClicks(part<QLineEdit>(*dialog, "Verification_humidity"), QStringLiteral("abc"));
    // A condition that is no number is refused visibly; nothing else is.
    QVERIFY(!part<QPushButton>(*dialog, "Verification_start")->isEnabled());
    QVERIFY(part<QLabel>(*dialog, "Verification_environment")->text().contains(QStringLiteral("abc")));
    part<QLineEdit>(*dialog, "Verification_humidity")->clear();
    QTest::keyClicks(part<QLineEdit>(*dialog, "Verification_humidity"), QStringLiteral("45"));
    QVERIFY(part<QPushButton>(*dialog, "Verification_start")->isEnabled());
    part<QPushButton>(*dialog, "Verification_start")->click();
    QVERIFY(fx->model().verification().lastResult().completed);

    // Read back from the records.
    const records::Page page = store_->list(records::Filter(), 0, 10);
    QJsonObject verification;
    for (const records::Summary &row : page.rows) {
        const auto record = store_->record(row.uuid);
        QVERIFY(record);
        for (const records::Event &e : record->events) {
            if (e.kind == QLatin1String("verification"))
                verification = e.data;
        }
    }
    QVERIFY(!verification.isEmpty());
    const QJsonArray references = verification.value(QStringLiteral("references")).toArray();
    // Two references: the ticked calibrator, then the tool's ammeter, of kind "current".
    QCOMPARE(references.size(), 2);
    QCOMPARE(references.at(0).toObject().value(QStringLiteral("serial")).toString(), QStringLiteral("P-1"));
    QCOMPARE(references.at(0).toObject().value(QStringLiteral("certificate")).toString(), QStringLiteral("CNAS-P-1"));
    QCOMPARE(references.at(1).toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("current"));
    QCOMPARE(references.at(1).toObject().value(QStringLiteral("accuracy")).toString(), QStringLiteral("0.01%+0.0015"));
    const QJsonObject environment = verification.value(QStringLiteral("environment")).toObject();
    QCOMPARE(environment.value(QStringLiteral("temperature")).toDouble(), 21.5);
    QCOMPARE(environment.value(QStringLiteral("humidity")).toDouble(), 45.0);

    // The bench remembers the choice, and the conditions for the shift.
    QSettings bench;
    QCOMPARE(bench.value(QStringLiteral("verification/references")).toString(), QStringLiteral("P-1"));
    const model::verify::Environment shift = records::benchEnvironment(bench, QDate::currentDate());
    QCOMPARE(shift.temperature, std::optional<double>(21.5));
    QCOMPARE(shift.humidity, std::optional<double>(45.0));
}

// The conditions confirmed on another day are shown but not taken for
// today's: a run without them records none (and is not held up); "确认"
// makes them the bench's for today.
void TestVerificationDialog::conditionsOfBeforeAreUsedOnlyOnceConfirmed()
{
    ui::installSimulatorReference(fx->model(), fx->sim());
    {
        QSettings ini(dir_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("environment/temperature"), QStringLiteral("22.5"));
        ini.setValue(QStringLiteral("environment/humidity"), QStringLiteral("40"));
        // Conditions confirmed yesterday: shown in the fields but not counted as today's.
        ini.setValue(QStringLiteral("environment/confirmedAt"), QDate::currentDate().addDays(-1).toString(Qt::ISODate));
    }
    auto dialog = ownDialog();
    QCOMPARE(part<QLineEdit>(*dialog, "Verification_temperature")->text(), QStringLiteral("22.5"));
    QVERIFY(part<QLabel>(*dialog, "Verification_environment")->text().contains(QStringLiteral("今日尚未确认")));
    part<QPushButton>(*dialog, "Verification_start")->click();
    QVERIFY(fx->model().verification().lastResult().completed);
    // The run is not held up by unconfirmed conditions; it completes and records none.
    QVERIFY(fx->model().verification().lastResult().environment.empty());

    // Confirming makes the shown conditions today's, so the next run records them with source
    // "bench".
    part<QPushButton>(*dialog, "Verification_confirmEnvironment")->click();
    QVERIFY(part<QLabel>(*dialog, "Verification_environment")->text().contains(QStringLiteral("已确认")));
    part<QPushButton>(*dialog, "Verification_start")->click();
    const model::verify::Environment &e = fx->model().verification().lastResult().environment;
    QCOMPARE(e.temperature, std::optional<double>(22.5));
    QCOMPARE(e.humidity, std::optional<double>(40.0));
    QCOMPARE(e.source, QStringLiteral("bench"));
}

// The references chosen last are chosen again, as the register holds them;
// one past its due date stops the run before anything is sent, with a word
// in the dialog; those chosen and the tool's ammeter go into the run.
void TestVerificationDialog::chosenReferencesGoIntoTheRun()
{
    ui::installSimulatorReference(fx->model(), fx->sim());
    const QString registerPath = dir_.filePath(QStringLiteral("register.sqlite"));
    {
        records::StoreConfig config;
        config.localPath = registerPath;
        config.keyPath = dir_.filePath(QStringLiteral("register.key"));
        // The store is opened on the register path, with its key, before References is opened on
        // the same path.
        records::RecordStore store(config);
        records::References references(registerPath);
        for (const auto &[serial, due] :
             {std::pair{QStringLiteral("GOOD"), 30}, std::pair{QStringLiteral("OLD"), -1}}) {
            model::verify::ReferenceStandard r;
            r.serial = serial;
            r.model = QStringLiteral("MC6");
            r.unit = QStringLiteral("kPa");
            r.kind = model::verify::ReferenceKind::Pressure;
            r.certificate = QStringLiteral("CERT-") + serial;
            r.due = QDate::currentDate().addDays(due);
            QString error;
            QVERIFY2(references.add(r, QStringLiteral("admin"), store, &error), qPrintable(error));
        }
    }
    const QString ini = dir_.filePath(QStringLiteral("settings.ini"));
    QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("records/localPath"), registerPath);
    // Points this dialog at the register and marks OLD as the last choice, so it is ticked again
    // on opening.
    QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("verification/references"), QStringLiteral("OLD"));
    QList<QJsonObject> notes;
    connect(&fx->model(), &model::BoardModel::journal, this, [&notes](const QString &kind, const QJsonObject &data) {
        if (kind == QLatin1String("verification"))
            notes << data;
    });
    // The choice of before is ticked again, and refused beside the list.
    auto dialog = ownDialog();
    part<QLineEdit>(*dialog, "Verification_points")->setText(QStringLiteral("50"));
    QCOMPARE(dialog->chosenReferences(), QStringList{QStringLiteral("OLD")});
    QVERIFY(!part<QPushButton>(*dialog, "Verification_start")->isEnabled());
    // start() is refused before anything is sent: no board request and no journal entry.
    dialog->start();
    const QString refusal = part<QLabel>(*dialog, "Verification_referenceProblem")->text();
    QVERIFY2(refusal.contains(QStringLiteral("参考标准 OLD 已过校准有效期")), qPrintable(refusal));
    QVERIFY(fx->requests().isEmpty());
    QVERIFY(notes.isEmpty());

    QVERIFY(tick(*dialog, QStringLiteral("OLD"), false));
    QVERIFY(tick(*dialog, QStringLiteral("GOOD")));
    part<QPushButton>(*dialog, "Verification_start")->click();
    // The new choice is saved in place of the old one.
    QCOMPARE(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("verification/references")).toString(),
             QStringLiteral("GOOD"));
    // Removed because settings.ini carries over to the following test functions.
    QSettings(ini, QSettings::IniFormat).remove(QStringLiteral("verification/references"));
    QSettings(ini, QSettings::IniFormat).remove(QStringLiteral("records/localPath"));
    QCOMPARE(notes.size(), 1);
    const QJsonArray references = notes.last().value(QStringLiteral("references")).toArray();
    // The ticked GOOD first, then the tool's ammeter of kind "current".
    QCOMPARE(references.size(), 2);
    QCOMPARE(references.at(0).toObject().value(QStringLiteral("certificate")).toString(), QStringLiteral("CERT-GOOD"));
    QCOMPARE(references.at(1).toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("current"));
}

// The bench's decision rule and procedure: the dialog says them, measures up
// and back down, and shows each point's decision, U and TUR, and the
// hysteresis.
void TestVerificationDialog::judgementFromTheSettings()
{
    ui::installSimulatorReference(fx->model(), fx->sim());
    {
        QSettings settings(dir_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        // Written before the dialog is built, since the dialog takes its settings when it is made.
        settings.setValue(QStringLiteral("verification/points"), QStringLiteral("0,100"));
        settings.setValue(QStringLiteral("verification/decisionRule"), QStringLiteral("non-binary"));
        settings.setValue(QStringLiteral("verification/procedure"), QStringLiteral("up-down"));
    }
    auto dialog = ownDialog();
    const QString judgement = part<QLabel>(*dialog, "Verification_tolerance")->text();
    QVERIFY2(judgement.contains(QStringLiteral("非二元")) && judgement.contains(QStringLiteral("上行后下行")),
             qPrintable(judgement));
    part<QPushButton>(*dialog, "Verification_start")->click();

    auto *table = part<QTableWidget>(*dialog, "Verification_table");
    // Up then down over two points gives three rows: the top point is measured once, then 0 again
    // on the way down.
    QCOMPARE(column(table, 0), (QStringList{"0↑", "100↑", "0↓"}));
    QCOMPARE(column(table, 8), QStringList(3, QStringLiteral("合格")));
    // Column 11 shows each point's ratio with a slash, never the missing mark.
    for (const QString &tur : column(table, 11))
        QVERIFY2(tur.contains(QLatin1Char('/')) && !tur.startsWith(QStringLiteral("—")), qPrintable(tur));
    // No reference named: U leaves the input out, and says so.
    QVERIFY(column(table, 9).first().endsWith(QStringLiteral("†")));
    const QString notes = part<QLabel>(*dialog, "Verification_uncertainty")->text();
    // The notes also give the hysteresis between the up and down readings of 0 %, here 0 %.
    QVERIFY2(notes.contains(QStringLiteral("未计入参考标准")) && notes.contains(QStringLiteral("回差 0%")),
             qPrintable(notes));
}

QTEST_MAIN(TestVerificationDialog)
#include "tst_verification_dialog.moc"
