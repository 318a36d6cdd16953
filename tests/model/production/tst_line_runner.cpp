// The line runner on in-process simulated stations, each tool on its own
// thread in virtual time: every board keeps its own ID and gets its own
// result; a shared reference is set once per point for every station that
// waits for it; a station whose tool is unplugged, or that is stopped,
// leaves the others to pass; IDs from a range are given once each.

#include "model/production/line_runner.h"
#include "model/production/procedure.h"
#include "sim/board_map.h"
#include "sim/line_station.h"
#include "support/simulated_line.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <atomic>
#include <memory>

using namespace model::production;
using testline::CountingSource;
using testline::SimulatedLine;

namespace {

constexpr int kRunTimeoutMs = 240000;

// A procedure of these steps, with quick verifications and a stability
// rule the simulated sensors' noise settles within.
Procedure procedureOf(const QJsonArray &steps)
{
    const QJsonObject root{{QStringLiteral("format"), QStringLiteral("vm8kp-procedure")},
                           {QStringLiteral("version"), 1},
                           {QStringLiteral("name"), QStringLiteral("test line")},
                           {QStringLiteral("steps"), steps}};
    QStringList problems;
    const auto procedure = parseProcedure(QJsonDocument(root).toJson(), QString(), &problems);
    if (!procedure)
        qFatal("the test's procedure: %s", qPrintable(problems.join(QLatin1Char('\n'))));
    return *procedure;
}

QJsonObject verification(const char *kind)
{
    return {{QStringLiteral("step"), QLatin1String(kind)},
            {QStringLiteral("points"), QJsonArray{0, 50, 100}},
            {QStringLiteral("valueTolerance"), 0.2},
            {QStringLiteral("currentTolerance"), 0.2}};
}

QJsonObject stability()
{
    return {{QStringLiteral("readings"), 4}, {QStringLiteral("bandPercent"), 0.05}, {QStringLiteral("timeoutS"), 60}};
}

// identify, as-found, DAC, normalisation, linearisation at three points,
// write all, as-left: nine shared points a board.
QJsonArray calibrationSteps(const QJsonObject &identify = {{QStringLiteral("step"), QStringLiteral("identify")}})
{
    return {identify,
            verification("as-found"),
            QJsonObject{{QStringLiteral("step"), QStringLiteral("dac-calibration")}},
            QJsonObject{{QStringLiteral("step"), QStringLiteral("normalisation")},
                        {QStringLiteral("stability"), stability()}},
            QJsonObject{{QStringLiteral("step"), QStringLiteral("linearisation")},
                        {QStringLiteral("points"), 3},
                        {QStringLiteral("stability"), stability()}},
            QJsonObject{{QStringLiteral("step"), QStringLiteral("write-all")}},
            verification("as-left")};
}
constexpr int kSharedPoints = 3 + 3 + 2 + 3;

bool runToEnd(LineRunner &runner)
{
    QSignalSpy finished(&runner, &LineRunner::finished);
    runner.start();
    return finished.wait(kRunTimeoutMs) || finished.count() > 0;
}

QString describe(const QList<BoardResult> &results)
{
    QStringList lines;
    for (const BoardResult &r : results)
        lines << QStringLiteral("%1 ID %2: %3 %4").arg(r.stationName, r.boardId, stationStateKey(r.state), r.failure);
    return lines.join(QLatin1Char('\n'));
}

BoardResult resultOf(const QList<BoardResult> &results, int station)
{
    for (const BoardResult &r : results) {
        if (r.station == station)
            return r;
    }
    return {};
}

} // namespace

class TestLineRunner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fourStationsShareEachPoint();
    void oneStationLostLeavesTheOthers_data();
    void oneStationLostLeavesTheOthers();
    void stoppedStationIsInterrupted();
    void boardThatFailsFailsAlone();
    void scannedIds_data();
    void scannedIds();
    void rangeGivesEachIdOnce();

private:
    QTemporaryDir settingsDir_;
};

void TestLineRunner::initTestCase()
{
    QVERIFY(settingsDir_.isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
    QCoreApplication::setOrganizationName(QStringLiteral("vm8kp-test"));
    QCoreApplication::setApplicationName(QStringLiteral("line-runner"));
}

// Four boards, each its own, calibrated at once: every board passes under
// its own ID, and each point is set once for all four.
void TestLineRunner::fourStationsShareEachPoint()
{
    SimulatedLine line;
    CountingSource source;
    LineRunner runner(procedureOf(calibrationSteps()), SimulatedLine::stations(4), line.hooks(), source);
    QSignalSpy requested(&runner, &LineRunner::referenceRequested);
    QSignalSpy steps(&runner, &LineRunner::stepEnded);
    QVERIFY(runToEnd(runner));

    const QList<BoardResult> results = runner.results();
    QCOMPARE(results.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const BoardResult r = resultOf(results, i);
        QVERIFY2(r.state == StationState::Passed, qPrintable(describe(results)));
        QCOMPARE(r.boardId, QString::number(sim::stationProfile(i).boardId));
        QCOMPARE(line.sims[std::size_t(i)]->board().boardId(), sim::stationProfile(i).boardId);
    }
    QCOMPARE(runner.exitStatus(), 0);
    QVERIFY(!runner.running());

    // Once a point, for all four together.
    QCOMPARE(source.settings.size(), kSharedPoints);
    QCOMPARE(requested.size(), kSharedPoints);
    for (const QList<QVariant> &args : requested) {
        QList<int> group = args.at(1).value<QList<int>>();
        std::sort(group.begin(), group.end());
        QCOMPARE(group, (QList<int>{0, 1, 2, 3}));
    }
    // Every step of every board reported, under the board's ID.
    QCOMPARE(steps.size(), 4 * 7);
    for (const QList<QVariant> &args : steps) {
        const StepReport report = args.at(0).value<StepReport>();
        QCOMPARE(report.boardId, QString::number(sim::stationProfile(report.station).boardId));
    }
}

void TestLineRunner::oneStationLostLeavesTheOthers_data()
{
    QTest::addColumn<QString>("step"); // A2's tool is unplugged a few requests into this step
    QTest::newRow("identify") << "identify";
    QTest::newRow("as-found") << "as-found";
    QTest::newRow("normalisation") << "normalisation";
    QTest::newRow("linearisation") << "linearisation";
    QTest::newRow("write-all") << "write-all";
    QTest::newRow("as-left") << "as-left";
}

// A2's tool goes away; the others do not wait for it at the next shared
// point, and pass.
void TestLineRunner::oneStationLostLeavesTheOthers()
{
    QFETCH(QString, step);
    SimulatedLine line;
    auto reached = std::make_shared<std::atomic<int>>(-1); // requests into the step, once it began
    line.requestHooks[1] = [reached](const sim::Request &) -> std::optional<sim::HookAction> {
        if (reached->load() >= 0 && reached->fetch_add(1) >= 3)
            return sim::HookAction::withFault(sim::Fault::PortGone);
        return std::nullopt;
    };
    CountingSource source;
    LineRunner runner(procedureOf(calibrationSteps()), SimulatedLine::stations(3), line.hooks(), source);
    connect(&runner, &LineRunner::stationChanged, this, [&](const StationStatus &s) {
        if (s.station == 1 && s.step == step && reached->load() < 0)
            reached->store(0);
    });
    QVERIFY(runToEnd(runner));

    const QList<BoardResult> results = runner.results();
    QCOMPARE(results.size(), 3);
    QVERIFY2(resultOf(results, 0).state == StationState::Passed, qPrintable(describe(results)));
    QVERIFY2(resultOf(results, 1).state == StationState::Incomplete, qPrintable(describe(results)));
    QVERIFY(!resultOf(results, 1).failure.isEmpty());
    QVERIFY2(resultOf(results, 2).state == StationState::Passed, qPrintable(describe(results)));
    QCOMPARE(runner.exitStatus(), 3);
    QCOMPARE(source.settings.size(), kSharedPoints);
}

// A station stopped while it works ends stopped; the line goes on without it,
// and it can start its next board.
void TestLineRunner::stoppedStationIsInterrupted()
{
    SimulatedLine line;
    CountingSource source;
    LineRunner runner(procedureOf(calibrationSteps()), SimulatedLine::stations(2), line.hooks(), source);
    bool stopped = false;
    connect(&runner, &LineRunner::stationChanged, this, [&](const StationStatus &s) {
        if (!stopped && s.station == 0 && s.step == QLatin1String("linearisation")) {
            stopped = true;
            runner.stop(0);
        }
    });
    QVERIFY(runToEnd(runner));
    QVERIFY(stopped);
    const QList<BoardResult> results = runner.results();
    QCOMPARE(results.size(), 2);
    QVERIFY2(resultOf(results, 0).state == StationState::Stopped, qPrintable(describe(results)));
    QVERIFY2(resultOf(results, 1).state == StationState::Passed, qPrintable(describe(results)));
    QCOMPARE(runner.status(0).state, StationState::Stopped);
    QCOMPARE(runner.exitStatus(), 3);

    // The stopped station takes its next board.
    QSignalSpy finished(&runner, &LineRunner::finished);
    runner.start(0);
    QVERIFY(finished.wait(kRunTimeoutMs) || finished.count() > 0);
    QCOMPARE(runner.results().size(), 3);
    QVERIFY2(runner.results().last().state == StationState::Passed, qPrintable(describe(runner.results())));
}

// A board whose flash drops a byte of what write all saved fails on its
// read-back; the others pass, and the failed board still gets its label.
void TestLineRunner::boardThatFailsFailsAlone()
{
    SimulatedLine line;
    line.prepare[1] = [](sim::Kr21Simulator &simulator) {
        simulator.faults().settings().flashDropAddress = sim::addr::kCollected0 + 4 + 3;
        simulator.faults().set(sim::Fault::FlashDropsWrite);
    };
    QJsonArray steps = calibrationSteps();
    steps.append(QJsonObject{{QStringLiteral("step"), QStringLiteral("label")},
                             {QStringLiteral("output"), QStringLiteral("labels")}});
    StationHooks hooks = line.hooks();
    QList<std::pair<int, bool>> documents; // station, passed
    hooks.document = [&documents](const Step &step, int station, const QString &, const QString &, bool passed) {
        if (step.kind == StepKind::Label)
            documents << std::pair{station, passed};
        return QString();
    };
    CountingSource source;
    LineRunner runner(procedureOf(steps), SimulatedLine::stations(3), hooks, source);
    QVERIFY(runToEnd(runner));
    const QList<BoardResult> results = runner.results();
    QVERIFY2(resultOf(results, 0).state == StationState::Passed, qPrintable(describe(results)));
    QVERIFY2(resultOf(results, 1).state == StationState::Failed, qPrintable(describe(results)));
    QVERIFY2(resultOf(results, 2).state == StationState::Passed, qPrintable(describe(results)));
    QCOMPARE(runner.exitStatus(), 1);
    std::sort(documents.begin(), documents.end());
    QCOMPARE(documents, (QList<std::pair<int, bool>>{{0, true}, {1, false}, {2, true}}));
}

void TestLineRunner::scannedIds_data()
{
    QTest::addColumn<QString>("scanned"); // "-": nothing scanned
    QTest::addColumn<bool>("passes");
    QTest::newRow("an ID") << "9001" << true;
    QTest::newRow("nothing") << "-" << false;
    QTest::newRow("not a number") << "90O1" << false;
    QTest::newRow("beyond the board's field") << "4294967296" << false;
}

// The scanned ID is the board's from then on; without a usable one the
// station stops before anything is written.
void TestLineRunner::scannedIds()
{
    QFETCH(QString, scanned);
    QFETCH(bool, passes);
    const QJsonObject identify{{QStringLiteral("step"), QStringLiteral("identify")},
                               {QStringLiteral("source"), QStringLiteral("scanner")}};
    SimulatedLine line;
    StationHooks hooks = line.hooks();
    hooks.scanId = [scanned](int, std::function<void(std::optional<QString>)> answer) {
        answer(scanned == QLatin1String("-") ? std::nullopt : std::optional<QString>(scanned));
    };
    CountingSource source;
    LineRunner runner(procedureOf({identify, QJsonObject{{QStringLiteral("step"), QStringLiteral("write-all")}},
                                   verification("as-left")}),
                      SimulatedLine::stations(1), hooks, source);
    QVERIFY(runToEnd(runner));
    const BoardResult result = runner.results().value(0);
    const qint32 id = line.sims[0]->board().boardId();
    if (passes) {
        QVERIFY2(result.state == StationState::Passed, qPrintable(describe(runner.results())));
        QCOMPARE(QString::number(id), scanned);
        QCOMPARE(result.boardId, scanned);
    } else {
        QVERIFY2(result.state == StationState::Incomplete, qPrintable(describe(runner.results())));
        QCOMPARE(id, sim::stationProfile(0).boardId);
        QVERIFY(source.settings.isEmpty());
    }
}

// IDs from a range: the next free one for each board, written to it; none
// twice, also in a later run; none once the range is used up.
void TestLineRunner::rangeGivesEachIdOnce()
{
    QSettings().remove(QStringLiteral("production"));
    const QJsonObject identify{{QStringLiteral("step"), QStringLiteral("identify")},
                               {QStringLiteral("source"), QStringLiteral("range")},
                               {QStringLiteral("first"), 500},
                               {QStringLiteral("last"), 502}};
    const Procedure procedure = procedureOf(
        {identify, QJsonObject{{QStringLiteral("step"), QStringLiteral("write-all")}}, verification("as-left")});
    SimulatedLine line;
    CountingSource source;
    LineRunner runner(procedure, SimulatedLine::stations(2), line.hooks(), source);
    QVERIFY(runToEnd(runner));
    QList<qint32> ids;
    for (const BoardResult &r : runner.results()) {
        QVERIFY2(r.state == StationState::Passed, qPrintable(describe(runner.results())));
        ids << line.sims[std::size_t(r.station)]->board().boardId();
        QCOMPARE(r.boardId, QString::number(ids.last()));
    }
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<qint32>{500, 501}));

    // One left: the first station to ask gets it, the other none.
    SimulatedLine next;
    LineRunner second(procedure, SimulatedLine::stations(2), next.hooks(), source);
    QVERIFY(runToEnd(second));
    QList<StationState> states;
    for (const BoardResult &r : second.results()) {
        states << r.state;
        if (r.state == StationState::Passed)
            QCOMPARE(r.boardId, QStringLiteral("502"));
        else
            QVERIFY2(r.failure.contains(QStringLiteral("500～502")), qPrintable(r.failure));
    }
    std::sort(states.begin(), states.end());
    QCOMPARE(states, (QList<StationState>{StationState::Passed, StationState::Incomplete}));
    QCOMPARE(second.exitStatus(), 3);
}

QTEST_GUILESS_MAIN(TestLineRunner)
#include "tst_line_runner.moc"
