/*
 * These Qt Test cases drive the calibration window through AppFixture and check what port
 * discovery, connecting to the tool and sending one command leave behind. addPorts fills a
 * PortCatalog with fake ports and hands it to the model, and that must happen before the scan
 * button is clicked. The connect tests then click the connect button, whose search runs over the
 * entries the scan listed. Each case checks the COM list, button colour, timers, status texts,
 * window title and the fixture's trace of requests the simulated tool received. A request hook on
 * the simulator can replace replies or watch the window in the middle of an exchange.
 */
#include "support/app_fixture.h"

#include "model/link/connection.h"
#include "tool_link/tool_exchange.h"
#include "ui/skins/button_colour.h"
#include "ui/window/input_guard.h"

#include "ui_meter_page.h"
#include "ui_transmitter_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Status text looked for in fx.statusTexts to tell whether a time-out was reported.
const QString kTimeout = QStringLiteral("通信超时！");

// A port that opens (or refuses to, for a given reason) and never answers.
class SilentPort : public core::SerialLink {
public:
    // refusal is the error open() will report; None makes the port open.
    SilentPort(QString name, OpenError refusal) : name_(std::move(name)), refusal_(refusal) {}
    QString portName() const override { return name_; }
    bool open() override
    {
        // Opening succeeds only when no refusal was given; otherwise the port stays closed.
        open_ = refusal_ == OpenError::None;
        return open_;
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    // The refusal is only reported while closed, so after a successful open this is always None.
    OpenError lastOpenError() const override { return open_ ? OpenError::None : refusal_; }
    // Writes are accepted while open, but nothing ever arrives: no bytes waiting and nothing to
    // take, so any reply wait on this port gets no answer.
    bool write(const QByteArray &) override { return open_; }
    qint64 bytesWaiting() const override { return 0; }
    QByteArray takeAll() override { return {}; }
    qint64 pendingOutput() const override { return 0; }

private:
    QString name_;
    OpenError refusal_;
    bool open_ = false;
};

// Ports for the tests, in list order: "SIM" is the simulated tool; a name
// starting with "missing" does not exist, "denied" may not be opened, "busy"
// is held by another program, "gone" opens once (for the scan) and then is
// missing; anything else opens and stays silent.
void addPorts(core::PortCatalog &catalog, AppFixture &fx, const QStringList &names)
{
    // Leaves the machine's real ports out, so the list holds only the names given and the expected
    // lists in the tests stay exact.
    catalog.setIncludeSystemPorts(false);
    for (const QString &name : names) {
        if (name == QLatin1String("SIM")) {
            // The factory captures the simulator by pointer, so each open builds a fresh
            // SimulatedLink on the same tool; the fixture must outlive the catalog's use of it.
            sim::Kr21Simulator *tool = &fx.sim();
            catalog.addSpecialEntry(name, [tool](const QString &entry) -> std::unique_ptr<core::SerialLink> {
                auto link = std::make_unique<sim::SimulatedLink>(*tool);
                link->setPortName(entry);
                return link;
            });
            continue;
        }
        if (name.startsWith(QLatin1String("gone"))) {
            // The counter is shared by every copy of the factory. The first port built opens (0
            // gives None) and every later one reports NotFound, so the scan lists "gone" and the
            // connect search then fails to reopen it.
            auto made = std::make_shared<int>(0);
            catalog.addSpecialEntry(name, [made](const QString &entry) -> std::unique_ptr<core::SerialLink> {
                return std::make_unique<SilentPort>(entry, (*made)++ == 0 ? core::SerialLink::OpenError::None
                                                                          : core::SerialLink::OpenError::NotFound);
            });
            continue;
        }
        // Names that match no prefix below keep None: they open and stay silent.
        core::SerialLink::OpenError refusal = core::SerialLink::OpenError::None;
        if (name.startsWith(QLatin1String("missing")))
            refusal = core::SerialLink::OpenError::NotFound;
        else if (name.startsWith(QLatin1String("denied")))
            refusal = core::SerialLink::OpenError::PermissionDenied;
        else if (name.startsWith(QLatin1String("busy")))
            refusal = core::SerialLink::OpenError::Busy;
        catalog.addSpecialEntry(name, [refusal](const QString &entry) -> std::unique_ptr<core::SerialLink> {
            return std::make_unique<SilentPort>(entry, refusal);
        });
    }
    // Hands the catalog to the model only after every entry is added.
    fx.model().setPorts(catalog);
}

// Item texts of the combo box in list order, for comparing with expected port lists.
QStringList listed(const QComboBox *com)
{
    QStringList items;
    for (int i = 0; i < com->count(); ++i)
        items.append(com->itemText(i));
    return items;
}

const QString kScanDone = QStringLiteral("扫描结束，已列举在COM列表框。");
const QString kConnectFailed = QStringLiteral("连接失败，请检查端口是否正确，调试器是否正常！");

} // namespace

class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void discovery_data();
    void discovery();
    void connection_data();
    void connection();
    void connectionWithEmptyList();
    void permissionHintOnce();
    void singleCommand_data();
    void singleCommand();
};

// The scan lists only the candidates that open. "missing" and "busy" names refuse, so the first
// row keeps "3" and "5".
void TestConnection::discovery_data()
{
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("3 and 5 open") << QStringList{"missing1", "busy2", "3", "missing4", "5", "busy6"}
                                  << QStringList{"3", "5"};
    QTest::newRow("none opens") << QStringList{"missing1", "busy2", "missing3"} << QStringList{};
    QTest::newRow("no port at all") << QStringList{} << QStringList{};
}

void TestConnection::discovery()
{
    QFETCH(QStringList, candidates);
    QFETCH(QStringList, expected);
    core::PortCatalog catalog;
    AppFixture fx;
    addPorts(catalog, fx, candidates);
    fx.attachLink();
    // Both meter timers are started here so that the checks after the click show the scan stopped
    // them.
    fx.ctx().timerAmp->setInterval(300);
    fx.ctx().timerAmp->start();
    fx.ctx().timerVot->setInterval(200);
    fx.ctx().timerVot->start();

    fx.find<QPushButton>("Command1_find_com")->click();

    Ui::TransmitterPage &ui = *fx.ctx().transmitterUi;
    QCOMPARE(listed(ui.Com), expected);
    QVERIFY(!fx.ctx().timerAmp->isEnabled());
    QVERIFY(!fx.ctx().timerVot->isEnabled());
    QVERIFY(ui::isButtonGreen(ui.Command1_find_com));
    QCOMPARE(fx.ctx().progress->value(), 0);
    QCOMPARE(fx.ctx().progress->maximum(), 100);

    // The scan reports one progress text per candidate, refused ones included, counted from 1, and
    // then kScanDone. Three candidates give four texts, and an empty list gives only kScanDone.
    QStringList statuses;
    for (int n = 1; n <= candidates.size(); ++n)
        statuses.append(QStringLiteral("正在扫描本机所有可用端口，正在扫描第：") + QString::number(n));
    statuses.append(kScanDone);
    QCOMPARE(fx.statusTexts, statuses);

    model::Connection &connection = *fx.ctx().connection;
    // With nothing listed, no entry is selected and neither the connection nor the exchange holds
    // a link.
    if (expected.isEmpty()) {
        QCOMPARE(ui.Com->currentIndex(), -1);
        QVERIFY(!connection.link());
        QVERIFY(!fx.ctx().exchange->link());
        // Nothing to talk to: an exchange fails at once.
        QCOMPARE(fx.ctx().exchange->Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("Err"));
    } else {
        // The last listed port stays selected, open and shared with the exchange. In the row "3
        // and 5 open" that is "5".
        QCOMPARE(ui.Com->currentText(), expected.last());
        QVERIFY(connection.link());
        QCOMPARE(connection.linkEntry(), expected.last());
        QVERIFY(connection.link()->isOpen());
        QCOMPARE(fx.ctx().exchange->link(), connection.link());
    }
    // Discovery only opens ports; it says nothing to any of them.
    QVERIFY(fx.requests().isEmpty());
}

// version is the reply the tool gives to VER; only "KR21V1.04" exactly is accepted, so a different
// number or a trailing blank fails. toolIndex is where "SIM" sits in the list.
void TestConnection::connection_data()
{
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("toolIndex"); // -1: no tool found
    QTest::newRow("tool on the first port") << QStringList{"SIM", "silent"} << "KR21V1.04" << 0;
    QTest::newRow("silent port first") << QStringList{"silent", "SIM"} << "KR21V1.04" << 1;
    QTest::newRow("port gone since the scan") << QStringList{"gone", "SIM"} << "KR21V1.04" << 1;
    QTest::newRow("wrong version") << QStringList{"SIM"} << "KR21V1.05" << -1;
    QTest::newRow("version with a blank") << QStringList{"SIM"} << "KR21V1.04 " << -1;
    QTest::newRow("no tool") << QStringList{"silent"} << "KR21V1.04" << -1;
}

void TestConnection::connection()
{
    QFETCH(QStringList, ports);
    QFETCH(QString, version);
    QFETCH(int, toolIndex);

    core::PortCatalog catalog;
    AppFixture fx;
    addPorts(catalog, fx, ports);
    Ui::TransmitterPage &ui = *fx.ctx().transmitterUi;
    fx.find<QPushButton>("Command1_find_com")->click();
    // During the scan every port in these rows opens, "gone" included, so the whole list is shown.
    QCOMPARE(listed(ui.Com), ports);
    // A failure takes the colour back; a success turns it green between
    // the two rounds of meter reads.
    if (toolIndex < 0)
        ui::setButtonGreen(ui.Command_LJ_EVM);

    // Where the button colour stands each time the ammeter is read.
    QList<bool> greenAtAmmeterRead;
    // The hook returns the row's version for VER and notes the button colour at each ammeter read;
    // returning nullopt lets the simulator answer every other request itself.
    fx.sim().setRequestHook([&](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.keyword == QLatin1String("VER"))
            return sim::HookAction::reply(version);
        if (r.keyword == QLatin1String("A_ADL"))
            greenAtAmmeterRead.append(ui::isButtonGreen(ui.Command_LJ_EVM));
        return std::nullopt;
    });
    // Trace and status texts are cleared so the checks below cover only the connect click.
    fx.clearTrace();
    fx.statusTexts.clear();

    fx.find<QPushButton>("Command_LJ_EVM")->click();
    // Asking the ports for the tool reports no time-out of its own: the
    // outcome is the connection's text.
    QVERIFY2(!fx.statusTexts.contains(kTimeout), qPrintable(fx.statusTexts.join(QLatin1Char('|'))));

    // One round of meter reads: five ammeter keywords, then five voltmeter keywords. A successful
    // connect sends VER, two rounds and AVS_MA0, which makes 22 requests.
    const QStringList meterReads{"A_ADL", "A_ADH", "A_DSL", "A_DSH", "A_ADP",
                                 "V_ADL", "V_ADH", "V_DSL", "V_DSH", "V_ADP"};
    if (toolIndex < 0) {
        QCOMPARE(fx.window().windowTitle(), QStringLiteral("VM-8KP校准软件/"));
        QCOMPARE(fx.lastStatus(), kConnectFailed);
        QVERIFY(!ui::isButtonGreen(ui.Command_LJ_EVM));
        // The trace records only what the simulator received. A wrong version therefore shows the
        // single VER and nothing after it, and a list without "SIM" shows nothing.
        QCOMPARE(fx.requests(), ports.contains("SIM") ? QStringList{"VER"} : QStringList{});
        QVERIFY(!fx.ctx().timerAmp->isEnabled());
        // The last entry stays selected and open.
        QCOMPARE(ui.Com->currentIndex(), ports.size() - 1);
        // The connection still holds the last listed port, open.
        QVERIFY(fx.ctx().connection->link()->isOpen());
        return;
    }
    QCOMPARE(fx.window().windowTitle(), QStringLiteral("VM-8KP校准软件/已建立连接!"));
    // The connect begins by clearing the status line, so the first text is empty.
    QCOMPARE(fx.statusTexts.first(), QString());
    QVERIFY(fx.statusTexts.contains(QStringLiteral("当前端口") + ports.at(toolIndex) + "与调试器连接成功！"));
    QVERIFY(ui::isButtonGreen(ui.Command_LJ_EVM));
    QCOMPARE(fx.requests(), QStringList{"VER"} + meterReads + meterReads + QStringList{"AVS_MA0"});
    // Two rounds give two ammeter reads: the first comes before the button turns green and the
    // second after it.
    QCOMPARE(greenAtAmmeterRead, (QList<bool>{false, true}));
    QCOMPARE(ui.Com->currentIndex(), toolIndex);

    // A tool that stops answering later still times out aloud.
    fx.sim().setRequestHook({});
    fx.sim().faults().set(sim::Fault::NoReply);
    QVERIFY(fx.ctx().timerAmp->isEnabled());
    // A tick of the ammeter timer exchanges over the connection's link and times out.
    fx.ctx().timerAmp->fire();
    QVERIFY(fx.statusTexts.contains(kTimeout));
    QCOMPARE(fx.ctx().exchange->link(), fx.ctx().connection->link());
    QVERIFY(fx.ctx().timerAmp->isEnabled());
    // The connect left both timers running at 300 and 200 ms, which this test never set, and the
    // time-out does not stop them.
    QCOMPARE(fx.ctx().timerAmp->interval(), 300);
    QVERIFY(fx.ctx().timerVot->isEnabled());
    QCOMPARE(fx.ctx().timerVot->interval(), 200);
}

// No ports are added, so the list is empty when connect is clicked; the button starts green so its
// reset shows.
void TestConnection::connectionWithEmptyList()
{
    AppFixture fx;
    Ui::TransmitterPage &ui = *fx.ctx().transmitterUi;
    ui::setButtonGreen(ui.Command_LJ_EVM);
    // The fixture's wait clock is unchanged after the click, so the failure comes without any
    // waiting.
    const qint64 start = fx.wait().nowMs();

    fx.find<QPushButton>("Command_LJ_EVM")->click();

    QCOMPARE(fx.wait().nowMs(), start);
    QVERIFY(fx.requests().isEmpty());
    QCOMPARE(fx.lastStatus(), kConnectFailed);
    QVERIFY(!ui::isButtonGreen(ui.Command_LJ_EVM));
    QCOMPARE(fx.window().windowTitle(), QStringLiteral("VM-8KP校准软件/"));
}

void TestConnection::permissionHintOnce()
{
    // Skipped where permissionHint gives no advice even for a typical serial device path.
    if (model::Connection::permissionHint(QStringLiteral("/dev/ttyS0")).isEmpty())
        QSKIP("no advice about port permissions on this system");

    core::PortCatalog catalog;
    AppFixture fx;
    addPorts(catalog, fx, {"denied0", "denied1", "SIM"});
    // Counts the status texts that carry the permission hint.
    auto hints = [&] { return fx.statusTexts.filter(QStringLiteral("dialout")).size(); };

    fx.find<QPushButton>("Command1_find_com")->click();
    QCOMPARE(listed(fx.ctx().transmitterUi->Com), QStringList{"SIM"});
    // Said after the scan's own last word, not overwritten by it.
    QVERIFY(fx.lastStatus().startsWith(kScanDone));
    // The hint names the first refused port. Two denied ports still yield one hint (checked
    // below).
    QVERIFY(fx.lastStatus().contains(QStringLiteral("denied0")));
    QCOMPARE(hints(), 1);

    // A second scan over the same denied ports ends with plain kScanDone, and a successful connect
    // adds no further hint, so the count stays at 1.
    fx.find<QPushButton>("Command1_find_com")->click();
    QCOMPARE(fx.lastStatus(), kScanDone);
    fx.find<QPushButton>("Command_LJ_EVM")->click();
    QCOMPARE(fx.window().windowTitle(), QStringLiteral("VM-8KP校准软件/已建立连接!"));
    QCOMPARE(hints(), 1);
}

// silent switches on NoReply; received is what the reply box must show. An unknown command gets
// the simulator's "ERR CMD", and silence gives "Err".
void TestConnection::singleCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("received");
    QTest::newRow("version") << "VER" << false << "KR21V1.04";
    QTest::newRow("unknown command") << "HELLO" << false << "ERR CMD";
    QTest::newRow("silent tool") << "VER" << true << "Err";
}

void TestConnection::singleCommand()
{
    QFETCH(QString, command);
    QFETCH(bool, silent);
    QFETCH(QString, received);

    AppFixture fx;
    fx.attachLink();
    Ui::MeterPage &ui = *fx.ctx().meterUi;
    // Frame0_3 is not visible in the window, yet the send below still goes through.
    QVERIFY(!ui.Frame0_3->isVisibleTo(&fx.window()));
    fx.sim().faults().set(sim::Fault::NoReply, silent);
    ui.Text_d_send->setText(command);
    // "old" is preset so each row shows the click replaced it, even when the tool says nothing.
    ui.Text_d_recv->setText(QStringLiteral("old"));

    ui.Command_D_SEND->click();

    // Exactly one request reaches the tool, the typed command unchanged.
    QCOMPARE(fx.requests(), QStringList{command});
    QCOMPARE(ui.Text_d_recv->text(), received);
}

QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
