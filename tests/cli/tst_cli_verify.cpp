// vm8kp-cli verify as a process: the built-in simulator applying each
// reference itself, kr21-sim with the references given on the command line,
// and the arguments it refuses before anything is sent.

#include "support/cli_process.h"
#include "support/sim_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

using Run = CliRun;

} // namespace

class TestCliVerify : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void simulatorAppliesEveryReference();
    void referencesAgainstKr21Sim_data();
    void referencesAgainstKr21Sim();
    void benchPointsFromTheSettings();
    void judgementFromTheOptions();
    void silentToolEndsTheRunIncomplete();

private:
    Run runCli(const QStringList &args);
    QTemporaryDir home_;
};

void TestCliVerify::initTestCase()
{
    QVERIFY2(!cliPath().isEmpty(), "vm8kp-cli is not built beside this test");
    QVERIFY2(!simulatorPath().isEmpty(), "kr21-sim is not built beside this test");
}

// The program's settings live in a home of the test's own; standard input
// is no terminal.
Run TestCliVerify::runCli(const QStringList &args)
{
    return runCliIn(home_.path(), args);
}

void TestCliVerify::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("problem");
    QTest::newRow("points not numbers") << QStringList{"--simulator", "verify", "--points", "0,half"} << "--points";
    QTest::newRow("points empty") << QStringList{"--simulator", "verify", "--points", ""} << "--points";
    QTest::newRow("point beyond the range") << QStringList{"--simulator", "verify", "--points", "0,120"} << "120";
    QTest::newRow("unknown kind") << QStringList{"--simulator", "verify", "--as", "before"} << "--as";
    QTest::newRow("references not numbers")
        << QStringList{"--simulator", "verify", "--points", "0", "--references", "x"} << "--references";
    QTest::newRow("fewer references than points")
        << QStringList{"--simulator", "verify", "--references", "0,25,50"} << "3 value(s) for 5 point(s)";
    QTest::newRow("references and nominal")
        << QStringList{"--simulator", "verify", "--points", "0", "--references", "0", "--nominal"}
        << "exclude each other";
    QTest::newRow("nobody to ask") << QStringList{"--port", "/dev/null", "verify"} << "no terminal to ask";
    QTest::newRow("an option of verify elsewhere") << QStringList{"--simulator", "read", "--nominal"} << "--nominal";
    QTest::newRow("a file argument") << QStringList{"--simulator", "verify", "file.json"} << "file argument";
    QTest::newRow("unknown decision rule")
        << QStringList{"--simulator", "verify", "--decision-rule", "strict"} << "--decision-rule takes";
    QTest::newRow("unknown procedure") << QStringList{"--simulator", "verify", "--procedure", "down"}
                                       << "--procedure takes";
    QTest::newRow("unknown tolerance kind")
        << QStringList{"--simulator",       "verify", "--tolerance-kind",    "percent",
                       "--value-tolerance", "0.1",    "--current-tolerance", "0.1"}
        << "--tolerance-kind takes";
    QTest::newRow("tolerance kind without its magnitudes")
        << QStringList{"--simulator", "verify", "--tolerance-kind", "absolute", "--value-tolerance", "0.1"}
        << "needs --value-tolerance and --current-tolerance";
    QTest::newRow("asymmetric needs two magnitudes")
        << QStringList{"--simulator",       "verify", "--tolerance-kind",    "asymmetric",
                       "--value-tolerance", "0.1",    "--current-tolerance", "0.01,0.02"}
        << "--value-tolerance takes LOWER,UPPER";
    QTest::newRow("negative tolerance") << QStringList{"--simulator", "verify", "--current-tolerance", "-0.1"}
                                        << "--current-tolerance takes one number";
    QTest::newRow("a verify judgement elsewhere")
        << QStringList{"--simulator", "read", "--decision-rule", "simple"} << "read does not take --decision-rule";
    QTest::newRow("references for the way back down too")
        << QStringList{"--simulator", "verify", "--procedure", "up-down", "--references", "0,25,50,75,100"}
        << "5 value(s) for 9 point(s)";
}

// Wrong usage is refused before the tool is looked for: exit 2, no waiting.
void TestCliVerify::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, problem);
    const Run r = runCli(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(problem), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("usage: vm8kp-cli")));
    QVERIFY(r.out.isEmpty());
}

// The whole run on the built-in simulator: nobody types, every point passes.
void TestCliVerify::simulatorAppliesEveryReference()
{
    const Run r = runCli({QStringLiteral("--simulator"), QStringLiteral("--json"), QStringLiteral("verify")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonObject result = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(result.value(QStringLiteral("as")).toString(), QStringLiteral("check"));
    QCOMPARE(result.value(QStringLiteral("passed")).toBool(), true);
    QCOMPARE(result.value(QStringLiteral("completed")).toBool(), true);
    const QJsonArray points = result.value(QStringLiteral("points")).toArray();
    QCOMPARE(points.size(), 5);
    for (int i = 0; i < points.size(); ++i) {
        const QJsonObject p = points.at(i).toObject();
        QCOMPARE(p.value(QStringLiteral("reference")).toDouble(), 25.0 * i);
        QCOMPARE(p.value(QStringLiteral("expectedCurrent")).toDouble(), 4.0 + 4.0 * i);
        QVERIFY(p.value(QStringLiteral("passed")).toBool());
    }
}

void TestCliVerify::referencesAgainstKr21Sim_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("shown");
    // kr21-sim's board sits at 50 kPa all along.
    QTest::newRow("the reference it reads")
        << QStringList{"--points", "50", "--references", "50.02", "--as", "found"} << 0 << "结论：合格";
    QTest::newRow("a reference 1 % off") << QStringList{"--points", "50,50", "--references", "50,51"} << 1
                                         << "结论：不合格";
    QTest::newRow("nominal reference where the input is")
        << QStringList{"--points", "50", "--nominal", "--as", "left"} << 0 << "结论：合格";
    QTest::newRow("nominal references, wrong input")
        << QStringList{"--points", "0", "--nominal"} << 1 << "结论：不合格";
}

void TestCliVerify::referencesAgainstKr21Sim()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, shown);
    SimProcess sim;
    const QString pty = sim.start(simulatorPath(), {QStringLiteral("--no-timing")});
    QVERIFY(!pty.isEmpty());
    const Run r = runCli(QStringList{QStringLiteral("--port"), pty, QStringLiteral("verify")} + args);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
    QVERIFY2(r.out.contains(shown), qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("板卡ID 100001")));
    // Nominal references were not measured, and the table says so.
    QCOMPARE(r.out.contains(QStringLiteral("参考值：标称值，未测量")), args.contains(QStringLiteral("--nominal")));
    if (args.contains(QStringLiteral("found")))
        QVERIFY(r.out.startsWith(QStringLiteral("校准前校验")));
    else if (args.contains(QStringLiteral("left")))
        QVERIFY(r.out.startsWith(QStringLiteral("校准后校验")));
    else
        QVERIFY(r.out.startsWith(QStringLiteral("校验")));
}

// Without --points the bench's list (the window's settings) applies.
void TestCliVerify::benchPointsFromTheSettings()
{
    {
        QSettings settings(home_.filePath(QStringLiteral("config/vm8kp/vm8kp.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("verification/points"), QStringLiteral("20,80"));
        settings.setValue(QStringLiteral("verification/valueTolerance"), 0.5);
    }
    const Run r = runCli({QStringLiteral("--simulator"), QStringLiteral("--json"), QStringLiteral("verify"),
                          QStringLiteral("--nominal")});
    QFile::remove(home_.filePath(QStringLiteral("config/vm8kp/vm8kp.conf")));
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonObject result = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(result.value(QStringLiteral("valueTolerance")).toDouble(), 0.5);
    const QJsonArray points = result.value(QStringLiteral("points")).toArray();
    QCOMPARE(points.size(), 2);
    QCOMPARE(points.at(1).toObject().value(QStringLiteral("percent")).toDouble(), 80.0);
}

// The procedure, the decision rule and an asymmetric tolerance from the
// command line reach the run and its record.
void TestCliVerify::judgementFromTheOptions()
{
    const Run r = runCli({"--simulator", "--json", "verify", "--points", "100,0", "--procedure", "up-down",
                          "--decision-rule", "non-binary", "--tolerance-kind", "asymmetric", "--value-tolerance",
                          "0.05,0.2", "--current-tolerance", "0.01,0.02"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonObject result = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(result.value("procedure").toString(), QStringLiteral("up-down"));
    QCOMPARE(result.value("decisionRule").toString(), QStringLiteral("non-binary"));
    QCOMPARE(result.value("valueToleranceSpec").toObject(),
             (QJsonObject{{"kind", "asymmetric"}, {"lower", 0.05}, {"upper", 0.2}}));
    QCOMPARE(result.value("currentToleranceSpec").toObject(),
             (QJsonObject{{"kind", "asymmetric"}, {"lower", 0.01}, {"upper", 0.02}}));
    // The plain numbers older readers know: the upper magnitudes.
    QCOMPARE(result.value("valueTolerance").toDouble(), 0.2);
    QCOMPARE(result.value("currentTolerance").toDouble(), 0.02);
    QStringList order;
    for (const QJsonValue &p : result.value("points").toArray())
        order << QString::number(p.toObject().value("percent").toDouble()) + p.toObject().value("direction").toString();
    QCOMPARE(order, (QStringList{"0up", "100up", "0down"}));
    QCOMPARE(result.value("hysteresis").toArray().size(), 1);
}

// The tool falls silent in the middle of a run (kr21-sim stopped): the run
// ends at once, exit 3, incomplete with its cause; nothing says the board
// failed, neither the output nor the record.
void TestCliVerify::silentToolEndsTheRunIncomplete()
{
    SimProcess sim;
    const QString pty = sim.start(simulatorPath(), {QStringLiteral("--no-timing")});
    QVERIFY(!pty.isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
    QProcess cli;
    cli.setProcessEnvironment(env);
    cli.start(cliPath(),
              {QStringLiteral("--port"), pty, QStringLiteral("verify"), QStringLiteral("--nominal"),
               QStringLiteral("--points"), QStringLiteral("50,50,50"), QStringLiteral("--as"), QStringLiteral("left")});
    cli.closeWriteChannel();
    QString err;
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += QString::fromLocal8Bit(cli.readAllStandardError())).contains(QStringLiteral("校验第2点")), 60000);
    const qint64 simPid = sim.process().processId();
    QVERIFY(::kill(pid_t(simPid), SIGSTOP) == 0);
    const bool ended = cli.waitForFinished(60000);
    ::kill(pid_t(simPid), SIGCONT);
    QVERIFY(ended);
    err += QString::fromLocal8Bit(cli.readAllStandardError());
    const QString out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    QCOMPARE(cli.exitCode(), 3);
    QVERIFY2(out.contains(QStringLiteral("结论：未完成（调试器无应答）")), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("不合格")) && !err.contains(QStringLiteral("不合格")), qPrintable(out + err));
    QVERIFY2(err.count(QStringLiteral("通信中断")) == 1, qPrintable(err));

    // The record keeps the run as incomplete, with no verdict on the board.
    const QString uuid = err.section(QStringLiteral("校准记录 "), 1).trimmed();
    QVERIFY2(!uuid.isEmpty(), qPrintable(err));
    const QJsonObject record =
        runCli({QStringLiteral("--json"), QStringLiteral("records"), QStringLiteral("show"), uuid}).json();
    QCOMPARE(record.value(QStringLiteral("boardId")).toString(), QStringLiteral("100001"));
    QCOMPARE(record.value(QStringLiteral("verdict")).toString(), QStringLiteral("none"));
    QJsonObject run;
    for (const QJsonValue &event : record.value(QStringLiteral("events")).toArray()) {
        if (event.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("verification"))
            run = event.toObject().value(QStringLiteral("data")).toObject();
    }
    QCOMPARE(run.value(QStringLiteral("verdict")).toString(), QStringLiteral("incomplete"));
    QCOMPARE(run.value(QStringLiteral("completed")).toBool(), false);
    QCOMPARE(run.value(QStringLiteral("cause")).toString(), QStringLiteral("调试器无应答"));
    QCOMPARE(run.value(QStringLiteral("nominalReferences")).toBool(), true);
}

QTEST_GUILESS_MAIN(TestCliVerify)
#include "tst_cli_verify.moc"
