// What the window does when the tool is not there: it refuses operations
// before a connection, adds the cause to a failure text, keeps a history of
// what it said, and comes back by itself after the port or the tool was
// lost for a while.

#include "support/app_fixture.h"

#include "model/link/failure_cause.h"
#include "model/link/reconnect.h"
#include "model/state/status_history.h"
#include "sim/faults.h"
#include "ui/engineering/status_display.h"
#include "ui/skins/button_colour.h"
#include "ui/window/window_extras.h"
#include "ui/window/window_keys.h"

#include "ui_transmitter_page.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

int countOf(const QStringList &texts, const QString &text)
{
    return int(texts.count(text));
}

} // namespace

class TestLinkTrouble : public QObject {
    Q_OBJECT
private slots:
    void operationsWaitForTheConnection();
    void readAllNeedsAConnectedTool_data();
    void readAllNeedsAConnectedTool();
    void progressReturnsToZero_data();
    void progressReturnsToZero();
    void causeFollowsTheFailureText_data();
    void causeFollowsTheFailureText();
    void historyKeepsWhatWasSaid();
    void reconnects_data();
    void reconnects();
    void operatorsOwnConnectionTakesOver();
    void anotherDeviceOnThePort();
};

// Without a connection, an operation button only shows connectFirstText, with no request sent and
// no message box; after connectThroughButtons the same kind of click gets past that refusal and
// reaches the tool. clearTrace drops whatever start-up recorded, so the emptiness checks cover the
// click alone.
void TestLinkTrouble::operationsWaitForTheConnection()
{
    AppFixture fx;
    fx.clearTrace();
    fx.ctx().transmitterUi->Command_dac_jz->click();
    QCOMPARE(fx.lastStatus(), ui::WindowExtras::connectFirstText());
    QVERIFY(fx.requests().isEmpty());
    QVERIFY(fx.messages.isEmpty());

    // Finding the ports is how one connects: it is never refused.
    QVERIFY(fx.connectThroughButtons());
    fx.ctx().transmitterUi->Command_read_all->click();
    QVERIFY(fx.lastStatus() != ui::WindowExtras::connectFirstText());
    QVERIFY(!fx.requests().isEmpty());
}

// "全部读取更新" (and F5) can be used only once "连接KR21" found the tool:
// an open port is no connection.
void TestLinkTrouble::readAllNeedsAConnectedTool_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("toolSilent");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("at start") << QStringList{} << false << false;
    QTest::newRow("ports found only") << QStringList{"Command1_find_com"} << false << false;
    QTest::newRow("connection failed") << QStringList{"Command1_find_com", "Command_LJ_EVM"} << true << false;
    QTest::newRow("ports found again after connecting")
        << QStringList{"Command1_find_com", "Command_LJ_EVM", "Command1_find_com"} << false << false;
    QTest::newRow("connected") << QStringList{"Command1_find_com", "Command_LJ_EVM"} << false << true;
}

// Each row clicks buttons by object name, in order. When toolSilent is set, the NoReply fault is
// active during the steps, so the "Command_LJ_EVM" attempt of that row fails. In the "found again"
// row, a second "Command1_find_com" after a good connection must leave read all disabled.
void TestLinkTrouble::readAllNeedsAConnectedTool()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, toolSilent);
    QFETCH(bool, enabled);
    AppFixture fx;
    fx.sim().faults().set(sim::Fault::NoReply, toolSilent);
    for (const QString &name : steps)
        fx.find<QAbstractButton>(name)->click();
    // The fault is cleared before the checks, so a refused press below comes from the connection
    // state and not from a silent simulator.
    fx.sim().faults().clear(sim::Fault::NoReply);
    // Stopping both readers before the trace is cleared keeps any periodic request out of the
    // request check at the end.
    fx.ctx().timerAmp->stop();
    fx.ctx().timerVot->stop();
    QPushButton *readAll = fx.ctx().transmitterUi->Command_read_all;
    QCOMPARE(readAll->isEnabled(), enabled);
    QCOMPARE(fx.model().reconnect().isConnected(), enabled);

    fx.clearTrace();
    // The key path reports whether it acted. It must act exactly when the button is enabled, so F5
    // cannot get round a disabled button.
    QCOMPARE(fx.window().extras().keys().press(readAll), enabled);
    const bool read = fx.requests().contains(QStringLiteral("OWIRA=0N=3"));
    QCOMPARE(read, enabled);
}

void TestLinkTrouble::causeFollowsTheFailureText_data()
{
    QTest::addColumn<sim::Fault>("fault");
    QTest::addColumn<QString>("cause");
    QTest::newRow("no board") << sim::Fault::BoardAbsent << model::FailureCause::noBoardText();
    QTest::newRow("silent tool") << sim::Fault::NoReply << model::FailureCause::silentToolText();
    QTest::newRow("wrong check value") << sim::Fault::WrongCheck << model::FailureCause::badCheckText();
    QTest::newRow("malformed") << sim::Fault::Malformed << model::FailureCause::malformedText();
}

// For each fault row, a connected read all fails. The status text stays the operation's own, while
// the cause goes to a separate label and into the newest history entry. A later good exchange
// empties the label.
void TestLinkTrouble::causeFollowsTheFailureText()
{
    QFETCH(sim::Fault, fault);
    QFETCH(QString, cause);
    AppFixture fx;
    QVERIFY(fx.connectThroughButtons());
    QLabel *causeLabel = fx.window().extras().statusDisplay().causeLabel();
    QVERIFY(causeLabel);

    fx.sim().faults().set(fault);
    fx.ctx().transmitterUi->Command_read_all->click();
    const QString failure = fx.lastStatus();
    // The operation's own text stays as it is; the cause is told beside it.
    QVERIFY(!failure.contains(cause));
    // The label wraps the cause in full-width brackets; a cause "X" shows as "（X）".
    QCOMPARE(causeLabel->text(), QStringLiteral("（") + cause + QStringLiteral("）"));
    const model::StatusHistory &history = fx.window().extras().statusHistory();
    QVERIFY(history.size() > 0);
    // The history keeps the combined text built by model::withCause, although the status line
    // itself does not contain the cause.
    QCOMPARE(history.at(history.size() - 1).shownText(), model::withCause(failure, cause));

    // A good exchange ends the cause.
    fx.sim().faults().clear(fault);
    fx.ctx().transmitterUi->Command_read_all->click();
    QCOMPARE(causeLabel->text(), QString());
}

// An identical status in a row is folded into one entry with a count; a different text opens a new
// entry; a message is stored with Kind::Message. The history is bounded at kCapacity, and its
// button opens a separate top-level window.
void TestLinkTrouble::historyKeepsWhatWasSaid()
{
    AppFixture fx;
    model::StatusHistory &history = fx.window().extras().statusHistory();
    // Clearing first keeps start-up statuses from shifting the indices checked below.
    history.clear();
    fx.model().status(QStringLiteral("A"));
    fx.model().status(QStringLiteral("A"));
    fx.model().status(QStringLiteral("B"));
    fx.model().message(QStringLiteral("M"));
    QCOMPARE(history.size(), 3);
    QCOMPARE(history.at(0).text, QStringLiteral("A"));
    QCOMPARE(history.at(0).count, 2);
    QCOMPARE(history.at(1).text, QStringLiteral("B"));
    QCOMPARE(history.at(2).kind, model::StatusHistory::Kind::Message);

    // All texts differ, so none are folded. With kCapacity + 50 of them, only the newest kCapacity
    // stay, and the last entry is "text kCapacity+49".
    for (int i = 0; i < model::StatusHistory::kCapacity + 50; ++i)
        fx.model().status(QStringLiteral("text %1").arg(i));
    QCOMPARE(history.size(), model::StatusHistory::kCapacity);
    QCOMPARE(history.at(history.size() - 1).text, QStringLiteral("text %1").arg(model::StatusHistory::kCapacity + 49));

    // Opened from the status bar.
    fx.find<QToolButton>(QStringLiteral("statusHistoryButton"))->click();
    QWidget *window = fx.window().extras().statusDisplay().historyWindow();
    QVERIFY(window && window->isVisible() && window->isWindow());
}

// A read all that stops half-way leaves the bar at 0, and so does the
// reconnection that follows a lost port.
void TestLinkTrouble::progressReturnsToZero_data()
{
    QTest::addColumn<sim::Fault>("fault");
    QTest::newRow("a read unanswered") << sim::Fault::NoReply;
    QTest::newRow("no board") << sim::Fault::BoardAbsent;
    QTest::newRow("port unplugged") << sim::Fault::PortGone;
}

// The request hook alters only one request and lets every other one through unchanged (nullopt).
// For PortGone it sets the fault on the simulator and passes the request on, so the port
// disappears in the middle of the read. Other faults turn only that one reply into the fault. The
// hook is removed before the checks so that later exchanges are normal.
void TestLinkTrouble::progressReturnsToZero()
{
    QFETCH(sim::Fault, fault);
    AppFixture fx;
    QVERIFY(fx.connectThroughButtons());
    QProgressBar *bar = fx.ctx().progress;
    int highest = 0;
    // valueChanged records the peak value, so the test can tell a bar that moved and was reset
    // from a bar that never moved.
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&highest](int v) { highest = std::max(highest, v); });
    // The eighth block read fails, about a fifth of the way.
    fx.sim().setRequestHook([&](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.keyword != QLatin1String("OWIR") || r.keywordIndex != 7)
            return std::nullopt;
        if (fault == sim::Fault::PortGone) {
            fx.sim().faults().set(sim::Fault::PortGone);
            return std::nullopt;
        }
        return sim::HookAction::withFault(fault);
    });
    fx.ctx().transmitterUi->Command_read_all->click();
    fx.sim().setRequestHook({});
    QVERIFY(highest > 0);
    QCOMPARE(bar->value(), 0);
    // An incomplete read must not enable writing everything back.
    QVERIFY(!fx.ctx().transmitterUi->Command_write_all->isEnabled());

    if (fault != sim::Fault::PortGone)
        return;
    model::Reconnect &reconnect = fx.model().reconnect();
    // QTRY_COMPARE polls until its timeout because the change to Reconnecting may happen later in
    // the event loop. One retry after the port returns must bring the state back to Watching with
    // the bar still at 0.
    QTRY_COMPARE(reconnect.state(), model::Reconnect::State::Reconnecting);
    fx.sim().faults().clear(sim::Fault::PortGone);
    reconnect.retryTimer().fire();
    QCOMPARE(reconnect.state(), model::Reconnect::State::Watching);
    QCOMPARE(bar->value(), 0);
    QVERIFY(fx.ctx().transmitterUi->Command_read_all->isEnabled());
}

void TestLinkTrouble::reconnects_data()
{
    QTest::addColumn<sim::Fault>("fault");
    QTest::addColumn<model::Reconnect::Loss>("loss");
    QTest::addColumn<bool>("calibrating");
    QTest::newRow("port unplugged") << sim::Fault::PortGone << model::Reconnect::Loss::PortGone << false;
    QTest::newRow("tool silent") << sim::Fault::NoReply << model::Reconnect::Loss::ToolSilent << false;
    QTest::newRow("port unplugged, calibrating") << sim::Fault::PortGone << model::Reconnect::Loss::PortGone << true;
    QTest::newRow("tool silent, calibrating") << sim::Fault::NoReply << model::Reconnect::Loss::ToolSilent << true;
}

// The rows cross the two kinds of loss with normal or calibration mode. In calibration mode,
// timerAdc becomes the reader, and one tick fills the live fields. After the loss the window must
// look disconnected, the retries must stay quiet, and one retry after the fault clears must
// restore the title, button colour, timer and read all.
void TestLinkTrouble::reconnects()
{
    QFETCH(sim::Fault, fault);
    QFETCH(model::Reconnect::Loss, loss);
    QFETCH(bool, calibrating);
    AppFixture fx;
    QVERIFY(fx.connectThroughButtons());
    Ui::TransmitterPage &ui = *fx.ctx().transmitterUi;
    model::Reconnect &reconnect = fx.model().reconnect();
    QCOMPARE(reconnect.state(), model::Reconnect::State::Watching);
    fx.ctx().timerAmp->setInterval(300);
    fx.ctx().timerAmp->start();
    const QString connectedTitle = fx.window().windowTitle();
    model::ReaderTimer *reader = fx.ctx().timerAmp;
    // The live values of "输出信息", from one reading of calibration mode.
    const QList<QLineEdit *> live = {ui.Text_adc, ui.Text_dsp, ui.Text_gyh, ui.Text_mv};
    if (calibrating) {
        ui.Command_jz_en->click();
        QVERIFY(fx.ctx().calibration->isOn());
        reader = fx.ctx().timerAdc;
        reader->fire();
        // The fields are checked as filled first, so the emptiness check after the loss proves
        // they were cleared.
        for (QLineEdit *value : live)
            QVERIFY2(!value->text().isEmpty(), qPrintable(value->objectName()));
    }

    fx.sim().faults().set(fault);
    // A reader that stopped does not tick again.
    for (int i = 0; i < model::Reconnect::kSilentTicksForLoss && reader->isEnabled(); ++i)
        reader->fire();
    QCOMPARE(reconnect.state(), model::Reconnect::State::Reconnecting);
    // Nothing that was read before looks like a reading now.
    for (QLineEdit *value : live)
        QVERIFY2(value->text().isEmpty(), qPrintable(value->objectName() + ": " + value->text()));
    QCOMPARE(ui.Lable_bfb->text(), QStringLiteral("0%"));
    QCOMPARE(ui.Text_AMP->text(), QStringLiteral("-------"));
    QCOMPARE(fx.window().windowTitle(), QStringLiteral("VM-8KP校准软件/"));
    QVERIFY(!ui::isButtonGreen(ui.Command_LJ_EVM));
    QVERIFY(!fx.ctx().timerAmp->isEnabled());
    QCOMPARE(fx.lastStatus(), model::Reconnect::lostText(loss));
    QVERIFY(!reconnect.isConnected());

    // Still away: the retries say nothing more.
    const int shown = int(fx.statusTexts.size());
    for (int i = 0; i < 5; ++i)
        reconnect.retryTimer().fire();
    QCOMPARE(fx.statusTexts.size(), shown);
    QCOMPARE(countOf(fx.statusTexts, model::Reconnect::lostText(loss)), 1);
    // Operations wait for the tool meanwhile; read all cannot be clicked.
    QVERIFY(!ui.Command_read_all->isEnabled());
    ui.Command_dac_jz->click();
    QCOMPARE(fx.lastStatus(), ui::WindowExtras::connectFirstText());

    fx.sim().faults().clear(fault);
    // Clearing the trace before the successful retry means that the "VER" request checked below
    // was sent by that retry.
    fx.clearTrace();
    reconnect.retryTimer().fire();
    QCOMPARE(reconnect.state(), model::Reconnect::State::Watching);
    QVERIFY(fx.requests().contains(QStringLiteral("VER")));
    QCOMPARE(fx.window().windowTitle(), connectedTitle);
    QVERIFY(ui::isButtonGreen(ui.Command_LJ_EVM));
    QVERIFY(fx.ctx().timerAmp->isEnabled());
    QVERIFY(!reconnect.retryTimer().isEnabled());
    QCOMPARE(fx.lastStatus(), model::Reconnect::backText(fx.model().connection().linkEntry()));
    QVERIFY(reconnect.isConnected());
    QVERIFY(ui.Command_read_all->isEnabled());

    // And it works as before.
    fx.ctx().timerAmp->fire();
    QCOMPARE(reconnect.state(), model::Reconnect::State::Watching);
}

// "找端口" and "连接KR21" during the retries: the operator's connection decides.
void TestLinkTrouble::operatorsOwnConnectionTakesOver()
{
    // After a loss, connecting through the buttons alone returns Reconnect to Watching and stops
    // its retry timer; no retry fires in this test.
    AppFixture fx;
    QVERIFY(fx.connectThroughButtons());
    model::Reconnect &reconnect = fx.model().reconnect();
    fx.ctx().timerAmp->setInterval(300);
    fx.ctx().timerAmp->start();
    fx.sim().faults().set(sim::Fault::PortGone);
    for (int i = 0; i < model::Reconnect::kSilentTicksForLoss; ++i)
        fx.ctx().timerAmp->fire();
    QCOMPARE(reconnect.state(), model::Reconnect::State::Reconnecting);

    fx.sim().faults().clear(sim::Fault::PortGone);
    QVERIFY(fx.connectThroughButtons());
    QCOMPARE(reconnect.state(), model::Reconnect::State::Watching);
    QVERIFY(reconnect.isConnected());
    QVERIFY(!reconnect.retryTimer().isEnabled());
}

// The port opens again, but what answers there is not the tool: said once,
// and the retries go on until the tool is back.
void TestLinkTrouble::anotherDeviceOnThePort()
{
    // After the port loss, the port answers again but with a wrong check value. Four retries show
    // the foreign text once and stay Reconnecting; once the fault is cleared, one retry returns to
    // Watching.
    AppFixture fx;
    QVERIFY(fx.connectThroughButtons());
    model::Reconnect &reconnect = fx.model().reconnect();
    fx.ctx().timerAmp->setInterval(300);
    fx.ctx().timerAmp->start();
    fx.sim().faults().set(sim::Fault::PortGone);
    for (int i = 0; i < model::Reconnect::kSilentTicksForLoss && fx.ctx().timerAmp->isEnabled(); ++i)
        fx.ctx().timerAmp->fire();
    QCOMPARE(reconnect.state(), model::Reconnect::State::Reconnecting);

    fx.sim().faults().clear(sim::Fault::PortGone);
    fx.sim().faults().set(sim::Fault::WrongCheck);
    for (int i = 0; i < 4; ++i)
        reconnect.retryTimer().fire();
    // foreignText is built from the same link entry that the retries use, so the exact text can be
    // counted.
    const QString foreign = model::Reconnect::foreignText(fx.model().connection().linkEntry());
    QCOMPARE(int(fx.statusTexts.count(foreign)), 1);
    QCOMPARE(reconnect.state(), model::Reconnect::State::Reconnecting);

    fx.sim().faults().clear(sim::Fault::WrongCheck);
    reconnect.retryTimer().fire();
    QCOMPARE(reconnect.state(), model::Reconnect::State::Watching);
}

// QTEST_MAIN creates the application and runs every slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestLinkTrouble)
#include "tst_link_trouble.moc"
