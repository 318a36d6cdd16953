// vm8kp-cli's calibration records: the record every board command leaves,
// and records list, show and export on the bench's database, with the
// bench's settings and data folder in a temporary home.

#include "support/cli_process.h"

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

QStringList eventKinds(const QJsonObject &record)
{
    QStringList kinds;
    for (const QJsonValue &e : record.value(QStringLiteral("events")).toArray())
        kinds << e.toObject().value(QStringLiteral("kind")).toString();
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
    const Run missing = runCli({"records", "show", "0b5a0e2c-0000-4000-8000-000000000000"});
    QCOMPARE(missing.exitCode, 1);

    // The file has the byte-order mark and one line per event.
    const QString csvFile = home_.filePath(QStringLiteral("records.csv"));
    const Run exported = runCli({"--json", "records", "export", "-o", csvFile});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    QCOMPARE(exported.json().value(QStringLiteral("records")).toInt(), 2);
    QFile csv(csvFile);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF" "record,board_id,"));
    QCOMPARE(bytes.count("\r\n"), 1 + 3 + 2);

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
    const Run corrected = runCli({"--json", "--operator", "王五", "records", "correct", readUuid, "--reason",
                                  "标准源读数记错"});
    QVERIFY2(corrected.exitCode == 0, qPrintable(corrected.err));
    const QString correctionUuid = corrected.json().value(QStringLiteral("uuid")).toString();
    const Run correction = runCli({"--json", "records", "show", correctionUuid});
    QCOMPARE(correction.exitCode, 0);
    QCOMPARE(correction.json().value(QStringLiteral("correctsRecord")).toString(), readUuid);
    QCOMPARE(correction.json().value(QStringLiteral("operator")).toString(), QStringLiteral("王五"));
    QCOMPARE(eventKinds(correction.json()), (QStringList{"correction", "ended"}));
    QCOMPARE(eventKinds(runCli({"--json", "records", "show", readUuid}).json()),
             (QStringList{"as-found-image", "ended"}));
    QCOMPARE(runCli({"records", "correct", "0b5a0e2c-0000-4000-8000-000000000000", "--reason", "x"}).exitCode, 1);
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
