// vm8kp-cli dac-calibrate against kr21-sim on a pseudo-terminal: targets
// that the calibration would refuse are wrong usage, refused before the
// tool hears anything; a calibration leaves the board at its normal output.

#include "support/cli_process.h"
#include "support/sim_process.h"
#include "support/wire_texts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The requests a kr21-sim trace file holds, in order.
QStringList tracedRequests(const QString &traceFile)
{
    // An unreadable or missing trace gives an empty list, the same as a trace with no requests, so
    // refusedTargetsSendNothing cannot tell the two apart.
    QFile f(traceFile);
    QStringList requests;
    if (!f.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        // A request is the text between " > " and the next " < ". For "t > ABC < OK", from is 1
        // and to is 7, so mid(4, 3) gives "ABC".
        const qsizetype from = text.indexOf(QStringLiteral(" > "));
        // The search for " < " starts past the " > ", so an earlier " < " in the line is skipped.
        // When " > " is missing, from is -1 and the check below drops the line.
        const qsizetype to = text.indexOf(QStringLiteral(" < "), from + 3);
        if (from >= 0 && to > from)
            requests << text.mid(from + 3, to - from - 3);
    }
    return requests;
}

} // namespace

class TestCliDac : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void refusedTargetsSendNothing_data();
    void refusedTargetsSendNothing();
    void calibrationEndsAtNormalOutput();

private:
    // Every invocation puts --port and the simulator's pseudo-terminal before the command's own
    // arguments, and runs with home_'s path.
    CliRun run(const QString &pty, const QStringList &args)
    {
        return runCliIn(home_.path(), QStringList{QStringLiteral("--port"), pty} + args);
    }
    QString startSim(SimProcess &sim, const QString &trace)
    {
        // The trace is removed first because every row of refusedTargetsSendNothing reuses
        // "refused.txt". Without this, requests left by an earlier row would make a later row
        // fail.
        QFile::remove(trace);
        // Returns the pseudo-terminal path, and an empty path when the simulator did not start.
        return sim.start(simulatorPath(), {QStringLiteral("--no-timing"), QStringLiteral("--trace"), trace});
    }

    QTemporaryDir home_;
    // dir_ holds the trace files; home_ is shared by every CLI run of the class.
    QTemporaryDir dir_;
};

void TestCliDac::initTestCase()
{
    QVERIFY2(!cliPath().isEmpty(), "vm8kp-cli is not built beside this test");
    QVERIFY2(!simulatorPath().isEmpty(), "kr21-sim is not built beside this test");
}

void TestCliDac::refusedTargetsSendNothing_data()
{
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<QString>("named"); // in the message

    // Each row holds refused targets and a fragment its stderr must contain: low not below high, a
    // value out of range, text that is no number, and an empty value.
    QTest::newRow("low above high") << QStringList{"--low", "25", "--high", "4"} << "必须小于电流H";
    QTest::newRow("equal") << QStringList{"--low", "12", "--high", "12"} << "必须小于电流H";
    QTest::newRow("high beyond the field") << QStringList{"--low", "4", "--high", "40"} << "超出范围";
    QTest::newRow("low beyond the field") << QStringList{"--low", "-33", "--high", "20"} << "超出范围";
    QTest::newRow("low no number") << QStringList{"--low", "four", "--high", "20"} << "不是有效的数值";
    // Only --high is given here, so the refusal comes from parsing that one value.
    QTest::newRow("high half a number") << QStringList{"--high", "20mA"} << "不是有效的数值";
    QTest::newRow("empty") << QStringList{"--low", ""} << "没有填写数值";
}

void TestCliDac::refusedTargetsSendNothing()
{
    QFETCH(QStringList, targets);
    QFETCH(QString, named);

    SimProcess sim;
    const QString trace = dir_.filePath(QStringLiteral("refused.txt"));
    const QString pty = startSim(sim, trace);
    QVERIFY(!pty.isEmpty());

    const CliRun r = run(pty, QStringList{QStringLiteral("dac-calibrate")} + targets);

    // Exit code 2 marks wrong usage.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(named), qPrintable(r.err));
    // An empty trace shows the simulator received no request at all.
    QVERIFY(tracedRequests(trace).isEmpty());
}

// The command is the consent: it asks nothing, calibrates, saves, and the
// board's loop follows its measurement again afterwards.
void TestCliDac::calibrationEndsAtNormalOutput()
{
    SimProcess sim;
    const QString trace = dir_.filePath(QStringLiteral("calibrated.txt"));
    const QString pty = startSim(sim, trace);
    QVERIFY(!pty.isEmpty());

    const CliRun r = run(pty, {QStringLiteral("--json"), QStringLiteral("dac-calibrate"), QStringLiteral("--low"),
                               QStringLiteral("4"), QStringLiteral("--high"), QStringLiteral("20")});

    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(r.json().value(QStringLiteral("saved")).toBool());
    const QStringList requests = tracedRequests(trace);
    // lastIndexOf takes the final DAC mode request, so the order check below concerns the last
    // calibration step, not an earlier one.
    const qsizetype dacMode = requests.lastIndexOf(wire::kDacMode);
    const qsizetype save = requests.lastIndexOf(wire::kSave);
    const qsizetype leave = requests.lastIndexOf(wire::kLeaveConfig);
    QVERIFY(dacMode >= 0);
    // Save must follow DAC mode and leaving configuration must follow save. On failure the whole
    // request list is printed.
    QVERIFY2(save > dacMode && leave > save, qPrintable(requests.join(QLatin1Char('\n'))));
    // Nothing puts the board back into configuration or DAC mode after it.
    for (qsizetype i = leave + 1; i < requests.size(); ++i)
        QVERIFY2(!requests[i].startsWith(QStringLiteral("OWIWA=240")), qPrintable(requests[i]));
}

QTEST_GUILESS_MAIN(TestCliDac)
#include "tst_cli_dac.moc"
