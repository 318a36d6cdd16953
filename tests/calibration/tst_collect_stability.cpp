/*
 * Tests the calibration page's stability light, the collect buttons that store the mean of recent
 * live readings, the out-of-range question, the trend plots and the stability settings, driving
 * the whole window through AppFixture against a simulated board. init() builds a fresh fixture for
 * each test and sets a range and display format. ticks() advances the fixture's clock and fires
 * Timer_adc. script() makes chosen read requests answer listed float values. The checks use the
 * requests the simulator saw, the status texts, the questions asked and the notes sent on the
 * model's journal signal.
 */
#include "support/app_fixture.h"
#include "support/wire_texts.h"

#include "ui_transmitter_page.h"

#include "model/live_stability.h"
#include "ui/live_monitor.h"
#include "ui/trend_plot.h"

#include <QJsonObject>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

using wire::kComputeEnable;
// The exact question text, compared with the questions the fixture recorded.
const QString kUnstableQuestion = QStringLiteral("读数尚未稳定，仍要采集吗？");

// Builds the expected write request for a float: the address, then the four bytes of its bit
// pattern, most significant first. For 1.0f, with bits 0x3F800000, that gives D=63 E=128 F=0 G=0.
QString floatWrite(int address, float value)
{
    quint32 bits;
    // memcpy copies the bits of the float into the integer without a type-punning cast.
    std::memcpy(&bits, &value, sizeof bits);
    return QStringLiteral("OWIWA=%1N=3D=%2E=%3F=%4G=%5")
        .arg(address)
        .arg(bits >> 24)
        .arg((bits >> 16) & 0xFF)
        .arg((bits >> 8) & 0xFF)
        .arg(bits & 0xFF);
}

// The reply carries the same four bytes as floatWrite, separated by spaces.
QString floatReply(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return QStringLiteral("%1 %2 %3 %4").arg(bits >> 24).arg((bits >> 16) & 0xFF).arg((bits >> 8) & 0xFF).arg(bits & 0xFF);
}

// The live reads of one address answer these values in turn (the last one
// again once they run out); everything else goes to the board.
struct ScriptedRead {
    // The exact request text whose reads are answered from the script.
    QString request;
    QList<float> values;
};

} // namespace

class TestCollectStability : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void lightFollowsReadings_data();
    void lightFollowsReadings();
    void lightOnlyInCalibrationMode();

    void unstableCollectAsksOnce_data();
    void unstableCollectAsksOnce();
    void pointStoresMean_data();
    void pointStoresMean();
    void normalisationStoresMean_data();
    void normalisationStoresMean();
    void outsideRangeWarns_data();
    void outsideRangeWarns();
    void collectNeedsCalibrationMode();

    void trendReceivesReadings();
    void largeTrendOpensAndCloses();
    void stripCoversNoControl_data();
    void stripCoversNoControl();
    void settingsFallBack_data();
    void settingsFallBack();

private:
    Ui::TransmitterPage &ui() { return *fx->ctx().transmitterUi; }
    QLabel *light() { return fx->window().liveMonitor().light(); }
    void calibrationModeOn();
    void ticks(int n);
    void script(const QList<ScriptedRead> &reads);
    QJsonObject lastNote(QSignalSpy &spy, const QString &kind);

    std::unique_ptr<AppFixture> fx;
};

void TestCollectStability::init()
{
    fx = std::make_unique<AppFixture>();
    fx->attachLink();
    // A range to hold the spread against: 0.02 % of 100 is a band of 0.02.
    ui().Text_dsl->setText(QStringLiteral("0"));
    ui().Text_dsh->setText(QStringLiteral("100"));
    ui().ComboBox_fdp->setCurrentIndex(2); // "000.00"
    ui().ComboBox_num->setCurrentIndex(2);
}

void TestCollectStability::cleanup()
{
    fx.reset();
}

void TestCollectStability::calibrationModeOn()
{
    ui().Command_jz_en->click();
    // Timer_adc running shows that calibration mode is on.
    QVERIFY(fx->ctx().timerAdc->isEnabled());
}

// Live ticks half a second apart, as Timer_adc runs them.
void TestCollectStability::ticks(int n)
{
    // Each tick moves the fixture's clock 500 ms before firing the timer.
    for (int i = 0; i < n; ++i) {
        fx->wait().advance(500);
        fx->ctx().timerAdc->fire();
    }
}

void TestCollectStability::script(const QList<ScriptedRead> &reads)
{
    // The counts live behind a shared_ptr so the hook, which holds copies of its captures, can
    // keep one running count per request across calls.
    auto counts = std::make_shared<QHash<QString, int>>();
    fx->sim().setRequestHook([reads, counts](const sim::Request &r) -> std::optional<sim::HookAction> {
        for (const ScriptedRead &read : reads) {
            if (r.text != read.request)
                continue;
            // The index stops at the last value: with values {a, b}, the third read answers b
            // again.
            const int i = std::min(int((*counts)[read.request]++), int(read.values.size()) - 1);
            return sim::HookAction::reply(floatReply(read.values[i]));
        }
        // nullopt lets the simulated board answer every request the script does not name.
        return std::nullopt;
    });
}

QJsonObject TestCollectStability::lastNote(QSignalSpy &spy, const QString &kind)
{
    // Searches from the newest entry back, so the latest note of that kind wins. An empty object
    // comes back when there is none, and its fields then read as false or 0.
    for (int i = spy.size() - 1; i >= 0; --i) {
        if (spy.at(i).at(0).toString() == kind)
            return spy.at(i).at(1).toJsonObject();
    }
    return {};
}

// ---- The light ------------------------------------------------------------------

void TestCollectStability::lightFollowsReadings_data()
{
    QTest::addColumn<double>("noise"); // raw counts; 1 kPa is about 3700 counts
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("shown"); // the light's text, or its start
    QTest::addColumn<int>("intent");

    using I = model::StabilityIntent;
    // The light counts readings up to the window of six as "n/6".
    QTest::newRow("first reading") << 0.0 << 1 << "等待读数 1/6" << int(I::Unknown);
    QTest::newRow("five readings") << 0.0 << 5 << "等待读数 5/6" << int(I::Unknown);
    QTest::newRow("settled input") << 0.0 << 6 << "稳定" << int(I::Stable);
    QTest::newRow("settled, window sliding") << 0.0 << 20 << "稳定" << int(I::Stable);
    // Noise of 20 counts stays inside the band, while 2000 counts leaves it.
    QTest::newRow("noise within the band") << 20.0 << 12 << "稳定" << int(I::Stable);
    QTest::newRow("noisy input") << 2000.0 << 6 << "不稳定 ±" << int(I::Unstable);
}

void TestCollectStability::lightFollowsReadings()
{
    QFETCH(double, noise);
    QFETCH(int, ticks);
    QFETCH(QString, shown);
    QFETCH(int, intent);

    fx->sim().board().setRawNoise(noise, 7);
    calibrationModeOn();
    QVERIFY(!light()->isHidden());
    this->ticks(ticks);

    // startsWith is used because the unstable text goes on with the spread.
    QVERIFY2(light()->text().startsWith(shown), qPrintable(light()->text()));
    QCOMPARE(int(fx->model().stability().label().intent), intent);
    if (intent == int(model::StabilityIntent::Unstable)) {
        // The spread, in the value's decimals, and as percent of the span.
        QVERIFY2(QRegularExpression(QStringLiteral("^不稳定 ±\\d+\\.\\d{2} \\(\\d+\\.\\d{3}%\\)$"))
                     .match(light()->text())
                     .hasMatch(),
                 qPrintable(light()->text()));
    }

    // A failed read starts the window again.
    fx->sim().setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
        // Reads of this address get no reply, and a single such tick drops the count back to 0/6.
        if (r.text == QLatin1String("OWIRA=105N=3"))
            return sim::HookAction::withFault(sim::Fault::NoReply);
        return std::nullopt;
    });
    this->ticks(1);
    QCOMPARE(light()->text(), QStringLiteral("等待读数 0/6"));
}

void TestCollectStability::lightOnlyInCalibrationMode()
{
    // The light is hidden until calibration mode is switched on.
    QVERIFY(light()->isHidden());
    calibrationModeOn();
    ticks(6);
    QCOMPARE(light()->text(), QStringLiteral("稳定"));
    QVERIFY(!light()->isHidden());

    // Off, and on again: the readings from before count no more.
    ui().Command_jz_en->click();
    // Switching calibration mode off hides the light again.
    QVERIFY(light()->isHidden());
    calibrationModeOn();
    QCOMPARE(light()->text(), QStringLiteral("等待读数 0/6"));
}

// ---- Collecting -----------------------------------------------------------------

void TestCollectStability::unstableCollectAsksOnce_data()
{
    QTest::addColumn<double>("noise");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("written");

    QTest::newRow("stable: no question") << 0.0 << false << false << true;
    QTest::newRow("unstable, yes") << 2000.0 << true << true << true;
    QTest::newRow("unstable, no") << 2000.0 << false << true << false;
}

void TestCollectStability::unstableCollectAsksOnce()
{
    QFETCH(double, noise);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, written);

    fx->sim().board().setRawNoise(noise, 3);
    calibrationModeOn();
    ticks(6);
    ui().Text_cj_1->setText(QStringLiteral("12.5"));
    // The stored float is kept so the test can show that a refused collect leaves it unchanged.
    const float before = fx->sim().board().ramFloat(57);
    // The fixture answers every question with this value.
    fx->questionAnswer = answer;
    // Clears the trace so that requests() shows only what the collect sends.
    fx->clearTrace();
    // The spy exists before the click so that it catches the collect's note.
    QSignalSpy journal(&fx->model(), &model::BoardModel::journal);

    ui().Command_cj_1->click();

    // The question is asked only when the input is unstable, and then exactly once.
    QCOMPARE(fx->questions, asked ? QStringList{kUnstableQuestion} : QStringList{});
    const QJsonObject note = lastNote(journal, QStringLiteral("collect"));
    QCOMPARE(note.value(QStringLiteral("ok")).toBool(), written);
    QCOMPARE(note.value(QStringLiteral("stable")).toBool(), !asked);
    QCOMPARE(note.value(QStringLiteral("confirmedUnstable")).toBool(), asked && answer);
    // The Command_cj_1 button collects point 2.
    QCOMPARE(note.value(QStringLiteral("point")).toInt(), 2);
    if (written) {
        const QString stored = ui().Text_cj_1->text();
        QCOMPARE(note.value(QStringLiteral("collected")).toString(), stored);
        // The value is written to address 57, then compute enable follows; there is no read,
        // because the mean comes from the ticks already taken.
        QCOMPARE(fx->requests(), (QStringList{floatWrite(57, stored.toFloat()), kComputeEnable}));
        QCOMPARE(fx->sim().board().ramFloat(57), stored.toFloat());
        QVERIFY2(fx->lastStatus().startsWith(QStringLiteral("采集2：已写入 ") + stored), qPrintable(fx->lastStatus()));
    } else {
        // On refusal: no request goes out, the text and the board keep their values, the status
        // says nothing was written, and no message box opens.
        QVERIFY(fx->requests().isEmpty());
        QCOMPARE(ui().Text_cj_1->text(), QStringLiteral("12.5"));
        QCOMPARE(fx->sim().board().ramFloat(57), before);
        QCOMPARE(fx->lastStatus(), QStringLiteral("采集2：未采集，未写入板卡。"));
        QVERIFY(fx->messages.isEmpty());
    }
}

void TestCollectStability::pointStoresMean_data()
{
    QTest::addColumn<QList<float>>("normalised"); // one a tick
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("readings");

    // The oldest reading has left the window of six; the display shows 101.0.
    QTest::newRow("full window, sliding")
        << QList<float>{90.0f, 100.0f, 100.2f, 100.4f, 100.6f, 100.8f, 101.0f} << "100.5" << 6;
    // Rounded to the display's one decimal: (0.04 + … + 0.24) / 6 = 0.14.
    QTest::newRow("mean in one decimal")
        << QList<float>{0.04f, 0.08f, 0.12f, 0.16f, 0.20f, 0.24f} << "0.1" << 6;
    // Still filling: what the display shows, one reading.
    QTest::newRow("fewer than six") << QList<float>{100.0f, 100.2f, 100.4f} << "100.4" << 1;
}

void TestCollectStability::pointStoresMean()
{
    QFETCH(QList<float>, normalised);
    QFETCH(QString, stored);
    QFETCH(int, readings);

    calibrationModeOn();
    // Reads of address 97 answer one listed value per tick.
    script({{QStringLiteral("OWIRA=97N=3"), normalised}});
    ticks(int(normalised.size()));
    fx->clearTrace();
    QSignalSpy journal(&fx->model(), &model::BoardModel::journal);

    ui().Command_cj_1->click();

    // In the first row the window holds 100.0 to 101.0, whose sum 603.0 over 6 gives 100.5. With
    // fewer than six values the displayed value, 100.4, is stored from one reading.
    QCOMPARE(ui().Text_cj_1->text(), stored);
    QCOMPARE(fx->requests(), (QStringList{floatWrite(57, stored.toFloat()), kComputeEnable}));
    // The "（n 个读数的平均值）" suffix appears only when the mean covers more than one reading.
    const QString confirmation = QStringLiteral("采集2：已写入 ") + stored
        + (readings > 1 ? QStringLiteral("（%1 个读数的平均值）").arg(readings) : QString());
    // The last two status texts are compute enable, then the confirmation.
    QCOMPARE(fx->statusTexts.mid(fx->statusTexts.size() - 2),
             (QStringList{QStringLiteral("计算使能。"), confirmation}));
    const QJsonObject note = lastNote(journal, QStringLiteral("collect"));
    QCOMPARE(note.value(QStringLiteral("readings")).toInt(), readings);
    QCOMPARE(note.value(QStringLiteral("collected")).toString(), stored);
}

void TestCollectStability::normalisationStoresMean_data()
{
    QTest::addColumn<QList<float>>("raw"); // one a tick, then the collect's own read
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("readings");

    // Five ticks in the window and the fresh read: 1001 … 1006.
    QTest::newRow("full window")
        << QList<float>{1000.0f, 1001.0f, 1002.0f, 1003.0f, 1004.0f, 1005.0f, 1006.0f} << "1003.5" << 6;
    // The window holds the last five ticks and the collect's own read, 123456.2 to 123456.7.
    QTest::newRow("full precision")
        << QList<float>{123456.1f, 123456.2f, 123456.3f, 123456.4f, 123456.5f, 123456.6f, 123456.7f}
        << "123456.4" << 6;
    // Still filling: the fresh read as the board gives it.
    QTest::newRow("fewer than six") << QList<float>{1001.0f, 1002.0f, 1006.25f} << "1006.25" << 1;
}

void TestCollectStability::normalisationStoresMean()
{
    QFETCH(QList<float>, raw);
    QFETCH(QString, stored);
    QFETCH(int, readings);

    // These three texts go out as the last three of the four writes that follow.
    ui().Text_gyhcjh->setText(QStringLiteral("876543.2"));
    ui().Text_gyhdsl->setText(QStringLiteral("0"));
    ui().Text_gyhdsh->setText(QStringLiteral("100000"));
    calibrationModeOn();
    script({{QStringLiteral("OWIRA=101N=3"), raw}});
    // There is one tick fewer than values, so the last value answers the collect's own read of
    // address 101.
    ticks(int(raw.size()) - 1);
    fx->clearTrace();
    QSignalSpy journal(&fx->model(), &model::BoardModel::journal);

    ui().Command_gyh_cjl->click();

    // In the first row, 1001 to 1006 average to 1003.5.
    QCOMPARE(ui().Text_gyhcjl->text(), stored);
    // The read and the four writes, as always.
    QCOMPARE(fx->requests(),
             (QStringList{QStringLiteral("OWIRA=101N=3"), floatWrite(89, stored.toFloat()), floatWrite(93, 876543.2f),
                          floatWrite(81, 0.0f), floatWrite(85, 100000.0f), kComputeEnable}));
    const QString confirmation = QStringLiteral("采集L：已写入 ") + stored
        + (readings > 1 ? QStringLiteral("（%1 个读数的平均值）").arg(readings) : QString());
    QCOMPARE(fx->statusTexts.mid(fx->statusTexts.size() - 2),
             (QStringList{QStringLiteral("计算使能。"), confirmation}));
    const QJsonObject note = lastNote(journal, QStringLiteral("normalisation"));
    QCOMPARE(note.value(QStringLiteral("readings")).toInt(), readings);
    // The light's window fills with the same ticks: still filling, it is not
    // "稳定", and the collect went ahead only on the (default) yes.
    const bool stable = readings > 1;
    QCOMPARE(note.value(QStringLiteral("stable")).toBool(), stable);
    QCOMPARE(note.value(QStringLiteral("confirmedUnstable")).toBool(), !stable);
    // The question comes only while the window is still filling.
    QCOMPARE(fx->questions, stable ? QStringList{} : QStringList{kUnstableQuestion});
}

void TestCollectStability::outsideRangeWarns_data()
{
    QTest::addColumn<float>("calibrated");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question"); // empty: none asked; the value as the display shows it
    QTest::addColumn<bool>("written");

    QTest::newRow("inside") << 50.0f << false << "" << true;
    // 100.01 is above the top of the range, 100, by 0.01, which is less than the 0.02 band set in
    // init(), so no question is asked.
    QTest::newRow("at full scale, within the band") << 100.01f << false << "" << true;
    // 120 on a range of 0 to 100 is 120.0 %. The value appears in the display's format, so 120
    // becomes 120.00 and -0.5 becomes -000.50.
    QTest::newRow("above, yes") << 120.0f << true << "校准值 120.00 超出校准范围（120.0%），仍要采集吗？" << true;
    QTest::newRow("below, no") << -0.5f << false << "校准值 -000.50 超出校准范围（-0.5%），仍要采集吗？" << false;
}

void TestCollectStability::outsideRangeWarns()
{
    QFETCH(float, calibrated);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    QFETCH(bool, written);

    calibrationModeOn();
    // A single value repeats on every tick, so the spread is zero and the light settles.
    script({{QStringLiteral("OWIRA=105N=3"), {calibrated}}});
    ticks(6);
    QCOMPARE(light()->text(), QStringLiteral("稳定"));
    fx->questionAnswer = answer;
    fx->clearTrace();
    QSignalSpy journal(&fx->model(), &model::BoardModel::journal);

    ui().Command_cj_2->click();

    QCOMPARE(fx->questions, question.isEmpty() ? QStringList{} : QStringList{question});
    // Requests go out only when the point is written.
    QCOMPARE(fx->requests().isEmpty(), !written);
    const QJsonObject note = lastNote(journal, QStringLiteral("collect"));
    QCOMPARE(note.value(QStringLiteral("outsideRange")).toBool(), !question.isEmpty());
    QCOMPARE(note.value(QStringLiteral("confirmedOutsideRange")).toBool(), !question.isEmpty() && answer);
    QCOMPARE(note.value(QStringLiteral("ok")).toBool(), written);

    // The normalisation pair is what brings the value into range: no warning.
    // A written point restarts the readings (the board computes anew): the
    // light settles first.
    ticks(6);
    QCOMPARE(light()->text(), QStringLiteral("稳定"));
    fx->questions.clear();
    // A normalisation collect from the same value asks nothing.
    ui().Command_gyh_cjl->click();
    QVERIFY(fx->questions.isEmpty());
}

void TestCollectStability::collectNeedsCalibrationMode()
{
    // Each button must be enabled, and pressing it must give exactly the one status text, with no
    // request and no question.
    auto clickAll = [this](const QList<QPushButton *> &buttons) {
        for (QPushButton *button : buttons) {
            fx->statusTexts.clear();
            fx->clearTrace();
            QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
            button->click();
            QCOMPARE(fx->statusTexts, QStringList{QStringLiteral("请先打开校准使能。")});
            QVERIFY(fx->requests().isEmpty());
            QVERIFY(fx->questions.isEmpty());
        }
    };
    // Calibration mode off: the point buttons can be pressed, the
    // normalisation frame cannot.
    clickAll({ui().Command_cj_0, ui().Command_cj_2});

    // On, but the live readings held (as a failed apply leaves them): the
    // button is green, the frame usable, and a collect has no live value.
    calibrationModeOn();
    // Holds the live readings while calibration mode stays on.
    fx->ctx().calibration->pauseReadings();
    clickAll({ui().Command_cj_1, ui().Command_gyh_cjl, ui().Command_gyh_cjh});
}

// ---- The trend --------------------------------------------------------------------

void TestCollectStability::trendReceivesReadings()
{
    ui::LiveMonitor &monitor = fx->window().liveMonitor();
    QCOMPARE(monitor.trend()->storedCount(), 0);

    // Before calibration mode the tool's ammeter gives the loop current.
    fx->ctx().timerAmp->setInterval(300);
    fx->wait().advance(300);
    fx->ctx().timerAmp->fire();
    QCOMPARE(monitor.trend()->storedCount(), 1);

    calibrationModeOn();
    // The ammeter reader stops in calibration mode; the live values go on.
    QVERIFY(!fx->ctx().timerAmp->isEnabled());
    const int before = monitor.trend()->storedCount();
    ticks(4);
    QCOMPARE(monitor.trend()->storedCount() - before, 4);
    // The large trend stores every reading the strip stores.
    QCOMPARE(monitor.largeTrend()->storedCount(), monitor.trend()->storedCount());
    // Two seconds of readings, the newest at the right edge.
    QCOMPARE(monitor.trend()->viewRange().second, double(fx->wait().nowMs()) / 1000.0);

    // The calibrated value is drawn: its line's colour inside the plot area.
    ui::TrendPlot &plot = *monitor.largeTrend();
    // Renders the plot onto white and looks inside the plot area, one pixel in from its frame, for
    // a pixel whose blue exceeds its red by more than 100.
    plot.resize(600, 300);
    QImage image(plot.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    plot.render(&image);
    bool blue = false;
    const QRect inside = plot.plotArea().toAlignedRect().adjusted(1, 1, -1, -1);
    for (int y = inside.top(); y <= inside.bottom() && !blue; ++y) {
        for (int x = inside.left(); x <= inside.right() && !blue; ++x) {
            const QColor c = image.pixelColor(x, y);
            blue = c.blue() - c.red() > 100;
        }
    }
    QVERIFY(blue);
}

void TestCollectStability::largeTrendOpensAndCloses()
{
    ui::LiveMonitor &monitor = fx->window().liveMonitor();
    QVERIFY(!monitor.isExpanded());
    ui::TrendPlot *strip = monitor.trend();
    QVERIFY(strip->isCompact());
    // A click in the middle of the strip's plot area opens the large trend.
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, strip->plotArea().center().toPoint());
    QVERIFY(monitor.isExpanded());
    QVERIFY(!monitor.largeTrend()->isCompact());

    // The collapse button is found by its object name inside the panel.
    auto *collapse = monitor.panel()->findChild<QToolButton *>(QStringLiteral("trendCollapse"));
    QVERIFY(collapse);
    collapse->click();
    QVERIFY(!monitor.isExpanded());
}

void TestCollectStability::stripCoversNoControl_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("design size") << QSize(frmTest::kDesignWidth, frmTest::kDesignHeight);
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

// The strip's widgets share the page with the documented controls without
// covering any of them, at any window size.
void TestCollectStability::stripCoversNoControl()
{
    QFETCH(QSize, size);
    frmTest &w = fx->window();
    // The window is set to its normal state so that the resize takes effect; QTRY_COMPARE waits
    // until it does.
    w.setWindowState(Qt::WindowNoState);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(size);
    QTRY_COMPARE(w.size(), size);
    QCoreApplication::processEvents();

    QWidget *page = fx->ctx().transmitterPage;
    ui::LiveMonitor &monitor = w.liveMonitor();
    const QList<QWidget *> added{monitor.trend(), monitor.light()};
    int checked = 0;
    // Every child of the page is checked except the strip, the light, the panel and their
    // descendants, and widgets that belong to another window.
    for (QWidget *control : page->findChildren<QWidget *>()) {
        if (added.contains(control) || monitor.trend()->isAncestorOf(control) || monitor.panel() == control
            || monitor.panel()->isAncestorOf(control) || control->window() != &w)
            continue;
        // Both rectangles are taken in page coordinates so they can be compared.
        const QRect placed(control->mapTo(page, QPoint(0, 0)), control->size());
        for (QWidget *mine : added) {
            const QRect at(mine->mapTo(page, QPoint(0, 0)), mine->size());
            QVERIFY2(!at.intersects(placed), qPrintable(mine->objectName() + QStringLiteral(" covers ")
                                                        + control->objectName()));
        }
        ++checked;
    }
    // More than 100 checked controls keeps the test from passing on a page that is nearly empty.
    QVERIFY(checked > 100);
    // Still inside the page.
    for (QWidget *mine : added)
        QVERIFY(page->rect().contains(QRect(mine->mapTo(page, QPoint(0, 0)), mine->size())));
}

void TestCollectStability::settingsFallBack_data()
{
    QTest::addColumn<QString>("readings"); // empty: not set
    QTest::addColumn<QString>("band");
    QTest::addColumn<int>("window");
    QTest::addColumn<double>("bandPercent");
    QTest::addColumn<QStringList>("named"); // keys the status line names

    // A key that is not set falls back to 6 readings and 0.02 % without any status text.
    QTest::newRow("not set") << "" << "" << 6 << 0.02 << QStringList{};
    QTest::newRow("both set") << "10" << "0.05" << 10 << 0.05 << QStringList{};
    QTest::newRow("readings no number") << "abc" << "0.05" << 6 << 0.05 << QStringList{"stability/readings"};
    // 6.5 is not a whole number and 1 is too few, so the window falls back to 6.
    QTest::newRow("readings not whole") << "6.5" << "" << 6 << 0.02 << QStringList{"stability/readings"};
    QTest::newRow("readings too few") << "1" << "" << 6 << 0.02 << QStringList{"stability/readings"};
    QTest::newRow("band negative") << "8" << "-1" << 8 << 0.02 << QStringList{"stability/bandPercent"};
    QTest::newRow("band zero") << "" << "0" << 6 << 0.02 << QStringList{"stability/bandPercent"};
    QTest::newRow("both corrupt") << "x" << "nan" << 6 << 0.02
                                  << QStringList{"stability/readings", "stability/bandPercent"};
}

void TestCollectStability::settingsFallBack()
{
    QFETCH(QString, readings);
    QFETCH(QString, band);
    QFETCH(int, window);
    QFETCH(double, bandPercent);
    QFETCH(QStringList, named);

    QTemporaryDir dir;
    // The INI file sits in a temporary directory, and an empty data value leaves its key unset.
    QSettings settings(dir.filePath(QStringLiteral("vm8kp.ini")), QSettings::IniFormat);
    if (!readings.isEmpty())
        settings.setValue(QLatin1String(model::kStabilityReadingsKey), readings);
    if (!band.isEmpty())
        settings.setValue(QLatin1String(model::kStabilityBandKey), band);
    fx->statusTexts.clear();

    fx->window().liveMonitor().applySettings(settings);

    const model::StabilitySettings &s = fx->model().stability().settings();
    QCOMPARE(s.window, window);
    QCOMPARE(s.bandPercent, bandPercent);
    // There is one status text per key that fell back, each naming the key and containing "默认值".
    QCOMPARE(fx->statusTexts.size(), named.size());
    for (int i = 0; i < named.size(); ++i) {
        QVERIFY2(fx->statusTexts[i].contains(named[i]) && fx->statusTexts[i].contains(QStringLiteral("默认值")),
                 qPrintable(fx->statusTexts[i]));
    }

    // The light counts to the window that is in force.
    calibrationModeOn();
    ticks(1);
    // The light's count shows the window size that is in force.
    QCOMPARE(light()->text(), QStringLiteral("等待读数 1/%1").arg(window));
}

QTEST_MAIN(TestCollectStability)
#include "tst_collect_stability.moc"
