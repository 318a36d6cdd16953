// The tool's program stops and starts again while the board model is
// connected to it over a real pseudo-terminal: the model notices, says so
// once, retries the same port and carries on when the tool answers again,
// without a restart. kr21-sim's --link gives the pseudo-terminal a name that
// stays the same across the restart, as a serial adapter's device name does.

#include "model/board_model.h"
#include "model/link/connection.h"
#include "model/link/reconnect.h"
#include "model/state/operator.h"
#include "support/sim_process.h"
#include "tool_link/port_catalog.h"
#include "tool_link/wait_service.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestReconnectPty : public QObject {
    Q_OBJECT
private slots:
    void comesBackWhenTheToolRestarts();
};

void TestReconnectPty::comesBackWhenTheToolRestarts()
{
    const QString program = simulatorPath();
    if (program.isEmpty())
        QSKIP("kr21-sim is not built beside the test");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("kr21"));
    const QStringList args{QStringLiteral("--no-timing"), QStringLiteral("--link"), link};

    auto first = std::make_unique<SimProcess>();
    QVERIFY(!first->start(program, args).isEmpty());

    core::RealWaitService wait;
    core::PortCatalog ports;
    ports.setIncludeSystemPorts(false);
    ports.setExtraPorts({link});
    model::RecordingOperator op;
    model::BoardModel m(wait, ports, op);
    model::Reconnect &reconnect = m.reconnect();

    m.connection().findPorts();
    QVERIFY(m.connection().connectTool());
    QCOMPARE(reconnect.state(), model::Reconnect::State::Watching);
    QVERIFY(reconnect.isConnected());

    // Unplugged: the simulator is gone, its pseudo-terminal with it. Killed,
    // it cannot remove its link; the name goes as an adapter's does, so
    // that it cannot lead to a pseudo-terminal another program opened since.
    first.reset();
    QFile::remove(link);
    QTRY_COMPARE_WITH_TIMEOUT(reconnect.state(), model::Reconnect::State::Reconnecting, 10000);
    QVERIFY(!reconnect.isConnected());
    // A few retries while nothing is there say nothing more.
    QTest::qWait(2 * model::Reconnect::kRetryMs + 200);
    QCOMPARE(reconnect.state(), model::Reconnect::State::Reconnecting);
    QCOMPARE(op.statuses.count(model::Reconnect::lostText(model::Reconnect::Loss::PortGone)), 1);

    // Back on a new pseudo-terminal under the same name.
    SimProcess second;
    QVERIFY(!second.start(program, args).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(reconnect.state(), model::Reconnect::State::Watching, 10000);
    QVERIFY(reconnect.isConnected());
    QCOMPARE(op.statuses.count(model::Reconnect::backText(link)), 1);
    QVERIFY(op.messages.isEmpty());

    // And it is the tool again: a plain exchange goes through.
    const QString version = m.exchange().Comm_Send(QStringLiteral("VER"), 400);
    QVERIFY2(!version.isEmpty() && version != QLatin1String("Err"), qPrintable(version));
}

QTEST_GUILESS_MAIN(TestReconnectPty)
#include "tst_reconnect_pty.moc"
