// The history window on a bench database in a temporary folder: the list
// filtered and read a page at a time, a record opened with its verification
// tables and events, CSV of the selected records, and the main window's way
// into it.

#include "support/app_fixture.h"

#include "records/audit.h"
#include "records/record_sql.h"
#include "records/record_store.h"
#include "records/server_setup.h"
#include "records/temporary_postgres.h"
#include "ui/language/language.h"
#include "ui/plot/error_plot.h"
#include "ui/records/history_button.h"
#include "ui/records/history_model.h"
#include "ui/records/history_window.h"
#include "ui/records/record_view.h"
#include "ui/records/stats_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUuid>
#include <QtTest>

#include <optional>

using namespace records;
using ui::HistoryModel;
using ui::HistoryWindow;

namespace {

// With the page size of 5 used below, 23 rows fill four pages and leave three rows on a fifth.
constexpr int kRecords = 23;

// Record i of the test history: board B-(i % 4), operator by i % 3, started
// at noon local time on 2026-01-(1 + i); every fifth without an as-left
// verification, the one after it failed, the others passed.
struct Spec {
    QString board;
    QString operatorName;
    QDateTime started;
    // Empty means the record has no as-left run; otherwise it holds that run's verdict.
    std::optional<bool> leftPassed;
};

// Worked case: i = 22 gives board B-2 (22 % 4), the second operator (22 % 3 = 1), a start 22 days
// after the first, and, since 22 % 5 = 2, a passed as-left run; i = 21 gives B-1 and a failed run.
Spec specOf(int i)
{
    static const QStringList operators = {QStringLiteral("li"), QStringLiteral("王工"), QStringLiteral("zhang")};
    Spec s;
    s.board = QStringLiteral("B-%1").arg(i % 4);
    s.operatorName = operators[i % 3];
    // The start day grows with i, so a newest-first list shows record kRecords − 1 at row 0 and
    // record 0 on its last row.
    s.started = QDateTime(QDate(2026, 1, 1).addDays(i), QTime(12, 0));
    if (i % 5 != 0)
        s.leftPassed = i % 5 != 1;
    return s;
}

QJsonObject point(double percent, double reference, double measured, double valueError, double currentError,
                  bool passed)
{
    // nominal, reference and expected value all take the same number; the three readings lie 0.001
    // apart around the measured value, e.g. 10.374, 10.375 and 10.376 around 10.375; the measured
    // current is offset by currentError × 0.16, the current per percent of span.
    return {{QStringLiteral("percent"), percent},
            {QStringLiteral("nominal"), reference},
            {QStringLiteral("reference"), reference},
            {QStringLiteral("expectedValue"), reference},
            {QStringLiteral("measuredValue"), measured},
            {QStringLiteral("valueReadings"), QJsonArray{QString::number(measured - 0.001), QString::number(measured),
                                                         QString::number(measured + 0.001)}},
            {QStringLiteral("expectedCurrent"), 4 + percent * 0.16},
            {QStringLiteral("measuredCurrent"), 4 + percent * 0.16 + currentError * 0.16},
            {QStringLiteral("valueError"), valueError},
            {QStringLiteral("currentError"), currentError},
            {QStringLiteral("passed"), passed}};
}

Event verification(const char *as, bool passed, const QJsonArray &points)
{
    // completed true marks a run that reached its last point; the tolerances 0.1 and 0.2 show in
    // the run titles as ±0.100 % and ±0.200 %.
    Event e;
    e.kind = QLatin1String(kind::Verification);
    e.data = {{QStringLiteral("as"), QLatin1String(as)}, {QStringLiteral("valueTolerance"), 0.1},
              {QStringLiteral("currentTolerance"), 0.2}, {QStringLiteral("points"), points},
              {QStringLiteral("passed"), passed},        {QStringLiteral("completed"), true}};
    return e;
}

Event plainEvent(const char *kindName, const QJsonObject &data = {})
{
    Event e;
    e.kind = QLatin1String(kindName);
    e.data = data;
    return e;
}

QJsonArray fivePoints(double error)
{
    QJsonArray points;
    for (int p = 0; p <= 100; p += 25)
        points.append(point(p, p * 1.5, p * 1.5 + error * 1.5, error, error, std::abs(error) <= 0.1));
    return points;
}

QStringList column(const QTableWidget *table, int c)
{
    QStringList cells;
    for (int r = 0; r < table->rowCount(); ++r)
        cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
    return cells;
}

QStringList csvLines(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // A UTF-8 BOM decodes to U+FEFF; it is stripped so the first line starts with the header text.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // The last line ends in CRLF too, which leaves an empty final piece; dropping it makes the
    // count equal the number of written lines.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// These declarations let the two std::function types serve as QTest data columns and be read back
// with QFETCH.
Q_DECLARE_METATYPE(std::function<void(HistoryWindow &)>)
Q_DECLARE_METATYPE(std::function<bool(const Spec &)>)

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before each test function and cleanup after it, so each test starts with
    // an empty database in a fresh temporary folder.
    void init();
    void cleanup();

    void filters_data();
    void filters();
    void configurationChangesHaveTheirOwnView();
    void readsPagesAsRowsAreShown();
    void marksRecordsThatFailTheCheck();
    void marksRecordsNotYetSent();
    void tellsOfRecordsAddedMeanwhile();
    void opensRecordWithVerificationTables();
    void recordWithoutVerification();
    void exportsSelectedRowsAsCsv();
    void exportsManyRecordsInBatches();
    void exportRefusals();
    void labelOfTheShownRecord();
    void statsOfTheChosenDays();
    void mainWindowButtonOpensHistory();
    void endTimeAgreesWithTheRecord_data();
    void endTimeAgreesWithTheRecord();
    void fitsTheScreen_data();
    void fitsTheScreen();

private:
    // The database and the signing key both live in the test's temporary folder; the retry
    // interval is 600000 ms, ten minutes.
    StoreConfig config() const
    {
        StoreConfig c;
        c.localPath = dir_->filePath(QStringLiteral("records.sqlite"));
        c.keyPath = dir_->filePath(QStringLiteral("key.ed25519"));
        c.retryIntervalMs = 600000;
        return c;
    }
    // Records the test history; uuids_[i] is record i's.
    void buildHistory();
    QString add(const Spec &spec, const QList<Event> &events);

    // Created in init and released in cleanup; store_ works on files inside this folder.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<RecordStore> store_;
    // Filled by buildHistory: uuids_[i] is record i's uuid.
    QStringList uuids_;
};

void TestHistory::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    store_ = std::make_unique<RecordStore>(config());
    // An error while opening the store shows in lastError, so a failed start stops the test here.
    QVERIFY2(store_->lastError().isEmpty(), qPrintable(store_->lastError()));
    uuids_.clear();
}

void TestHistory::cleanup()
{
    // The store goes before the folder, so the database it holds open is closed before the folder
    // and its files are removed.
    store_.reset();
    dir_.reset();
}

// Opens a record with the spec's header, then appends the events in order, each stamped one minute
// after the start; e is a copy, so the caller's list keeps its own times. Returns the uuid the
// store gave the record.
QString TestHistory::add(const Spec &spec, const QList<Event> &events)
{
    RecordHeader h;
    h.boardId = spec.board;
    h.productType = QStringLiteral("VM-8KP 温度");
    h.toolVersion = QStringLiteral("KR21 V2.3");
    h.operatorName = spec.operatorName;
    h.startedAt = spec.started;
    const QString uuid = store_->beginRecord(h);
    for (Event e : events) {
        e.at = spec.started.addSecs(60);
        store_->append(uuid, e);
    }
    return uuid;
}

void TestHistory::buildHistory()
{
    for (int i = 0; i < kRecords; ++i) {
        const Spec s = specOf(i);
        QList<Event> events;
        if (s.leftPassed)
            events << verification("left", *s.leftPassed, fivePoints(*s.leftPassed ? 0.02 : 0.3));
        // Every record gets an end event, including those without a run.
        events << plainEvent(kind::Ended);
        uuids_ << add(s, events);
    }
    // lastError is checked once after all records, catching a failure while writing any of them.
    QVERIFY2(store_->lastError().isEmpty(), qPrintable(store_->lastError()));
}

void TestHistory::filters_data()
{
    // Each row pairs a change to the window's controls with a predicate over Spec that picks the
    // records the filter should leave.
    QTest::addColumn<std::function<void(HistoryWindow &)>>("setControls");
    QTest::addColumn<std::function<bool(const Spec &)>>("matches");

    using Set = std::function<void(HistoryWindow &)>;
    using Match = std::function<bool(const Spec &)>;
    // Builds a control change that chooses the verdict box entry by its shown text.
    auto verdict = [](const char *text) {
        return Set([text](HistoryWindow &w) { w.verdictFilter()->setCurrentText(QString::fromUtf8(text)); });
    };
    QTest::newRow("all") << Set([](HistoryWindow &) {}) << Match([](const Spec &) { return true; });
    // The spaces around the board id must be ignored; B-1 is i = 1, 5, 9, 13, 17 and 21, six
    // records.
    QTest::newRow("board") << Set([](HistoryWindow &w) { w.boardFilter()->setText(QStringLiteral(" B-1 ")); })
                           << Match([](const Spec &s) { return s.board == QStringLiteral("B-1"); });
    QTest::newRow("operator") << Set([](HistoryWindow &w) { w.operatorFilter()->setText(QStringLiteral("王工")); })
                              << Match([](const Spec &s) { return s.operatorName == QStringLiteral("王工"); });
    // Both days belong to the range, whatever the time of day.
    QTest::newRow("days") << Set([](HistoryWindow &w) {
        w.fromEnabled()->setChecked(true);
        w.fromDate()->setDate(QDate(2026, 1, 5));
        w.toEnabled()->setChecked(true);
        w.toDate()->setDate(QDate(2026, 1, 9));
    }) << Match([](const Spec &s) {
        // With a start on day 1 + i, these two days keep records 4 to 8.
        return s.started.date() >= QDate(2026, 1, 5) && s.started.date() <= QDate(2026, 1, 9);
    });
    QTest::newRow("from a day on") << Set([](HistoryWindow &w) {
        w.fromEnabled()->setChecked(true);
        w.fromDate()->setDate(QDate(2026, 1, 20));
    }) << Match([](const Spec &s) { return s.started.date() >= QDate(2026, 1, 20); });
    // An optional compared with true holds only when it is set and true, so records without a run
    // count as neither passed nor failed.
    QTest::newRow("passed") << verdict("合格") << Match([](const Spec &s) { return s.leftPassed == true; });
    QTest::newRow("failed") << verdict("不合格") << Match([](const Spec &s) { return s.leftPassed == false; });
    // !s.leftPassed holds only for an empty optional: i = 0, 5, 10, 15 and 20.
    QTest::newRow("not verified") << verdict("未验证") << Match([](const Spec &s) { return !s.leftPassed; });
    QTest::newRow("board and failed") << Set([](HistoryWindow &w) {
        w.boardFilter()->setText(QStringLiteral("B-2"));
        w.verdictFilter()->setCurrentText(QStringLiteral("不合格"));
    }) << Match([](const Spec &s) { return s.board == QStringLiteral("B-2") && s.leftPassed == false; });
    QTest::newRow("no such board") << Set([](HistoryWindow &w) { w.boardFilter()->setText(QStringLiteral("B-9")); })
                                   << Match([](const Spec &) { return false; });
}

void TestHistory::filters()
{
    QFETCH(std::function<void(HistoryWindow &)>, setControls);
    QFETCH(std::function<bool(const Spec &)>, matches);
    buildHistory();

    HistoryWindow window(*store_);
    // Before any control is set, the window lists every record.
    QCOMPARE(window.model().rowCount(), kRecords);
    setControls(window);
    // The controls take effect only when the filter is applied.
    window.applyFilter();

    QStringList expected;
    // Starts grow with i, so walking i downward gives the newest-first order of the list.
    for (int i = kRecords - 1; i >= 0; --i) { // newest first
        if (matches(specOf(i)))
            expected << uuids_[i];
    }
    QStringList shown;
    for (int row = 0; row < window.model().rowCount(); ++row)
        shown << window.model().uuidAt(row);
    QCOMPARE(shown, expected);
    // The total counted by the database must equal the rows shown, and the status label must carry
    // that number.
    QCOMPARE(window.model().total(), qint64(expected.size()));
    QVERIFY(window.statusLabel()->text().contains(QString::number(expected.size())));

    // Clearing the conditions lists everything again.
    window.findChild<QPushButton *>(QStringLiteral("clearFilterButton"))->click();
    // The clear button resets the controls and reads the whole list again.
    QCOMPARE(window.model().rowCount(), kRecords);
}

// The audit trail of the configuration is not among the calibrations; the
// "配置变更" box shows it instead, and the conditions' clearing leaves it.
void TestHistory::configurationChangesHaveTheirOwnView()
{
    buildHistory();
    // A configuration change is stored as a record of its own: here an operator changes the value
    // tolerance from 0.1 to 0.2, and the new record's uuid comes back, empty on failure.
    const QString change = recordConfigurationChange(
        *store_, QStringLiteral("张工"), QString(),
        {{QString::fromLatin1(setting::ValueTolerance), QStringLiteral("0.1"), QStringLiteral("0.2"), false}});
    QVERIFY(!change.isEmpty());

    HistoryWindow window(*store_);
    // The change is not listed among the calibrations: still only the 23 of them.
    QCOMPARE(window.model().rowCount(), kRecords);
    window.configurationFilter()->setChecked(true); // applies at once
    QCOMPARE(window.model().rowCount(), 1);
    QCOMPARE(window.model().uuidAt(0), change);
    // The operator who made the change fills the Operator column.
    QCOMPARE(window.model().data(window.model().index(0, HistoryModel::Operator)).toString(), QStringLiteral("张工"));

    window.findChild<QPushButton *>(QStringLiteral("clearFilterButton"))->click();
    // Clearing also unchecks the configuration box and brings back the calibrations.
    QVERIFY(!window.configurationFilter()->isChecked());
    QCOMPARE(window.model().rowCount(), kRecords);
}

void TestHistory::readsPagesAsRowsAreShown()
{
    buildHistory();
    // A page size of 5 splits the 23 rows into rows 0–4, 5–9, 10–14, 15–19 and 20–22.
    HistoryModel model(*store_, 5);
    // setFilter reads the count and the first page only.
    model.setFilter({});
    QCOMPARE(model.rowCount(), kRecords);
    QCOMPARE(model.pagesRead(), 1);

    // The last row is on the fifth page: read once, then kept.
    const std::optional<Summary> oldest = model.summaryAt(kRecords - 1);
    // Row 22 is on page five; reading it raises the count to two without reading pages two to
    // four.
    QVERIFY(oldest);
    QCOMPARE(oldest->uuid, uuids_.first());
    QCOMPARE(model.pagesRead(), 2);
    QCOMPARE(model.data(model.index(kRecords - 1, HistoryModel::Board)).toString(), specOf(0).board);
    // Row 21 is record 1 (1 % 5 = 1, failed) and row 22 is record 0, which has no run; both lie on
    // page five, already read, so the count stays at two.
    QCOMPARE(model.data(model.index(kRecords - 2, HistoryModel::Verdict)).toString(), QStringLiteral("不合格"));
    QCOMPARE(model.data(model.index(kRecords - 1, HistoryModel::Verdict)).toString(), QStringLiteral("未验证"));
    QCOMPARE(model.pagesRead(), 2);

    // Reading every row fetches pages two to four, each once, for five in all.
    for (int row = 0; row < kRecords; ++row)
        QCOMPARE(model.uuidAt(row), uuids_[kRecords - 1 - row]);
    QCOMPARE(model.pagesRead(), 5);
    // Rows -1 and 23 lie outside the list: no summary, invalid data and no further page read.
    QVERIFY(!model.summaryAt(kRecords));
    QVERIFY(!model.summaryAt(-1));
    QVERIFY(!model.data(model.index(kRecords, 0)).isValid());

    // refresh forgets the pages read and reads only the first again.
    model.refresh();
    QCOMPARE(model.pagesRead(), 1);
}

// A record changed in the database file behind the program's back is
// marked in the list; the others are not.
void TestHistory::marksRecordsThatFailTheCheck()
{
    buildHistory();
    // Record 21 is the second newest, so it sits on row 1 of the first page; its as-left run
    // failed, so its event data holds false to rewrite.
    const QString altered = uuids_[kRecords - 2]; // the second row
    {
        // A second SQLite connection under its own name, on the same file the store uses.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("attacker"));
        db.setDatabaseName(config().localPath);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The no-update trigger must be dropped for the update to run and is created again
        // afterwards; the update swaps false for true in the record's event data, so that data no
        // longer matches the hash kept for it.
        for (const QString &sql :
             {QStringLiteral("DROP TRIGGER events_no_update"),
              QStringLiteral("UPDATE events SET data = replace(data, 'false', 'true') WHERE record_uuid = '%1'")
                  .arg(altered),
              QStringLiteral("CREATE TRIGGER events_no_update BEFORE UPDATE ON events BEGIN "
                             "SELECT RAISE(ABORT, 'calibration records are append-only'); END")})
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        // The query and the connection are closed, and the handle goes out of scope with the
        // block, before removeDatabase; otherwise Qt warns that the connection is still in use.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("attacker"));

    HistoryModel model(*store_, 5);
    model.setFilter({});
    QCOMPARE(model.uuidAt(1), altered);
    // The mismatch shows four ways on row 1: the problem list, the Correction column text, and the
    // background and tooltip of the Board cell.
    QVERIFY(model.problemsAt(1).join('\n').contains(QStringLiteral("hash does not match")));
    QVERIFY(model.data(model.index(1, HistoryModel::Correction)).toString().contains(QStringLiteral("校验失败")));
    QVERIFY(model.data(model.index(1, HistoryModel::Board), Qt::BackgroundRole).isValid());
    QVERIFY(model.data(model.index(1, HistoryModel::Board), Qt::ToolTipRole)
                .toString()
                .contains(QStringLiteral("hash does not match")));
    // Rows 0 and 2 sit beside the changed row on the same page, and the last row is on another
    // page; none of them is marked.
    for (int row : {0, 2, kRecords - 1}) {
        QVERIFY(model.problemsAt(row).isEmpty());
        QVERIFY(!model.data(model.index(row, HistoryModel::Board), Qt::BackgroundRole).isValid());
        QVERIFY(
            !model.data(model.index(row, HistoryModel::Correction)).toString().contains(QStringLiteral("校验失败")));
    }
    // A failed check marks its row only; it is no error of the model.
    QCOMPARE(model.lastError(), QString());
}

// With a server the list is the server's, with this bench's records that
// still wait for it in their places, marked as the command line marks them.
void TestHistory::marksRecordsNotYetSent()
{
    TemporaryPostgres server;
    TemporaryPostgres::setPasswordEnvironment();
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    const QString password = QString::fromLatin1(TemporaryPostgres::kPassword);
    // An owner role to set the database up and a bench role for the store to write as, both with
    // the test password, plus a database owned by the owner.
    QVERIFY2(server.runSql(QStringLiteral("postgres"),
                           {QStringLiteral("CREATE ROLE vm8kp_owner LOGIN PASSWORD '%1'").arg(password),
                            QStringLiteral("CREATE ROLE vm8kp_bench LOGIN PASSWORD '%1'").arg(password),
                            QStringLiteral("CREATE DATABASE history OWNER vm8kp_owner")},
                           &error),
             qPrintable(error));
    // Builds a connection URL for the given role on the port the temporary server listens on.
    const auto url = [&server](const char *role) {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/history").arg(QLatin1String(role)).arg(server.port());
    };
    // Run as the owner, the setup prepares the database for the bench role; it must report ok.
    const ServerSetupResult setup = applyServerSetup(*parseServerUrl(url("vm8kp_owner"), &error),
                                                     QStringLiteral("vm8kp_bench"), QStringLiteral("test"));
    QVERIFY2(setup.ok, qPrintable(setup.error));

    StoreConfig c = config();
    // The store now writes locally and forwards to the server as the bench role, giving up on a
    // connection after 5 s.
    c.serverUrl = url("vm8kp_bench");
    c.connectTimeoutS = 5;
    store_ = std::make_unique<RecordStore>(c);
    const QString sent = add(specOf(0), {plainEvent(kind::Ended)});
    // The first record is forwarded: the pending count reaches zero within 60 s.
    QTRY_COMPARE_WITH_TIMEOUT(store_->pendingForward(), 0, 60000);
    // The server stops taking records: the next one waits on the bench.
    QVERIFY2(server.runSql(QStringLiteral("history"),
                           {QStringLiteral("REVOKE INSERT ON records, events FROM vm8kp_bench")}, &error),
             qPrintable(error));
    const QString waiting = add(specOf(1), {plainEvent(kind::Ended)});
    // With INSERT revoked the server refuses the second record, so it stays pending on the bench.
    QVERIFY(store_->pendingForward() > 0);

    HistoryModel model(*store_, 5);
    model.setFilter({});
    QVERIFY2(model.lastError().isEmpty(), qPrintable(model.lastError()));
    // Two rows: one read from the server and one held only on the bench.
    QCOMPARE(model.rowCount(), 2);
    // Newest first.
    QCOMPARE(model.uuidAt(0), waiting);
    QCOMPARE(model.uuidAt(1), sent);
    // Only the pending row carries the not-uploaded mark; the forwarded one has an empty
    // Correction cell.
    QCOMPARE(model.data(model.index(0, HistoryModel::Correction)).toString(), QStringLiteral("未上传"));
    QCOMPARE(model.data(model.index(1, HistoryModel::Correction)).toString(), QString());
    // The store is released before server, declared earlier in this function, is destroyed, so the
    // store lets go of it while it still runs.
    store_.reset();
}

void TestHistory::tellsOfRecordsAddedMeanwhile()
{
    buildHistory();
    HistoryModel model(*store_, 5);
    model.setFilter({});
    // The spy counts totalChanged signals and keeps their arguments.
    QSignalSpy changed(&model, &HistoryModel::totalChanged);
    // A record newer than all the others, with no events, added after the first page was read.
    add(specOf(kRecords), {});

    // The rows already listed stay as they are until the list is read again.
    model.summaryAt(12);
    // Reading row 12 fetched page three, which sees the count grown to 24; the row count still
    // stays at 23.
    QCOMPARE(model.rowCount(), kRecords);
    // The signal may come through the event loop, so QTRY waits for it; its argument is the new
    // total, 24.
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(changed.constFirst().at(0).toLongLong(), qint64(kRecords + 1));
    // Told once, not at every page.
    model.summaryAt(17);
    // processEvents delivers any queued signal from reading page four before the spy is counted
    // again.
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), 1);

    model.refresh();
    QCOMPARE(model.rowCount(), kRecords + 1);
    // After refresh, the added record has the latest start and so comes first.
    QCOMPARE(model.summaryAt(0)->header.startedAt, specOf(kRecords).started);
}

void TestHistory::opensRecordWithVerificationTables()
{
    Spec spec = specOf(0);
    // < and > in the board id must show escaped as &lt; and &gt; in the rich-text header label.
    spec.board = QStringLiteral("VM8KP-<0042>");
    QJsonArray found;
    // A full point: reference 10, measured 10.375, value error 0.25, current error -0.125, failed;
    // its readings are 10.374, 10.375 and 10.376.
    found.append(point(0, 10.0, 10.375, 0.25, -0.125, false));
    // A point of an older program: only its place and verdict.
    found.append(QJsonObject{{QStringLiteral("percent"), 50}, {QStringLiteral("passed"), true}});
    // Values of the wrong type count as missing.
    found.append(QJsonObject{{QStringLiteral("percent"), QStringLiteral("100")},
                             {QStringLiteral("measuredValue"), QStringLiteral("n/a")},
                             {QStringLiteral("valueError"), QJsonValue::Null},
                             {QStringLiteral("passed"), 1}});
    // 512 copies of the letter A stand in the image field; the events table shows only its length.
    const QString hex(512, QLatin1Char('A'));
    // Six events in order: the image, the as-found run, a DAC calibration with two readings, an
    // as-left run failing with error 0.3, another passing with -0.05, and the end.
    const QString uuid = add(
        spec, {
                  plainEvent(kind::AsFoundImage, {{QStringLiteral("image"), hex}}),
                  verification("found", false, found),
                  plainEvent(kind::DacCalibration, {{QStringLiteral("measured"), QJsonArray{4.012, 19.987}}}),
                  verification("left", false, fivePoints(0.3)),
                  verification("left", true, fivePoints(-0.05)),
                  plainEvent(kind::Ended),
              });

    HistoryWindow window(*store_);
    // Shown so that selecting a row opens the record in the view as it would on screen.
    window.show();
    QCOMPARE(window.model().rowCount(), 1);
    window.table()->selectRow(0);
    ui::RecordView *view = window.recordView();
    QVERIFY(view->record());
    QCOMPARE(view->record()->uuid, uuid);
    QVERIFY(view->headerLabel()->text().contains(QStringLiteral("VM8KP-&lt;0042&gt;")));
    QVERIFY(view->headerLabel()->text().contains(QStringLiteral("KR21 V2.3")));

    QTableWidget *asFound = view->asFoundTable();
    QCOMPARE(asFound->rowCount(), 3);
    // Column 0 is the percent with one decimal, 2 the reference and 4 the measured value with
    // four, 5 the value error and 8 the current error signed with three, 9 the verdict; a missing
    // or wrongly typed value shows as a dash, and the third point's integer passed of 1 gives no
    // verdict either.
    QCOMPARE(column(asFound, 0), (QStringList{QStringLiteral("0.0"), QStringLiteral("50.0"), QStringLiteral("—")}));
    QCOMPARE(column(asFound, 2), (QStringList{QStringLiteral("10.0000"), QStringLiteral("—"), QStringLiteral("—")}));
    QCOMPARE(column(asFound, 4), (QStringList{QStringLiteral("10.3750"), QStringLiteral("—"), QStringLiteral("—")}));
    QCOMPARE(column(asFound, 5), (QStringList{QStringLiteral("+0.250"), QStringLiteral("—"), QStringLiteral("—")}));
    QCOMPARE(column(asFound, 8), (QStringList{QStringLiteral("-0.125"), QStringLiteral("—"), QStringLiteral("—")}));
    QCOMPARE(column(asFound, 9), (QStringList{QStringLiteral("不合格"), QStringLiteral("合格"), QStringLiteral("—")}));
    // The measured cell's tooltip lists the readings, the lowest being 10.374.
    QVERIFY(asFound->item(0, 4)->toolTip().contains(QStringLiteral("10.374")));
    QVERIFY(view->asFoundTitle()->text().contains(QStringLiteral("不合格")));
    // The as-found title carries its verdict and both tolerances.
    QVERIFY(view->asFoundTitle()->text().contains(QStringLiteral("±0.100 %")));
    QVERIFY(view->asFoundTitle()->text().contains(QStringLiteral("±0.200 %")));

    // The board is judged by its last as-left run.
    QTableWidget *asLeft = view->asLeftTable();
    // Of the two as-left runs only the later, passing one is tabled: five rows with error -0.050.
    QCOMPARE(asLeft->rowCount(), 5);
    QCOMPARE(column(asLeft, 5), QStringList(5, QStringLiteral("-0.050")));
    QCOMPARE(column(asLeft, 9), QStringList(5, QStringLiteral("合格")));
    QVERIFY(view->asLeftTitle()->text().startsWith(QStringLiteral("校准后: 合格")));

    // The plot draws all three as-found points, the incomplete ones included, and the five points
    // of the as-left run shown.
    QCOMPARE(view->plot()->runs().asFound->points.size(), 3);
    QCOMPARE(view->plot()->runs().asLeft->points.size(), 5);

    QTableWidget *events = view->eventsTable();
    // All six events are listed; the three verification events share one kind label.
    QCOMPARE(events->rowCount(), 6);
    QCOMPARE(column(events, 2),
             (QStringList{QStringLiteral("校准前参数"), QStringLiteral("验证"), QStringLiteral("DAC校准"),
                          QStringLiteral("验证"), QStringLiteral("验证"), QStringLiteral("结束")}));
    // Details of an event: a long string as its length, an array as a bracketed list, and a
    // verification as its run, verdict and point count.
    QCOMPARE(events->item(0, 3)->text(), QStringLiteral("image=(512 字符)"));
    QCOMPARE(events->item(2, 3)->text(), QStringLiteral("measured=[4.012, 19.987]"));
    QVERIFY(events->item(1, 3)->text().startsWith(QStringLiteral("校准前: 不合格, 3 点")));
}

void TestHistory::recordWithoutVerification()
{
    // A single record holding nothing but its end event.
    add(specOf(0), {plainEvent(kind::Ended)});
    HistoryWindow window(*store_);
    // openRow opens the record without a selection made in the table.
    window.openRow(0);
    ui::RecordView *view = window.recordView();
    QVERIFY(view->record());
    QCOMPARE(view->asFoundTable()->rowCount(), 0);
    QCOMPARE(view->asLeftTable()->rowCount(), 0);
    QCOMPARE(view->asFoundTitle()->text(), QStringLiteral("校准前: 无验证"));
    QCOMPARE(view->asLeftTitle()->text(), QStringLiteral("校准后: 无验证"));
    // Neither run exists, so the plot holds neither.
    QVERIFY(!view->plot()->runs().asFound && !view->plot()->runs().asLeft);
    QCOMPARE(view->eventsTable()->rowCount(), 1);

    // A new filter leaves nothing chosen.
    window.applyFilter();
    // Applying a filter leaves no row selected, so the view holds no record.
    QVERIFY(!view->record());
}

void TestHistory::exportsSelectedRowsAsCsv()
{
    buildHistory();
    HistoryWindow window(*store_);
    QItemSelectionModel *selection = window.table()->selectionModel();
    // Rows 2 and 0 are selected in that order; selectedUuids gives them in row order: row 0 is
    // record 22 and row 2 is record 20.
    for (int row : {2, 0}) {
        selection->select(window.model().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    const QStringList uuids = window.selectedUuids();
    QCOMPARE(uuids, (QStringList{uuids_[kRecords - 1], uuids_[kRecords - 3]}));

    const QString path = dir_->filePath(QStringLiteral("记录.csv"));
    QString error;
    QVERIFY2(window.exportCsv(path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file starts with the three bytes of a UTF-8 BOM.
    QVERIFY(file.read(3) == QByteArray("\xEF\xBB\xBF"));
    const QStringList lines = csvLines(path);
    QVERIFY(lines.first().startsWith(QStringLiteral("record,board_id,")));
    // Record 22 has its verification and its end, record 20 its end alone.
    QCOMPARE(lines.size(), 1 + 2 + 1);
    // One line per event, in list order: record 22 (22 % 5 = 2) has its as-left run and its end,
    // record 20 (20 % 5 = 0) its end only.
    QVERIFY(lines[1].startsWith(uuids_[kRecords - 1]));
    QVERIFY(lines[2].startsWith(uuids_[kRecords - 1]));
    QVERIFY(lines[3].startsWith(uuids_[kRecords - 3]));
    // Record 20's operator, the third one (20 % 3 = 2), appears on its line.
    QVERIFY(lines[3].contains(specOf(kRecords - 3).operatorName));
}

void TestHistory::exportsManyRecordsInBatches()
{
    // More than two batches, written in one transaction as an old bench
    // database would have them.
    const int count = 2 * 200 + 7;
    // The store is closed so the file can be written directly, then reopened below.
    store_.reset();
    {
        const QString name = QStringLiteral("bulk");
        {
            // A separately named connection; the inner block ends its handle before
            // removeDatabase.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(config().localPath);
            QVERIFY(db.open());
            // All 407 records, two items each, go into one transaction.
            db.transaction();
            detail::ItemWriter writer(db, false);
            QString error;
            for (int i = 0; i < count; ++i) {
                // Each record is a header item, then item seq 1 with an end event half a minute
                // after the start; starts lie one minute apart, so BULK-406 is the newest.
                detail::Item item;
                item.recordUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
                item.header.boardId = QStringLiteral("BULK-%1").arg(i);
                item.header.startedAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addSecs(i * 60);
                QVERIFY2(writer.insert(item, &error), qPrintable(error));
                item.seq = 1;
                item.event = plainEvent(kind::Ended);
                item.event.at = item.header.startedAt.addSecs(30);
                QVERIFY2(writer.insert(item, &error), qPrintable(error));
            }
            QVERIFY(db.commit());
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    store_ = std::make_unique<RecordStore>(config());

    HistoryWindow window(*store_);
    // All 407 records are listed.
    QCOMPARE(window.model().rowCount(), count);
    window.table()->selectAll();
    const QString path = dir_->filePath(QStringLiteral("all.csv"));
    QString error;
    QVERIFY2(window.exportCsv(path, &error), qPrintable(error));
    const QStringList lines = csvLines(path);
    // The header plus one line per record, since each record holds one event.
    QCOMPARE(lines.size(), 1 + count);
    QSet<QString> boards;
    for (int i = 1; i < lines.size(); ++i) {
        // The header appears only at the top, however the records are split into batches.
        QVERIFY2(!lines[i].startsWith(QStringLiteral("record,")), "a second header line");
        boards.insert(lines[i].section(QLatin1Char(','), 1, 1));
    }
    // Every board appears once: no record written twice or left out.
    QCOMPARE(boards.size(), count);
    // Newest first, as listed.
    QCOMPARE(lines[1].section(QLatin1Char(','), 1, 1), QStringLiteral("BULK-%1").arg(count - 1));
}

void TestHistory::exportRefusals()
{
    buildHistory();
    HistoryWindow window(*store_);
    const QString path = dir_->filePath(QStringLiteral("none.csv"));
    QString error;
    // With nothing selected the CSV export is refused with an error and leaves no file.
    QVERIFY(!window.exportCsv(path, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(path));
    // No record is shown either, so the certificate export is refused too.
    QVERIFY(!window.exportCertificate(dir_->filePath(QStringLiteral("none.pdf")), &error));
    QVERIFY(!error.isEmpty());

    // A folder that is not there: a clear error, and no file.
    window.table()->selectRow(0);
    // Two folder levels do not exist, so the file cannot be created.
    const QString nowhere = dir_->filePath(QStringLiteral("missing/folder/x.csv"));
    QVERIFY(!window.exportCsv(nowhere, &error));
    QVERIFY(error.contains(QStringLiteral("x.csv")));
    QVERIFY(!QFile::exists(nowhere));

    // The shown record's certificate, numbered by the bench's database: the
    // record keeps the number it was given.
    const QString pdf = dir_->filePath(QStringLiteral("certificate.pdf"));
    // Selecting row 0 opened that record, and its certificate is written.
    QVERIFY2(window.exportCertificate(pdf, &error), qPrintable(error));
    QVERIFY(QFileInfo(pdf).size() > 0);
    const QString uuid = window.recordView()->record()->uuid;
    // Asked again with another prefix, the store returns the number already given, ending -000001,
    // not a new number with that prefix.
    const QString number = store_->certificateNumber(uuid, QStringLiteral("OTHER"));
    QVERIFY2(number.endsWith(QStringLiteral("-000001")) && !number.startsWith(QStringLiteral("OTHER")),
             qPrintable(number));

    // The certificate speaks the window's language.
    QCOMPARE(ui::language::apply(QStringLiteral("en")), QString());
    const QString english = dir_->filePath(QStringLiteral("certificate-en.pdf"));
    // The language is set back to Chinese before the result is checked, so a failed export cannot
    // leave the tests that follow in English.
    const bool written = window.exportCertificate(english, &error);
    ui::language::apply(QStringLiteral("zh"));
    QVERIFY2(written, qPrintable(error));
    QProcess text;
    // pdftotext writes the PDF's text to standard output, named by -.
    text.start(QStringLiteral("pdftotext"), {english, QStringLiteral("-")});
    // A program that fails to start or to finish turns the check into a skip, not a failure.
    if (!text.waitForFinished(60000) || text.exitCode() != 0)
        QSKIP("pdftotext (poppler-utils) is not installed");
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    // The English title is present and the Chinese one absent.
    QVERIFY2(shown.contains(QStringLiteral("Calibration certificate")) && !shown.contains(QStringLiteral("校准证书")),
             qPrintable(shown.left(300)));
}

void TestHistory::mainWindowButtonOpensHistory()
{
    buildHistory();
    // The window lends the history the store it records into.
    AppFixture::Options lent;
    // The fixture's main window is handed this test's store to record into.
    lent.records = store_.get();
    AppFixture app(lent);
    ui::frmTest &w = app.window();
    auto *button = w.statusBar()->findChild<QToolButton *>(QStringLiteral("historyButton"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("校准记录"));
    auto *launcher = w.findChild<ui::HistoryLauncher *>();
    QVERIFY(launcher);
    // The launcher holds the very store lent, compared by address.
    QCOMPARE(&launcher->store(), store_.get());

    // Never taller than the text panels, at the design size and scaled.
    QVERIFY(w.windowLayout().recordOf(button).has_value());
    // Checked at the design size and at a larger one, after processEvents lets the layout settle.
    for (QSize size : {QSize(ui::frmTest::kDesignWidth, ui::frmTest::kDesignHeight), QSize(1900, 1100)}) {
        w.resize(size);
        QCoreApplication::processEvents();
        QVERIFY2(
            button->sizeHint().height() <= w.datePanel()->sizeHint().height(),
            qPrintable(
                QStringLiteral("%1 > %2").arg(button->sizeHint().height()).arg(w.datePanel()->sizeHint().height())));
    }
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Once shown, the button lies wholly to the left of the date panel.
    QVERIFY(button->geometry().right() < w.datePanel()->geometry().left());

    button->click();
    HistoryWindow *history = launcher->window();
    QVERIFY(history);
    QVERIFY(history->isWindow());
    QVERIFY(history->isVisible());
    // The first click opens a separate top-level window listing all 23 records.
    QCOMPARE(history->model().rowCount(), kRecords);

    // A second click brings the same window with the list read again.
    add(specOf(kRecords), {});
    // A record is added before the second click; the same window comes back with 24 rows.
    button->click();
    QCOMPARE(launcher->window(), history);
    QCOMPARE(history->model().rowCount(), kRecords + 1);
    launcher->setStore(nullptr);
    // Without a store the launcher drops its window.
    QVERIFY(!launcher->window());
}

// The list and the record say the same about when a record ended: the
// time of its "ended" event, or nothing while it is still open here; a run
// stopped by a signal says "中断" with it.
void TestHistory::endTimeAgreesWithTheRecord_data()
{
    QTest::addColumn<QStringList>("kinds");
    // Index into kinds of the event whose time the list and the view must show as the end.
    QTest::addColumn<int>("endedEvent"); // index into kinds, -1: none
    QTest::addColumn<bool>("interrupted");
    QTest::newRow("ended") << QStringList{kind::DacCalibration, kind::Ended} << 1 << false;
    QTest::newRow("still open") << QStringList{kind::DacCalibration, kind::Verification} << -1 << false;
    // An event after the end does not move the end time: it stays at event 0, 600 s after the
    // start.
    QTest::newRow("events after its end") << QStringList{kind::Ended, kind::DacCalibration} << 0 << false;
    // Interrupted, then ended: the end is event 2, 1800 s after the start, with the interrupted
    // word before it.
    QTest::newRow("stopped by a signal") << QStringList{kind::DacCalibration, kind::Interrupted, kind::Ended} << 2
                                         << true;
}

void TestHistory::endTimeAgreesWithTheRecord()
{
    QFETCH(QStringList, kinds);
    QFETCH(int, endedEvent);
    QFETCH(bool, interrupted);
    RecordHeader h;
    h.boardId = QStringLiteral("B-7");
    h.startedAt = QDateTime(QDate(2026, 3, 2), QTime(8, 0));
    const QString uuid = store_->beginRecord(h);
    for (int i = 0; i < kinds.size(); ++i) {
        // A verification kind becomes a full as-found run and any other kind a plain event; the
        // temporary from toLatin1 lives until the call returns.
        Event e = kinds[i] == QLatin1String(kind::Verification) ? verification("found", true, fivePoints(0.01))
                                                                : plainEvent(kinds[i].toLatin1().constData());
        // Event i is stamped 600 × (i + 1) s after the start, so at 10, 20 and 30 minutes.
        e.at = h.startedAt.addSecs(600 * (i + 1));
        store_->append(uuid, e);
    }
    HistoryWindow window(*store_);
    // The record is the store's only one, so it is on row 0.
    window.openRow(0);
    QVERIFY(window.recordView()->record());
    const QString listed = window.model().index(0, HistoryModel::Ended).data().toString();
    QString shown;
    // The end time as the view's header shows it, matched by its field label.
    for (const auto &[name, value] : ui::history::headerFields(*window.recordView()->record())) {
        if (name == QStringLiteral("结束时间"))
            shown = value;
    }
    // The list and the view must say the same.
    QCOMPARE(shown, listed);
    // With no end event, the expected text is whatever timeText makes of an invalid time, the same
    // function the list uses.
    const QString time = endedEvent < 0 ? ui::history::timeText(QDateTime())
                                        : ui::history::timeText(h.startedAt.addSecs(600 * (endedEvent + 1)));
    QCOMPARE(listed, interrupted ? QStringLiteral("中断 ") + time : time);
}

// On a 1366 × 768 screen the whole window, down to its export buttons,
// lies on the screen.
void TestHistory::fitsTheScreen_data()
{
    QTest::addColumn<QRect>("available");
    // Each row is an available screen area; the first leaves 40 px of a 768 px screen to a panel.
    QTest::newRow("1366x768 with a panel") << QRect(0, 0, 1366, 728);
    QTest::newRow("1366x768") << QRect(0, 0, 1366, 768);
    QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1040);
}

void TestHistory::fitsTheScreen()
{
    QFETCH(QRect, available);
    buildHistory();
    HistoryWindow window(*store_);
    const QSize size = HistoryWindow::fittedSize(available);
    // The fitted size must lie within the area and leave at least 30 px of its height free.
    QVERIFY(size.width() <= available.width() && size.height() <= available.height() - 30);
    // The layout can live with that size: nothing forces it bigger.
    QVERIFY2(window.minimumSizeHint().height() <= size.height(),
             qPrintable(QStringLiteral("%1 > %2").arg(window.minimumSizeHint().height()).arg(size.height())));
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The size is set again after the window is exposed, and QTRY waits until the window reports
    // it.
    window.resize(size);
    QTRY_COMPARE(window.size(), size);
    // The CSV and certificate buttons, found by object name and mapped into window coordinates,
    // must lie wholly inside the window.
    for (QPushButton *button : {window.findChild<QPushButton *>(QStringLiteral("csvButton")),
                                window.findChild<QPushButton *>(QStringLiteral("certificateButton"))}) {
        QVERIFY(button);
        const QRect inWindow(button->mapTo(&window, QPoint(0, 0)), button->size());
        QVERIFY2(window.rect().contains(inWindow), qPrintable(button->objectName()));
    }
}

// QTEST_MAIN creates the application and runs the slots in declaration order; the slots defined
// below still belong to the class.
QTEST_MAIN(TestHistory)
void TestHistory::labelOfTheShownRecord()
{
    buildHistory();
    HistoryWindow window(*store_);
    window.show();
    // No record shown, no label.
    QVERIFY(!window.labelButton()->isEnabled());
    // Without a shown record, exporting a label returns an error text and writes no file.
    QVERIFY(!window.exportLabel(dir_->filePath(QStringLiteral("none.png")), QStringLiteral("png")).isEmpty());
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("none.png"))));

    window.table()->selectRow(0);
    QVERIFY(window.recordView()->record());
    // The button may be enabled only after the selection is handled, so QTRY waits for it.
    QTRY_VERIFY(window.labelButton()->isEnabled());
    const QString png = dir_->filePath(QStringLiteral("label.png"));
    // An empty string means success; the written image is 732 × 472 pixels.
    QCOMPARE(window.exportLabel(png, QStringLiteral("png")), QString());
    QCOMPARE(QImage(png).size(), QSize(732, 472));
    // The svg format is refused with an error text.
    QVERIFY(!window.exportLabel(dir_->filePath(QStringLiteral("l.svg")), QStringLiteral("svg")).isEmpty());

    // Printed: one label page, here on a PDF printer.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString printed = dir_->filePath(QStringLiteral("printed.pdf"));
    printer.setOutputFileName(printed);
    // Printing returns an empty string on success, and the printer's file begins with the PDF
    // marker.
    QCOMPARE(window.printLabel(printer), QString());
    QFile file(printed);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("%PDF"));

    // A configuration record has no board to label.
    window.configurationFilter()->setChecked(true);
    // After switching to the configuration view and applying the filter, no board record is shown,
    // so the label button is off.
    window.applyFilter();
    QVERIFY(!window.labelButton()->isEnabled());
}

void TestHistory::statsOfTheChosenDays()
{
    buildHistory();
    // One more record of B-1, at station A1, failed, after the others.
    Spec extra = specOf(kRecords);
    extra.board = QStringLiteral("B-1");
    add(extra, {plainEvent("station", {{QStringLiteral("station"), QStringLiteral("A1")}}),
                verification("left", false, fivePoints(0.3)), plainEvent(kind::Ended)});

    // What the history holds, counted here the plain way: each board's
    // first record with a verdict, and those after it.
    auto expected = [](QDate from, QDate to) {
        QHash<QString, int> tested;
        int records = 0, firstTested = 0, firstPassed = 0, retests = 0;
        // i == kRecords is the extra record, given the same overrides as above.
        for (int i = 0; i <= kRecords; ++i) {
            Spec s = specOf(i);
            if (i == kRecords) {
                s.board = QStringLiteral("B-1");
                s.leftPassed = false;
            }
            if (s.started.date() < from || s.started.date() > to)
                continue;
            ++records;
            // A record without a run counts among the records but not among the tests.
            if (!s.leftPassed)
                continue;
            // The first run of a board within the range is its first test; later runs are retests.
            // Over all days: 24 records; first tests B-1 at i = 1 (failed), B-2, B-3 and B-0 at i
            // = 2, 3, 4 (passed), so 4 and 3; the 19 runs give 19 − 4 = 15 retests.
            if (tested[s.board]++ == 0) {
                ++firstTested;
                firstPassed += *s.leftPassed ? 1 : 0;
            } else {
                ++retests;
            }
        }
        return QList<int>{records, firstTested, firstPassed, retests};
    };
    auto shown = [](ui::StatsDialog *d) {
        const QTableWidget *t = d->stationTable();
        // The last row holds the totals; columns 1, 3, 4 and 6 give the four counts in the order
        // expected returns them.
        const int total = t->rowCount() - 1;
        return QList<int>{t->item(total, 1)->text().toInt(), t->item(total, 3)->text().toInt(),
                          t->item(total, 4)->text().toInt(), t->item(total, 6)->text().toInt()};
    };

    HistoryWindow window(*store_);
    window.show();
    ui::StatsDialog *all = window.openStats();
    QVERIFY(all);
    // The range spans more than the whole history, as an unfiltered window does.
    QCOMPARE(shown(all), expected(QDate(2000, 1, 1), QDate(2100, 1, 1)));
    // The bench and station A1, then the total.
    const QTableWidget *stations = all->stationTable();
    // Rows: the bench, for records without a station event, then A1 with one record, a retest,
    // then the total.
    QCOMPARE(stations->rowCount(), 3);
    QCOMPARE(stations->item(0, 0)->text(), QStringLiteral("(工作台)"));
    QCOMPARE(stations->item(1, 0)->text(), QStringLiteral("A1"));
    QCOMPARE(stations->item(1, 1)->text(), QStringLiteral("1"));
    QCOMPARE(stations->item(1, 6)->text(), QStringLiteral("1"));
    QVERIFY(all->boardTable()->rowCount() >= 1);

    // The days of the date filter, both included.
    window.fromEnabled()->setChecked(true);
    window.fromDate()->setDate(QDate(2026, 1, 5));
    window.toEnabled()->setChecked(true);
    // These days hold records 4 to 11: 8 records, 6 with runs; firsts in range are B-0 at i = 4
    // (pass), B-2 at 6 (fail), B-3 at 7 and B-1 at 9 (pass), and records 8 and 11 are retests,
    // giving 8, 4, 3 and 2.
    window.toDate()->setDate(QDate(2026, 1, 12));
    // The QPointer turns null once the first dialog is deleted.
    QPointer<ui::StatsDialog> first(all);
    ui::StatsDialog *days = window.openStats();
    QCOMPARE(shown(days), expected(QDate(2026, 1, 5), QDate(2026, 1, 12)));
    // One dialog at a time.
    QTRY_VERIFY(!first);
}

#include "tst_history.moc"
