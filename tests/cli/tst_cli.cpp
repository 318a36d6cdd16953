// vm8kp-cli as a process against kr21-sim on a pseudo-terminal: what a
// production line script sees.

#include "support/cli_process.h"
#include "support/sim_process.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Run = CliRun;

// The records every board command keeps go to a home of the test's own.
Run runCli(const QStringList &args)
{
    // A function-local static is made on the first call and kept until the program ends, so every
    // runCli in this test binary shares one home, and what one command keeps there is there for
    // the next; the language test keeps a home of its own.
    static QTemporaryDir home;
    return runCliIn(home.path(), args);
}

// The requests a kr21-sim trace file holds.
int tracedRequests(const QString &traceFile)
{
    QFile f(traceFile);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Counts newline characters, one per traced request: a last line without its newline is not
    // counted, and a trace that cannot be opened, for example one the simulator never wrote,
    // counts as 0.
    return int(f.readAll().count('\n'));
}

} // namespace

// QTest runs the private slots in the order they are declared, each _data slot feeding rows to the
// slot of the same name, so initTestCase's checks come before any command is run.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readWriteToBlankBoardThenDiff();
    void badFileIsRefusedBeforeAnythingIsSent_data();
    void badFileIsRefusedBeforeAnythingIsSent();
    void usageErrors_data();
    void usageErrors();
    void exitStatusAndJsonOnFailure_data();
    void exitStatusAndJsonOnFailure();
    void jsonAndDump();
    void language_data();
    void language();

private:
    QString startSim(SimProcess &sim, const QStringList &extra = {});
    // One directory for the test object's whole life: board.json, good.json and trace.txt written
    // by one slot or row stay there for later slots and rows.
    QTemporaryDir dir_;
};

void TestCli::initTestCase()
{
    // Stopping in initTestCase spares every later slot a failure of its own, since each of them
    // starts vm8kp-cli.
    QVERIFY2(!cliPath().isEmpty(), "vm8kp-cli is not built beside this test");
    QVERIFY2(!simulatorPath().isEmpty(), "kr21-sim is not built beside this test");
}

QString TestCli::startSim(SimProcess &sim, const QStringList &extra)
{
    // --no-timing always comes before the caller's extra arguments; the returned string is handed
    // to --port as the pseudo-terminal, and callers take an empty one as a failed start.
    return sim.start(simulatorPath(), QStringList{QStringLiteral("--no-timing")} + extra);
}

// A board read into a file, written onto an unprogrammed board with the
// verification, then compared: the configuration is the file's; the
// board's own values (unprogrammed) are its own and stay so.
void TestCli::readWriteToBlankBoardThenDiff()
{
    const QString file = dir_.filePath(QStringLiteral("board.json"));
    {
        // The source simulator lives only in this block, so it has gone out of scope before the
        // blank one is started below.
        SimProcess source;
        const QString pty = startSim(source);
        QVERIFY(!pty.isEmpty());
        const Run read = runCli({QStringLiteral("--port"), pty, QStringLiteral("read"), QStringLiteral("-o"), file});
        QCOMPARE(read.exitCode, 0);
        // The read's messages go to stderr, which is also printed if the check fails.
        QVERIFY2(read.err.contains(QStringLiteral("数据读取更新完毕。")), qPrintable(read.err));
    }
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(saved.readAll()).object();
    // The saved format: version 2, the simulator's board id and tool version, and for each field
    // its shown text, its item and its raw bytes; here adc_gain is text "7", item "128", bytes
    // "07".
    QCOMPARE(root.value(QStringLiteral("version")).toInt(), 2);
    QCOMPARE(root.value(QStringLiteral("boardId")).toString(), QStringLiteral("100001"));
    QCOMPARE(root.value(QStringLiteral("toolVersion")).toString(), QStringLiteral("KR21V1.04"));
    const QJsonObject gain =
        root.value(QStringLiteral("fields")).toObject().value(QStringLiteral("adc_gain")).toObject();
    QCOMPARE(gain.value(QStringLiteral("text")).toString(), QStringLiteral("7"));
    QCOMPARE(gain.value(QStringLiteral("item")).toString(), QStringLiteral("128"));
    QCOMPARE(gain.value(QStringLiteral("bytes")).toString(), QStringLiteral("07"));

    SimProcess blank;
    const QString pty = startSim(blank, {QStringLiteral("--blank")});
    QVERIFY(!pty.isEmpty());
    // Before the write the blank board differs from the file, so diff exits 1 and names adc_gain
    // among the differences.
    const Run before = runCli({QStringLiteral("--port"), pty, QStringLiteral("diff"), file});
    QCOMPARE(before.exitCode, 1);
    QVERIFY(before.out.contains(QStringLiteral("adc_gain")));

    const Run write = runCli({QStringLiteral("--port"), pty, QStringLiteral("write"), file});
    QVERIFY2(write.exitCode == 0, qPrintable(write.err));
    QVERIFY(write.err.contains(QStringLiteral("写入并校验完毕。")));

    // After the write and its verification, diff exits 0 and prints no line marked as a
    // configuration difference, yet still shows board_id: the blank board's "-1" beside the file's
    // "100001", a difference that does not count.
    const Run after = runCli({QStringLiteral("--port"), pty, QStringLiteral("diff"), file});
    QVERIFY2(after.exitCode == 0, qPrintable(after.out + after.err));
    QVERIFY2(!after.out.contains(QStringLiteral("[配置]")), qPrintable(after.out));
    QVERIFY(after.out.contains(QStringLiteral("(board_id): 板卡 \"-1\"，文件 \"100001\"")));
}

void TestCli::badFileIsRefusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QByteArray>("content"); // "<good>" is replaced by a good file
    QTest::addColumn<QString>("from");       // in a good file: this text …
    QTest::addColumn<QString>("to");         // … becomes this
    QTest::addColumn<QString>("message");
    // The malformed-JSON row's bytes are written as they are, with from and to left empty; every
    // other row starts from a file read off a simulator and changes one piece of text.
    QTest::newRow("malformed JSON") << QByteArray("{ \"format\": ") << QString() << QString()
                                    << QStringLiteral("不是有效的 JSON");
    QTest::newRow("unknown version") << QByteArray("<good>") << QStringLiteral("\"version\": 2")
                                     << QStringLiteral("\"version\": 7") << QStringLiteral("参数文件版本 7 不受支持");
    QTest::newRow("missing field") << QByteArray("<good>") << QStringLiteral("\"filter\"")
                                   << QStringLiteral("\"filter_gone\"")
                                   << QStringLiteral("参数文件缺少字段 滤波系数（filter）");
    // "1.0x" keeps the JSON valid but is not a number, so the refusal comes from converting the
    // field, and the message names it by its label.
    QTest::newRow("text does not convert")
        << QByteArray("<good>") << QStringLiteral("\"text\": \"1.0000\"") << QStringLiteral("\"text\": \"1.0x\"")
        << QStringLiteral("增益系数: \"1.0x\" 不是有效的数值，未写入。");
}

// A file that is not right is named and refused as wrong usage: the tool
// hears nothing.
void TestCli::badFileIsRefusedBeforeAnythingIsSent()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);

    const QString good = dir_.filePath(QStringLiteral("good.json"));
    // The good file is read from a fresh simulator on the first row only; later rows reuse it,
    // since dir_ outlives the rows.
    if (!QFile::exists(good)) {
        SimProcess source;
        const QString pty = startSim(source);
        QCOMPARE(runCli({QStringLiteral("--port"), pty, QStringLiteral("read"), QStringLiteral("-o"), good}).exitCode,
                 0);
    }
    if (content == "<good>") {
        QFile f(good);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        // Without this check a good file lacking the from text would go through replace unchanged,
        // and the row would test a valid file.
        QVERIFY2(text.contains(from), qPrintable(from));
        content = text.replace(from, to).toUtf8();
    }
    const QString bad = dir_.filePath(QStringLiteral("bad.json"));
    QFile f(bad);
    // Truncate, so a shorter bad file leaves nothing of an earlier, longer one behind.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();

    SimProcess target;
    const QString trace = dir_.filePath(QStringLiteral("trace.txt"));
    // The last row's trace is removed first, so the count below belongs to this run alone.
    QFile::remove(trace);
    const QString pty = startSim(target, {QStringLiteral("--trace"), trace});
    const Run write = runCli({QStringLiteral("--port"), pty, QStringLiteral("write"), bad});
    // Exit 2 is wrong usage, and a trace of 0 requests shows the file was judged before anything
    // reached the port.
    QCOMPARE(write.exitCode, 2);
    QVERIFY2(write.err.contains(message), qPrintable(write.err));
    QCOMPARE(tracedRequests(trace), 0);
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    // Each row is wrong in one way; the rows that name --simulator need no port.
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"frobnicate"};
    QTest::newRow("write without file") << QStringList{"--simulator", "write"};
    QTest::newRow("option of another command") << QStringList{"--simulator", "read", "--no-verify"};
    QTest::newRow("port and simulator") << QStringList{"--simulator", "--port", "/dev/null", "version"};
    QTest::newRow("count not a number") << QStringList{"--simulator", "live", "--count", "x"};
    QTest::newRow("unknown option") << QStringList{"--bogus", "version"};
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    const Run r = runCli(args);
    // Every usage error exits 2 and prints the usage text on stderr.
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QStringLiteral("usage: vm8kp-cli")));
}

// --json gives one JSON document a command; the built-in simulator stands
// in for the tool.
void TestCli::jsonAndDump()
{
    const Run version = runCli({QStringLiteral("--simulator"), QStringLiteral("--json"), QStringLiteral("version")});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(version.out.toUtf8()).object().value(QStringLiteral("version")).toString(),
             QStringLiteral("KR21V1.04"));
    // With --json on success, stdout holds the JSON document and stderr stays empty.
    QVERIFY(version.err.isEmpty());

    const Run meters = runCli({QStringLiteral("--simulator"), QStringLiteral("--json"), QStringLiteral("meters")});
    QCOMPARE(meters.exitCode, 0);
    const QJsonObject m = QJsonDocument::fromJson(meters.out.toUtf8()).object();
    // The ammeter value comes as a string and is converted here before being compared with 3.9.
    QVERIFY(m.value(QStringLiteral("ammeter")).toString().toDouble() > 3.9);

    const Run dump = runCli({QStringLiteral("--simulator"), QStringLiteral("dump")});
    QCOMPARE(dump.exitCode, 0);
    const QStringList lines = dump.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One header line starting "Addr" and then 16 rows of 16 bytes: row 0x00 is index 1, so row
    // 0x80 is index 0x80/16 + 1 = 9 and row 0xF0 is index 16.
    QCOMPARE(lines.size(), 17);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("Addr")));
    // The filter coefficient 10 at 0x8D; the mailbox shows no command.
    QVERIFY2(lines.at(9).startsWith(QStringLiteral("0080")), qPrintable(lines.at(9)));
    // Split on spaces, index 0 is the address and byte n is at 1 + n, so 1 + 0xD = 14 picks 0x8D,
    // where "0A" is 10.
    QCOMPARE(lines.at(9).split(QLatin1Char(' ')).at(1 + 0xD), QStringLiteral("0A"));
    QVERIFY(lines.at(16).startsWith(QStringLiteral("00F0 00 00 00 00")));

    const Run live = runCli({QStringLiteral("--simulator"), QStringLiteral("--json"), QStringLiteral("live"),
                             QStringLiteral("--count"), QStringLiteral("3")});
    QCOMPARE(live.exitCode, 0);
    // With --json, live prints one JSON object per reading, one per line, so --count 3 gives three
    // lines.
    const QStringList readings = live.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(readings.size(), 3);
    // Numbers are numbers; the units stand apart.
    for (const QString &line : readings) {
        const QJsonObject reading = QJsonDocument::fromJson(line.toUtf8()).object();
        // isDouble fails for a value given as a string, so each of these five keys must hold a
        // JSON number.
        for (const char *key : {"raw", "calibrated", "normalised", "millivolts", "percent"})
            QVERIFY2(reading.value(QLatin1String(key)).isDouble(), qPrintable(line));
    }
}

void TestCli::exitStatusAndJsonOnFailure_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error"); // in stderr (once) and in the JSON's "error"; empty: success
    QTest::newRow("done") << QStringList{"--simulator", "version"} << 0 << "";
    QTest::newRow("wrong usage") << QStringList{"frobnicate"} << 2 << "unknown command";
    QTest::newRow("operator with a control character")
        << QStringList{"--simulator", "--operator", QStringLiteral("A\x01B"), "read"} << 2 << "控制字符";
    QTest::newRow("missing file") << QStringList{"--simulator", "diff", "/nonexistent/board.json"} << 2
                                  << "无法读取文件 /nonexistent/board.json";
    // A port that does not exist is exit 3, not completed, rather than wrong usage.
    QTest::newRow("missing port") << QStringList{"--port", "/dev/vm8kp-no-such-port", "read"} << 3
                                  << "端口 /dev/vm8kp-no-such-port 不存在";
    QTest::newRow("no record to continue")
        << QStringList{"--simulator", "verify", "--nominal", "--record", "00000000-0000-0000-0000-000000000000"} << 2
        << "there is no record";
}

// One rule for every command: 0 done, 1 the board failed or differs (see
// readWriteToBlankBoardThenDiff and the verify tests), 2 wrong usage, 3 not
// completed. Each reason is said once on stderr; with --json a failure
// prints its JSON result too.
void TestCli::exitStatusAndJsonOnFailure()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    const Run plain = runCli(args);
    // The plain run's stderr is printed if the code differs.
    QVERIFY2(plain.exitCode == exitCode, qPrintable(plain.err));
    if (!error.isEmpty()) {
        // The reason must be said exactly once, not zero times and not twice.
        QVERIFY2(plain.err.count(error) == 1, qPrintable(plain.err));
        // No line twice (the usage text aside).
        const QStringList lines = plain.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Put into a set, repeated lines collapse, so equal sizes mean no line repeats; exit 2 is
        // left out because the usage text follows the reason there.
        if (exitCode != 2)
            QCOMPARE(QSet<QString>(lines.begin(), lines.end()).size(), lines.size());
    }

    // The same arguments with --json in front, which must give the same exit code.
    const Run json = runCli(QStringList{QStringLiteral("--json")} + args);
    QCOMPARE(json.exitCode, exitCode);
    const QJsonObject result = json.json();
    // A JSON result is required even on success.
    QVERIFY2(!result.isEmpty(), qPrintable(json.out));
    if (exitCode == 0)
        return;
    // toBool(true) reads a missing "ok" as true, which fails the compare, so "ok" must be present
    // and false.
    QCOMPARE(result.value(QStringLiteral("ok")).toBool(true), false);
    QCOMPARE(result.value(QStringLiteral("exit")).toInt(), exitCode);
    QVERIFY2(result.value(QStringLiteral("error")).toString().contains(error), qPrintable(json.out));
}

void TestCli::language_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // on stderr
    // Two errors whose messages the rows below expect in either language.
    const QStringList badOperator{"--simulator", "--operator", QStringLiteral("A\x01B"), "read"};
    const QStringList missingFile{"--simulator", "diff", "/nonexistent/board.json"};
    QTest::newRow("default: Chinese") << badOperator << "C.UTF-8" << 2
                                      << QStringLiteral("操作员姓名中不能有控制字符。");
    QTest::newRow("--lang en") << QStringList{"--lang", "en"} + badOperator << "C.UTF-8" << 2
                               << "An operator name cannot contain control characters.";
    QTest::newRow("--lang en, a file") << QStringList{"--lang", "en"} + missingFile << "C.UTF-8" << 2
                                       << "Cannot read the file /nonexistent/board.json: it does not exist.";
    // The Chinese-locale row looks for a fragment only.
    QTest::newRow("Chinese locale") << badOperator << "zh_CN.UTF-8" << 2 << QStringLiteral("控制字符");
    QTest::newRow("English locale") << missingFile << "en_US.UTF-8" << 2 << "it does not exist.";
    QTest::newRow("--lang zh in an English locale")
        << QStringList{"--lang", "zh"} + missingFile << "en_US.UTF-8" << 2
        << QStringLiteral("无法读取文件 /nonexistent/board.json：文件不存在。");
    // An unknown --lang is wrong usage, judged before the version command is run.
    QTest::newRow("unknown language") << QStringList{"--lang", "xx", "version"} << "C.UTF-8" << 2
                                      << "--lang xx: unknown language";
}

// The command line speaks --lang's language, else the locale's, Chinese
// where the locale is Chinese or none; the same words as the window.
void TestCli::language()
{
    QFETCH(QStringList, args);
    QFETCH(QString, locale);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    // A home of its own, kept across rows and apart from the one runCli uses.
    static QTemporaryDir home;
    // Each row's locale is handed to runCliIn with its arguments.
    const Run r = runCliIn(home.path(), args, locale);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    // A row counts as English when its expected text holds no character in the CJK Unified
    // Ideographs range U+4E00 to U+9FFF.
    const bool english = !said.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")));
    if (english) {
        // Everything it said to the operator, not just the line looked for.
        const QString usage = r.err.section(QStringLiteral("usage: vm8kp-cli"), 0, 0);
        QVERIFY2(!usage.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))), qPrintable(r.err));
    }
}

// A QCoreApplication is made for the run, with no GUI application.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
