// vm8kp-cli with the factory's records server: a real PostgreSQL server
// started by the test. The administrator's setup (records server-setup),
// the bench forwarding before it ends and saying what still waits, and the
// list and show with a server. Without the server programs the test fails:
// it must not pass by skipping.

#include "records/schema.h"
#include "records/server_setup.h"
#include "records/temporary_postgres.h"
#include "support/cli_process.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Tests vm8kp-cli against a real PostgreSQL server that the test case starts once, with an owner
// role and a bench role sharing one password. Each test gets a fresh home directory and a fresh
// database, cli_records_N, owned by the owner role. Tests run the CLI with --records pointing at
// that database as one of the roles. They then check the server's tables through direct QPSQL
// connections made by count and exec. setUp builds the schema through records::applyServerSetup as
// the owner before the forwarding tests. Some tests stop the server, and init starts it again, so
// one failure does not leave later tests without a server.
const QString kOwner = QStringLiteral("vm8kp_owner");
// Role used in the URLs of bench runs; setup names it as the role that is granted access, and
// server-setup --apply refuses it as the owner.
const QString kBench = QStringLiteral("vm8kp_bench");
// Text the CLI writes to stderr when records are left waiting for the server; tests check only
// whether it is present or absent.
const QString kWaits = QStringLiteral("条记录项尚未上传服务器");

} // namespace

class TestCliRecordsServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void usageErrors_data();
    void usageErrors();
    void setupIsPrintedOrAppliedByTheOwner();
    void forwardsBeforeItEnds();
    void saysWhatStillWaitsWhenServerIsDown();
    void listShowsRecordsNotYetSent();

private:
    // Bound to the current home_, which init replaces, so every test starts with an empty bench
    // store.
    CliRun runCli(const QStringList &args) { return runCliIn(home_->path(), args); }
    QString url(const QString &role) const
    {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(role).arg(server_.port()).arg(database_);
    }
    // Runs statements on the test database as role; the first error, or empty.
    QString exec(const QString &role, const QStringList &statements) const;
    // Returns the first column of the first row, or -1 when the connection, the query or the row
    // fails; -1 matches none of the expected counts, so such a comparison fails.
    int count(const QString &sql) const;
    bool setUp();

    TemporaryPostgres server_;
    std::unique_ptr<QTemporaryDir> home_;
    QString database_;
    int databases_ = 0;
};

// Once error is set, by a failed open or a failed statement, the remaining statements are skipped,
// so only the first error is returned and an empty string means all of them ran.
QString TestCliRecordsServer::exec(const QString &role, const QStringList &statements) const
{
    const QString name = QStringLiteral("cli-server-check");
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(server_.port());
        db.setUserName(role);
        db.setDatabaseName(database_);
        if (!db.open())
            error = db.lastError().text();
        for (const QString &statement : statements) {
            QSqlQuery q(db);
            if (error.isEmpty() && !q.exec(statement))
                error = statement + QStringLiteral(": ") + q.lastError().text();
        }
        db.close();
    }
    // Called after the inner scope has destroyed db, so the named connection is no longer in use
    // when it is removed.
    QSqlDatabase::removeDatabase(name);
    return error;
}

int TestCliRecordsServer::count(const QString &sql) const
{
    const QString name = QStringLiteral("cli-server-count");
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(server_.port());
        // Connects as the server's own user rather than the owner or bench role, so counts do not
        // depend on the grants that the tests change.
        db.setUserName(QLatin1String(TemporaryPostgres::kUser));
        db.setDatabaseName(database_);
        QSqlQuery q(db);
        if (db.open() && q.exec(sql) && q.next())
            n = q.value(0).toInt();
        else
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
    return n;
}

// Builds the schema as the owner role for the bench role, under the label "test", before the
// forwarding tests; the error is logged as a warning so a failing QVERIFY(setUp()) still shows
// why.
bool TestCliRecordsServer::setUp()
{
    QString error;
    const records::ServerSetupResult result = records::applyServerSetup(*records::parseServerUrl(url(kOwner), &error),
                                                                        kBench, QStringLiteral("test"));
    if (!result.ok)
        qWarning("%s", qPrintable(result.error));
    return result.ok;
}

void TestCliRecordsServer::initTestCase()
{
    QVERIFY2(!cliPath().isEmpty(), "vm8kp-cli is not built beside this test");
    // Set before the server starts and before any CLI run, since neither the roles' URLs nor exec
    // carry a password.
    TemporaryPostgres::setPasswordEnvironment();
    QString error;
    QVERIFY2(server_.start(&error), qPrintable(error));
    const QString password = QString::fromLatin1(TemporaryPostgres::kPassword);
    // Both roles are created once per test case in the postgres database; only the databases are
    // made per test.
    QVERIFY2(server_.runSql(QStringLiteral("postgres"),
                            {QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(kOwner, password),
                             QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(kBench, password)},
                            &error),
             qPrintable(error));
}

void TestCliRecordsServer::init()
{
    QString error;
    // A test that stopped the server and failed before starting it again would leave it down; this
    // start keeps the next test independent.
    if (!server_.running())
        QVERIFY2(server_.start(&error), qPrintable(error));
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
    // The counter gives each test its own database, cli_records_1, cli_records_2 and so on, owned
    // by the owner role so that setup can create tables in it.
    database_ = QStringLiteral("cli_records_%1").arg(++databases_);
    QVERIFY2(server_.runSql(QStringLiteral("postgres"),
                            {QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(database_, kOwner)}, &error),
             qPrintable(error));
}

void TestCliRecordsServer::cleanupTestCase()
{
    QString error;
    // Stopping is checked, so a server that will not stop fails the case instead of being left
    // behind.
    QVERIFY2(server_.stop(&error), qPrintable(error));
}

// Each row must end in exit 2 with the usage text, before any connection is made. The rows cover
// --print with --apply, --apply without --records, --records without --apply, a password in the
// URL, bench roles that are not plain names, stray arguments and filters, --bench-role and --print
// outside server-setup, and --forward-wait values that are negative, not a number or above 3600.
void TestCliRecordsServer::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    const QString someUrl = QStringLiteral("postgresql://vm8kp_owner@127.0.0.1/records");
    QTest::newRow("print and apply") << QStringList{"records", "server-setup", "--print",
                                                    "--apply", "--records",    someUrl};
    QTest::newRow("apply without a server") << QStringList{"records", "server-setup", "--apply"};
    QTest::newRow("a server without apply") << QStringList{"records", "server-setup", "--records", someUrl};
    QTest::newRow("apply to a URL with a password")
        << QStringList{"records", "server-setup", "--apply", "--records", "postgresql://o:pw@127.0.0.1/records"};
    QTest::newRow("role that is no plain name") << QStringList{"records", "server-setup", "--bench-role", "Bench-1"};
    QTest::newRow("role with a quote") << QStringList{"records", "server-setup", "--bench-role", "a\"b"};
    QTest::newRow("setup with an argument") << QStringList{"records", "server-setup", "now"};
    QTest::newRow("setup with a filter") << QStringList{"records", "server-setup", "--board", "1"};
    QTest::newRow("bench role for list") << QStringList{"records", "list", "--bench-role", "x"};
    QTest::newRow("print for a board command") << QStringList{"--simulator", "--print", "read"};
    QTest::newRow("negative forward wait") << QStringList{"--forward-wait", "-1", "records", "list"};
    QTest::newRow("forward wait no number") << QStringList{"--forward-wait", "soon", "--simulator", "read"};
    QTest::newRow("forward wait too long") << QStringList{"--forward-wait", "3601", "--simulator", "read"};
}

void TestCliRecordsServer::usageErrors()
{
    QFETCH(QStringList, args);
    const CliRun r = runCli(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("usage: vm8kp-cli")), qPrintable(r.err));
}

void TestCliRecordsServer::setupIsPrintedOrAppliedByTheOwner()
{
    // Without --apply the setup is only printed: the statements must include the tables, the
    // append-only guard, the grants to the quoted role, and no UPDATE grant.
    const CliRun printed = runCli({"records", "server-setup", "--bench-role", "line_3"});
    QCOMPARE(printed.exitCode, 0);
    for (const char *part : {"CREATE TABLE records", "CREATE TABLE events", "received_at", "append_only",
                             "GRANT SELECT, INSERT ON ALL TABLES", "\"line_3\""})
        QVERIFY2(printed.out.contains(QLatin1String(part)), part);
    QVERIFY(!printed.out.contains(QStringLiteral("GRANT UPDATE")));
    // It printed; nothing was made.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")), 0);

    // The benches' role cannot set the server up for itself.
    const CliRun asBench = runCli({"records", "server-setup", "--apply", "--records", url(kBench)});
    QCOMPARE(asBench.exitCode, 2);
    QVERIFY2(asBench.err.contains(QStringLiteral("must not own")), qPrintable(asBench.err));

    const CliRun applied = runCli({"--json", "records", "server-setup", "--apply", "--records", url(kOwner)});
    QVERIFY2(applied.exitCode == 0, qPrintable(applied.err + applied.out));
    // A fresh database goes from version 0 to kSchemaVersion. The schema_version table must agree,
    // and every public table must be owned by vm8kp_owner.
    QCOMPARE(applied.json().value(QStringLiteral("fromVersion")).toInt(), 0);
    QCOMPARE(applied.json().value(QStringLiteral("toVersion")).toInt(), records::detail::kSchemaVersion);
    QCOMPARE(applied.json().value(QStringLiteral("benchRole")).toString(), kBench);
    QCOMPARE(count(QStringLiteral("SELECT max(version) FROM schema_version")), records::detail::kSchemaVersion);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public' AND tableowner <> "
                                  "'vm8kp_owner'")),
             0);
    // Again: nothing to do, and it says so in the versions.
    const CliRun again = runCli({"records", "server-setup", "--apply", "--records", url(kOwner)});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));

    // A server that does not answer could not be set up.
    QString error;
    // With the server stopped, apply must exit 3, the code for a server that cannot be reached.
    // The server is started again so the rest of the test case keeps one.
    QVERIFY2(server_.stop(&error), qPrintable(error));
    const CliRun down = runCli({"records", "server-setup", "--apply", "--records", url(kOwner)});
    QCOMPARE(down.exitCode, 3);
    QVERIFY2(server_.start(&error), qPrintable(error));
}

void TestCliRecordsServer::forwardsBeforeItEnds()
{
    QVERIFY(setUp());
    // A generous --forward-wait lets the command send its record before it exits, so no waiting
    // notice is printed.
    const CliRun read = runCli({"--simulator", "--records", url(kBench), "--forward-wait", "300", "read"});
    QVERIFY2(read.exitCode == 0, qPrintable(read.err));
    QVERIFY2(!read.err.contains(kWaits), qPrintable(read.err));
    // The whole record, its end included, is on the server when the command ends.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM records")), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM events WHERE kind = 'ended'")), 1);

    // A command that recorded nothing does not wait, and says nothing.
    const CliRun list = runCli({"--json", "--records", url(kBench), "records", "list"});
    QCOMPARE(list.exitCode, 0);
    QVERIFY(!list.err.contains(kWaits));
    QVERIFY(list.json().value(QStringLiteral("fromServer")).toBool());
    const QJsonArray rows = list.json().value(QStringLiteral("records")).toArray();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].toObject().value(QStringLiteral("pending")).toBool(), false);

    // show from the server has the server's receipt time.
    const QString uuid = rows[0].toObject().value(QStringLiteral("uuid")).toString();
    // The server's receipt time must be set on the record and on each of its events, and the text
    // form must mention it too.
    const CliRun shown = runCli({"--json", "--records", url(kBench), "records", "show", uuid});
    QCOMPARE(shown.exitCode, 0);
    QVERIFY(!shown.json().value(QStringLiteral("receivedAt")).toString().isEmpty());
    for (const QJsonValue &e : shown.json().value(QStringLiteral("events")).toArray())
        QVERIFY(!e.toObject().value(QStringLiteral("receivedAt")).toString().isEmpty());
    const CliRun shownText = runCli({"--records", url(kBench), "records", "show", uuid});
    QVERIFY(shownText.out.contains(QStringLiteral("received")));
}

void TestCliRecordsServer::saysWhatStillWaitsWhenServerIsDown()
{
    QVERIFY(setUp());
    QString error;
    // The server is down before the read starts, so the record can only stay on the bench.
    QVERIFY2(server_.stop(&error), qPrintable(error));
    const CliRun read = runCli({"--simulator", "--records", url(kBench), "--forward-wait", "1", "read"});
    // The record is safe on the bench: the command did its work.
    QVERIFY2(read.exitCode == 0, qPrintable(read.err));
    QVERIFY2(read.err.contains(kWaits), qPrintable(read.err));
    // A wait of 0 is accepted, unlike -1, and still reports what waits.
    const CliRun noWait = runCli({"--simulator", "--records", url(kBench), "--forward-wait", "0", "read"});
    QCOMPARE(noWait.exitCode, 0);
    QVERIFY2(noWait.err.contains(kWaits), qPrintable(noWait.err));

    // With the server unreachable, list falls back to the bench's own store: fromServer is false
    // and both unsent records are listed.
    const CliRun local = runCli({"--json", "--records", url(kBench), "records", "list"});
    QCOMPARE(local.exitCode, 0);
    QVERIFY(!local.json().value(QStringLiteral("fromServer")).toBool());
    QCOMPARE(local.json().value(QStringLiteral("records")).toArray().size(), 2);

    // The next run that records something sends what waited too.
    QVERIFY2(server_.start(&error), qPrintable(error));
    // The third read finds the server up and sends the two waiting records with its own, so the
    // server holds three records, each with an "ended" event.
    const CliRun next = runCli({"--simulator", "--records", url(kBench), "--forward-wait", "300", "read"});
    QVERIFY2(next.exitCode == 0, qPrintable(next.err));
    QVERIFY2(!next.err.contains(kWaits), qPrintable(next.err));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM records")), 3);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM events WHERE kind = 'ended'")), 3);
}

void TestCliRecordsServer::listShowsRecordsNotYetSent()
{
    QVERIFY(setUp());
    const CliRun first = runCli({"--simulator", "--records", url(kBench), "--forward-wait", "300", "read"});
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    // The server stops taking records; the next run's waits on the bench.
    QCOMPARE(exec(kOwner, {QStringLiteral("REVOKE INSERT ON records, events FROM vm8kp_bench")}), QString());
    const CliRun second = runCli({"--simulator", "--records", url(kBench), "--forward-wait", "1", "read"});
    QVERIFY2(second.exitCode == 0, qPrintable(second.err));
    QVERIFY2(second.err.contains(kWaits), qPrintable(second.err));

    // The list comes from the server, yet the total of 2 includes the record that only the bench
    // holds.
    const CliRun list = runCli({"--json", "--records", url(kBench), "records", "list"});
    QCOMPARE(list.exitCode, 0);
    QVERIFY(list.json().value(QStringLiteral("fromServer")).toBool());
    QCOMPARE(list.json().value(QStringLiteral("total")).toInt(), 2);
    const QJsonArray rows = list.json().value(QStringLiteral("records")).toArray();
    QCOMPARE(rows.size(), 2);
    // The newest run first, marked as not yet on the server.
    QCOMPARE(rows[0].toObject().value(QStringLiteral("pending")).toBool(), true);
    QCOMPARE(rows[1].toObject().value(QStringLiteral("pending")).toBool(), false);
    const CliRun text = runCli({"--records", url(kBench), "records", "list"});
    QCOMPARE(text.exitCode, 0);
    // The text form marks only the one pending row, so the marker appears exactly once.
    QCOMPARE(text.out.count(QStringLiteral("未上传")), 1);

    // Once sent, each shows once.
    QCOMPARE(exec(kOwner, {QStringLiteral("GRANT INSERT ON records, events TO vm8kp_bench")}), QString());
    // After the grant is restored, the third read sends the pending record along with its own.
    const CliRun third = runCli({"--simulator", "--records", url(kBench), "--forward-wait", "300", "read"});
    QVERIFY2(third.exitCode == 0, qPrintable(third.err));
    const CliRun after = runCli({"--json", "--records", url(kBench), "records", "list"});
    // Three in total, none pending, and three rows on the server, so the record that waited is
    // neither listed twice nor stored twice.
    QCOMPARE(after.json().value(QStringLiteral("total")).toInt(), 3);
    for (const QJsonValue &row : after.json().value(QStringLiteral("records")).toArray())
        QCOMPARE(row.toObject().value(QStringLiteral("pending")).toBool(), false);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM records")), 3);
}

QTEST_MAIN(TestCliRecordsServer)
#include "tst_cli_records_server.moc"
