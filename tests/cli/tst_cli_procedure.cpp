// vm8kp-cli procedure and stations, as a line's engineer runs them: the
// example is written and checks valid; a bad procedure is wrong usage with
// every problem named; the stations of the settings show where each is now.

#include "support/cli_process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestCliProcedure : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void exampleChecksValid();
    void badProcedureNamesEveryProblem();
    void usage_data();
    void usage();
    void exampleCannotBeWritten();
    void stations();

private:
    CliRun run(const QStringList &args) { return runCliIn(home_.path(), args); }
    QString path(const QString &name) const { return home_.filePath(name); }

    QTemporaryDir home_;
};

void TestCliProcedure::initTestCase()
{
    if (cliPath().isEmpty())
        QSKIP("vm8kp-cli is not built");
    QVERIFY(home_.isValid());
}

void TestCliProcedure::exampleChecksValid()
{
    // An older file in its place is replaced whole.
    const QString file = path(QStringLiteral("line.json"));
    QVERIFY(writeAll(file, "old"));
    CliRun r = run({QStringLiteral("procedure"), QStringLiteral("example"), QStringLiteral("-o"), file});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QByteArray example = readAll(file);
    QVERIFY(example.startsWith('{'));

    r = run({QStringLiteral("procedure"), QStringLiteral("example")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.toUtf8(), example);

    r = run({QStringLiteral("--json"), QStringLiteral("procedure"), QStringLiteral("check"), file});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonObject o = r.json();
    QCOMPARE(o.value(QStringLiteral("ok")).toBool(), true);
    QCOMPARE(o.value(QStringLiteral("sha256")).toString(),
             QString::fromLatin1(QCryptographicHash::hash(example, QCryptographicHash::Sha256).toHex()));
    const QJsonArray steps = o.value(QStringLiteral("steps")).toArray();
    QCOMPARE(steps.size(), 10);
    QCOMPARE(steps.first().toString(), QStringLiteral("identify"));
    QCOMPARE(steps.last().toString(), QStringLiteral("label"));

    r = run({QStringLiteral("procedure"), QStringLiteral("check"), file});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QStringLiteral("有效")), qPrintable(r.out));
}

void TestCliProcedure::badProcedureNamesEveryProblem()
{
    const QString good = path(QStringLiteral("good.json"));
    QCOMPARE(run({QStringLiteral("procedure"), QStringLiteral("example"), QStringLiteral("-o"), good}).exitCode, 0);
    QByteArray bytes = readAll(good);
    // Two faults: a DAC target beyond its field, the board's ID in the template.
    QVERIFY(bytes.contains("\"low\": 4,"));
    QVERIFY(bytes.contains("\"filter\": \"10\""));
    bytes.replace("\"low\": 4,", "\"low\": 40,").replace("\"filter\": \"10\"", "\"board_id\": \"3\"");
    const QString bad = path(QStringLiteral("bad.json"));
    QVERIFY(writeAll(bad, bytes));

    CliRun r = run({QStringLiteral("procedure"), QStringLiteral("check"), bad});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains(QStringLiteral("dac-calibration")) && r.err.contains(QStringLiteral("board_id")),
             qPrintable(r.err));

    r = run({QStringLiteral("--json"), QStringLiteral("procedure"), QStringLiteral("check"), bad});
    QCOMPARE(r.exitCode, 2);
    const QJsonObject o = r.json();
    QCOMPARE(o.value(QStringLiteral("ok")).toBool(true), false);
    QCOMPARE(o.value(QStringLiteral("exit")).toInt(), 2);
    QCOMPARE(o.value(QStringLiteral("problems")).toArray().size(), 2);

    r = run({QStringLiteral("procedure"), QStringLiteral("check"), path(QStringLiteral("none.json"))});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QStringLiteral("none.json")));
}

void TestCliProcedure::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no subcommand") << QStringList{QStringLiteral("procedure")};
    QTest::newRow("unknown subcommand") << QStringList{QStringLiteral("procedure"), QStringLiteral("run")};
    QTest::newRow("check without file") << QStringList{QStringLiteral("procedure"), QStringLiteral("check")};
    QTest::newRow("check of two files") << QStringList{QStringLiteral("procedure"), QStringLiteral("check"),
                                                       QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("example with a port") << QStringList{QStringLiteral("procedure"), QStringLiteral("example"),
                                                        QStringLiteral("--simulator")};
    QTest::newRow("stations with an argument") << QStringList{QStringLiteral("stations"), QStringLiteral("A1")};
    QTest::newRow("stations with -o") << QStringList{QStringLiteral("stations"), QStringLiteral("-o"),
                                                     QStringLiteral("x.txt")};
}

void TestCliProcedure::usage()
{
    QFETCH(QStringList, args);
    const CliRun r = run(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QStringLiteral("usage")));
}

void TestCliProcedure::exampleCannotBeWritten()
{
    const QString file = path(QStringLiteral("no-such-folder/line.json"));
    const CliRun r = run({QStringLiteral("procedure"), QStringLiteral("example"), QStringLiteral("-o"), file});
    QCOMPARE(r.exitCode, 3);
    QVERIFY(!QFile::exists(file));
}

void TestCliProcedure::stations()
{
    // A station on a device path that exists now (as a simulator's
    // pseudo-terminal would), one whose adapter is not plugged in.
    const QString device = path(QStringLiteral("pts-3"));
    QVERIFY(writeAll(device, {}));
    {
        QSettings settings(path(QStringLiteral("config/vm8kp/vm8kp.conf")), QSettings::IniFormat);
        settings.beginWriteArray(QStringLiteral("stations"));
        settings.setArrayIndex(0);
        settings.setValue(QStringLiteral("name"), QStringLiteral("A1"));
        settings.setValue(QStringLiteral("port"), device);
        settings.setArrayIndex(1);
        settings.setValue(QStringLiteral("name"), QStringLiteral("A2"));
        settings.setValue(QStringLiteral("identity"), QStringLiteral("usb:0403:6001:NOT-HERE"));
        settings.endArray();
    }
    CliRun r = run({QStringLiteral("--json"), QStringLiteral("stations")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonArray stations = r.json().value(QStringLiteral("stations")).toArray();
    QCOMPARE(stations.size(), 2);
    QCOMPARE(stations.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("A1"));
    QCOMPARE(stations.at(0).toObject().value(QStringLiteral("connected")).toBool(), true);
    QCOMPARE(stations.at(0).toObject().value(QStringLiteral("port")).toString(), device);
    QCOMPARE(stations.at(1).toObject().value(QStringLiteral("connected")).toBool(true), false);
    QVERIFY(stations.at(1).toObject().value(QStringLiteral("port")).isNull());
    QVERIFY(r.json().value(QStringLiteral("ports")).isArray());

    r = run({QStringLiteral("stations")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QStringLiteral("A2\tusb:0403:6001:NOT-HERE\t未连接")), qPrintable(r.out));
}

QTEST_GUILESS_MAIN(TestCliProcedure)
#include "tst_cli_procedure.moc"
