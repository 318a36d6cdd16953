// vm8kp-cli's calibration records: the record every board command leaves,
// and records list, show and export on the bench's database, with the
// bench's settings and data folder in a temporary home.

#include "support/cli_process.h"
#include "support/sim_process.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Run = CliRun;

// The kinds of a record's events, without the write-ahead ones (the plan
// before an operation, the points as they are measured), which
// tst_cli_write_ahead checks.
QStringList eventKinds(const QJsonObject &record)
{
    QStringList kinds;
    for (const QJsonValue &e : record.value(QStringLiteral("events")).toArray()) {
        const QString kind = e.toObject().value(QStringLiteral("kind")).toString();
        if (kind != QLatin1String("operation-started") && kind != QLatin1String("verification-point")
            && kind != QLatin1String("dac-reading"))
            kinds << kind;
    }
    return kinds;
}

} // namespace

class TestCliRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void boardCommandsKeepRecordsToListShowAndExport();
    void usageErrors_data();
    void usageErrors();
    void datesParseWhole_data();
    void datesParseWhole();
    void verifyRecordCarriesTheBoardAndItsStart();
    void scriptedCalibrationKeepsOneRecord();
    void refusedServerAddressIsSaidAndTheCommandGoesOn();

private:
    Run runCli(const QStringList &args);
    QJsonArray listed(const QStringList &filters);

    QTemporaryDir home_;
};

void TestCliRecords::initTestCase()
{
    QVERIFY2(!cliPath().isEmpty(), "vm8kp-cli is not built beside this test");
    QVERIFY(home_.isValid());
}

Run TestCliRecords::runCli(const QStringList &args)
{
    return runCliIn(home_.path(), args);
}

QJsonArray TestCliRecords::listed(const QStringList &filters)
{
    const Run r = runCli(QStringList{QStringLiteral("--json"), QStringLiteral("records"), QStringLiteral("list")}
                         + filters);
    if (r.exitCode != 0)
        qWarning("%s", qPrintable(r.err));
    return r.json().value(QStringLiteral("records")).toArray();
}

void TestCliRecords::boardCommandsKeepRecordsToListShowAndExport()
{
    const Run read = runCli({"--simulator", "--operator", "李四", "read"});
    QVERIFY2(read.exitCode == 0, qPrintable(read.err));

    // Without --operator the bench's setting names the operator; the client never asks.
    {
        QSettings settings(home_.filePath(QStringLiteral("config/vm8kp/vm8kp.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("records/operator"), QStringLiteral("赵六"));
    }
    const Run dac = runCli({"--simulator", "--json", "dac-calibrate"});
    QVERIFY2(dac.exitCode == 0, qPrintable(dac.err));
    QVERIFY(QFile::exists(home_.filePath(QStringLiteral("data/vm8kp/vm8kp/records.sqlite"))));

    const QJsonArray all = listed({});
    QCOMPARE(all.size(), 2);
    const QJsonObject newest = all[0].toObject();
    const QJsonObject oldest = all[1].toObject();
    QCOMPARE(newest.value(QStringLiteral("operator")).toString(), QStringLiteral("赵六"));
    QCOMPARE(oldest.value(QStringLiteral("operator")).toString(), QStringLiteral("李四"));
    for (const QJsonObject &r : {newest, oldest}) {
        QCOMPARE(r.value(QStringLiteral("boardId")).toString(), QStringLiteral("100001"));
        QCOMPARE(r.value(QStringLiteral("toolVersion")).toString(), QStringLiteral("KR21V1.04"));
        QVERIFY(!r.value(QStringLiteral("endedAt")).isNull());
        QCOMPARE(r.value(QStringLiteral("verdict")).toString(), QStringLiteral("none"));
    }

    QCOMPARE(listed({"--operator", "李四"}).size(), 1);
    QCOMPARE(listed({"--board", "100001"}).size(), 2);
    QCOMPARE(listed({"--board", "999"}).size(), 0);
    QCOMPARE(listed({"--from", "2000-01-01", "--to", "2000-01-02"}).size(), 0);
    QCOMPARE(listed({"--to", QDate::currentDate().toString(Qt::ISODate)}).size(), 2);
    QCOMPARE(listed({"--verdict", "none"}).size(), 2);
    QCOMPARE(listed({"--verdict", "pass"}).size(), 0);
    QCOMPARE(listed({"--limit", "1"}).size(), 1);

    const QString dacUuid = newest.value(QStringLiteral("uuid")).toString();
    const QString readUuid = oldest.value(QStringLiteral("uuid")).toString();
    const Run shown = runCli({"--json", "records", "show", dacUuid});
    QCOMPARE(shown.exitCode, 0);
    QCOMPARE(eventKinds(shown.json()), (QStringList{"as-found-image", "dac-calibration", "ended"}));
    const Run shownText = runCli({"records", "show", readUuid});
    QCOMPARE(shownText.exitCode, 0);
    QVERIFY(shownText.out.contains("李四"));
    QVERIFY(shownText.out.contains("as-found-image"));
    QVERIFY(!shownText.out.contains("dac-calibration"));
    // A record that is not there was asked for wrongly.
    const Run missing = runCli({"records", "show", "0b5a0e2c-0000-4000-8000-000000000000"});
    QCOMPARE(missing.exitCode, 2);

    // The file has the byte-order mark and one line per event.
    const QString csvFile = home_.filePath(QStringLiteral("records.csv"));
    const Run exported = runCli({"--json", "records", "export", "-o", csvFile});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    QCOMPARE(exported.json().value(QStringLiteral("records")).toInt(), 2);
    QFile csv(csvFile);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"
                             "record,board_id,"));
    // The DAC record: as-found image, its plan, two readings, the
    // calibration, ended; the read's: as-found image, ended.
    QCOMPARE(bytes.count("\r\n"), 1 + 6 + 2);

    const Run one = runCli({"records", "export", readUuid});
    QCOMPARE(one.exitCode, 0);
    QVERIFY(one.out.startsWith("record,board_id,"));
    QCOMPARE(one.out.count("\r\n"), 1 + 2);
    QVERIFY(one.out.contains(readUuid));
    QVERIFY(!one.out.contains(dacUuid));

    const Run asJson = runCli({"--json", "records", "export", "--operator", "赵六"});
    QCOMPARE(asJson.exitCode, 0);
    const QJsonArray records = asJson.json().value(QStringLiteral("records")).toArray();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].toObject().value(QStringLiteral("uuid")).toString(), dacUuid);

    // A correction is a new record naming the old one, which stays as it was.
    const Run corrected = runCli(
        {"--json", "--operator", "王五", "records", "correct", readUuid, "--reason", "标准源读数记错"});
    QVERIFY2(corrected.exitCode == 0, qPrintable(corrected.err));
    const QString correctionUuid = corrected.json().value(QStringLiteral("uuid")).toString();
    const Run correction = runCli({"--json", "records", "show", correctionUuid});
    QCOMPARE(correction.exitCode, 0);
    QCOMPARE(correction.json().value(QStringLiteral("correctsRecord")).toString(), readUuid);
    QCOMPARE(correction.json().value(QStringLiteral("operator")).toString(), QStringLiteral("王五"));
    QCOMPARE(eventKinds(correction.json()), (QStringList{"correction", "ended"}));
    QCOMPARE(eventKinds(runCli({"--json", "records", "show", readUuid}).json()),
             (QStringList{"as-found-image", "ended"}));
    QCOMPARE(runCli({"records", "correct", "0b5a0e2c-0000-4000-8000-000000000000", "--reason", "x"}).exitCode, 2);
}

void TestCliRecords::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no subcommand") << QStringList{"records"};
    QTest::newRow("unknown subcommand") << QStringList{"records", "delete"};
    QTest::newRow("list with an argument") << QStringList{"records", "list", "x"};
    QTest::newRow("show without uuid") << QStringList{"records", "show"};
    QTest::newRow("show with a filter") << QStringList{"records", "show", "u", "--board", "1"};
    QTest::newRow("export uuids and filters") << QStringList{"records", "export", "u", "--board", "1"};
    QTest::newRow("unknown verdict") << QStringList{"records", "list", "--verdict", "maybe"};
    QTest::newRow("no date") << QStringList{"records", "list", "--from", "yesterday"};
    QTest::newRow("date with trailing text") << QStringList{"records", "list", "--from", "2026-03-01x"};
    QTest::newRow("moment with trailing text") << QStringList{"records", "list", "--to", "2026-03-01T08:00:00Zjunk"};
    QTest::newRow("hour without minutes") << QStringList{"records", "list", "--from", "2026-03-01 8"};
    QTest::newRow("no such day") << QStringList{"records", "list", "--to", "2026-02-30"};
    QTest::newRow("empty date") << QStringList{"records", "list", "--from", ""};
    QTest::newRow("corrector with a control character")
        << QStringList{"--operator", QStringLiteral("a\tb"), "records", "correct", "u", "--reason", "r"};
    QTest::newRow("limit 0") << QStringList{"records", "list", "--limit", "0"};
    QTest::newRow("filter of another command") << QStringList{"--simulator", "read", "--board", "1"};
    QTest::newRow("option of a board command") << QStringList{"records", "list", "--count", "3"};
    QTest::newRow("correct without a reason") << QStringList{"records", "correct", "u"};
    QTest::newRow("correct with a filter") << QStringList{"records", "correct", "u", "--reason", "r", "--board", "1"};
    QTest::newRow("reason for list") << QStringList{"records", "list", "--reason", "r"};
}

void TestCliRecords::usageErrors()
{
    QFETCH(QStringList, args);
    const Run r = runCli(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QStringLiteral("usage: vm8kp-cli")));
}

void TestCliRecords::datesParseWhole_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("finds"); // the records made today
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    QTest::newRow("whole days") << today << today << true;
    QTest::newRow("a time of day with a blank")
        << today + QStringLiteral(" 00:00") << tomorrow + QStringLiteral(" 00:00") << true;
    QTest::newRow("a time of day counts") << tomorrow + QStringLiteral("T00:00:00") << tomorrow << false;
    QTest::newRow("a moment with its zone")
        << QStringLiteral("2000-01-01T00:00:00Z") << QStringLiteral("2000-01-02T00:00:00.5+08:00") << false;
}

// A date is taken whole: a day, or a day with its time of day (which
// counts), never a prefix of the text.
void TestCliRecords::datesParseWhole()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, finds);
    if (listed({}).isEmpty())
        QCOMPARE(runCli({"--simulator", "read"}).exitCode, 0);
    const Run r = runCli({"--json", "records", "list", "--from", from, "--to", to});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(!r.json().value(QStringLiteral("records")).toArray().isEmpty(), finds);
}

// A verification alone, on the command line: its record is the board's
// (listed under its ID, with its type) and begins when the run began.
void TestCliRecords::verifyRecordCarriesTheBoardAndItsStart()
{
    const Run verify = runCli({"--simulator", "--json", "--operator", "周七", "verify", "--nominal", "--points", "50"});
    QVERIFY2(verify.exitCode == 0, qPrintable(verify.err));
    const QString uuid = verify.json().value(QStringLiteral("record")).toString();
    QVERIFY(!uuid.isEmpty());
    QVERIFY2(verify.err.contains(QStringLiteral("校准记录 ") + uuid), qPrintable(verify.err));

    bool found = false;
    for (const QJsonValue &v : listed({"--board", "100001", "--operator", "周七"}))
        found = found || v.toObject().value(QStringLiteral("uuid")).toString() == uuid;
    QVERIFY(found);
    const QJsonObject record = runCli({"--json", "records", "show", uuid}).json();
    QVERIFY(!record.value(QStringLiteral("productType")).toString().isEmpty());
    QCOMPARE(eventKinds(record), (QStringList{"verification", "ended"}));
    const QDateTime started = QDateTime::fromString(record.value(QStringLiteral("startedAt")).toString(),
                                                    Qt::ISODateWithMs);
    QJsonObject run;
    for (const QJsonValue &event : record.value(QStringLiteral("events")).toArray()) {
        if (event.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("verification"))
            run = event.toObject();
    }
    const QDateTime measured = QDateTime::fromString(run.value(QStringLiteral("at")).toString(), Qt::ISODateWithMs);
    QVERIFY(started.isValid() && measured.isValid());
    // The run takes seconds; the record began before it ended.
    QVERIFY2(started < measured,
             qPrintable(started.toString(Qt::ISODateWithMs) + " " + measured.toString(Qt::ISODateWithMs)));
    QCOMPARE(run.value(QStringLiteral("data")).toObject().value(QStringLiteral("boardId")).toString(),
             QStringLiteral("100001"));
}

// read, as-found verification, write, as-left verification of one board in
// four runs: one record, continued with --record; a record of another
// board is not continued.
void TestCliRecords::scriptedCalibrationKeepsOneRecord()
{
    const QString file = home_.filePath(QStringLiteral("board.json"));
    const Run read = runCli({"--simulator", "--json", "--operator", "吴八", "read", "-o", file});
    QVERIFY2(read.exitCode == 0, qPrintable(read.err));
    const QString uuid = read.json().value(QStringLiteral("record")).toString();
    QVERIFY(!uuid.isEmpty());
    const int before = listed({}).size();

    const QList<QStringList> steps{
        {"verify", "--nominal", "--points", "50", "--as", "found"},
        {"write", file},
        {"verify", "--nominal", "--points", "50", "--as", "left"},
    };
    for (const QStringList &step : steps) {
        const Run r = runCli(QStringList{"--simulator", "--json", "--operator", "吴八", "--record", uuid} + step);
        QVERIFY2(r.exitCode == 0, qPrintable(step.join(' ') + ": " + r.err));
        QCOMPARE(r.json().value(QStringLiteral("record")).toString(), uuid);
    }
    QCOMPARE(listed({}).size(), before);
    const QJsonObject record = runCli({"--json", "records", "show", uuid}).json();
    QStringList kinds = eventKinds(record);
    kinds.removeAll(QStringLiteral("ended"));
    QCOMPARE(kinds, (QStringList{"as-found-image", "continued", "verification", "continued", "read-all", "write-all",
                                 "as-left-image", "continued", "verification"}));
    QCOMPARE(record.value(QStringLiteral("asFound")).toString(), QStringLiteral("pass"));
    QCOMPARE(record.value(QStringLiteral("verdict")).toString(), QStringLiteral("pass"));

    // kr21-sim's unprogrammed board is another board: its record is not
    // continued on the simulator's board 100001, and nothing is added.
    SimProcess blank;
    const QString pty = blank.start(simulatorPath(), {QStringLiteral("--no-timing"), QStringLiteral("--blank")});
    QVERIFY(!pty.isEmpty());
    const Run other = runCli({"--port", pty, "read"});
    QVERIFY2(other.exitCode == 0, qPrintable(other.err));
    const QString otherUuid = other.err.section(QStringLiteral("校准记录 "), 1).trimmed();
    QVERIFY2(!otherUuid.isEmpty(), qPrintable(other.err));
    const int events = eventKinds(runCli({"--json", "records", "show", otherUuid}).json()).size();
    const Run refused = runCli({"--simulator", "--json", "--record", otherUuid, "verify", "--nominal"});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.json().value(QStringLiteral("error")).toString().contains(QStringLiteral("100001")),
             qPrintable(refused.out));
    QCOMPARE(eventKinds(runCli({"--json", "records", "show", otherUuid}).json()).size(), events);
}

// A server address with a password is refused with the store's reason; the
// command does its work and the record stays on the bench.
void TestCliRecords::refusedServerAddressIsSaidAndTheCommandGoesOn()
{
    const int before = listed({}).size();
    const Run r = runCli({"--simulator", "--records", "postgresql://op:secret@db.example/records", "read"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("校准记录：")) && r.err.contains(QStringLiteral("password")),
             qPrintable(r.err));
    QVERIFY(!r.err.contains(QStringLiteral("secret")));
    QVERIFY(r.out.contains("\"boardId\""));
    QCOMPARE(listed({}).size(), before + 1);

    const Run list = runCli({"--records", "not a url", "records", "list"});
    QCOMPARE(list.exitCode, 0);
    QVERIFY(list.err.contains(QStringLiteral("校准记录：")));
}

QTEST_MAIN(TestCliRecords)
#include "tst_cli_records.moc"
