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

#include <csignal>
#include <memory>

// Each slot starts its own kr21-sim process. It talks to that process through the same serial link
// and exchange classes the program uses, so framing, timing and device loss are met over a real
// pseudo-terminal rather than in memory.
class TstPtyE2e : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any slot. When no simulator binary is found, every slot in the class is
    // skipped rather than failed.
    void initTestCase();
    void versionAndRoundTrip_data();
    void versionAndRoundTrip();
    void traceAndStateFiles();
    void unpluggedPort();
    void lineOfTools();
    void oneToolUnpluggedLeavesTheOthers();

private:
    // Starts kr21-sim with args and opens the program's link on it.
    bool connectTo(const QStringList &args);

    // sim_ and link_ are replaced by each connectTo call, while wait_ and status_ are shared by
    // every exchange the slots build.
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
    // Resetting link_ before sim_ is reassigned closes the old device while its process still
    // backs it.
    link_.reset(); // the port first, then the process behind it
    sim_ = std::make_unique<SimProcess>();
    // start gives the device path the tool serves, or an empty string when the process could not
    // be brought up. connectTo reports the empty case as false.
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
    // Each row opens a fresh tool with different line behaviour. The same four exchanges must give
    // the same answers whether the reply comes with line timing, at once, a byte at a time or with
    // a random reply offset.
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
    // The keyed form is hex: OWIW-20-3-1-2-3-FA writes the bytes 1, 2, 3 and 0xFA at address 0x20.
    // OWIR-20-03 reads them back as decimal text, hence "1 2 3 250".
    QCOMPARE(exchange.PC_COMMAND(QStringLiteral("OWIW-20-3-1-2-3-FA"), 400), QStringLiteral("OK"));
    QCOMPARE(exchange.PC_COMMAND(QStringLiteral("OWIR-20-03"), 500), QStringLiteral("1 2 3 250"));
    QCOMPARE(exchange.Comm_Send(QStringLiteral("A_ADL"), 300), QStringLiteral("4000"));
}

void TstPtyE2e::traceAndStateFiles()
{
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    const QString state = dir.filePath(QStringLiteral("state.json"));
    // --trace and --state name files inside the temporary directory, so they vanish with it.
    // --input-mv sets the signal the board sees.
    const QStringList args{"--no-timing", "--trace", trace, "--state", state, "--input-mv", "8.5"};
    QVERIFY(connectTo(args));
    {
        // The exchange lives in its own block so it is gone before connectTo replaces the link it
        // points at.
        core::ToolExchange exchange(wait_, status_);
        exchange.setLink(link_.get());
        QCOMPARE(exchange.PC_COMMAND(QStringLiteral("OWIW-20-0-2A"), 400), QStringLiteral("OK"));
        QCOMPARE(exchange.PC_COMMAND(QStringLiteral("OWIW-F0-3-5-8-AA-9"), 400), QStringLiteral("OK"));
        QCOMPARE(exchange.Comm_Send(QStringLiteral("W_A_DSH=21"), 400), QStringLiteral("21.000"));
        QCOMPARE(exchange.Comm_Send(QStringLiteral("A_V_SAVE!"), 400), QStringLiteral("SAVE OK"));
    }
    QFile traceFile(trace);
    QVERIFY(traceFile.open(QIODevice::ReadOnly));
    // The trace holds one line per request, four here. Its first line shows the keyed write in the
    // tool's own form: OWIW-20-0-2A becomes OWIWA=32N=0D=42, with address and byte in decimal.
    const QList<QByteArray> lines = traceFile.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].contains("> OWIWA=32N=0D=42 < OK"));

    QFile stateFile(state);
    QVERIFY(stateFile.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(stateFile.readAll()).object();
    // The saved flash is a hex string with two digits per byte, so characters 64 and 65 hold the
    // byte at 0x20. That byte must be the 0x2A written above.
    QCOMPARE(saved.value(QLatin1String("flash")).toString().mid(2 * 0x20, 2), QStringLiteral("2a"));

    // A new tool with the same state file boots the saved board and meters.
    QVERIFY(connectTo({"--no-timing", "--state", state}));
    core::ToolExchange exchange(wait_, status_);
    exchange.setLink(link_.get());
    // After the restart the byte at 0x20 reads 42 and the ammeter's DSH point is still 21.000.
    // Both can only have come from the state file.
    QCOMPARE(exchange.PC_COMMAND(QStringLiteral("OWIR-20-00"), 500), QStringLiteral("42"));
    QCOMPARE(exchange.Comm_Send(QStringLiteral("A_DSH"), 400), QStringLiteral("21.000"));
}

void TstPtyE2e::unpluggedPort()
{
    // With the port-gone fault the tool drops its device when it is asked something.
    QVERIFY(connectTo({"--no-timing", "--fault", "port-gone"}));
    core::ToolExchange exchange(wait_, status_);
    exchange.setLink(link_.get());
    QCOMPARE(exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("Err"));
    // The tool went away with its device (it may be gone already).
    QTRY_COMPARE_WITH_TIMEOUT(sim_->process().state(), QProcess::NotRunning, 5000);
    // The next exchange cannot reopen a device that is gone.
    QCOMPARE(exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("Err"));
    // After failed exchanges on a lost device the link stays closed.
    QVERIFY(!link_->isOpen());
}

namespace {

// The lines kr21-sim prints after its first ("PTY …" of the first tool).
QStringList moreLines(QProcess &process, int count)
{
    QStringList lines;
    while (lines.size() < count) {
        // When no full line is buffered and none arrives within 10 s, the loop stops with what it
        // has. Callers therefore check the size before indexing.
        if (!process.canReadLine() && !process.waitForReadyRead(10000))
            break;
        while (process.canReadLine() && lines.size() < count)
            lines << QString::fromLocal8Bit(process.readLine()).trimmed();
    }
    return lines;
}

} // namespace

void TstPtyE2e::lineOfTools()
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("station"));
    SimProcess sim;
    // With --count 3 one process serves three tools. start yields the first tool's path, and the
    // others arrive as later output lines.
    const QString first = sim.start(program_, {"--count", "3", "--no-timing", "--link", prefix});
    QVERIFY(!first.isEmpty());
    const QStringList more = moreLines(sim.process(), 3);
    QCOMPARE(more.size(), 3);
    // mid(4) strips the "PTY " prefix and mid(7) strips the "SOURCE " prefix, leaving bare device
    // paths.
    const QStringList tools{first, more[0].mid(4), more[1].mid(4)};
    QVERIFY(more[0].startsWith(QLatin1String("PTY ")) && more[1].startsWith(QLatin1String("PTY ")));
    QVERIFY(more[2].startsWith(QLatin1String("SOURCE ")));
    // --link makes symlinks from the prefix: prefix1 to prefix3 for the tools and prefixsource for
    // the source device.
    QCOMPARE(QFileInfo(prefix + QStringLiteral("source")).symLinkTarget(), more[2].mid(7));

    // Each tool under its stable name, with its station's board: 100001,
    // 100002, 100003.
    for (int i = 0; i < 3; ++i) {
        const QString name = prefix + QString::number(i + 1);
        QCOMPARE(QFileInfo(name).symLinkTarget(), tools[i]);
        core::QtSerialLink link(name);
        QVERIFY(link.open());
        core::ToolExchange exchange(wait_, status_);
        exchange.setLink(&link);
        // OWIR-8E-03 reads four bytes at 0x8E, joined most significant first. For example "0 1 134
        // 161" gives ((0*256+1)*256+134)*256+161 = 100001.
        const QStringList bytes = exchange.PC_COMMAND(QStringLiteral("OWIR-8E-03"), 500)
                                      .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QCOMPARE(bytes.size(), 4);
        qint64 id = 0;
        for (const QString &b : bytes)
            id = id * 256 + b.toInt();
        QCOMPARE(id, 100001 + i);
    }

    // However it is stopped, it takes its names with it.
    ::kill(pid_t(sim.process().processId()), SIGTERM);
    QVERIFY(sim.process().waitForFinished(10000));
    for (const char *suffix : {"1", "2", "3", "source"})
        QVERIFY(!QFileInfo(prefix + QLatin1String(suffix)).isSymLink());
}

void TstPtyE2e::oneToolUnpluggedLeavesTheOthers()
{
    SimProcess sim;
    // Both tools in this process carry the port-gone fault, so each one goes away at its first
    // request.
    const QString first = sim.start(program_, {"--count", "2", "--no-timing", "--fault", "port-gone"});
    QVERIFY(!first.isEmpty());
    const QStringList more = moreLines(sim.process(), 2);
    QCOMPARE(more.size(), 2);
    const QString second = more[0].mid(4);

    auto unplug = [this](const QString &path) {
        core::QtSerialLink link(path);
        QVERIFY(link.open());
        core::ToolExchange exchange(wait_, status_);
        exchange.setLink(&link);
        QCOMPARE(exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("Err"));
    };
    unplug(first);
    // The second tool is still there for its own first request (a program
    // that ended with the first tool would be gone at once).
    QByteArray said;
    // readAllStandardError drains what has arrived, so said accumulates it over the macro's
    // retries until the "port gone" notice shows.
    QTRY_VERIFY_WITH_TIMEOUT((said += sim.process().readAllStandardError()).contains("port gone"), 10000);
    // The short wait gives a process that would quit with its first tool time to do so before its
    // state is checked.
    QTest::qWait(200);
    QCOMPARE(sim.process().state(), QProcess::Running);
    unplug(second);
    QTRY_COMPARE_WITH_TIMEOUT(sim.process().state(), QProcess::NotRunning, 10000);
    // Losing the last tool ends the process with exit code 0.
    QCOMPARE(sim.process().exitCode(), 0);
}

QTEST_MAIN(TstPtyE2e)
#include "tst_pty_e2e.moc"
