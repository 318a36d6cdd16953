// The calibration records with the factory's PostgreSQL server: a real
// server, started by the test in a temporary folder and stopped at the end.
// Without the server programs the test fails: it must not pass by skipping.

#include "records/record_store.h"
#include "records/schema.h"
#include "records/server_setup.h"
#include "records/temporary_postgres.h"
#include "records/writer_process.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace records;

// What the factory's administrator does once: records server-setup, as the
// schema's owner.
#define SET_UP_SERVER()                                                                                                \
    do {                                                                                                               \
        const ServerSetupResult setup = applyServerSetup(owner(), kBench, QStringLiteral("test"));                     \
        QVERIFY2(setup.ok, qPrintable(setup.error));                                                                   \
        QCOMPARE(setup.toVersion, detail::kSchemaVersion);                                                             \
    } while (false)

namespace {

// Every migration leaves its row: 1, 2, ... up to the program's version.
QStringList allSchemaVersions()
{
    QStringList versions;
    // Builds the expected contents of schema_version as text, one entry per migration. With
    // kSchemaVersion 3 it gives {"1", "2", "3"}, which compares directly with ServerDb::column's
    // strings.
    for (int v = 1; v <= records::detail::kSchemaVersion; ++v)
        versions << QString::number(v);
    return versions;
}

// Upper bound for every QTRY wait on forwarding. waitForForwardingIsBoundedWhenServerIsDown waits
// four times this, 120000 ms, because that wait also covers the restarted server accepting
// connections again.
constexpr int kForwardTimeoutMs = 30000;

// The roles of a factory's server: the schema's owner, who runs the setup,
// and the benches', which only adds rows. Both log in with the test
// server's password.
const QString kOwner = QStringLiteral("vm8kp_owner");
// The setup is also handed other role names (see
// setupRefusesBenchRoleThatCouldChangeRecords_data), and it must refuse this owner role as the
// bench role.
const QString kBench = QStringLiteral("vm8kp_bench");

// A client connection to one database of the test server, as the superuser
// unless another role is named.
class ServerDb {
public:
    // Each instance registers its own QPSQL connection under "server-check-N", so one test can
    // hold several at once (superuser, owner, bench) without their names clashing. No password is
    // set here, so the login relies on PGPASSWORD from TemporaryPostgres::setPasswordEnvironment.
    ServerDb(int port, const QString &database, const QString &user = QLatin1String(TemporaryPostgres::kUser))
        : name_(QStringLiteral("server-check-%1").arg(++counter_))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port);
        db.setUserName(user);
        db.setDatabaseName(database);
        db.open();
    }
    // Closes before removing. database(name_, false) looks up the connection without reopening it,
    // and the temporary handle it returns is gone before removeDatabase runs.
    ~ServerDb()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // Returns an empty string on success and the driver's error text on failure. Tests either
    // compare with QString() or search the text for the phrase a refusal should carry.
    QString exec(const QString &sql) const
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        return q.exec(sql) ? QString() : q.lastError().text();
    }
    // Reads the first column of every row as text. On failure it returns a single entry starting
    // "error: ", so a comparison with the expected list fails and shows the message instead of
    // passing on an empty list.
    QStringList column(const QString &sql) const
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        QStringList values;
        if (!q.exec(sql))
            return {QStringLiteral("error: ") + q.lastError().text()};
        while (q.next())
            values << q.value(0).toString();
        return values;
    }
    // The table name is pasted into the SQL unquoted, so only names written in this file are
    // passed. If the query fails, value(0) is the "error: " text and toInt gives 0.
    int count(const QString &table) const
    {
        return column(QStringLiteral("SELECT count(*) FROM %1").arg(table)).value(0).toInt();
    }

private:
    // Shared by all instances and only ever incremented, so connection names stay unique across
    // the whole run.
    static inline int counter_ = 0;
    QString name_;
};

// The "i" value tells events apart on the server. alteredRecordIsNotForwarded rewrites seq 2's
// data to {"i":7} to make its content differ from what was chained.
Event collect(int i)
{
    Event e;
    e.kind = QLatin1String(kind::Collect);
    e.data = {{QStringLiteral("i"), i}};
    return e;
}

// Only the board varies between calls. startedAt keeps its default unless the caller sets it, as
// listMergesRecordsWaitingOnTheBench does to fix the listing order.
RecordHeader header(const QString &board)
{
    RecordHeader h;
    h.boardId = board;
    h.productType = QStringLiteral("VM-8KP");
    h.toolVersion = QStringLiteral("KR21 V2.3");
    h.operatorName = QStringLiteral("li");
    return h;
}

} // namespace

// One PostgreSQL server runs for the whole test run (initTestCase to cleanupTestCase). init gives
// each test function a fresh temporary bench folder and an empty database owned by the owner role,
// so no test sees another's rows.
class TestServerStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void setupMakesSchemaBenchesOnlyAppendTo();
    void benchRoleCannotChangeWhatWasRecorded_data();
    void benchRoleCannotChangeWhatWasRecorded();
    void printedSetupScriptSetsUpTheServer();
    void setupRefusesBenchRoleThatCouldChangeRecords_data();
    void setupRefusesBenchRoleThatCouldChangeRecords();
    void emptyServerIsRefusedUntilSetUp();
    void oldServerSchemaIsUpgradedBySetupNotByBenches();
    void receiptTimeIsTheServers();
    void listMergesRecordsWaitingOnTheBench();
    void listByReferenceOnTheServer();
    void waitForForwardingIsBoundedWhenServerIsDown();
    void serverVerifiesChainsOnReceipt();
    void alteredRecordIsNotForwarded();
    void forwardsInOrderAcrossServerRestart();
    void resendAfterLostAcknowledgementAddsNothing();
    void twoProgramsShareBenchAndServer();
    void refusedLoginKeepsRecordsQueued();
    void newerServerKeepsRecordsOnBench();

private:
    // dir_ is replaced only in init, so every call within one test yields the same file paths.
    // That is how several RecordStore objects in one test reopen the same bench database and key.
    StoreConfig config() const
    {
        StoreConfig c;
        c.localPath = dir_->filePath(QStringLiteral("bench.sqlite"));
        c.keyPath = dir_->filePath(QStringLiteral("bench.key"));
        c.serverUrl = benchUrl();
        c.busyTimeoutMs = 2000;
        c.retryIntervalMs = 600000; // the tests retry by hand
        c.connectTimeoutS = 5;
        return c;
    }
    // Every (record, seq) on the server in the order it arrived.
    QStringList arrivalOrder() const;
    QString benchUrl() const { return roleUrl(kBench); }
    QString roleUrl(const QString &role) const
    {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(role).arg(server_.port()).arg(database_);
    }
    // The setup connects as the schema's owner. The parser's error text is discarded, and the
    // optional result is dereferenced directly.
    ServerAddress owner() const
    {
        QString ignored;
        return *parseServerUrl(roleUrl(kOwner), &ignored);
    }

    TemporaryPostgres server_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString database_;
    // Numbers the per-test databases records_1, records_2, and so on. Names are never reused
    // within a run, so old databases need not be dropped.
    int databases_ = 0;
};

// The password environment is set before start so the server's superuser and every later client
// login agree on it. Roles are cluster-wide, so creating them once in the postgres database serves
// every per-test database.
void TestServerStore::initTestCase()
{
    TemporaryPostgres::setPasswordEnvironment();
    QString error;
    QVERIFY2(server_.start(&error), qPrintable(error));
    const QString password = QString::fromLatin1(TemporaryPostgres::kPassword);
    QVERIFY2(server_.runSql(QStringLiteral("postgres"),
                            {QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(kOwner, password),
                             QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(kBench, password)},
                            &error),
             qPrintable(error));
}

// Stops the server once, after the last test. A failure here fails the run instead of leaving a
// server behind.
void TestServerStore::cleanupTestCase()
{
    QString error;
    QVERIFY2(server_.stop(&error), qPrintable(error));
}

// Restarts the server if an earlier test stopped it and returned early on a failed check before
// starting it again. The new database is owned by the owner role, so the setup can create its
// schema there without being superuser.
void TestServerStore::init()
{
    QString error;
    if (!server_.running())
        QVERIFY2(server_.start(&error), qPrintable(error));
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    database_ = QStringLiteral("records_%1").arg(++databases_);
    QVERIFY2(server_.runSql(QStringLiteral("postgres"),
                            {QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(database_, kOwner)}, &error),
             qPrintable(error));
}

// Event ids rise in insertion order, so ordering by id gives arrival order as "uuid/seq" strings
// that tests compare with what was appended.
QStringList TestServerStore::arrivalOrder() const
{
    ServerDb db(server_.port(), database_);
    return db.column(QStringLiteral("SELECT record_uuid || '/' || seq FROM events ORDER BY id"));
}

// Setup runs twice to show a second run changes nothing. The store is then opened twice on the
// same bench file, each opening adding one record with one event, so the server must end with
// exactly 2 records and 2 events.
void TestServerStore::setupMakesSchemaBenchesOnlyAppendTo()
{
    SET_UP_SERVER();
    // Running it again (after a program update, say) changes nothing.
    SET_UP_SERVER();
    for (int opening = 0; opening < 2; ++opening) {
        RecordStore store(config());
        QVERIFY(store.usesServer());
        const QString uuid = store.beginRecord(header(QStringLiteral("B-1")));
        QVERIFY(store.append(uuid, collect(1)));
        // A new record with one event queues 2 items, its header and the event. Zero means both
        // were acknowledged by the server.
        QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 0, kForwardTimeoutMs);
        QCOMPARE(store.lastError(), QString());
    }
    ServerDb db(server_.port(), database_);
    QCOMPARE(db.column(QStringLiteral("SELECT version FROM schema_version ORDER BY version")), allSchemaVersions());
    QCOMPARE(db.count(QStringLiteral("records")), 2);
    QCOMPARE(db.count(QStringLiteral("events")), 2);
    // The server keeps no outbox of its own.
    QCOMPARE(db.column(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename LIKE 'outbox%'")),
             QStringList{QStringLiteral("0")});
    // Everything belongs to the role that ran the setup, nothing to the benches'.
    QCOMPARE(db.column(QStringLiteral("SELECT DISTINCT pg_get_userbyid(c.relowner) FROM pg_class c "
                                      "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'public'")),
             QStringList{kOwner});
    // Not even the owner changes a row.
    ServerDb asOwner(server_.port(), database_, kOwner);
    // The owner holds every privilege on its own tables, so each statement has to be stopped by
    // the schema's own guard. The error text is checked for "append-only" to tell that refusal
    // apart from other errors, such as a missing table.
    for (const char *statement : {"UPDATE records SET board_id = 'x'", "DELETE FROM events",
                                  "TRUNCATE record_marks CASCADE", "DELETE FROM schema_version"}) {
        const QString error = asOwner.exec(QLatin1String(statement));
        QVERIFY2(error.contains(QStringLiteral("append-only")), qPrintable(QLatin1String(statement) + error));
    }
    QCOMPARE(db.count(QStringLiteral("records")), 2);
}

// Each row is one statement the benches' role might try: changing rows, removing them, switching
// off or replacing the guard, altering or taking over tables, claiming a newer schema, creating
// tables, or resetting a sequence.
void TestServerStore::benchRoleCannotChangeWhatWasRecorded_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("update a record") << QStringLiteral("UPDATE records SET board_id = 'x'");
    QTest::newRow("update an event") << QStringLiteral("UPDATE events SET data = '{}'");
    QTest::newRow("update a receipt time")
        << QStringLiteral("UPDATE events SET received_at = now() - interval '1 day'");
    QTest::newRow("delete events") << QStringLiteral("DELETE FROM events");
    QTest::newRow("delete marks") << QStringLiteral("DELETE FROM record_marks");
    QTest::newRow("truncate") << QStringLiteral("TRUNCATE records CASCADE");
    QTest::newRow("truncate superseded marks") << QStringLiteral("TRUNCATE superseded_marks");
    QTest::newRow("disable a trigger") << QStringLiteral("ALTER TABLE events DISABLE TRIGGER events_append_only");
    QTest::newRow("disable all triggers") << QStringLiteral("ALTER TABLE records DISABLE TRIGGER ALL");
    QTest::newRow("drop the receipt trigger") << QStringLiteral("DROP TRIGGER events_received ON events");
    QTest::newRow("alter a table") << QStringLiteral("ALTER TABLE events ADD COLUMN note TEXT");
    QTest::newRow("take a table") << QStringLiteral("ALTER TABLE records OWNER TO vm8kp_bench");
    QTest::newRow("drop a table") << QStringLiteral("DROP TABLE superseded_marks");
    QTest::newRow("replace the guard") << QStringLiteral(
        "CREATE OR REPLACE FUNCTION vm8kp_records_append_only() RETURNS trigger LANGUAGE plpgsql AS $$ "
        "BEGIN RETURN OLD; END $$");
    QTest::newRow("claim a newer schema") << QStringLiteral("INSERT INTO schema_version VALUES (99, 0, 'a bench')");
    QTest::newRow("make a table of its own") << QStringLiteral("CREATE TABLE records_copy (id INTEGER)");
    QTest::newRow("rewind row ids") << QStringLiteral("SELECT setval('events_id_seq', 1)");
}

// One record is forwarded so there are rows to protect. A fingerprint of the server is taken as
// superuser before and after the bench runs the row's statement; the statement must fail and the
// fingerprint must not move.
void TestServerStore::benchRoleCannotChangeWhatWasRecorded()
{
    QFETCH(QString, statement);
    SET_UP_SERVER();
    {
        RecordStore store(config());
        const QString uuid = store.beginRecord(header(QStringLiteral("B-1")));
        QVERIFY(store.append(uuid, collect(1)));
        QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 0, kForwardTimeoutMs);
    }
    ServerDb db(server_.port(), database_);
    // Joins, in order: record and event counts with their concatenated contents and receipt times,
    // the mark count, the highest schema version, the number of enabled non-internal triggers, the
    // number of relations in public, and an md5 of the guard function's source. Disabling a
    // trigger, adding a table or replacing the function each change some part of it.
    const QString fingerprint = QStringLiteral(
        "SELECT (SELECT count(*) || ':' || string_agg(uuid || board_id || coalesce(received_at::text, '-'), ',') "
        "FROM records) || '|' || (SELECT count(*) || ':' || string_agg(record_uuid || seq || kind || data || "
        "coalesce(received_at::text, '-'), ',' ORDER BY id) FROM events) || '|' || (SELECT count(*) FROM "
        "record_marks) || '|' || (SELECT max(version) FROM schema_version) || '|' || (SELECT count(*) FROM "
        "pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid WHERE NOT t.tgisinternal AND t.tgenabled = 'O') || '|' "
        "|| (SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = 'public') || '|' || (SELECT md5(prosrc) FROM pg_proc "
        "WHERE proname = 'vm8kp_records_append_only')");
    const QStringList before = db.column(fingerprint);
    // If any part of the concatenation is NULL (string_agg over no rows, or a missing function),
    // the whole value becomes NULL and reads back empty. Before and after would then match
    // trivially, so this check rules that out.
    QVERIFY(!before.value(0).isEmpty());

    ServerDb bench(server_.port(), database_, kBench);
    QVERIFY2(!bench.exec(statement).isEmpty(), "the benches' role was allowed to do it");
    QCOMPARE(db.column(fingerprint), before);
}

void TestServerStore::printedSetupScriptSetsUpTheServer()
{
    // What the README tells the administrator to run with psql, here as
    // one statement string of the owner's.
    {
        // The owner runs the generated setup script as a single exec wrapped in BEGIN/COMMIT, so a
        // failure anywhere in it leaves nothing half applied.
        ServerDb asOwner(server_.port(), database_, kOwner);
        const QString script = serverSetupSql(kBench, QStringLiteral("test"));
        QCOMPARE(asOwner.exec(QStringLiteral("BEGIN;\n") + script + QStringLiteral("COMMIT;")), QString());
    }
    RecordStore store(config());
    const QString uuid = store.beginRecord(header(QStringLiteral("B-1")));
    QVERIFY(store.append(uuid, collect(1)));
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 0, kForwardTimeoutMs);
    QCOMPARE(store.lastError(), QString());
    ServerDb db(server_.port(), database_);
    QCOMPARE(db.column(QStringLiteral("SELECT max(version) FROM schema_version")),
             QStringList{QString::number(detail::kSchemaVersion)});
    // After the script, the bench role must still be unable to delete events or switch off
    // triggers, and the one forwarded event stays.
    ServerDb bench(server_.port(), database_, kBench);
    QVERIFY(!bench.exec(QStringLiteral("DELETE FROM events")).isEmpty());
    QVERIFY(!bench.exec(QStringLiteral("ALTER TABLE events DISABLE TRIGGER ALL")).isEmpty());
    QCOMPARE(db.count(QStringLiteral("events")), 1);
}

// Each row gives a role to propose as the bench role, statements the superuser runs on the fresh
// database first, and a phrase the refusal must contain.
void TestServerStore::setupRefusesBenchRoleThatCouldChangeRecords_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("before"); // run by the superuser on the new database
    QTest::addColumn<QString>("says");
    QTest::newRow("the owner itself") << kOwner << QStringList{} << QStringLiteral("must not own");
    QTest::newRow("a superuser") << QStringLiteral("postgres") << QStringList{} << QStringLiteral("superuser");
    QTest::newRow("owns a table of the schema") << kBench
                                                << QStringList{QStringLiteral("CREATE TABLE stray (i INTEGER)"),
                                                               QStringLiteral("ALTER TABLE stray OWNER TO vm8kp_bench")}
                                                << QStringLiteral("owns objects");
    // The DO block creates the member role only if it is missing, because roles outlive the
    // per-test databases and this data row may run again.
    QTest::newRow("a member of the owner")
        << QStringLiteral("vm8kp_member")
        << QStringList{QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = "
                                      "'vm8kp_member') THEN CREATE ROLE vm8kp_member LOGIN IN ROLE vm8kp_owner; "
                                      "END IF; END $$")}
        << QStringLiteral("member of");
    // A name with a quote, a semicolon and a comment marker must be refused by name rather than
    // placed into the setup's SQL.
    QTest::newRow("no plain name") << QStringLiteral("bench\"; DROP TABLE records; --") << QStringList{}
                                   << QStringLiteral("no plain PostgreSQL name");
    // pg_monitor is one of PostgreSQL's predefined roles.
    QTest::newRow("a server's name") << QStringLiteral("pg_monitor") << QStringList{}
                                     << QStringLiteral("keeps for itself");
}

void TestServerStore::setupRefusesBenchRoleThatCouldChangeRecords()
{
    QFETCH(QString, role);
    QFETCH(QStringList, before);
    QFETCH(QString, says);
    QString error;
    // The rows' statements run as superuser on this test's database. For empty rows that is an
    // empty list.
    QVERIFY2(server_.runSql(database_, before, &error), qPrintable(error));
    const ServerSetupResult result = applyServerSetup(owner(), role, QStringLiteral("test"));
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(says), qPrintable(result.error));
    // Nothing was granted to it (an owner's own rights aside).
    ServerDb db(server_.port(), database_);
    // Single quotes in the role name are doubled so the injection row's name becomes a plain SQL
    // literal. The "grantor <> grantee" condition leaves out the rights an owning role holds on
    // its own tables, which matters for the owner row.
    QCOMPARE(db.column(QStringLiteral("SELECT count(*) FROM information_schema.role_table_grants "
                                      "WHERE grantee = '%1' AND grantor <> grantee AND table_schema = 'public'")
                           .arg(QString(role).replace(QLatin1Char('\''), QStringLiteral("''")))),
             QStringList{QStringLiteral("0")});
}

// No setup is run, so the first forward must be refused with a message naming the setup command.
// Both queued items, header and event, stay queued.
void TestServerStore::emptyServerIsRefusedUntilSetUp()
{
    RecordStore store(config());
    const QString uuid = store.beginRecord(header(QStringLiteral("B-1")));
    QVERIFY(store.append(uuid, collect(1)));
    QTRY_VERIFY_WITH_TIMEOUT(store.lastError().contains(QStringLiteral("records server-setup")), kForwardTimeoutMs);
    QVERIFY2(store.lastError().contains(QStringLiteral("missing")), qPrintable(store.lastError()));
    QCOMPARE(store.pendingForward(), 2);
    // The bench made nothing on the server.
    ServerDb db(server_.port(), database_);
    // The bench made no tables on the server, which shows it left the setup to the owner.
    QCOMPARE(db.column(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")),
             QStringList{QStringLiteral("0")});
    // With the server unusable, listing falls back to the bench's copy and marks it as not from
    // the server.
    const Page local = store.list({}, 0, 10);
    QVERIFY(!local.fromServer);
    QCOMPARE(local.total, 1);

    // Once the owner runs the setup, a manual retry must drain the queue and clear the error. No
    // restart of the store is needed.
    SET_UP_SERVER();
    store.retryNow();
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 0, kForwardTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(store.lastError(), QString(), kForwardTimeoutMs);
    QCOMPARE(db.count(QStringLiteral("events")), 1);
}

// Recreates a server left at schema 1. The full migration list from version 0 is cut just after
// the first "INSERT INTO schema_version", which ends version 1: if that insert is at index 7,
// mid(0, 8) runs statements 0 to 7.
void TestServerStore::oldServerSchemaIsUpgradedBySetupNotByBenches()
{
    // The server as the first version of the program left it, with a record.
    const QStringList all = detail::migrationStatements(detail::Dialect::Postgres, 0, QStringLiteral("old"));
    qsizetype firstVersionEnds = 0;
    while (firstVersionEnds < all.size()
           && !all[firstVersionEnds].startsWith(QStringLiteral("INSERT INTO schema_version")))
        ++firstVersionEnds;
    // Fails if the migration list has no schema_version insert. Without this, mid would run every
    // statement and the test would not start from version 1.
    QVERIFY(firstVersionEnds < all.size());
    QString error;
    QVERIFY2(server_.runSql(database_, all.mid(0, firstVersionEnds + 1), &error), qPrintable(error));
    // The old row is inserted with no received_at, as the first version had none. Ownership and
    // grants are then set up the way an old setup would have left them.
    QVERIFY2(server_.runSql(database_,
                            {QStringLiteral("INSERT INTO records (uuid, board_id, product_type, tool_version, "
                                            "program_version, host_name, operator_name, started_ms) VALUES "
                                            "('old-record', 'B-0', 'VM-8KP', 'KR21', 'old', 'bench', 'li', 0)"),
                             QStringLiteral("ALTER TABLE records OWNER TO vm8kp_owner")},
                            &error),
             qPrintable(error));
    QVERIFY2(server_.runSql(database_,
                            {QStringLiteral("DO $$ DECLARE t record; BEGIN FOR t IN SELECT tablename FROM pg_tables "
                                            "WHERE schemaname = 'public' LOOP EXECUTE format('ALTER TABLE %I OWNER "
                                            "TO vm8kp_owner', t.tablename); END LOOP; END $$"),
                             QStringLiteral("ALTER FUNCTION vm8kp_records_append_only() OWNER TO vm8kp_owner"),
                             QStringLiteral("GRANT SELECT, INSERT ON ALL TABLES IN SCHEMA public TO vm8kp_bench"),
                             QStringLiteral("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO vm8kp_bench")},
                            &error),
             qPrintable(error));

    RecordStore store(config());
    const QString uuid = store.beginRecord(header(QStringLiteral("B-1")));
    QVERIFY(store.append(uuid, collect(1)));
    // The bench must refuse to forward to schema 1, name the version and point to the setup. It
    // must also leave the schema alone, as the version read back shows.
    QTRY_VERIFY_WITH_TIMEOUT(store.lastError().contains(QStringLiteral("old (schema 1")), kForwardTimeoutMs);
    QVERIFY(store.lastError().contains(QStringLiteral("records server-setup")));
    QCOMPARE(store.pendingForward(), 2);
    ServerDb db(server_.port(), database_);
    QCOMPARE(db.column(QStringLiteral("SELECT version FROM schema_version")), QStringList{QStringLiteral("1")});

    const ServerSetupResult setup = applyServerSetup(owner(), kBench, QStringLiteral("test"));
    QVERIFY2(setup.ok, qPrintable(setup.error));
    // fromVersion 1 confirms the setup saw the old schema and migrated from it rather than
    // starting fresh.
    QCOMPARE(setup.fromVersion, 1);
    QCOMPARE(setup.toVersion, detail::kSchemaVersion);
    store.retryNow();
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 0, kForwardTimeoutMs);
    // The old row is as it was: the server cannot say when it came.
    QCOMPARE(db.column(QStringLiteral("SELECT uuid FROM records WHERE received_at IS NULL")),
             QStringList{QStringLiteral("old-record")});
    QCOMPARE(db.column(QStringLiteral("SELECT count(*) FROM records WHERE received_at IS NOT NULL")),
             QStringList{QStringLiteral("1")});
}

// clock_timestamp gives the wall clock at each call, not the transaction start. Taking it before
// and after frames every receipt time the server may assign.
void TestServerStore::receiptTimeIsTheServers()
{
    SET_UP_SERVER();
    ServerDb db(server_.port(), database_);
    const QString serverNowMs = QStringLiteral(
        "SELECT CAST(floor(extract(epoch FROM clock_timestamp()) * 1000) AS BIGINT)");
    const qint64 before = db.column(serverNowMs).value(0).toLongLong();
    QVERIFY(before > 0);

    // A bench that sends a receipt time of its own is overruled.
    ServerDb bench(server_.port(), database_, kBench);
    // The bench role is allowed to insert a row that carries its own received_at. The next check
    // shows that no early receipt time survived, so the server replaces the value.
    QCOMPARE(bench.exec(QStringLiteral("INSERT INTO records (uuid, board_id, product_type, tool_version, "
                                       "program_version, host_name, operator_name, started_ms, received_at) VALUES "
                                       "('planted', 'B-0', 'VM-8KP', 'KR21', 'x', 'bench', 'li', 0, "
                                       "'2001-01-01T00:00:00Z')")),
             QString());
    QCOMPARE(db.column(QStringLiteral("SELECT count(*) FROM records WHERE received_at < '2020-01-01'")),
             QStringList{QStringLiteral("0")});

    RecordStore store(config());
    const QString uuid = store.beginRecord(header(QStringLiteral("B-1")));
    QVERIFY(store.append(uuid, collect(1)));
    QVERIFY(store.append(uuid, collect(2)));
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 0, kForwardTimeoutMs);
    const qint64 after = db.column(serverNowMs).value(0).toLongLong();

    const std::optional<Record> shown = store.record(uuid);
    QVERIFY(shown);
    QCOMPARE(shown->events.size(), 2);
    // The header's receipt time and both events' must fall between the two server readings, so
    // they come from the server's clock and not from the bench's.
    for (const QDateTime &received : {shown->receivedAt, shown->events[0].receivedAt, shown->events[1].receivedAt}) {
        QVERIFY(received.isValid());
        QVERIFY(received.toMSecsSinceEpoch() >= before);
        QVERIFY(received.toMSecsSinceEpoch() <= after);
    }
    // The bench's own copy has no receipt time.
    StoreConfig benchOnly = config();
    benchOnly.serverUrl.clear();
    RecordStore local(benchOnly);
    QVERIFY(!local.record(uuid)->receivedAt.isValid());
}

// Records are given fixed start times so the listing order is known. begin offsets each start from
// base by the given number of minutes and adds one event.
void TestServerStore::listMergesRecordsWaitingOnTheBench()
{
    SET_UP_SERVER();
    RecordStore store(config());
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1700000000000), QTimeZone::utc());
    auto begin = [&](const QString &board, int minutes) {
        RecordHeader h = header(board);
        h.startedAt = base.addSecs(60 * minutes);
        const QString uuid = store.beginRecord(h);
        store.append(uuid, collect(1));
        return uuid;
    };
    const QString s1 = begin(QStringLiteral("S1"), 10);
    const QString s2 = begin(QStringLiteral("S2"), 30);
    const QString s3 = begin(QStringLiteral("S3"), 50);
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 0, kForwardTimeoutMs);

    // The server stops taking events; what follows waits on the bench.
    ServerDb asOwner(server_.port(), database_, kOwner);
    // Revoking INSERT keeps SELECT, so the server can still be listed while new items wait on the
    // bench.
    QCOMPARE(asOwner.exec(QStringLiteral("REVOKE INSERT ON records, events FROM vm8kp_bench")), QString());
    const QString p1 = begin(QStringLiteral("P1"), 60);
    const QString p2 = begin(QStringLiteral("P2"), 20);
    const QString p3 = begin(QStringLiteral("P3"), 0);
    QVERIFY(store.append(s2, collect(2)));
    store.retryNow();
    QTRY_VERIFY_WITH_TIMEOUT(store.lastError().contains(QStringLiteral("permission denied")), kForwardTimeoutMs);
    // Seven waiting items: three new records, each a header plus one event, make 6, plus S2's
    // second event.
    QCOMPARE(store.pendingForward(), 7);

    // Expected order is newest start first: P1 (60), S3 (50), S2 (30), P2 (20), S1 (10), P3 (0).
    // S2 is pending although sent, because its second event still waits.
    const QStringList order{p1, s3, s2, p2, s1, p3};
    const QList<bool> pending{true, false, true, true, false, true};
    const Page whole = store.list({}, 0, 100);
    QVERIFY2(whole.fromServer, qPrintable(whole.error));
    QCOMPARE(whole.error, QString());
    QCOMPARE(whole.total, 6);
    QStringList listed;
    QList<bool> marked;
    for (const Summary &s : whole.rows) {
        listed << s.uuid;
        marked << s.pending;
    }
    QCOMPARE(listed, order);
    QCOMPARE(marked, pending);
    // The partly sent record shows as the bench has it: with its newer event.
    QCOMPARE(whole.rows[2].header.boardId, QStringLiteral("S2"));

    // Every page is its slice of the whole.
    for (int limit = 1; limit <= 4; ++limit) {
        for (int offset = 0; offset <= 7; ++offset) {
            const Page page = store.list({}, offset, limit);
            QStringList uuids;
            for (const Summary &s : page.rows)
                uuids << s.uuid;
            QVERIFY2(
                uuids == order.mid(offset, limit),
                qPrintable(
                    QStringLiteral("offset %1 limit %2: %3").arg(offset).arg(limit).arg(uuids.join(QLatin1Char(' ')))));
            QCOMPARE(page.total, 6);
        }
    }
    Filter byBoard;
    byBoard.boardId = QStringLiteral("P2");
    const Page one = store.list(byBoard, 0, 10);
    QCOMPARE(one.total, 1);
    QCOMPARE(one.rows.size(), 1);
    QCOMPARE(one.rows[0].uuid, p2);
    QVERIFY(one.rows[0].pending);
    // The partly sent record opens whole, with the receipt of what was sent.
    const std::optional<Record> partly = store.record(s2);
    QVERIFY(partly);
    QCOMPARE(partly->events.size(), 2);
    QVERIFY(partly->receivedAt.isValid());
    QVERIFY(partly->events[0].receivedAt.isValid());
    QVERIFY(!partly->events[1].receivedAt.isValid());

    // Once sent, each shows once, from the server.
    QCOMPARE(asOwner.exec(QStringLiteral("GRANT INSERT ON records, events TO vm8kp_bench")), QString());
    store.retryNow();
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 0, kForwardTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(store.lastError(), QString(), kForwardTimeoutMs);
    const Page sent = store.list({}, 0, 100);
    QVERIFY(sent.fromServer);
    QCOMPARE(sent.total, 6);
    listed.clear();
    for (const Summary &s : sent.rows) {
        listed << s.uuid;
        QVERIFY(!s.pending);
    }
    QCOMPARE(listed, order);
}

// A recall on the server: the records whose verification named the
// reference, found in the events' JSON; data of any other shape names none.
void TestServerStore::listByReferenceOnTheServer()
{
    SET_UP_SERVER();
    RecordStore store(config());
    auto verified = [&](const QString &board, const QJsonValue &references) {
        const QString uuid = store.beginRecord(header(board));
        Event e;
        e.kind = QLatin1String(kind::Verification);
        e.data = {{QStringLiteral("as"), QStringLiteral("left")},
                  {QStringLiteral("passed"), true},
                  {QStringLiteral("references"), references}};
        store.append(uuid, e);
        return uuid;
    };
    const QString named = verified(QStringLiteral("B-1"),
                                   QJsonArray{QJsonObject{{"serial", "S1"}}, QJsonObject{{"serial", "KR21V1.04"}}});
    verified(QStringLiteral("B-2"), QJsonArray{QJsonObject{{"serial", "S2"}}});
    verified(QStringLiteral("B-3"), QJsonArray{QStringLiteral("S1"), 1});
    verified(QStringLiteral("B-4"), QStringLiteral("S1"));
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 0, kForwardTimeoutMs);
    Filter filter;
    filter.referenceSerial = QStringLiteral("S1");
    const Page page = store.list(filter, 0, 10);
    QVERIFY2(page.fromServer, qPrintable(page.error));
    QCOMPARE(page.error, QString());
    QCOMPARE(page.total, 1);
    QCOMPARE(page.rows.size(), 1);
    QCOMPARE(page.rows.first().uuid, named);
    // B-1 passed, so adding a Pass verdict keeps the one match; S9 names no record.
    filter.verdict = Verdict::Pass;
    QCOMPARE(store.list(filter, 0, 10).total, 1);
    filter.referenceSerial = QStringLiteral("S9");
    QCOMPARE(store.list(filter, 0, 10).total, 0);
}

// The server is stopped after setup, so the first wait can only time out. It returns the count
// still queued, the header and the event.
void TestServerStore::waitForForwardingIsBoundedWhenServerIsDown()
{
    SET_UP_SERVER();
    QString error;
    QVERIFY2(server_.stop(&error), qPrintable(error));
    RecordStore store(config());
    const QString uuid = store.beginRecord(header(QStringLiteral("B-1")));
    QVERIFY(store.append(uuid, collect(1)));
    // It returns with the items still waiting.
    QCOMPARE(store.waitForForwarding(1500), 2);

    QVERIFY2(server_.start(&error), qPrintable(error));
    // No retryNow is called before this, so waitForForwarding itself must drive forwarding once
    // the server is back.
    QCOMPARE(store.waitForForwarding(kForwardTimeoutMs * 4), 0);
    ServerDb db(server_.port(), database_);
    QCOMPARE(db.count(QStringLiteral("events")), 1);
}

// The server recomputes every link it receives from the canonical text it
// keeps, and refuses what does not follow; records check reads its copy too.
void TestServerStore::serverVerifiesChainsOnReceipt()
{
    SET_UP_SERVER();
    RecordStore store(config());
    const QString uuid = store.beginRecord(header(QStringLiteral("B-1")));
    QVERIFY(store.append(uuid, collect(1)));
    QVERIFY(store.append(uuid, collect(2)));
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 0, kForwardTimeoutMs);
    QCOMPARE(store.lastError(), QString());

    ServerDb db(server_.port(), database_);
    // The forwarding bench registers itself once in benches, and both events arrive with chain
    // text, hash and signature.
    QCOMPARE(db.count(QStringLiteral("benches")), 1);
    QCOMPARE(db.column(QStringLiteral("SELECT count(*) FROM events WHERE chain_text IS NOT NULL AND chain_hash IS "
                                      "NOT NULL AND signature IS NOT NULL")),
             QStringList{QStringLiteral("2")});
    // Copies event 2 as a new event. %1, %2 and %3 choose whether data, chain_hash and chain_text
    // are copied or set to NULL. It runs as superuser, so the refusals come from the server's own
    // checks, not from privileges.
    const QString copy = QStringLiteral(
        "INSERT INTO events (record_uuid, seq, kind, at_ms, data, bench_id, chain_hash, signature, chain_text) "
        "SELECT record_uuid, 3, kind, at_ms, %1, bench_id, %2, signature, %3 FROM events WHERE seq = 2");
    // Event 2 again as event 3: its text does not say seq 3, nor does its
    // hash follow event 2.
    const QString refused = db.exec(copy.arg("data", "chain_hash", "chain_text"));
    QVERIFY2(refused.contains(QStringLiteral("does not verify")), qPrintable(refused));
    // An unchained event in a chained record.
    QVERIFY(db.exec(copy.arg("data", "NULL", "NULL")).contains(QStringLiteral("breaks its hash chain")));
    // An event whose previous one never arrived.
    QVERIFY(
        db.exec(copy.arg("data", "chain_hash", "chain_text").replace(QStringLiteral(", 3,"), QStringLiteral(", 9,")))
            .contains(QStringLiteral("before the item it follows")));
    // All three inserts were refused, so the two forwarded events remain.
    QCOMPARE(db.count(QStringLiteral("events")), 2);

    // The report covers two databases: the bench file and, last, the server. Its record count of 1
    // shows the check read the server's copy.
    const CheckReport report = store.check();
    QCOMPARE(report.databases.size(), 2);
    QVERIFY2(report.holds(), qPrintable(report.databases.last().error));
    QCOMPARE(report.databases.last().records, 1);
}

// A record changed in the bench's file while it waited for the server is
// not sent: what was queued before it goes, and the cause is said.
void TestServerStore::alteredRecordIsNotForwarded()
{
    SET_UP_SERVER();
    QString uuid;
    {
        // Port 1 with a 1 second connect timeout makes every forward fail quickly. The header and
        // three events stay queued: 4 items.
        StoreConfig away = config();
        away.serverUrl = QStringLiteral("postgresql://%1@127.0.0.1:1/%2")
                             .arg(QLatin1String(TemporaryPostgres::kUser), database_);
        away.connectTimeoutS = 1;
        RecordStore store(away);
        uuid = store.beginRecord(header(QStringLiteral("B-1")));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(store.append(uuid, collect(i)));
    }
    {
        // Opens the bench file directly under a connection name of its own. It drops the update
        // trigger, changes seq 2's data and recreates the trigger, so the file looks guarded but
        // event 2 no longer matches its chain.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("attacker"));
        db.setDatabaseName(config().localPath);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString &sql : {QStringLiteral("DROP TRIGGER events_no_update"),
                                   QStringLiteral("UPDATE events SET data = '{\"i\":7}' WHERE seq = 2"),
                                   QStringLiteral("CREATE TRIGGER events_no_update BEFORE UPDATE ON events BEGIN "
                                                  "SELECT RAISE(ABORT, 'calibration records are append-only'); END")})
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        // The query is finished and the connection closed here, and removeDatabase runs after the
        // scope ends, so no handle remains when the name is removed.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("attacker"));

    RecordStore store(config());
    QTRY_VERIFY_WITH_TIMEOUT(store.lastError().contains(QStringLiteral("is not sent to the server")),
                             kForwardTimeoutMs);
    QVERIFY2(store.lastError().contains(uuid), qPrintable(store.lastError()));
    // Of the 4 queued items, the header and event 1 went. Event 2 was held back and event 3 waits
    // behind it, leaving 2.
    QCOMPARE(store.pendingForward(), 2);
    QCOMPARE(arrivalOrder(), QStringList{uuid + QStringLiteral("/1")});
}

void TestServerStore::forwardsInOrderAcrossServerRestart()
{
    SET_UP_SERVER();
    RecordStore store(config());
    // Records every errorOccurred emission, so the test can check that the outage was signalled
    // and not only stored in lastError.
    QSignalSpy errors(&store, &RecordStore::errorOccurred);
    QStringList appended;
    const QString first = store.beginRecord(header(QStringLiteral("B-1")));
    for (int i = 1; i <= 5; ++i) {
        QVERIFY(store.append(first, collect(i)));
        appended << QStringLiteral("%1/%2").arg(first).arg(i);
    }
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 0, kForwardTimeoutMs);
    // Waits, with QTRY's default timeout, until listing is served from the server, so the later
    // fallback is known to come from the outage.
    QTRY_VERIFY(store.list({}, 0, 10).fromServer);

    QString error;
    QVERIFY2(server_.stop(&error), qPrintable(error));
    for (int i = 6; i <= 10; ++i) {
        QVERIFY(store.append(first, collect(i)));
        appended << QStringLiteral("%1/%2").arg(first).arg(i);
    }
    const QString second = store.beginRecord(header(QStringLiteral("B-2")));
    for (int i = 1; i <= 4; ++i) {
        QVERIFY(store.append(second, collect(i)));
        appended << QStringLiteral("%1/%2").arg(second).arg(i);
    }
    // Five events, one header and four events wait on the bench.
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 10, kForwardTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!store.lastError().isEmpty(), kForwardTimeoutMs);
    QVERIFY2(store.lastError().contains(benchUrl().section(QLatin1Char('/'), 0, 2)), qPrintable(store.lastError()));
    QVERIFY(errors.count() >= 1);
    // Nothing appended during the outage is missing from the bench file.
    QCOMPARE(store.unsaved(), 0);

    // Meanwhile the history shows what the bench has, and says so.
    const Page local = store.list({}, 0, 10);
    QVERIFY(!local.fromServer);
    QCOMPARE(local.total, 2);
    QVERIFY(local.error.contains(QStringLiteral("kept on this bench")));

    QVERIFY2(server_.start(&error), qPrintable(error));
    store.retryNow();
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 0, kForwardTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(store.lastError(), QString(), kForwardTimeoutMs);

    // Every event once, in the order it was recorded.
    QCOMPARE(arrivalOrder(), appended);
    const Page page = store.list({}, 0, 10);
    QVERIFY(page.fromServer);
    QCOMPARE(page.error, QString());
    QCOMPARE(page.total, 2);
    const std::optional<Record> r = store.record(second);
    QVERIFY(r);
    QCOMPARE(r->events.size(), 4);
    QCOMPARE(r->header.boardId, QStringLiteral("B-2"));
}

void TestServerStore::resendAfterLostAcknowledgementAddsNothing()
{
    SET_UP_SERVER();
    // Records made while the server is away, and a copy of the bench's
    // database as it was then: after forwarding, putting the copy back is
    // what a crash between the server's commit and the bench's mark leaves.
    QString error;
    // The server is down while the records are made, so nothing is marked as sent. The store is
    // closed before its file is copied.
    QVERIFY2(server_.stop(&error), qPrintable(error));
    const QString path = config().localPath;
    const QString copy = dir_->filePath(QStringLiteral("before-sending.sqlite"));
    {
        RecordStore store(config());
        for (int r = 0; r < 3; ++r) {
            const QString uuid = store.beginRecord(header(QStringLiteral("B-%1").arg(r)));
            for (int i = 1; i <= 4; ++i)
                QVERIFY(store.append(uuid, collect(i)));
        }
        // Three records of four events each queue 15 items: 3 headers and 12 events.
        QCOMPARE(store.pendingForward(), 15);
    }
    QVERIFY(QFile::copy(path, copy));
    QVERIFY2(server_.start(&error), qPrintable(error));

    QStringList once;
    // Round 0 forwards everything. Round 1 puts back the pre-sending copy, so the bench resends
    // all 15 items the server already holds. The server must add nothing: the same 12 events in
    // the same order, and 3 records.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::copy(copy, path));
        }
        RecordStore store(config());
        // The queue shows from the start: both times nothing is marked as sent.
        QCOMPARE(store.pendingForward(), 15);
        store.retryNow();
        QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 0, kForwardTimeoutMs);
        QCOMPARE(store.lastError(), QString());
        if (round == 0)
            once = arrivalOrder();
    }
    QCOMPARE(once.size(), 12);
    QCOMPARE(arrivalOrder(), once);
    ServerDb db(server_.port(), database_);
    QCOMPARE(db.count(QStringLiteral("records")), 3);
}

void TestServerStore::twoProgramsShareBenchAndServer()
{
    SET_UP_SERVER();
    // The writers receive this path, and the file is created only after both processes have
    // started.
    const QString go = dir_->filePath(QStringLiteral("go"));
    std::vector<std::unique_ptr<QProcess>> writers;
    // Two writer processes share this test's bench file and server URL. Each writes 4 records of
    // 25 events, 8 records and 200 events in all.
    for (const char *name : {"left-bench", "right-bench"}) {
        WriterArgs args;
        args.localPath = config().localPath;
        args.serverUrl = config().serverUrl;
        args.name = QLatin1String(name);
        args.records = 4;
        args.events = 25;
        args.goFile = go;
        writers.push_back(startWriter(args));
        QVERIFY(writers.back()->waitForStarted());
    }
    QFile(go).open(QIODevice::WriteOnly);
    for (auto &w : writers) {
        // Each writer gets 120000 ms, and both must exit with code 0.
        QVERIFY(w->waitForFinished(120000));
        QCOMPARE(w->exitCode(), 0);
    }

    ServerDb db(server_.port(), database_);
    QCOMPARE(db.count(QStringLiteral("records")), 8);
    QCOMPARE(db.count(QStringLiteral("events")), 200);
    // Every record must be complete: exactly 25 events numbered 1 to 25.
    QCOMPARE(db.column(QStringLiteral("SELECT count(*) FROM (SELECT record_uuid FROM events GROUP BY record_uuid "
                                      "HAVING min(seq) = 1 AND max(seq) = 25 AND count(*) = 25) AS complete")),
             QStringList{QStringLiteral("8")});
    // Within each record, the events arrived in their order.
    QCOMPARE(db.column(QStringLiteral("SELECT count(*) FROM events a JOIN events b ON a.record_uuid = b.record_uuid "
                                      "AND a.seq < b.seq AND a.id > b.id")),
             QStringList{QStringLiteral("0")});
    // A fresh store on the shared file must find nothing left to forward, and the server lists all
    // 8 records.
    RecordStore store(config());
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 0, kForwardTimeoutMs);
    const Page page = store.list({}, 0, 20);
    QVERIFY(page.fromServer);
    QCOMPARE(page.total, 8);
}

void TestServerStore::refusedLoginKeepsRecordsQueued()
{
    SET_UP_SERVER();
    // A wrong PGPASSWORD makes the bench's login fail. The scope guard restores the right one even
    // if a check returns early, so later tests and init's restart can still log in.
    qputenv("PGPASSWORD", "not-the-password");
    auto restore = qScopeGuard([] { TemporaryPostgres::setPasswordEnvironment(); });
    RecordStore store(config());
    const QString uuid = store.beginRecord(header(QStringLiteral("B-1")));
    QVERIFY(store.append(uuid, collect(1)));
    QTRY_VERIFY_WITH_TIMEOUT(store.lastError().contains(QStringLiteral("password authentication failed")),
                             kForwardTimeoutMs);
    // The refused login must leave both items, header and event, queued.
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 2, kForwardTimeoutMs);

    // The right password is set again before retrying, so the same store can log in without being
    // reopened.
    TemporaryPostgres::setPasswordEnvironment();
    store.retryNow();
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 0, kForwardTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(store.lastError(), QString(), kForwardTimeoutMs);
    ServerDb db(server_.port(), database_);
    QCOMPARE(db.count(QStringLiteral("events")), 1);
}

void TestServerStore::newerServerKeepsRecordsOnBench()
{
    {
        ServerDb db(server_.port(), database_);
        // As superuser, plants a schema_version claiming version 99 and lets the bench read it. No
        // other table exists.
        QCOMPARE(db.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER PRIMARY KEY, "
                                        "applied_ms BIGINT NOT NULL, program TEXT NOT NULL)")),
                 QString());
        QCOMPARE(db.exec(QStringLiteral("INSERT INTO schema_version VALUES (99, 0, 'a later program')")), QString());
        QCOMPARE(db.exec(QStringLiteral("GRANT SELECT ON schema_version TO vm8kp_bench")), QString());
    }
    RecordStore store(config());
    // A newer server must not make the bench's own database read-only; recording goes on.
    QVERIFY(!store.readOnly()); // the bench's own database is fine
    const QString uuid = store.beginRecord(header(QStringLiteral("B-1")));
    QVERIFY(store.append(uuid, collect(1)));
    // Forwarding is refused, and the message says both that the server is newer and that the
    // records stay on the bench.
    QTRY_VERIFY_WITH_TIMEOUT(store.lastError().contains(QStringLiteral("newer version")), kForwardTimeoutMs);
    QVERIFY(store.lastError().contains(QStringLiteral("kept on this bench")));
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 2, kForwardTimeoutMs);
    QCOMPARE(store.record(uuid)->events.size(), 1);
    ServerDb db(server_.port(), database_);
    // No records table was created, so the bench did not try to build or migrate the server's
    // schema.
    QCOMPARE(db.column(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'records'")),
             QStringList{QStringLiteral("0")});
}

RECORDS_TEST_MAIN(TestServerStore)

#include "tst_server_store.moc"
