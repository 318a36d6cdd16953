#include "support/app_fixture.h"
#include "support/wire_texts.h"

#include "model/live/live_measurement.h"
#include "sim/faults.h"
#include "ui/skins/button_colour.h"
#include "ui/window/input_guard.h"

#include "ui_meter_page.h"
#include "ui_transmitter_page.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QtTest>

#include <optional>

// The operator's input while the window waits for the tool, on the real
// window and the simulated tool: keys and clicks that arrive during a
// periodic reading reach the window right after it, in order; during an
// operation the buttons that start operations are disabled and typing goes
// on; "关闭软件" always ends the program; a reader whose tool stays silent
// backs off.
class TestInputDuringWait : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void keysTypedDuringTicks_data();
    void keysTypedDuringTicks();
    void endDuringTick_data();
    void endDuringTick();
    void calibrationSwitchDuringTick();
    void operationRefusesOtherOperations_data();
    void operationRefusesOtherOperations();
    void endDuringOperation();
    void silentReaderBacksOff_data();
    void silentReaderBacksOff();

private:
    TestContext &ctx() { return fx_->ctx(); }
    Ui::TransmitterPage &ui() { return fx_->window().transmitterUi(); }
    template <class T>
    T *w(const QString &name)
    {
        return fx_->find<T>(name);
    }
    model::ReaderTimer *reader(const QString &name);
    // Calibration mode on, through "校准使能", with the tool answering.
    void switchCalibrationOn();
    // Installs a hook that calls during() for every request the tool gets.
    void duringEachRequest(std::function<void(const sim::Request &)> during);

    std::unique_ptr<AppFixture> fx_;
};

namespace {

// Buttons (and the port list) that start operations, one or more per page.
const QStringList kOperationControls = {
    QStringLiteral("Command_read_all"),   QStringLiteral("Command_write_all"), QStringLiteral("Command_yjcs_en"),
    QStringLiteral("Command_iulhb"),      QStringLiteral("Command_jz_en"),     QStringLiteral("Command_jfd"),
    QStringLiteral("Command_cj_0"),       QStringLiteral("Command_dac_jz"),    QStringLiteral("Command_adacl"),
    QStringLiteral("Command1_find_com"),  QStringLiteral("Command_LJ_EVM"),    QStringLiteral("Com"),
    QStringLiteral("Command_A_READ"),     QStringLiteral("Command_V_WRITE"),   QStringLiteral("Command_CJ_A_ADH"),
    QStringLiteral("Command_rd_ram_all"),
};

// Calls fn whenever target receives an event of the given type.
class EventSpy : public QObject {
public:
    EventSpy(QObject *target, QEvent::Type type, std::function<void()> fn)
        : target_(target),
          type_(type),
          fn_(std::move(fn))
    {
        target_->installEventFilter(this);
    }
    ~EventSpy() override { target_->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == target_ && event->type() == type_)
            fn_();
        return false;
    }

private:
    QObject *target_;
    QEvent::Type type_;
    std::function<void()> fn_;
};

} // namespace

void TestInputDuringWait::init()
{
    fx_ = std::make_unique<AppFixture>();
    fx_->attachLink();
    // The meter frames, as the access code opens them.
    fx_->window().meterUi().Frame0_0->setEnabled(true);
    fx_->window().meterUi().Frame0_1->setEnabled(true);
}

void TestInputDuringWait::cleanup()
{
    fx_.reset();
}

model::ReaderTimer *TestInputDuringWait::reader(const QString &name)
{
    for (model::ReaderTimer *timer : {ctx().timerAmp, ctx().timerVot, ctx().timerAdc}) {
        if (timer->objectName() == name)
            return timer;
    }
    return nullptr;
}

void TestInputDuringWait::switchCalibrationOn()
{
    ui().Command_jz_en->click();
    QVERIFY(ctx().live->isOn());
    QVERIFY(ui().Frame9->isEnabled());
}

void TestInputDuringWait::duringEachRequest(std::function<void(const sim::Request &)> during)
{
    fx_->sim().setRequestHook(
        [during = std::move(during)](const sim::Request &request) -> std::optional<sim::HookAction> {
            during(request);
            return std::nullopt;
        });
}

// "100000" typed into a field at normal speed, a key or two while each of
// the reader's exchanges waits, arrives whole and in order, whether the
// tool answers or not.
void TestInputDuringWait::keysTypedDuringTicks_data()
{
    QTest::addColumn<QString>("timer");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("silent");
    for (bool silent : {false, true}) {
        const char *tool = silent ? "tool silent" : "tool answering";
        QTest::addRow("live values, %s", tool) << "Timer_adc" << 1 << "Text_gyhdsh" << silent;
        QTest::addRow("ammeter, %s", tool) << "Timer_amp" << 0 << "Text_A_DSH" << silent;
        QTest::addRow("voltmeter, %s", tool) << "Timer_VOT" << 0 << "Text_V_DSH" << silent;
    }
}

void TestInputDuringWait::keysTypedDuringTicks()
{
    QFETCH(QString, timer);
    QFETCH(int, tab);
    QFETCH(QString, field);
    QFETCH(bool, silent);
    if (timer == QStringLiteral("Timer_adc"))
        switchCalibrationOn();
    ctx().tabs->setCurrentIndex(tab);
    auto *box = w<QLineEdit>(field);
    QVERIFY(box && box->isEnabled());
    box->clear();
    fx_->sim().faults().set(sim::Fault::NoReply, silent);

    const QString typed = QStringLiteral("100000");
    int next = 0;
    int ticksTypedInto = 0;
    bool held = true;
    bool cursorDuringTick = false;
    int lastTick = -1;
    int ticks = 0;
    model::ReaderTimer *readerTimer = reader(timer);
    QVERIFY(readerTimer);
    connect(readerTimer, &model::ReaderTimer::ticked, this, [&] { ++ticks; });
    duringEachRequest([&](const sim::Request &) {
        if (!ctx().guard->inTick() || next >= typed.size())
            return;
        // Two keys on the first exchange of a tick, one on each other.
        const int count = lastTick != ticks ? 2 : 1;
        if (lastTick != ticks)
            ++ticksTypedInto;
        lastTick = ticks;
        const QString keys = typed.mid(next, count);
        next += int(keys.size());
        const QString before = box->text();
        QTest::keyClicks(box, keys);
        held = held && box->text() == before && ctx().input->heldInputCount() > 0;
        cursorDuringTick = cursorDuringTick || QApplication::overrideCursor();
    });

    for (int i = 0; i < 10 && next < typed.size(); ++i) {
        readerTimer->fire();
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();

    QCOMPARE(next, int(typed.size()));
    QVERIFY(ticksTypedInto >= 2);
    QVERIFY2(held, "the keys reached the field inside the tick");
    QVERIFY(!cursorDuringTick);
    QCOMPARE(box->text(), typed);
    QCOMPARE(ctx().input->heldInputCount(), 0);
}

// "关闭软件" and the close box end the program from inside a tick's wait.
void TestInputDuringWait::endDuringTick_data()
{
    QTest::addColumn<bool>("byCloseBox");
    QTest::addColumn<bool>("silent");
    QTest::newRow("关闭软件, tool answering") << false << false;
    QTest::newRow("关闭软件, tool silent") << false << true;
    QTest::newRow("close box, tool silent") << true << true;
}

void TestInputDuringWait::endDuringTick()
{
    QFETCH(bool, byCloseBox);
    QFETCH(bool, silent);
    QList<int> exits;
    fx_->window().setExitFunction([&exits](int code) { exits << code; });
    switchCalibrationOn();
    fx_->sim().faults().set(sim::Fault::NoReply, silent);

    QList<int> exitsInsideTick;
    bool clicked = false;
    duringEachRequest([&](const sim::Request &) {
        if (clicked || !ctx().guard->inTick())
            return;
        clicked = true;
        if (byCloseBox)
            fx_->window().close();
        else
            QTest::mouseClick(ui().Command_end, Qt::LeftButton);
        exitsInsideTick = exits;
    });
    ctx().timerAdc->fire();

    QVERIFY(clicked);
    QCOMPARE(exitsInsideTick, QList<int>{0});
    QVERIFY(!ctx().timerAdc->isEnabled());
    QVERIFY(!ctx().timerAmp->isEnabled());
}

// A click on "校准使能" while the ammeter reads waits for the tick, then
// switches calibration mode on.
void TestInputDuringWait::calibrationSwitchDuringTick()
{
    ctx().timerAmp->setInterval(300);
    ctx().timerAmp->start();
    bool clicked = false;
    bool onInsideTick = true;
    duringEachRequest([&](const sim::Request &request) {
        if (clicked || request.keyword != QStringLiteral("A_ADP"))
            return;
        clicked = true;
        QTest::mouseClick(ui().Command_jz_en, Qt::LeftButton);
        onInsideTick = ctx().live->isOn();
    });
    fx_->clearTrace();
    ctx().timerAmp->fire();
    QVERIFY(clicked);
    QVERIFY(!onInsideTick);

    QCoreApplication::processEvents();
    QVERIFY(ctx().live->isOn());
    QVERIFY(ui::isButtonGreen(ui().Command_jz_en));
    QVERIFY(!ctx().timerAmp->isEnabled());
    QCOMPARE(fx_->requests(),
             (QStringList{QStringLiteral("A_ADP"), wire::kPowerOff, wire::kEnterConfig, wire::kLinkTest}));
}

// While an operation runs, the buttons that start operations (and the port
// list) are disabled and the wait cursor shows; "关闭软件" stays usable and
// typing into a field goes on. Afterwards each control has the enabled
// state the operation left it in.
void TestInputDuringWait::operationRefusesOtherOperations_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("enabledAfter");
    QTest::addColumn<QStringList>("disabledAfter");
    QTest::newRow("read all enables write all")
        << "Command_read_all" << QStringList{"Command_write_all", "Command_read_all", "Command_jz_en"} << QStringList{};
    QTest::newRow("apply parameters") << "Command_yjcs_en" << QStringList{"Command_yjcs_en", "Command_read_all"}
                                      << QStringList{"Command_write_all"};
    QTest::newRow("point count") << "Command_jfd" << QStringList{"Command_cj_0", "Command_cj_2", "Command_jfd"}
                                 << QStringList{"Command_cj_3", "Command_cj_4"};
    QTest::newRow("calibration mode on enables its frame")
        << "Command_jz_en" << QStringList{"Command_gyh_cjl", "Command_gyh_cjh", "Command_jz_en"} << QStringList{};
    QTest::newRow("calibration mode off disables its frame")
        << "calibration off" << QStringList{"Command_jz_en"} << QStringList{"Command_gyh_cjl", "Command_gyh_cjh"};
}

void TestInputDuringWait::operationRefusesOtherOperations()
{
    QFETCH(QString, button);
    QFETCH(QStringList, enabledAfter);
    QFETCH(QStringList, disabledAfter);
    if (button == QStringLiteral("calibration off")) {
        switchCalibrationOn();
        button = QStringLiteral("Command_jz_en");
    }
    if (button == QStringLiteral("Command_yjcs_en")) {
        // Codes to apply: a field that does not convert is refused before
        // anything is sent.
        for (QComboBox *list : {ui().ComboBox_pga, ui().ComboBox_odr, ui().ComboBox_si, ui().ComboBox_vref})
            list->setCurrentIndex(1);
    }
    if (button == QStringLiteral("Command_jfd")) {
        // Three points, chosen before the button is pressed.
        fx_->model().form().setIndex(QStringLiteral("point_count"), 2, model::FormState::Change::Quiet);
        QVERIFY(ui().Command_cj_4->isEnabled());
    }
    QLineEdit *box = fx_->window().meterUi().Text_A_DSH;
    box->setText(QStringLiteral("1"));

    QStringList enabledMeanwhile;
    bool inspected = false;
    bool endUsable = false;
    bool waitCursor = false;
    QString typedMeanwhile;
    auto inspect = [&] {
        if (inspected || !ctx().guard->inOperation())
            return;
        inspected = true;
        for (const QString &name : kOperationControls) {
            auto *control = w<QWidget>(name);
            if (!control || control->isEnabled())
                enabledMeanwhile << name;
        }
        endUsable = ui().Command_end->isEnabled();
        waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        QTest::keyClicks(box, QStringLiteral("23"));
        typedMeanwhile = box->text();
    };
    duringEachRequest([&](const sim::Request &) { inspect(); });
    // The point count asks the tool nothing; its rows change state.
    EventSpy rowChanges(ui().Text_ds_4, QEvent::EnabledChange, inspect);

    auto *pressed = w<QAbstractButton>(button);
    QVERIFY(pressed);
    QTest::mouseClick(pressed, Qt::LeftButton);
    QCoreApplication::processEvents();

    QVERIFY(inspected);
    QCOMPARE(enabledMeanwhile, QStringList());
    QVERIFY(endUsable);
    QVERIFY(waitCursor);
    QCOMPARE(typedMeanwhile, QStringLiteral("123"));
    QCOMPARE(box->text(), QStringLiteral("123"));
    QVERIFY(!ctx().guard->busy());
    QVERIFY(!QApplication::overrideCursor());
    for (const QString &name : enabledAfter)
        QVERIFY2(w<QWidget>(name)->isEnabled(), qPrintable(name));
    for (const QString &name : disabledAfter)
        QVERIFY2(!w<QWidget>(name)->isEnabled(), qPrintable(name));
    for (const QString &name : kOperationControls) {
        if (name != QStringLiteral("Command_write_all"))
            QVERIFY2(w<QWidget>(name)->isEnabled(), qPrintable(name));
    }
}

void TestInputDuringWait::endDuringOperation()
{
    QList<int> exits;
    fx_->window().setExitFunction([&exits](int code) { exits << code; });
    QList<int> exitsInside;
    duringEachRequest([&](const sim::Request &) {
        if (!exits.isEmpty() || !ctx().guard->inOperation())
            return;
        QTest::mouseClick(ui().Command_end, Qt::LeftButton);
        exitsInside = exits;
    });
    ui().Command_read_all->click();
    QCOMPARE(exitsInside, QList<int>{0});
}

// A tick that the tool did not answer makes the reader retry every 2 s;
// once the tool answers again the reader returns to its own period.
void TestInputDuringWait::silentReaderBacksOff_data()
{
    QTest::addColumn<QString>("timer");
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("failed");
    // clang-format off
    QTest::newRow("Timer_adc") << "Timer_adc" << 1 << 500 << "Text_adc"
                               << "ERR";
    QTest::newRow("Timer_amp, its page") << "Timer_amp" << 0 << 300 << "Text_A_ADC"
                                         << "Err";
    QTest::newRow("Timer_amp, another page") << "Timer_amp" << 1 << 300 << "Text_AMP"
                                             << "Err";
    QTest::newRow("Timer_VOT") << "Timer_VOT" << 0 << 200 << "Text_V_ADC"
                               << "Err";
    // clang-format on
}

void TestInputDuringWait::silentReaderBacksOff()
{
    QFETCH(QString, timer);
    QFETCH(int, tab);
    QFETCH(int, period);
    QFETCH(QString, field);
    QFETCH(QString, failed);
    model::ReaderTimer *readerTimer = reader(timer);
    QVERIFY(readerTimer);
    if (timer == QStringLiteral("Timer_adc")) {
        switchCalibrationOn();
    } else {
        readerTimer->setInterval(period);
        readerTimer->start();
    }
    ctx().tabs->setCurrentIndex(tab);
    QCOMPARE(readerTimer->currentPeriod(), period);

    readerTimer->fire();
    QVERIFY(!readerTimer->isBackingOff());
    QCOMPARE(readerTimer->currentPeriod(), period);

    fx_->sim().faults().set(sim::Fault::NoReply);
    for (int silentTick = 0; silentTick < 2; ++silentTick) {
        readerTimer->fire();
        QCOMPARE(w<QLineEdit>(field)->text(), failed);
        QVERIFY(readerTimer->isBackingOff());
        QCOMPARE(readerTimer->currentPeriod(), model::ReaderTimer::kSilentRetryMs);
        QCOMPARE(readerTimer->interval(), period);
        QVERIFY(readerTimer->isEnabled());
    }

    fx_->sim().faults().clear(sim::Fault::NoReply);
    readerTimer->fire();
    QVERIFY(w<QLineEdit>(field)->text() != failed);
    QVERIFY(!readerTimer->isBackingOff());
    QCOMPARE(readerTimer->currentPeriod(), period);

    // Stopped and started again, a reader tries at its own pace first.
    fx_->sim().faults().set(sim::Fault::NoReply);
    readerTimer->fire();
    QVERIFY(readerTimer->isBackingOff());
    readerTimer->stop();
    readerTimer->start();
    QCOMPARE(readerTimer->currentPeriod(), period);
}

QTEST_MAIN(TestInputDuringWait)
#include "tst_input_during_wait.moc"
