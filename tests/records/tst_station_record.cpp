// The records of a production line: every station keeps its board's record
// through a store of its own on the one bench database, at the same time;
// each board's record is under its own ID and names its station; the
// records' chains and signatures hold; an ID given by the line starts the
// board's record under that ID; a store that cannot keep records stops the
// station before anything is written to its board.

#include "model/production/line_runner.h"
#include "model/production/procedure.h"
#include "records/record_keeper.h"
#include "records/record_store.h"
#include "records/station_record.h"
#include "support/simulated_line.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace model::production;
using testline::CountingSource;
using testline::SimulatedLine;

namespace {

Procedure procedureOf(const QJsonObject &identify)
{
    const QJsonObject verification{{QStringLiteral("step"), QStringLiteral("as-left")},
                                   {QStringLiteral("points"), QJsonArray{0, 100}},
                                   {QStringLiteral("valueTolerance"), 0.2},
                                   {QStringLiteral("currentTolerance"), 0.2}};
    const QJsonObject root{
        {QStringLiteral("format"), QStringLiteral("vm8kp-procedure")},
        {QStringLiteral("version"), 1},
        {QStringLiteral("name"), QStringLiteral("records line")},
        {QStringLiteral("steps"),
         QJsonArray{identify, QJsonObject{{QStringLiteral("step"), QStringLiteral("write-all")}}, verification}}};
    QStringList problems;
    const auto procedure = parseProcedure(QJsonDocument(root).toJson(), QString(), &problems);
    if (!procedure)
        qFatal("the test's procedure: %s", qPrintable(problems.join(QLatin1Char('\n'))));
    return *procedure;
}

QJsonObject identifyFromBoard()
{
    return {{QStringLiteral("step"), QStringLiteral("identify")}};
}

} // namespace

class TestStationRecord : public QObject {
    Q_OBJECT
private slots:
    void init();
    void everyBoardItsOwnRecord();
    void givenIdStartsTheRecord();
    void stoppedBoardIsRecordedInterrupted();
    void refusingStoreStopsBeforeAnyWrite();

private:
    bool run(LineRunner &runner);
    StationHooks hooksWithRecords(SimulatedLine &line, const records::StoreConfig &config);

    std::unique_ptr<QTemporaryDir> dir_;
    records::StoreConfig config_;
};

void TestStationRecord::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    config_ = {};
    config_.localPath = dir_->filePath(QStringLiteral("records.sqlite"));
    config_.keyPath = dir_->filePath(QStringLiteral("bench.key"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_->path());
    QCoreApplication::setOrganizationName(QStringLiteral("vm8kp-test"));
    QCoreApplication::setApplicationName(QStringLiteral("station-record"));
}

bool TestStationRecord::run(LineRunner &runner)
{
    QSignalSpy finished(&runner, &LineRunner::finished);
    runner.start();
    return finished.wait(240000) || finished.count() > 0;
}

StationHooks TestStationRecord::hooksWithRecords(SimulatedLine &line, const records::StoreConfig &config)
{
    StationHooks hooks = line.hooks();
    hooks.attach = [config](model::BoardModel &model, const StationSpec &, int) {
        return records::stationRecord(model, config, QStringLiteral("line operator"));
    };
    hooks.recordOf = [](QObject *attached) { return records::stationRecordUuid(attached); };
    return hooks;
}

// Four stores on one database at once: four records, each under its
// board's ID with its station, chains and signatures sound.
void TestStationRecord::everyBoardItsOwnRecord()
{
    SimulatedLine line;
    CountingSource source;
    LineRunner runner(procedureOf(identifyFromBoard()), SimulatedLine::stations(4), hooksWithRecords(line, config_),
                      source);
    QVERIFY(run(runner));
    QCOMPARE(runner.exitStatus(), 0);

    records::RecordStore store(config_);
    const records::Page page = store.list({}, 0, 100);
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    QCOMPARE(page.rows.size(), 4);
    for (const BoardResult &result : runner.results()) {
        QVERIFY(!result.record.isEmpty());
        const auto record = store.record(result.record);
        QVERIFY(record);
        QCOMPARE(record->header.boardId, QString::number(sim::stationProfile(result.station).boardId));
        QCOMPARE(record->header.operatorName, QStringLiteral("line operator"));
        QCOMPARE(record->verdict, records::Verdict::Pass);
        int stationEvents = 0;
        for (const records::Event &e : record->events) {
            if (e.kind == QLatin1String("station")) {
                ++stationEvents;
                QCOMPARE(e.data.value(QStringLiteral("station")).toString(), result.stationName);
                QCOMPARE(e.data.value(QStringLiteral("procedure")).toString(), QStringLiteral("records line"));
            }
        }
        QCOMPARE(stationEvents, 1);
    }
    const records::CheckReport check = store.check();
    QVERIFY(check.holds());
    QVERIFY2(store.refusal().isEmpty(), qPrintable(store.refusal()));
    // Nothing had to wait in a journal beside the database.
    QVERIFY(store.journalPath().isEmpty());
}

// The line gives the board its ID: the record of the old ID ends there, and
// the board's calibration is recorded under the ID it now carries.
void TestStationRecord::givenIdStartsTheRecord()
{
    QSettings().remove(QStringLiteral("production"));
    const QJsonObject range{{QStringLiteral("step"), QStringLiteral("identify")},
                            {QStringLiteral("source"), QStringLiteral("range")},
                            {QStringLiteral("first"), 7000},
                            {QStringLiteral("last"), 7999}};
    SimulatedLine line;
    CountingSource source;
    LineRunner runner(procedureOf(range), SimulatedLine::stations(1), hooksWithRecords(line, config_), source);
    QVERIFY(run(runner));
    const BoardResult result = runner.results().value(0);
    QVERIFY2(result.state == StationState::Passed, qPrintable(result.failure));
    QCOMPARE(result.boardId, QStringLiteral("7000"));

    records::RecordStore store(config_);
    const auto record = store.record(result.record);
    QVERIFY(record);
    QCOMPARE(record->header.boardId, QStringLiteral("7000"));
    QCOMPARE(record->verdict, records::Verdict::Pass);

    records::Filter oldId;
    oldId.boardId = QString::number(sim::stationProfile(0).boardId);
    const records::Page old = store.list(oldId, 0, 10);
    QCOMPARE(old.rows.size(), 1);
    const auto before = store.record(old.rows.first().uuid);
    QVERIFY(before);
    QStringList kinds;
    for (const records::Event &e : before->events)
        kinds << e.kind;
    QVERIFY2(kinds.contains(QStringLiteral("id-assigned")), qPrintable(kinds.join(QLatin1Char(' '))));
    QCOMPARE(before->events.last().data.value(QStringLiteral("reason")).toString(),
             QString::fromLatin1(records::ending::AnotherBoard));
}

// A station stopped in the middle: its board's record says it was
// interrupted, and ended; the other board's does not.
void TestStationRecord::stoppedBoardIsRecordedInterrupted()
{
    SimulatedLine line;
    CountingSource source;
    LineRunner runner(procedureOf(identifyFromBoard()), SimulatedLine::stations(2), hooksWithRecords(line, config_),
                      source);
    bool stopped = false;
    connect(&runner, &LineRunner::stationChanged, this, [&](const StationStatus &s) {
        if (!stopped && s.station == 1 && s.step == QLatin1String("write-all")) {
            stopped = true;
            runner.stop(1);
        }
    });
    QVERIFY(run(runner));
    QVERIFY(stopped);
    records::RecordStore store(config_);
    for (const BoardResult &result : runner.results()) {
        const auto record = store.record(result.record);
        QVERIFY(record);
        QCOMPARE(record->interrupted, result.station == 1);
        QCOMPARE(record->events.last().kind, QStringLiteral("ended"));
        QCOMPARE(result.state, result.station == 1 ? StationState::Stopped : StationState::Passed);
    }
}

// A database that cannot be written: the station stops with the store's
// reason and its board's memory stays as it was.
void TestStationRecord::refusingStoreStopsBeforeAnyWrite()
{
    // A folder where the database file should be.
    records::StoreConfig broken = config_;
    QVERIFY(QDir().mkpath(broken.localPath));
    SimulatedLine line;
    CountingSource source;
    LineRunner runner(procedureOf(identifyFromBoard()), SimulatedLine::stations(1), hooksWithRecords(line, broken),
                      source);
    QVERIFY(run(runner));
    QCOMPARE(runner.exitStatus(), 3);
    const BoardResult result = runner.results().value(0);
    QCOMPARE(result.state, StationState::Incomplete);
    QVERIFY2(result.failure.contains(QStringLiteral("校准记录无法保存")), qPrintable(result.failure));
    const sim::Vm8kpBoard fresh = sim::makeStationSimulator(0)->board();
    QVERIFY(line.sims[0]->board().flash() == fresh.flash());
    QVERIFY(source.settings.isEmpty());
}

QTEST_GUILESS_MAIN(TestStationRecord)
#include "tst_station_record.moc"
