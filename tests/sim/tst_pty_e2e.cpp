// The program's real serial link and exchange against a kr21-sim process on
// a pseudo-terminal.

#include "tool_link/qt_serial_link.h"
#include "tool_link/status_sink.h"
#include "tool_link/tool_exchange.h"
#include "tool_link/wait_service.h"

#include "support/sim_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TstPtyE2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void versionAndRoundTrip_data();
    void versionAndRoundTrip();
    void traceAndStateFiles();
    void unpluggedPort();

private:
    // Starts kr21-sim with args and opens the program's link on it.
    bool connectTo(const QStringList &args);

    QString program_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<core::QtSerialLink> link_;
    core::RealWaitService wait_;
    core::RecordingStatusSink status_;
};

void TstPtyE2e::initTestCase()
{
    program_ = simulatorPath();
    if (program_.isEmpty())
        QSKIP("kr21-sim is not built (set KR21_SIM_BIN or build it beside this test)");
}

bool TstPtyE2e::connectTo(const QStringList &args)
{
    link_.reset(); // the port first, then the process behind it
    sim_ = std::make_unique<SimProcess>();
    const QString path = sim_->start(program_, args);
    if (path.isEmpty())
        return false;
    link_ = std::make_unique<core::QtSerialLink>(path);
    return link_->open();
}

void TstPtyE2e::versionAndRoundTrip_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("line timing") << QStringList{};
    QTest::newRow("no timing") << QStringList{"--no-timing"};
    QTest::newRow("byte by byte") << QStringList{"--fault", "split=1"};
    QTest::newRow("random offsets") << QStringList{"--offset", "random"};
}

void TstPtyE2e::versionAndRoundTrip()
{
    QFETCH(QStringList, args);
    QVERIFY(connectTo(args));
    core::ToolExchange exchange(wait_, status_);
    exchange.setLink(link_.get());

    QCOMPARE(exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("KR21V1.04"));
    QCOMPARE(exchange.PC_COMMAND(QStringLiteral("OWIW-20-3-1-2-3-FA"), 400), QStringLiteral("OK"));
    QCOMPARE(exchange.PC_COMMAND(QStringLiteral("OWIR-20-03"), 500), QStringLiteral("1 2 3 250"));
    QCOMPARE(exchange.Comm_Send(QStringLiteral("A_ADL"), 300), QStringLiteral("4000"));
}

void TstPtyE2e::traceAndStateFiles()
{
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    const QString state = dir.filePath(QStringLiteral("state.json"));
    const QStringList args{"--no-timing", "--trace", trace, "--state", state, "--input-mv", "8.5"};
    QVERIFY(connectTo(args));
    {
        core::ToolExchange exchange(wait_, status_);
        exchange.setLink(link_.get());
        QCOMPARE(exchange.PC_COMMAND(QStringLiteral("OWIW-20-0-2A"), 400), QStringLiteral("OK"));
        QCOMPARE(exchange.PC_COMMAND(QStringLiteral("OWIW-F0-3-5-8-AA-9"), 400), QStringLiteral("OK"));
        QCOMPARE(exchange.Comm_Send(QStringLiteral("W_A_DSH=21"), 400), QStringLiteral("21.000"));
        QCOMPARE(exchange.Comm_Send(QStringLiteral("A_V_SAVE!"), 400), QStringLiteral("SAVE OK"));
    }
    QFile traceFile(trace);
    QVERIFY(traceFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = traceFile.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].contains("> OWIWA=32N=0D=42 < OK"));

    QFile stateFile(state);
    QVERIFY(stateFile.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(stateFile.readAll()).object();
    QCOMPARE(saved.value(QLatin1String("flash")).toString().mid(2 * 0x20, 2), QStringLiteral("2a"));

    // A new tool with the same state file boots the saved board and meters.
    QVERIFY(connectTo({"--no-timing", "--state", state}));
    core::ToolExchange exchange(wait_, status_);
    exchange.setLink(link_.get());
    QCOMPARE(exchange.PC_COMMAND(QStringLiteral("OWIR-20-00"), 500), QStringLiteral("42"));
    QCOMPARE(exchange.Comm_Send(QStringLiteral("A_DSH"), 400), QStringLiteral("21.000"));
}

void TstPtyE2e::unpluggedPort()
{
    QVERIFY(connectTo({"--no-timing", "--fault", "port-gone"}));
    core::ToolExchange exchange(wait_, status_);
    exchange.setLink(link_.get());
    QCOMPARE(exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("Err"));
    // The tool went away with its device (it may be gone already).
    QTRY_COMPARE_WITH_TIMEOUT(sim_->process().state(), QProcess::NotRunning, 5000);
    // The next exchange cannot reopen a device that is gone.
    QCOMPARE(exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("Err"));
    QVERIFY(!link_->isOpen());
}

QTEST_MAIN(TstPtyE2e)
#include "tst_pty_e2e.moc"
