// vm8kp-cli records check as a process: the bench's records verify, and a
// record changed directly in the database file is named.

#include "records/record_types.h"
#include "support/cli_process.h"
#include "support/forged_record.h"

#include <QFile>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// Runs the built vm8kp-cli as a child process and checks what "records check" reports, in text and
// JSON, against record stores it has changed underneath the CLI. Simulated reads make the records,
// and each test then edits the store directly. One test rewrites an event row in the SQLite file
// with the append-only trigger briefly removed. One re-signs a record with a key that is not the
// bench's through forgeWithForeignKey. One puts a file of plain bytes where the database belongs.
// The expected exit codes are 0 when everything verifies, 1 when a record is broken and 3 when the
// store cannot be read at all.
class TestCliRecordsCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void checkNamesTheAlteredRecord();
    void aForeignKeyIsAFinding();
    void unreadableStoreCannotBeChecked();

private:
    // Home directory for checkNamesTheAlteredRecord only; it is made once for the whole test case
    // and checked in initTestCase, while the other tests make their own so earlier tampering
    // cannot leak into them.
    QTemporaryDir home_;
};

void TestCliRecordsCheck::initTestCase()
{
    // Every test runs the binary, so a missing CLI fails the whole case here rather than failing
    // once in each test.
    QVERIFY2(!cliPath().isEmpty(), "vm8kp-cli is not built beside this test");
    QVERIFY(home_.isValid());
}

void TestCliRecordsCheck::checkNamesTheAlteredRecord()
{
    // Two runs give two records, so the later single "broken " line shows that only the changed
    // record is named and the untouched one still verifies.
    for (int i = 0; i < 2; ++i) {
        const CliRun read = runCliIn(home_.path(), {"--simulator", "--operator", "李四", "read"});
        QVERIFY2(read.exitCode == 0, qPrintable(read.err));
    }
    const QString database = home_.filePath(QStringLiteral("data/vm8kp/vm8kp/records.sqlite"));
    // The bench's private key is its own.
    const QString key = home_.filePath(QStringLiteral("data/vm8kp/vm8kp/key.ed25519"));
    QVERIFY(QFile::exists(key));
    // The 0x0777 mask keeps Qt's User, Group and Other permission bits and drops the Owner bits,
    // so the key file must be readable and writable by its user with no group, other or execute
    // bits.
    QCOMPARE(QFile::permissions(key) & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);

    // Baseline before any change: the JSON result must be ok, with 2 records in the first database
    // listed.
    const CliRun untouched = runCliIn(home_.path(), {"--json", "records", "check"});
    QVERIFY2(untouched.exitCode == 0, qPrintable(untouched.out + untouched.err));
    QCOMPARE(untouched.json().value(QStringLiteral("ok")).toBool(), true);
    QCOMPARE(untouched.json().value(QStringLiteral("databases")).toArray().first()[QStringLiteral("records")].toInt(),
             2);

    QString altered;
    {
        // As an attacker with the file would: drop the guard, change, put it back.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("attacker"));
        db.setDatabaseName(database);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Takes the record of the first seq-1 event by id, because the failure text later names
        // that event as "event 1".
        QVERIFY(q.exec(QStringLiteral("SELECT record_uuid FROM events WHERE seq = 1 ORDER BY id LIMIT 1")) && q.next());
        altered = q.value(0).toString();
        // The update is only allowed after events_no_update is dropped. Each '1' in the event's
        // data becomes '2', so its stored hash no longer matches. The trigger is then created
        // again, so the schema stands as the CLI expects and only the hash can show the edit.
        for (const QString &sql : {QStringLiteral("DROP TRIGGER events_no_update"),
                                   QStringLiteral("UPDATE events SET data = replace(data, '1', '2') "
                                                  "WHERE record_uuid = '%1' AND seq = 1")
                                       .arg(altered),
                                   QStringLiteral("CREATE TRIGGER events_no_update BEFORE UPDATE ON events BEGIN "
                                                  "SELECT RAISE(ABORT, 'calibration records are append-only'); END")})
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        // The query and connection are closed inside the scope so that removeDatabase below runs
        // with no QSqlDatabase still holding the "attacker" connection.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("attacker"));

    // Text mode must exit 1 and give exactly one line naming the altered uuid and its first
    // event's hash mismatch.
    const CliRun text = runCliIn(home_.path(), {"records", "check"});
    QCOMPARE(text.exitCode, 1);
    QVERIFY2(text.out.contains(QStringLiteral("broken %1: event 1: hash does not match").arg(altered)),
             qPrintable(text.out));
    QCOMPARE(text.out.count(QStringLiteral("broken ")), 1);
    // JSON mode reports the same finding: one entry in the first database's broken array, carrying
    // the altered uuid.
    const CliRun json = runCliIn(home_.path(), {"--json", "records", "check"});
    QCOMPARE(json.exitCode, 1);
    const QJsonArray broken =
        json.json().value(QStringLiteral("databases")).toArray().first()[QStringLiteral("broken")].toArray();
    QCOMPARE(broken.size(), 1);
    QCOMPARE(broken.first()[QStringLiteral("uuid")].toString(), altered);
}

// A record re-signed with a key that is not the bench's (added to the
// benches table by whoever wrote the file) is a finding.
void TestCliRecordsCheck::aForeignKeyIsAFinding()
{
    // A fresh home of its own, so this store holds only the two records made below.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    for (int i = 0; i < 2; ++i) {
        const CliRun read = runCliIn(home.path(), {"--simulator", "--operator", "李四", "read"});
        QVERIFY2(read.exitCode == 0, qPrintable(read.err));
    }
    const QString database = home.filePath(QStringLiteral("data/vm8kp/vm8kp/records.sqlite"));
    QString uuid;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(database);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The first record by id is the one handed to the forger.
        QVERIFY(q.exec(QStringLiteral("SELECT uuid FROM records ORDER BY id LIMIT 1")) && q.next());
        uuid = q.value(0).toString();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    QString error;
    // The foreign key is written to forger.key inside the home. An empty return means the forging
    // failed, with the reason in error; on success the returned name is the bench that the finding
    // must quote.
    const QString forger = forgeWithForeignKey(database, uuid, home.filePath(QStringLiteral("forger.key")), &error);
    QVERIFY2(!forger.isEmpty(), qPrintable(error));

    const CliRun text = runCliIn(home.path(), {"records", "check"});
    QCOMPARE(text.exitCode, 1);
    // Both halves must appear: the broken line for this uuid and the text naming the forger's
    // bench as a foreign key.
    QVERIFY2(text.out.contains(QStringLiteral("broken %1: ").arg(uuid))
                 && text.out.contains(QStringLiteral("signed by bench \"%1\", a foreign key").arg(forger)),
             qPrintable(text.out));
    QCOMPARE(text.out.count(QStringLiteral("broken ")), 1);
    const CliRun json = runCliIn(home.path(), {"--json", "records", "check"});
    QCOMPARE(json.exitCode, 1);
    const QJsonArray broken =
        json.json().value(QStringLiteral("databases")).toArray().first()[QStringLiteral("broken")].toArray();
    QCOMPARE(broken.size(), 1);
    QCOMPARE(broken.first()[QStringLiteral("uuid")].toString(), uuid);
}

void TestCliRecordsCheck::unreadableStoreCannotBeChecked()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString folder = home.filePath(QStringLiteral("data/vm8kp/vm8kp"));
    // Creates the folder where the CLI looks for records.sqlite, so the CLI finds this file
    // instead of making a new store.
    QVERIFY(QDir().mkpath(folder));
    QFile garbage(folder + QStringLiteral("/records.sqlite"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' form no SQLite database, so the store cannot even be opened.
    garbage.write(QByteArray(8192, 'x'));
    garbage.close();
    const CliRun run = runCliIn(home.path(), {"records", "check"});
    // Exit 3 keeps "could not check" apart from exit 1, which means a record was found broken.
    QCOMPARE(run.exitCode, 3);
}

QTEST_GUILESS_MAIN(TestCliRecordsCheck)
#include "tst_cli_records_check.moc"
