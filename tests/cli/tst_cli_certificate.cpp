// vm8kp-cli records certificate: the record's certificate as a PDF or its
// JSON twin, its number the same every time, without a display; usage
// mistakes, an unknown record and a file that cannot be written. The
// board's label (records label) and the line's yield (records stats) too.

#include "support/cli_process.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Run = CliRun;

// Gives an empty object when the file cannot be opened or does not hold a JSON object, so the
// checks below then fail on missing keys.
QJsonObject jsonFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

// initTestCase makes one record in home_ and keeps its uuid; the slots after it, run in
// declaration order, all work on that record and that home.
class TestCliCertificate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pdfAndJsonTwinWithOneNumber();
    void drawsWithoutADisplay();
    void usageErrors_data();
    void usageErrors();
    void unknownRecordIsAUsageError();
    void unwritableFileLeavesNothing();
    void labelAsPdfAndPng();
    void statsOfTheBench();

private:
    // Every command here runs in home_, so each sees the record made in initTestCase.
    Run runCli(const QStringList &args) { return runCliIn(home_.path(), args); }
    // Output files are put in the same home, where the checks look for them.
    QString out(const QString &name) const { return home_.filePath(name); }

    QTemporaryDir home_;
    // Set in initTestCase from the first record listed; most slots use it.
    QString uuid_;
};

void TestCliCertificate::initTestCase()
{
    QVERIFY2(!cliPath().isEmpty(), "vm8kp-cli is not built beside this test");
    QVERIFY(home_.isValid());
    // A read from the built-in simulator makes the record; the operator name given here is the one
    // the certificate shows as performedBy.
    const Run read = runCli({"--simulator", "--operator", "李四", "read"});
    QVERIFY2(read.exitCode == 0, qPrintable(read.err));
    const Run list = runCli({"--json", "records", "list"});
    // The first record listed is taken; home_ was empty before the read above.
    uuid_ = list.json()
                .value(QStringLiteral("records"))
                .toArray()
                .first()
                .toObject()
                .value(QStringLiteral("uuid"))
                .toString();
    // An empty uuid means the list held no record, and the run stops here.
    QVERIFY(!uuid_.isEmpty());
}

void TestCliCertificate::pdfAndJsonTwinWithOneNumber()
{
    const Run pdf = runCli({"--json", "records", "certificate", uuid_, "-o", out("c.pdf")});
    QVERIFY2(pdf.exitCode == 0, qPrintable(pdf.err));
    const QString number = pdf.json().value(QStringLiteral("number")).toString();
    // The number must end in -000001; the twin below must carry the same number, so a second
    // certificate of the record is not given a new one.
    QVERIFY2(number.endsWith(QStringLiteral("-000001")), qPrintable(pdf.out));
    QVERIFY(pdf.json().value(QStringLiteral("pages")).toInt() >= 1);
    QFile file(out("c.pdf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // "%PDF-" is the start of every PDF file.
    QVERIFY(file.readAll().startsWith("%PDF-"));

    // The twin, in English, with a customer: the same certificate number.
    const Run json = runCli({"--lang", "en", "records", "certificate", uuid_, "-o", out("c.json"), "--format", "json",
                             "--customer", "ACME 仪表"});
    QVERIFY2(json.exitCode == 0, qPrintable(json.err));
    // The twin's run is in English and without --json, and its stdout still names the number.
    QVERIFY2(json.out.contains(number), qPrintable(json.out));
    const QJsonObject twin = jsonFile(out("c.json"));
    const QJsonObject head = twin.value(QStringLiteral("certificate")).toObject();
    QCOMPARE(head.value(QStringLiteral("number")).toString(), number);
    QCOMPARE(head.value(QStringLiteral("language")).toString(), QStringLiteral("en"));
    QCOMPARE(head.value(QStringLiteral("customer")).toString(), QStringLiteral("ACME 仪表"));
    QCOMPARE(head.value(QStringLiteral("record")).toString(), uuid_);
    // The built-in simulator's data says so.
    QCOMPARE(head.value(QStringLiteral("simulated")), QJsonValue(true));
    const QJsonObject item = twin.value(QStringLiteral("item")).toObject();
    QCOMPARE(item.value(QStringLiteral("model")).toString(), QStringLiteral("VM-8KP"));
    QCOMPARE(item.value(QStringLiteral("boardId")).toString(), QStringLiteral("100001"));
    // Only each section's presence is checked here.
    for (const char *section : {"item", "calibration", "environment", "asFound", "asLeft", "adjustments", "references",
                                "decisionRule", "result", "signatures"})
        QVERIFY2(twin.contains(QLatin1String(section)), section);
    // The name given with --operator in initTestCase.
    QCOMPARE(twin.value(QStringLiteral("signatures"))
                 .toObject()
                 .value(QStringLiteral("performedBy"))
                 .toObject()
                 .value(QStringLiteral("name"))
                 .toString(),
             QStringLiteral("李四"));
    // A read alone gives the verdict "none" here; the label gives "incomplete" for the same
    // record.
    QCOMPARE(twin.value(QStringLiteral("result")).toObject().value(QStringLiteral("verdict")).toString(),
             QStringLiteral("none"));
}

// On a server without a display: the offscreen platform, unless one is set.
void TestCliCertificate::drawsWithoutADisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no platform and no display named, the tool must choose a platform of its own to draw.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Config and data are pointed into home_, the directory the other slots' runs use.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(cliPath(), {QStringLiteral("records"), QStringLiteral("certificate"), uuid_, QStringLiteral("-o"),
                        out(QStringLiteral("headless.pdf"))});
    // stdin is closed so the tool reads end of file rather than waiting.
    p.closeWriteChannel();
    // Up to two minutes for the drawing.
    QVERIFY(p.waitForFinished(120000));
    // A crash also fails here, not only a non-zero exit code; stderr is the failure text.
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());
    QVERIFY(QFile::exists(out(QStringLiteral("headless.pdf"))));
}

void TestCliCertificate::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    // Every row is exit 2: a missing or extra argument, a bad value, or an option given to a
    // command that does not take it.
    QTest::newRow("no uuid") << QStringList{"records", "certificate", "-o", "x.pdf"};
    QTest::newRow("two uuids") << QStringList{"records", "certificate", "a", "b", "-o", "x.pdf"};
    QTest::newRow("no output") << QStringList{"records", "certificate", "u"};
    QTest::newRow("unknown format") << QStringList{"records", "certificate", "u", "-o", "x", "--format", "docx"};
    QTest::newRow("empty customer") << QStringList{"records", "certificate", "u", "-o", "x", "--customer", " "};
    QTest::newRow("customer with a line break")
        << QStringList{"records", "certificate", "u", "-o", "x", "--customer", "A\nB"};
    QTest::newRow("a filter") << QStringList{"records", "certificate", "u", "-o", "x", "--board", "1"};
    QTest::newRow("format with list") << QStringList{"records", "list", "--format", "json"};
    QTest::newRow("customer with show") << QStringList{"records", "show", "u", "--customer", "A"};
    QTest::newRow("format with a board command") << QStringList{"--simulator", "read", "--format", "pdf"};
    QTest::newRow("unknown language") << QStringList{"--lang", "fr", "records", "certificate", "u", "-o", "x"};
    QTest::newRow("label without output") << QStringList{"records", "label", "u"};
    QTest::newRow("label as json") << QStringList{"records", "label", "u", "-o", "x", "--format", "json"};
    QTest::newRow("label with a customer") << QStringList{"records", "label", "u", "-o", "x", "--customer", "A"};
    QTest::newRow("stats with a uuid") << QStringList{"records", "stats", "u"};
    QTest::newRow("stats with a board") << QStringList{"records", "stats", "--board", "1"};
    // Month 13 is not a date.
    QTest::newRow("stats from no date") << QStringList{"records", "stats", "--from", "2026-13-01"};
    QTest::newRow("stats for no station") << QStringList{"records", "stats", "--station", " "};
    QTest::newRow("station with list") << QStringList{"records", "list", "--station", "A1"};
    QTest::newRow("station with a board command") << QStringList{"--simulator", "read", "--station", "A1"};
}

void TestCliCertificate::usageErrors()
{
    QFETCH(QStringList, args);
    const Run r = runCli(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("usage: vm8kp-cli")), qPrintable(r.err));
}

void TestCliCertificate::unknownRecordIsAUsageError()
{
    const Run r = runCli(
        {"--json", "records", "certificate", "00000000-0000-4000-8000-000000000000", "-o", out("none.pdf")});
    // An unknown record is wrong usage, its JSON says ok false, and no output file is left.
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.json().value(QStringLiteral("ok")), QJsonValue(false));
    QVERIFY(!QFile::exists(out("none.pdf")));
}

// A file that cannot be written: exit 3, and an earlier file stays whole.
void TestCliCertificate::unwritableFileLeavesNothing()
{
    const Run missingFolder = runCli({"records", "certificate", uuid_, "-o", out("no/such/folder/c.pdf")});
    // A folder that does not exist is exit 3, and no file appears.
    QCOMPARE(missingFolder.exitCode, 3);
    QVERIFY(!QFile::exists(out("no/such/folder/c.pdf")));
    const Run json = runCli({"records", "certificate", uuid_, "-o", out("no/such/folder/c.json"), "--format", "json"});
    QCOMPARE(json.exitCode, 3);

    QDir(home_.path()).mkdir(QStringLiteral("locked"));
    QFile earlier(out("locked/c.pdf"));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    // Owner read and execute only; if the folder can still be written, as for root, write access
    // is given back so the temporary directory can be removed, and the slot is skipped.
    QFile::setPermissions(out("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFileInfo(out("locked")).isWritable() || QFile(out("locked/probe")).open(QIODevice::WriteOnly)) {
        QFile::setPermissions(out("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QSKIP("running as a user that writes into a read-only folder (root)");
    }
    const Run locked = runCli({"records", "certificate", uuid_, "-o", out("locked/c.pdf")});
    // Write access comes back before the checks, since a failing QCOMPARE returns at once and
    // would leave the folder locked.
    QFile::setPermissions(out("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(locked.exitCode, 3);
    QFile check(out("locked/c.pdf"));
    QVERIFY(check.open(QIODevice::ReadOnly));
    // The earlier file keeps its bytes after the failed write.
    QCOMPARE(check.readAll(), QByteArray("earlier"));
}

void TestCliCertificate::labelAsPdfAndPng()
{
    const Run pdf = runCli({"--json", "records", "label", uuid_, "-o", out("label.pdf")});
    QVERIFY2(pdf.exitCode == 0, qPrintable(pdf.err));
    const QJsonObject result = pdf.json();
    QCOMPARE(result.value(QStringLiteral("boardId")).toString(), QStringLiteral("100001"));
    // A read alone gives no verdict.
    QCOMPARE(result.value(QStringLiteral("verdict")).toString(), QStringLiteral("incomplete"));
    QCOMPARE(result.value(QStringLiteral("record")).toString(), uuid_);
    QFile file(out("label.pdf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("%PDF-"));

    const Run png = runCli({"records", "label", uuid_, "-o", out("label.png"), "--format", "png"});
    QVERIFY2(png.exitCode == 0, qPrintable(png.err));
    QFile image(out("label.png"));
    QVERIFY(image.open(QIODevice::ReadOnly));
    // "\x89PNG" is the start of every PNG file.
    QVERIFY(image.readAll().startsWith("\x89PNG"));

    // An unknown record and a missing folder give the same codes, 2 and 3, for the label as for
    // the certificate.
    const Run unknown = runCli({"records", "label", "00000000-0000-4000-8000-000000000000", "-o", out("none.png")});
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY(!QFile::exists(out("none.png")));
    const Run noFolder = runCli({"records", "label", uuid_, "-o", out("no/such/folder/l.pdf")});
    QCOMPARE(noFolder.exitCode, 3);
}

void TestCliCertificate::statsOfTheBench()
{
    const Run all = runCli({"--json", "records", "stats"});
    QVERIFY2(all.exitCode == 0, qPrintable(all.err));
    const QJsonObject y = all.json();
    // At least the one record from initTestCase, all of one board.
    QVERIFY(y.value(QStringLiteral("records")).toInt() >= 1);
    QCOMPARE(y.value(QStringLiteral("boards")).toInt(), 1);
    // null, not a number, where no record of the board has a verdict.
    QCOMPARE(y.value(QStringLiteral("firstPassYield")), QJsonValue(QJsonValue::Null));
    const QJsonArray stations = y.value(QStringLiteral("stations")).toArray();
    QCOMPARE(stations.size(), 1);
    // One station, named by the empty string, holding the records made without a station.
    QCOMPARE(stations.first().toObject().value(QStringLiteral("station")).toString(), QString());

    // The bench by its shown name; a station without records; a day before them.
    const Run text = runCli({"records", "stats", "--station", "(工作台)"});
    QVERIFY2(text.exitCode == 0, qPrintable(text.err));
    QVERIFY2(text.out.contains(QStringLiteral("(工作台)\t")), qPrintable(text.out));
    const Run none = runCli({"--json", "records", "stats", "--station", "A9"});
    // A station without records is not an error: exit 0 and 0 records.
    QCOMPARE(none.exitCode, 0);
    QCOMPARE(none.json().value(QStringLiteral("records")).toInt(), 0);
    const Run before = runCli({"--json", "records", "stats", "--to", "2020-01-01"});
    QCOMPARE(before.exitCode, 0);
    // A --to day before every record leaves 0 records.
    QCOMPARE(before.json().value(QStringLiteral("records")).toInt(), 0);
}

// The certificates and labels are drawn under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestCliCertificate)
#include "tst_cli_certificate.moc"
