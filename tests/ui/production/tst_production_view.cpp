// The production line's window: the session's summary, a station's tile,
// the operator's shared reference, and whole boards on simulated stations
// that the operator serves through the window's widgets.

#include "support/app_fixture.h"

#include "model/production/line_summary.h"
#include "records/record_store.h"
#include "sim/line_station.h"
#include "ui/production/production_launcher.h"
#include "ui/production/production_view.h"
#include "ui/production/reference_panel.h"
#include "ui/production/station_tile.h"
#include "ui/records/window_records.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <optional>

using model::production::BoardResult;
using model::production::ReferenceOutcome;
using model::production::ReferenceSetting;
using model::production::StationState;
using model::production::StationStatus;

namespace {

// "1001 P 0 60; 1001 F 0 90": board ID ("-" for none), P/F/I/S (passed,
// failed, incomplete, stopped), started and ended in seconds.
QList<BoardResult> resultsFrom(const QString &spec)
{
    const QDateTime base(QDate(2026, 3, 2), QTime(8, 0));
    QList<BoardResult> list;
    for (const QString &item : spec.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = item.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        BoardResult r;
        r.boardId = f[0] == QLatin1String("-") ? QString() : f[0];
        const QChar s = f[1].at(0);
        r.state = s == QLatin1Char('P')   ? StationState::Passed
                  : s == QLatin1Char('F') ? StationState::Failed
                  : s == QLatin1Char('S') ? StationState::Stopped
                                          : StationState::Incomplete;
        r.started = base.addSecs(f[2].toInt());
        r.ended = base.addSecs(f[3].toInt());
        list << r;
    }
    return list;
}

// A quick procedure: the board's own ID, a verification before and after
// writing everything back, two points each.
const char kQuickProcedure[] = R"({"format": "vm8kp-procedure", "version": 1, "name": "quick",
 "steps": [{"step": "identify", "source": "board"},
  {"step": "as-found", "points": [0, 100], "valueTolerance": 0.5, "currentTolerance": 0.5,
   "toleranceKind": "percent-of-span", "decisionRule": "simple", "order": "up"},
  {"step": "write-all"},
  {"step": "as-left", "points": [0, 100], "valueTolerance": 0.5, "currentTolerance": 0.5,
   "toleranceKind": "percent-of-span", "decisionRule": "simple", "order": "up"}]})";

} // namespace

class TestProductionView : public QObject {
    Q_OBJECT
private slots:
    void summary_data();
    void summary();
    void tileShowsTheLatestAtMostFiveTimesASecond();
    void tileShowsTheVerdictInItsColour_data();
    void tileShowsTheVerdictInItsColour();
    void operatorAnswersTheSharedReference();
    void stationsRunBoardsAndTheOperatorSetsEachReferenceOnce();
    void stoppingOneStationLeavesTheOtherRunning();
    void badProcedureIsRefusedAndTheOneBeforeKept();
    void startWithoutOperatorIsRefusedInTheLinesWindow();
    void exampleRunsOnTheSimulatorWithCertificatesAndLabels();
    void scannedIdIsTypedIntoTheStationsTile();

    void cleanup()
    {
        fx_.reset();
        store_.reset();
        settings_.reset();
        dir_.reset();
    }

private:
    // The window with a records database of its own, and its line of two
    // simulated stations in virtual time on the quick procedure.
    ui::ProductionView *openLine(int stations = 2);
    // Answers each question of the operator's source through the panel's
    // widgets, typing the value asked for, while pick says so.
    void serveReferences(ui::ProductionView &view, std::function<bool(const ReferenceSetting &)> pick = {});

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<records::RecordStore> store_;
    std::unique_ptr<AppFixture> fx_;
    QList<ReferenceSetting> asked_;
};

void TestProductionView::summary_data()
{
    QTest::addColumn<QString>("results");
    QTest::addColumn<int>("verdicts");
    QTest::addColumn<int>("boards");
    QTest::addColumn<int>("firstPassed");
    QTest::addColumn<int>("retests");
    QTest::addColumn<QString>("retestsById");
    QTest::addColumn<double>("perHour"); // -1: none
    QTest::addColumn<double>("yield");   // -1: none

    QTest::newRow("nothing yet") << "" << 0 << 0 << 0 << 0 << "" << -1.0 << -1.0;
    QTest::newRow("one board, no time gone") << "1001 P 0 0" << 1 << 1 << 1 << 0 << "" << -1.0 << 1.0;
    QTest::newRow("two stations, two boards in a minute")
        << "1001 P 0 60; 1002 P 0 60" << 2 << 2 << 2 << 0 << "" << 120.0 << 1.0;
    // A board that failed and passed on its second try is no first pass.
    QTest::newRow("failed, then passed on retest")
        << "1001 F 0 60; 1002 P 0 60; 1001 P 60 120" << 3 << 2 << 1 << 1 << "1001:1" << 90.0 << 0.5;
    QTest::newRow("retested twice") << "1001 F 0 60; 1001 F 60 120; 1001 P 120 180" << 3 << 1 << 0 << 2 << "1001:2"
                                    << 60.0 << 0.0;
    // No verdict: neither a board of the yield nor a retest; it still
    // took its station's time.
    QTest::newRow("incomplete and stopped count for nothing")
        << "1001 I 0 30; 1001 S 30 40; 1001 P 0 60" << 1 << 1 << 1 << 0 << "" << 60.0 << 1.0;
    QTest::newRow("boards without an ID are each their own")
        << "- F 0 60; - P 0 60" << 2 << 2 << 1 << 0 << "" << 120.0 << 0.5;
}

void TestProductionView::summary()
{
    QFETCH(QString, results);
    const QList<BoardResult> list = resultsFrom(results);
    const model::production::LineSummary s = model::production::summarise(list);
    QCOMPARE(s.ended, int(list.size()));
    QTEST(s.verdicts, "verdicts");
    QTEST(s.boards, "boards");
    QTEST(s.firstPassed, "firstPassed");
    QTEST(s.retests, "retests");
    QStringList ids;
    for (auto it = s.retestsById.cbegin(); it != s.retestsById.cend(); ++it)
        ids << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
    QTEST(ids.join(QLatin1Char(',')), "retestsById");
    QFETCH(double, perHour);
    QCOMPARE(s.boardsPerHour.has_value(), perHour >= 0);
    if (s.boardsPerHour)
        QCOMPARE(*s.boardsPerHour, perHour);
    QFETCH(double, yield);
    QCOMPARE(s.firstPassYield.has_value(), yield >= 0);
    if (s.firstPassYield)
        QCOMPARE(*s.firstPassYield, yield);
}

// A station's changes may come by the hundred between two paints: the tile
// draws the first at once, the rest only as the latest, once the interval
// has passed.
void TestProductionView::tileShowsTheLatestAtMostFiveTimesASecond()
{
    ui::StationTile tile({QStringLiteral("A1"), QStringLiteral("/dev/ttyUSB0"), {}}, 0);
    const int before = tile.refreshes();
    StationStatus status;
    status.name = QStringLiteral("A1");
    status.state = StationState::Running;
    status.unit = QStringLiteral("kPa");
    for (int i = 0; i < 100; ++i) {
        status.boardId = QString::number(1000 + i);
        status.live = 50.0 + i / 1000.0;
        tile.setStatus(status);
    }
    QCOMPARE(tile.refreshes(), before + 1);
    QCOMPARE(tile.shown().boardId, QStringLiteral("1000"));
    QVERIFY(tile.pending());
    QTRY_VERIFY_WITH_TIMEOUT(!tile.pending(), 10000);
    QCOMPARE(tile.refreshes(), before + 2);
    QCOMPARE(tile.shown().boardId, QStringLiteral("1099"));
    QCOMPARE(tile.findChild<QLabel *>(QStringLiteral("tileBoardId"))->text(), QStringLiteral("板卡 1099"));
    QCOMPARE(tile.findChild<QLabel *>(QStringLiteral("tileLive"))->text(), QStringLiteral("50.099 kPa"));
}

void TestProductionView::tileShowsTheVerdictInItsColour_data()
{
    QTest::addColumn<StationState>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");
    QTest::newRow("passed") << StationState::Passed << "合格"
                            << "#1E8E3E";
    QTest::newRow("failed") << StationState::Failed << "不合格"
                            << "#C62828";
    QTest::newRow("incomplete") << StationState::Incomplete << "未完成"
                                << "#E69500";
    QTest::newRow("stopped") << StationState::Stopped << "未完成"
                             << "#E69500";
}

void TestProductionView::tileShowsTheVerdictInItsColour()
{
    QFETCH(StationState, state);
    ui::StationTile tile({QStringLiteral("A1"), QStringLiteral("SIM"), {}}, 0);
    StationStatus status;
    status.state = state;
    status.boardId = QStringLiteral("100001");
    status.step = QStringLiteral("as-left");
    status.stepIndex = 3;
    status.stepCount = 4;
    tile.setStatus(status);
    auto *verdict = tile.findChild<QLabel *>(QStringLiteral("tileState"));
    QTEST(verdict->text(), "text");
    QFETCH(QString, colour);
    QVERIFY2(verdict->styleSheet().contains(colour), qPrintable(verdict->styleSheet()));
    QCOMPARE(tile.findChild<QLabel *>(QStringLiteral("tileStep"))->text(), QStringLiteral("步骤 4/4  校准后校验"));
}

// The panel asks once for all the stations named; it refuses an empty
// field and one that is no number, and answers exactly once: the typed
// value (measured), the nominal one (not measured), or a refusal.
void TestProductionView::operatorAnswersTheSharedReference()
{
    ui::OperatorReferenceSource source;
    ui::ReferencePanel panel(source);
    QList<ReferenceOutcome> outcomes;
    const ReferenceSetting setting{50, QStringLiteral("kPa"), false, QStringLiteral("as-found 50 %")};
    auto ask = [&] {
        source.set(setting, [&](const ReferenceOutcome &o) { outcomes << o; });
        panel.ask(setting, {QStringLiteral("A1"), QStringLiteral("A2")}, true);
    };

    ask();
    QVERIFY(source.asking());
    QCOMPARE(panel.prompt()->text(), QStringLiteral("请将参考设定为 50 kPa（站 A1, A2）"));
    panel.acceptButton()->click();
    QVERIFY(!panel.problem()->text().isEmpty());
    panel.field()->setText(QStringLiteral("5O"));
    panel.acceptButton()->click();
    QVERIFY(panel.problem()->text().contains(QStringLiteral("5O")));
    QVERIFY(outcomes.isEmpty());
    panel.field()->setText(QStringLiteral("50.02"));
    panel.acceptButton()->click();
    QCOMPARE(outcomes.size(), 1);
    QVERIFY(outcomes[0].ok);
    QCOMPARE(outcomes[0].value, 50.02);
    QCOMPARE(outcomes[0].source, model::Verification::Source::Measured);
    QVERIFY(!source.asking());
    panel.acceptButton()->click(); // nothing is asked any more
    QCOMPARE(outcomes.size(), 1);

    ask();
    panel.nominalButton()->click();
    QCOMPARE(outcomes.size(), 2);
    QVERIFY(outcomes[1].ok);
    QCOMPARE(outcomes[1].value, 50.0);
    QCOMPARE(outcomes[1].source, model::Verification::Source::Nominal);

    ask();
    panel.cancelButton()->click();
    QCOMPARE(outcomes.size(), 3);
    QVERIFY(!outcomes[2].ok);

    // The line stops while the question is open: it ends unanswered.
    ask();
    source.cancel();
    QCOMPARE(outcomes.size(), 4);
    QVERIFY(!outcomes[3].ok);
}

ui::ProductionView *TestProductionView::openLine(int stations)
{
    dir_ = std::make_unique<QTemporaryDir>();
    records::StoreConfig config;
    config.localPath = dir_->filePath(QStringLiteral("records.sqlite"));
    config.keyPath = dir_->filePath(QStringLiteral("records.key"));
    config.retryIntervalMs = 600000;
    store_ = std::make_unique<records::RecordStore>(config);
    settings_ = std::make_unique<QSettings>(dir_->filePath(QStringLiteral("bench.ini")), QSettings::IniFormat);
    AppFixture::Options lent;
    lent.records = store_.get();
    lent.settings = settings_.get();
    fx_ = std::make_unique<AppFixture>(lent);
    fx_->window().records().askOperatorName = [] { return QStringLiteral("Li"); };

    QFile file(dir_->filePath(QStringLiteral("quick.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(kQuickProcedure) < 0)
        return nullptr;
    file.close();

    auto *launcher = fx_->window().findChild<ui::ProductionLauncher *>();
    if (!launcher)
        return nullptr;
    launcher->useSimulatedStations(stations, false);
    launcher->setStoreConfig(config);
    launcher->makeWait = [](int) { return std::make_unique<core::VirtualWaitService>(); };
    launcher->procedurePath = file.fileName();
    launcher->exampleDir = dir_->path();
    launcher->button()->click();
    return launcher->view();
}

void TestProductionView::serveReferences(ui::ProductionView &view, std::function<bool(const ReferenceSetting &)> pick)
{
    auto *typist = new QTimer(&view);
    typist->setInterval(1);
    connect(typist, &QTimer::timeout, &view, [this, &view, pick] {
        ui::OperatorReferenceSource &source = view.operatorSource();
        ui::ReferencePanel *panel = view.referencePanel();
        if (!source.asking() || !panel->isVisible())
            return;
        if (pick && !pick(source.setting()))
            return;
        asked_ << source.setting();
        panel->field()->setText(QString::number(source.setting().value));
        panel->acceptButton()->click();
    });
    typist->start();
}

// Two stations, each its own board: the operator sets each shared
// reference once for both (the panel names both stations), and each board
// ends passed under its own ID, in its own record; the summary counts
// them.
void TestProductionView::stationsRunBoardsAndTheOperatorSetsEachReferenceOnce()
{
    ui::ProductionView *view = openLine();
    QVERIFY(view);
    QCOMPARE(view->stationCount(), 2);
    QVERIFY(view->procedure());
    QCOMPARE(view->procedure()->name, QStringLiteral("quick"));
    view->setOperatorReferences(true);
    QVERIFY(view->operatorReferences());

    // The source is asked right after the panel shows whom it is for.
    QStringList prompts;
    connect(&view->operatorSource(), &ui::OperatorReferenceSource::asked, view,
            [&] { prompts << view->referencePanel()->prompt()->text(); });
    serveReferences(*view);
    view->findChild<QPushButton *>(QStringLiteral("lineStartAll"))->click();
    QVERIFY(view->running());

    QTRY_VERIFY_WITH_TIMEOUT(view->sessionResults().size() == 2, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!view->tile(0)->pending() && !view->tile(1)->pending(), 10000);
    QVERIFY(!view->running());
    for (int i = 0; i < 2; ++i) {
        const QString id = QString::number(sim::stationProfile(i).boardId);
        QCOMPARE(view->tile(i)->shown().boardId, id);
        QCOMPARE(view->tile(i)->findChild<QLabel *>(QStringLiteral("tileState"))->text(), QStringLiteral("合格"));
        QVERIFY(view->tile(i)->startButton()->isEnabled());
        QVERIFY(!view->tile(i)->stopButton()->isEnabled());
    }
    // Two points before and two after, each set once for both stations.
    QCOMPARE(asked_.size(), 4);
    QVERIFY(!prompts.isEmpty());
    for (const QString &p : std::as_const(prompts))
        QVERIFY2(p.endsWith(QStringLiteral("（站 A1, A2）")), qPrintable(p));
    QVERIFY(!view->referencePanel()->isVisible());
    QVERIFY2(view->summaryLabel()->text().contains(QStringLiteral("一次合格率: 100.0 %（2/2）")),
             qPrintable(view->summaryLabel()->text()));

    // Each board in a record of its own, under its own ID, by the operator.
    QStringList recorded;
    for (const BoardResult &r : view->sessionResults()) {
        QVERIFY(!r.record.isEmpty());
        const auto record = store_->record(r.record);
        QVERIFY(record);
        QCOMPARE(record->header.boardId, r.boardId);
        QCOMPARE(record->header.operatorName, QStringLiteral("Li"));
        recorded << r.boardId;
    }
    recorded.sort();
    QCOMPARE(recorded, (QStringList{QString::number(sim::stationProfile(0).boardId),
                                    QString::number(sim::stationProfile(1).boardId)}));
}

// Stopping one station while both wait for the operator: the other goes on
// to its verdict, the stopped one ends not completed, and the panel then
// asks for the other one alone.
void TestProductionView::stoppingOneStationLeavesTheOtherRunning()
{
    ui::ProductionView *view = openLine();
    QVERIFY(view);
    view->setOperatorReferences(true);
    view->startAll();
    QTRY_VERIFY_WITH_TIMEOUT(view->operatorSource().asking(), 60000);
    QVERIFY(view->referencePanel()->prompt()->text().contains(QStringLiteral("A1, A2")));
    view->tile(1)->stopButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(view->referencePanel()->prompt()->text().endsWith(QStringLiteral("（站 A1）")), true,
                              60000);
    serveReferences(*view);

    QTRY_VERIFY_WITH_TIMEOUT(view->sessionResults().size() == 2, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!view->tile(0)->pending() && !view->tile(1)->pending(), 10000);
    QCOMPARE(view->tile(0)->findChild<QLabel *>(QStringLiteral("tileState"))->text(), QStringLiteral("合格"));
    QCOMPARE(view->tile(1)->findChild<QLabel *>(QStringLiteral("tileState"))->text(), QStringLiteral("未完成"));
    QVERIFY(!view->running());
    QVERIFY(view->summaryLabel()->text().contains(QStringLiteral("（1/1）")));
}

// A procedure file that does not check is named with its problems and not
// taken; the one before stays and can still run.
void TestProductionView::badProcedureIsRefusedAndTheOneBeforeKept()
{
    ui::ProductionView *view = openLine();
    QVERIFY(view);
    QFile bad(dir_->filePath(QStringLiteral("bad.json")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(R"({"format": "vm8kp-procedure", "version": 1, "name": "bad", "steps": [{"step": "as-left"}]})");
    bad.close();
    QVERIFY(!view->loadProcedure(bad.fileName()));
    QVERIFY(view->problemLabel()->isVisibleTo(view));
    QVERIFY(view->problemLabel()->text().contains(bad.fileName()));
    QCOMPARE(view->procedure()->name, QStringLiteral("quick"));
    QVERIFY(view->findChild<QPushButton *>(QStringLiteral("lineStartAll"))->isEnabled());
    // The example is there to fall back on.
    QVERIFY(view->loadProcedure(QString()));
    QVERIFY(!view->problemLabel()->isVisibleTo(view));
    QVERIFY(view->procedure()->has(model::production::StepKind::Label));
}

// Without an operator nothing starts, and the line's own window says so
// (not only the main window's status line); the next start clears it.
void TestProductionView::startWithoutOperatorIsRefusedInTheLinesWindow()
{
    ui::ProductionView *view = openLine();
    QVERIFY(view);
    fx_->window().records().askOperatorName = [] { return QString(); };
    view->startAll();
    QVERIFY(view->problemLabel()->isVisibleTo(view));
    QVERIFY2(view->problemLabel()->text().contains(QStringLiteral("操作员")), qPrintable(view->problemLabel()->text()));
    QVERIFY(view->sessionResults().isEmpty());
    QVERIFY(view->findChild<QPushButton *>(QStringLiteral("lineStartAll"))->isEnabled());
    fx_->window().records().askOperatorName = [] { return QStringLiteral("Li"); };
    view->startAll();
    QVERIFY(!view->problemLabel()->isVisibleTo(view));
    QTRY_VERIFY_WITH_TIMEOUT(view->sessionResults().size() == 2, 240000);
}

// The example procedure, every step, on the simulator's own references:
// nobody is asked, each board passes under its own ID, and its certificate
// and label lie in the example's folders.
void TestProductionView::exampleRunsOnTheSimulatorWithCertificatesAndLabels()
{
    ui::ProductionView *view = openLine();
    QVERIFY(view);
    QVERIFY(view->loadProcedure(QString()));
    QVERIFY(!view->operatorReferences());
    view->startAll();
    QTRY_VERIFY_WITH_TIMEOUT(view->sessionResults().size() == 2, 240000);
    QVERIFY(!view->operatorSource().asking());
    for (const BoardResult &r : view->sessionResults())
        QVERIFY2(r.state == StationState::Passed, qPrintable(r.stationName + QLatin1Char(' ') + r.failure));
    for (const char *folder : {"certificates", "labels"}) {
        const QDir dir(dir_->filePath(QString::fromLatin1(folder)));
        const QStringList files = dir.entryList({QStringLiteral("*.pdf")}, QDir::Files);
        QCOMPARE(files.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QString id = QString::number(sim::stationProfile(i).boardId);
            QVERIFY2(files.filter(QRegularExpression(QStringLiteral("^%1_").arg(id))).size() == 1,
                     qPrintable(files.join(QLatin1Char(' '))));
        }
    }
    QCOMPARE(view->stepLog()->topLevelItemCount(), 2 * int(view->procedure()->steps.size()));
}

// A scanner types the board's ID into its station's tile and ends it with
// Enter (an empty line is no ID); the board then carries that ID. A station
// stopped while it waits for its scan ends without one.
void TestProductionView::scannedIdIsTypedIntoTheStationsTile()
{
    ui::ProductionView *view = openLine();
    QVERIFY(view);
    QFile file(dir_->filePath(QStringLiteral("scan.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"format": "vm8kp-procedure", "version": 1, "name": "scan",
 "steps": [{"step": "identify", "source": "scanner"},
  {"step": "as-found", "points": [0, 100], "valueTolerance": 0.5, "currentTolerance": 0.5,
   "toleranceKind": "percent-of-span", "decisionRule": "simple", "order": "up"}]})");
    file.close();
    QVERIFY(view->loadProcedure(file.fileName()));
    view->startAll();
    QTRY_VERIFY_WITH_TIMEOUT(view->tile(0)->scanning() && view->tile(1)->scanning(), 60000);
    QLineEdit *scan = view->tile(0)->scanField();
    QVERIFY(scan->isVisibleTo(view));
    QTest::keyClick(scan, Qt::Key_Return);
    QVERIFY(view->tile(0)->scanning());
    QTest::keyClicks(scan, QStringLiteral("2026042"));
    QTest::keyClick(scan, Qt::Key_Return);
    QVERIFY(!view->tile(0)->scanning());
    view->tile(1)->stopButton()->click();
    QVERIFY(!view->tile(1)->scanning());

    QTRY_VERIFY_WITH_TIMEOUT(view->sessionResults().size() == 2, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!view->tile(0)->pending() && !view->tile(1)->pending(), 10000);
    QCOMPARE(view->tile(0)->shown().boardId, QStringLiteral("2026042"));
    QCOMPARE(view->tile(0)->shown().state, StationState::Passed);
    QVERIFY(view->tile(1)->shown().state == StationState::Stopped
            || view->tile(1)->shown().state == StationState::Incomplete);
}

QTEST_MAIN(TestProductionView)
#include "tst_production_view.moc"
