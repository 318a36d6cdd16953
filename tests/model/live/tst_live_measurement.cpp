/*
 * Exercises the live-measurement mode against a simulated board through the application's window.
 * AppFixture builds the app and attaches a link in init. Tests then click named widgets or edit
 * named fields, fire the timers by hand, and check the requests the simulator logged, the shown
 * texts, the status line and the messages. The millivolt, bar and percent derivation is tested as
 * pure functions and also through edits to Text_adc. Faults set through request hooks or the
 * simulator panel drive the failure paths, and each test gets a fresh fixture that cleanup
 * releases.
 */
#include "support/app_fixture.h"
#include "support/wire_texts.h"

#include "model/live/live_derivation.h"
#include "model/live/live_measurement.h"
#include "model/live/live_stability.h"
#include "text/number_text.h"
#include "ui/engineering/simulator_panel.h"
#include "ui/skins/button_colour.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {
using wire::kEnterConfig;
using wire::kLeaveConfig;
// Message expected in the window's message list when switching on gets no reply to the board read.
const QString kNoBoard = QStringLiteral("无法读取板卡数据，请检查板卡接线。本次操作将停止执行。");
// Status line expected after a read that gets no reply, whether from a tick or a code fetch.
const QString kReadFailed = QStringLiteral("读取失败，不能连接变送器！");
} // namespace

class TestLiveMeasurement : public QObject {
    Q_OBJECT
private slots:
    // Builds a fresh fixture with the link attached before every test, so no widget state, trace
    // or request hook carries over from the last one.
    void init();
    void cleanup() { app_.reset(); }

    void derivation_data();
    void derivation();

    void switchOnAndOff();
    void switchOnWithSilentBoard();
    void liveValuesFollowTheInput();
    void readingIsWhatTheWindowShows();
    void derivedValuesOnRawChange_data();
    void derivedValuesOnRawChange();
    void fetchesHardwareCodesWhenListEmpty();
    void failedFetchLeavesDisplays();
    void failedReadShowsErr();
    void simulatorPanelSetsInputAndFaults();

private:
    // Finds a child of the fixture's window by object name; the names are the window's own and are
    // used as they stand.
    template <class T>
    T *w(const char *name)
    {
        return app_->find<T>(QString::fromLatin1(name));
    }
    QLineEdit *text(const char *name) { return w<QLineEdit>(name); }
    // Fills the gain and reference code fields; code 7 selects gain 128 and code 3 selects 2.4, as
    // fetchesHardwareCodesWhenListEmpty shows.
    void selectGainAndReference(int gainCode, int vrefCode);

    std::unique_ptr<AppFixture> app_;
};

void TestLiveMeasurement::init()
{
    app_ = std::make_unique<AppFixture>();
    app_->attachLink();
}

void TestLiveMeasurement::selectGainAndReference(int gainCode, int vrefCode)
{
    text("Text_pga")->setText(QString::number(gainCode));
    text("Text_vref")->setText(QString::number(vrefCode));
}

void TestLiveMeasurement::derivation_data()
{
    // Rows give a raw count with gain and reference texts; the expected values agree with scaling
    // modulator volts by half the reference over the gain: 100000 counts is about 0.23119 V, times
    // 2.4 / 2 / 128 gives 2.167 mV, which is 23.1 % of the 9.375 mV range.
    QTest::addColumn<double>("adc");
    QTest::addColumn<QString>("gain");
    QTest::addColumn<QString>("vref");
    QTest::addColumn<bool>("computed");
    QTest::addColumn<QString>("mv");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("label");
    // clang-format off
    QTest::newRow("example") << 100000.0 << "128" << "2.4" << true << "2.167mV" << 23 << "23.1%";
    // The millivolt text keeps the sign, but the bar and the label use the magnitude.
    QTest::newRow("negative raw") << -100000.0 << "128" << "2.4" << true << "-2.167mV" << 23 << "23.1%";
    QTest::newRow("zero") << 0.0 << "1" << "3" << true << "0mV" << 0 << "0%";
    // 432542 counts is about 1.0000 V, times 3 / 2 / 1 gives the whole 1500 mV range, so both bar
    // and label reach 100.
    QTest::newRow("full range") << 432542.0 << "1" << "3.0" << true << "1500.001mV" << 100 << "100%";
    // 1733.937 mV over 1500 mV is 115.6 %: the label is not clamped, while the bar stops at 100.
    QTest::newRow("overload") << 500000.0 << "1" << "3" << true << "1733.937mV" << 100 << "115.6%";
    // An empty gain, a reference that is not a number, or a zero reference makes derive return no
    // value, and the test then stops comparing.
    QTest::newRow("no gain") << 100000.0 << "" << "2.4" << false << "" << 0 << "";
    QTest::newRow("reference not a number") << 100000.0 << "128" << "abc" << false << "" << 0 << "";
    QTest::newRow("zero reference") << 100000.0 << "128" << "0" << false << "" << 0 << "";
    // clang-format on
}

void TestLiveMeasurement::derivation()
{
    QFETCH(double, adc);
    QFETCH(QString, gain);
    QFETCH(QString, vref);
    QFETCH(bool, computed);
    QFETCH(QString, mv);
    QFETCH(int, bar);
    QFETCH(QString, label);
    // Fixed checks run on every row: 2.4 V with gain 128 gives a 9.375 mV range, which is 2400 /
    // (2 × 128).
    QCOMPARE(model::live::modulatorVolts(100000), 100000 / 524288.0 * 1.21211);
    QCOMPARE(model::live::inputRangeMillivolts(2.4, 128), 9.375);
    const auto d = model::live::derive(adc, gain, vref);
    QCOMPARE(d.has_value(), computed);
    if (!d)
        return;
    QCOMPARE(d->millivoltText, mv);
    QCOMPARE(d->barValue, bar);
    QCOMPARE(d->percentText, label);
}

void TestLiveMeasurement::switchOnAndOff()
{
    TestContext &ctx = app_->ctx();
    model::LiveMeasurement &live = *ctx.live;
    // Starts the loop-current timer so the test can see switching on stop it and switching off
    // start it again.
    ctx.timerAmp->start();
    QVERIFY(!live.isOn());
    QVERIFY(!w<QGroupBox>("Frame9")->isEnabled());

    w<QPushButton>("Command_jz_en")->click();

    // Switching on sends exactly three requests in this order: power off, enter configuration,
    // then one read.
    QCOMPARE(app_->requests(), (QStringList{QStringLiteral("POWER_OFF!"), kEnterConfig, QStringLiteral("OWIRA=0N=3")}));
    QVERIFY(live.isOn());
    QVERIFY(ctx.timerAdc->isEnabled());
    // While the mode is on, the reading timer ticks every 500 ms.
    QCOMPARE(ctx.timerAdc->interval(), 500);
    QVERIFY(!ctx.timerAmp->isEnabled());
    QVERIFY(ui::isButtonGreen(w<QPushButton>("Command_jz_en")));
    QCOMPARE(text("Text_AMP")->text(), QStringLiteral("-------"));
    QVERIFY(w<QGroupBox>("Frame9")->isEnabled());
    QCOMPARE(app_->lastStatus(), QStringLiteral("激活板卡。"));
    QVERIFY(app_->sim().board().inConfigMode());

    // Clears the trace so the next check sees only the switch-off traffic.
    app_->clearTrace();
    w<QPushButton>("Command_jz_en")->click();

    QCOMPARE(app_->requests(), QStringList{kLeaveConfig});
    QVERIFY(!live.isOn());
    QVERIFY(ctx.timerAmp->isEnabled());
    QVERIFY(!ui::isButtonGreen(w<QPushButton>("Command_jz_en")));
    QVERIFY(!w<QGroupBox>("Frame9")->isEnabled());

    // Ended by another operation: no board command, the frame stays.
    w<QPushButton>("Command_jz_en")->click();
    app_->clearTrace();
    // The trace was cleared after switching on, so the empty request list shows that endSilently
    // sends nothing while still restarting the loop-current timer and resetting the button colour.
    live.endSilently();
    QVERIFY(!live.isOn());
    QVERIFY(ctx.timerAmp->isEnabled());
    QVERIFY(!ui::isButtonGreen(w<QPushButton>("Command_jz_en")));
    QVERIFY(app_->requests().isEmpty());
}

void TestLiveMeasurement::switchOnWithSilentBoard()
{
    TestContext &ctx = app_->ctx();
    ctx.timerAmp->start();
    // Presets another button to green and the progress bar to 40, so the test can see the failed
    // start reset both.
    ui::setButtonGreen(w<QPushButton>("Command_dac_jz"));
    ctx.progress->setValue(40);
    // Drops the reply only to requests with the OWIR keyword, so the power and configuration
    // requests succeed and the read made while switching on fails.
    app_->sim().setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.keyword == QLatin1String("OWIR"))
            return sim::HookAction::withFault(sim::Fault::NoReply);
        return std::nullopt;
    });

    w<QPushButton>("Command_jz_en")->click();

    // The failed start shows one message and undoes all that switching on does: mode off,
    // loop-current timer running, buttons not green, progress at 0, frame disabled.
    QCOMPARE(app_->messages, QStringList{kNoBoard});
    QVERIFY(!ctx.live->isOn());
    QVERIFY(ctx.timerAmp->isEnabled());
    QVERIFY(!ui::isButtonGreen(w<QPushButton>("Command_jz_en")));
    QVERIFY(!ui::isButtonGreen(w<QPushButton>("Command_dac_jz")));
    QCOMPARE(ctx.progress->value(), 0);
    QVERIFY(!w<QGroupBox>("Frame9")->isEnabled());
}

void TestLiveMeasurement::liveValuesFollowTheInput()
{
    // The default board: gain 128, reference 2.4 V, factory pattern "000.00".
    w<QComboBox>("ComboBox_fdp")->setCurrentIndex(2);
    // Code 7, code 3 and pattern index 2 match the board's defaults, so the expected texts can be
    // rebuilt from the simulator's own computation.
    selectGainAndReference(7, 3);
    w<QPushButton>("Command_jz_en")->click();
    sim::Vm8kpBoard &board = app_->sim().board();

    board.setInputMillivolts(4.5);
    app_->clearTrace();
    // Fires one tick by hand; since the trace was just cleared, it holds only this tick's three
    // reads.
    app_->ctx().timerAdc->fire();

    QCOMPARE(app_->requests(), (QStringList{QStringLiteral("OWIRA=101N=3"), QStringLiteral("OWIRA=105N=3"),
                                            QStringLiteral("OWIRA=97N=3")}));
    const sim::Vm8kpBoard::Live live = board.computeLive();
    // Rebuilds each expected text the way the window formats it: the raw value through float with
    // pattern "0", the calibrated and normalised values through float and normaliseFloat with
    // their decimal patterns.
    QCOMPARE(text("Text_adc")->text(), core::numtext::formatPattern(double(float(live.raw)), QStringLiteral("0")));
    QCOMPARE(text("Text_dsp")->text(),
             core::numtext::formatPattern(double(core::numtext::normaliseFloat(float(live.calibrated))),
                                          QStringLiteral("000.00")));
    QCOMPARE(text("Text_gyh")->text(),
             core::numtext::formatPattern(double(core::numtext::normaliseFloat(float(live.normalised))),
                                          QStringLiteral("0.0")));
    QCOMPARE(text("Text_mv")->text(), QStringLiteral("4.5mV"));
    // 4.5 mV over the 9.375 mV range is exactly 48 %, so the bar and the label agree with no
    // rounding.
    QCOMPARE(w<QProgressBar>("ProgressBar_MV")->value(), 48);
    QCOMPARE(w<QLabel>("Lable_bfb")->text(), QStringLiteral("48%"));
    QCOMPARE(app_->lastStatus(), QStringLiteral("读取正常。"));

    board.setInputMillivolts(-2.0);
    app_->ctx().timerAdc->fire();
    QCOMPARE(text("Text_mv")->text(), QStringLiteral("-2mV"));
    // For -2 mV the label uses the magnitude: 2 / 9.375 is 21.33 %, shown to one decimal.
    QCOMPARE(w<QLabel>("Lable_bfb")->text(), QStringLiteral("21.3%"));
}

// Each tick gives its reading as numbers and as the window shows it: what
// the command line prints is what the operator sees.
void TestLiveMeasurement::readingIsWhatTheWindowShows()
{
    w<QComboBox>("ComboBox_fdp")->setCurrentIndex(2);
    // Selects a unit so the reading's unit text cannot be empty.
    w<QComboBox>("ComboBox_fut")->setCurrentIndex(1);
    selectGainAndReference(7, 3);
    w<QPushButton>("Command_jz_en")->click();
    QVERIFY(app_->ctx().live->isOn());
    model::BoardModel &m = *app_->ctx().model;
    QList<model::LiveReading> readings;
    QList<bool> lightWhenTold;
    // Records each reading with the stability light read at the moment the signal arrives, which
    // shows the light is already updated before listeners are told.
    connect(app_->ctx().live, &model::LiveMeasurement::readingTaken, this, [&](const model::LiveReading &r) {
        readings.append(r);
        lightWhenTold.append(m.stability().isStable());
    });
    // Checks that every shown text in a reading equals its widget's text at that moment, so the
    // reading and the window cannot drift apart.
    auto checkShown = [this](const model::LiveReading &r) {
        QCOMPARE(r.shown.raw, text("Text_adc")->text());
        QCOMPARE(r.shown.calibrated, text("Text_dsp")->text());
        QCOMPARE(r.shown.normalised, text("Text_gyh")->text());
        QCOMPARE(r.shown.millivolts, text("Text_mv")->text());
        QCOMPARE(r.shown.percent, w<QLabel>("Lable_bfb")->text());
        QCOMPARE(r.shown.loopCurrent, text("Text_AMP")->text());
        QCOMPARE(r.unit, w<QComboBox>("ComboBox_fut")->currentText());
        QVERIFY(!r.unit.isEmpty());
        // The ammeter does not run in calibration mode.
        QCOMPARE(r.loopCurrent, std::nullopt);
    };

    sim::Vm8kpBoard &board = app_->sim().board();
    // Steady input: the light goes on within its window of readings.
    board.setInputMillivolts(4.5);
    const int window = m.stability().settings().window;
    for (int i = 0; i < window; ++i) {
        // Advances the fixture's clock by 500 ms before each tick, so readings get distinct,
        // rising times.
        app_->wait().sleepMs(500);
        app_->ctx().timerAdc->fire();
    }
    QVERIFY(readings.size() >= window);
    const model::LiveReading steady = readings.last();
    checkShown(steady);
    const sim::Vm8kpBoard::Live live = board.computeLive();
    // The board's value as it came over the link (seven significant digits).
    QVERIFY(steady.raw);
    // Allows one part in a million of relative difference, since the value passes through text of
    // seven significant digits.
    QVERIFY2(qAbs(*steady.raw - live.raw) <= 1e-6 * qAbs(live.raw), qPrintable(QString::number(*steady.raw)));
    QVERIFY(steady.calibrated && steady.normalised);
    QCOMPARE(steady.millivolts, std::optional<double>(4.5));
    QCOMPARE(steady.percent, std::optional<double>(48));
    QCOMPARE(steady.timeMs, app_->wait().nowMs());
    QVERIFY(steady.timeMs > readings.first().timeMs);
    // The light as it stands after the reading, as whoever is told sees it.
    QVERIFY(steady.stable);
    QCOMPARE(lightWhenTold.last(), true);
    QCOMPARE(steady.spread, m.stability().light().spread());
    // The model keeps the latest reading, and it is the one just signalled.
    QCOMPARE(m.live().lastReading().shown.raw, steady.shown.raw);

    // A failed read: nothing as numbers, "ERR" as shown.
    app_->sim().setRequestHook([](const sim::Request &) -> std::optional<sim::HookAction> {
        return sim::HookAction::withFault(sim::Fault::NoReply);
    });
    app_->ctx().timerAdc->fire();
    // A failed tick still emits a reading, so it is the last one recorded.
    const model::LiveReading failed = readings.last();
    checkShown(failed);
    QCOMPARE(failed.shown.raw, QStringLiteral("ERR"));
    QCOMPARE(failed.raw, std::nullopt);
    QCOMPARE(failed.calibrated, std::nullopt);
    QCOMPARE(failed.normalised, std::nullopt);
    QVERIFY(!failed.stable);
}

void TestLiveMeasurement::derivedValuesOnRawChange_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("mv");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("label");
    // clang-format off
    QTest::newRow("example") << "100000" << "2.167mV" << 23 << "23.1%";
    QTest::newRow("negative") << "-100000" << "-2.167mV" << 23 << "23.1%";
    // Raw text that is not a number derives as zero counts.
    QTest::newRow("failed read counts as 0") << "ERR" << "0mV" << 0 << "0%";
    // clang-format on
}

void TestLiveMeasurement::derivedValuesOnRawChange()
{
    QFETCH(QString, raw);
    QFETCH(QString, mv);
    QFETCH(int, bar);
    QFETCH(QString, label);
    selectGainAndReference(7, 3);
    // Setting "1" first means the next edit changes the field's text even when it already holds
    // the row's raw text.
    text("Text_adc")->setText(QStringLiteral("1"));
    text("Text_adc")->setText(raw);
    QCOMPARE(text("Text_mv")->text(), mv);
    QCOMPARE(w<QProgressBar>("ProgressBar_MV")->value(), bar);
    QCOMPARE(w<QLabel>("Lable_bfb")->text(), label);
    // With both code fields filled, deriving needs no board read.
    QVERIFY(app_->requests().isEmpty());
}

void TestLiveMeasurement::fetchesHardwareCodesWhenListEmpty()
{
    text("Text_vref")->setText(QStringLiteral("3"));
    // The gain list has no selection yet, so the next edit has to fetch the codes from the board.
    QCOMPARE(w<QComboBox>("ComboBox_pga")->currentIndex(), -1);

    text("Text_adc")->setText(QStringLiteral("100000"));

    // A single read fills the gain, rate and si code fields, and the lists then select 128 and 2.4
    // from codes 7 and 3.
    QCOMPARE(app_->requests(), QStringList{QStringLiteral("OWIRA=8N=3")});
    QCOMPARE(text("Text_pga")->text(), QStringLiteral("7"));
    QCOMPARE(text("Text_odr")->text(), QStringLiteral("3"));
    QCOMPARE(text("Text_si")->text(), QStringLiteral("0"));
    QCOMPARE(w<QComboBox>("ComboBox_pga")->currentText(), QStringLiteral("128"));
    QCOMPARE(w<QComboBox>("ComboBox_vref")->currentText(), QStringLiteral("2.4"));
    QCOMPARE(text("Text_mv")->text(), QStringLiteral("2.167mV"));
    QCOMPARE(w<QLabel>("Lable_bfb")->text(), QStringLiteral("23.1%"));

    // With both lists set, a change reads nothing.
    app_->clearTrace();
    text("Text_adc")->setText(QStringLiteral("0"));
    QVERIFY(app_->requests().isEmpty());
}

void TestLiveMeasurement::failedFetchLeavesDisplays()
{
    // Keeps the millivolt text from before: a failed fetch leaves it as it was, while the bar and
    // the label drop to 0.
    const QString mvBefore = text("Text_mv")->text();
    app_->sim().setRequestHook([](const sim::Request &) -> std::optional<sim::HookAction> {
        return sim::HookAction::withFault(sim::Fault::NoReply);
    });
    text("Text_adc")->setText(QStringLiteral("100000"));
    QCOMPARE(app_->lastStatus(), kReadFailed);
    QCOMPARE(text("Text_mv")->text(), mvBefore);
    QCOMPARE(w<QLabel>("Lable_bfb")->text(), QStringLiteral("0%"));
    QCOMPARE(w<QProgressBar>("ProgressBar_MV")->value(), 0);
}

void TestLiveMeasurement::failedReadShowsErr()
{
    selectGainAndReference(7, 3);
    w<QPushButton>("Command_jz_en")->click();
    app_->ctx().timerAdc->fire();
    // Shows that the good tick gave something other than 0 mV, so the later check proves the
    // failed tick reset it.
    QVERIFY(text("Text_mv")->text() != QStringLiteral("0mV"));

    app_->sim().setRequestHook([](const sim::Request &) -> std::optional<sim::HookAction> {
        return sim::HookAction::withFault(sim::Fault::NoReply);
    });
    app_->ctx().timerAdc->fire();

    QCOMPARE(text("Text_adc")->text(), QStringLiteral("ERR"));
    QCOMPARE(text("Text_dsp")->text(), QStringLiteral("ERR"));
    QCOMPARE(text("Text_gyh")->text(), QStringLiteral("ERR"));
    QCOMPARE(app_->lastStatus(), kReadFailed);
    QCOMPARE(text("Text_mv")->text(), QStringLiteral("0mV"));
    QCOMPARE(w<QLabel>("Lable_bfb")->text(), QStringLiteral("0%"));
    // The mode stays on; the next tick tries again.
    QVERIFY(app_->ctx().live->isOn());
}

void TestLiveMeasurement::simulatorPanelSetsInputAndFaults()
{
    auto *panel = new ui::SimulatorPanel(&app_->window(), app_->sim());
    selectGainAndReference(7, 3);
    w<QPushButton>("Command_jz_en")->click();

    // Applies a direct input of 2.0 mV; the next tick reads it back as "2mV".
    panel->findChild<QDoubleSpinBox *>(QStringLiteral("Sim_inputValue"))->setValue(2.0);
    panel->findChild<QPushButton *>(QStringLiteral("Sim_applyInput"))->click();
    app_->ctx().timerAdc->fire();
    QCOMPARE(text("Text_mv")->text(), QStringLiteral("2mV"));

    // A Pt100 at 0 °C is 100 Ω, fed with the board's 0.5 mA: 50 mV.
    panel->findChild<QComboBox *>(QStringLiteral("Sim_inputKind"))->setCurrentIndex(1);
    panel->findChild<QDoubleSpinBox *>(QStringLiteral("Sim_inputValue"))->setValue(0.0);
    panel->findChild<QPushButton *>(QStringLiteral("Sim_applyInput"))->click();
    QCOMPARE(app_->sim().board().inputMillivolts(), 50.0);

    // Each fault has a checkbox named after it; ticking it switches that fault on in the
    // simulator.
    auto *noReply = panel->findChild<QCheckBox *>(QStringLiteral("Sim_fault_no-reply"));
    QVERIFY(noReply);
    noReply->setChecked(true);
    QVERIFY(app_->sim().faults().isOn(sim::Fault::NoReply));
    app_->ctx().timerAdc->fire();
    QCOMPARE(text("Text_adc")->text(), QStringLiteral("ERR"));
    // Clearing the faults in the simulator unticks the box, so the panel follows the simulator's
    // state rather than only its own.
    app_->sim().faults().clearAll();
    QVERIFY(!noReply->isChecked());
}

QTEST_MAIN(TestLiveMeasurement)
#include "tst_live_measurement.moc"
