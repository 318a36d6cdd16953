// The calibration records with the factory's PostgreSQL server: a real
// server, started by the test in a temporary folder and stopped at the end.
// Without the server programs the test fails: it must not pass by skipping.

#include "records/record_store.h"
#include "records/schema.h"
#include "records/temporary_postgres.h"
#include "records/writer_process.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace records;

namespace {

// Every migration leaves its row: 1, 2, ... up to the program's version.
QStringList allSchemaVersions()
{
    QStringList versions;
    for (int v = 1; v <= records::detail::kSchemaVersion; ++v)
        versions << QString::number(v);
    return versions;
}

constexpr int kForwardTimeoutMs = 30000;

// A client connection to one database of the test server.
class ServerDb {
public:
    ServerDb(int port, const QString &database) : name_(QStringLiteral("server-check-%1").arg(++counter_))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port);
        db.setUserName(QLatin1String(TemporaryPostgres::kUser));
        db.setDatabaseName(database);
        db.open();
    }
    ~ServerDb()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    QString exec(const QString &sql) const
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        return q.exec(sql) ? QString() : q.lastError().text();
    }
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
    int count(const QString &table) const
    {
        return column(QStringLiteral("SELECT count(*) FROM %1").arg(table)).value(0).toInt();
    }

private:
    static inline int counter_ = 0;
    QString name_;
};

Event collect(int i)
{
    Event e;
    e.kind = QLatin1String(kind::Collect);
    e.data = {{QStringLiteral("i"), i}};
    return e;
}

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

class TestServerStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void migratesEmptyServerDatabase();
    void forwardsInOrderAcrossServerRestart();
    void resendAfterLostAcknowledgementAddsNothing();
    void twoProgramsShareBenchAndServer();
    void refusedLoginKeepsRecordsQueued();
    void newerServerKeepsRecordsOnBench();

private:
    StoreConfig config() const
    {
        StoreConfig c;
        c.localPath = dir_->filePath(QStringLiteral("bench.sqlite"));
        c.serverUrl = server_.url(database_);
        c.busyTimeoutMs = 2000;
        c.retryIntervalMs = 600000; // the tests retry by hand
        c.connectTimeoutS = 5;
        return c;
    }
    // Every (record, seq) on the server in the order it arrived.
    QStringList arrivalOrder() const;

    TemporaryPostgres server_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString database_;
    int databases_ = 0;
};

void TestServerStore::initTestCase()
{
    TemporaryPostgres::setPasswordEnvironment();
    QString error;
    QVERIFY2(server_.start(&error), qPrintable(error));
}

void TestServerStore::cleanupTestCase()
{
    QString error;
    QVERIFY2(server_.stop(&error), qPrintable(error));
}

void TestServerStore::init()
{
    QString error;
    if (!server_.running())
        QVERIFY2(server_.start(&error), qPrintable(error));
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    database_ = QStringLiteral("records_%1").arg(++databases_);
    QVERIFY2(server_.createDatabase(database_, &error), qPrintable(error));
}

QStringList TestServerStore::arrivalOrder() const
{
    ServerDb db(server_.port(), database_);
    return db.column(QStringLiteral("SELECT record_uuid || '/' || seq FROM events ORDER BY id"));
}

void TestServerStore::migratesEmptyServerDatabase()
{
    for (int opening = 0; opening < 2; ++opening) {
        RecordStore store(config());
        QVERIFY(store.usesServer());
        const QString uuid = store.beginRecord(header(QStringLiteral("B-1")));
        QVERIFY(store.append(uuid, collect(1)));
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
    for (const char *statement : {"UPDATE records SET board_id = 'x'", "DELETE FROM events",
                                  "TRUNCATE record_marks CASCADE", "DELETE FROM schema_version"}) {
        const QString error = db.exec(QLatin1String(statement));
        QVERIFY2(error.contains(QStringLiteral("append-only")), qPrintable(QLatin1String(statement) + error));
    }
    QCOMPARE(db.count(QStringLiteral("records")), 2);
}

void TestServerStore::forwardsInOrderAcrossServerRestart()
{
    RecordStore store(config());
    QSignalSpy errors(&store, &RecordStore::errorOccurred);
    QStringList appended;
    const QString first = store.beginRecord(header(QStringLiteral("B-1")));
    for (int i = 1; i <= 5; ++i) {
        QVERIFY(store.append(first, collect(i)));
        appended << QStringLiteral("%1/%2").arg(first).arg(i);
    }
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 0, kForwardTimeoutMs);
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
    QVERIFY2(store.lastError().contains(server_.url(database_).section(QLatin1Char('/'), 0, 2)),
             qPrintable(store.lastError()));
    QVERIFY(errors.count() >= 1);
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
    // Records made while the server is away, and a copy of the bench's
    // database as it was then: after forwarding, putting the copy back is
    // what a crash between the server's commit and the bench's mark leaves.
    QString error;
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
        QCOMPARE(store.pendingForward(), 15);
    }
    QVERIFY(QFile::copy(path, copy));
    QVERIFY2(server_.start(&error), qPrintable(error));

    QStringList once;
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
    const QString go = dir_->filePath(QStringLiteral("go"));
    std::vector<std::unique_ptr<QProcess>> writers;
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
        QVERIFY(w->waitForFinished(120000));
        QCOMPARE(w->exitCode(), 0);
    }

    ServerDb db(server_.port(), database_);
    QCOMPARE(db.count(QStringLiteral("records")), 8);
    QCOMPARE(db.count(QStringLiteral("events")), 200);
    QCOMPARE(db.column(QStringLiteral("SELECT count(*) FROM (SELECT record_uuid FROM events GROUP BY record_uuid "
                                      "HAVING min(seq) = 1 AND max(seq) = 25 AND count(*) = 25) AS complete")),
             QStringList{QStringLiteral("8")});
    // Within each record, the events arrived in their order.
    QCOMPARE(db.column(QStringLiteral("SELECT count(*) FROM events a JOIN events b ON a.record_uuid = b.record_uuid "
                                      "AND a.seq < b.seq AND a.id > b.id")),
             QStringList{QStringLiteral("0")});
    RecordStore store(config());
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 0, kForwardTimeoutMs);
    const Page page = store.list({}, 0, 20);
    QVERIFY(page.fromServer);
    QCOMPARE(page.total, 8);
}

void TestServerStore::refusedLoginKeepsRecordsQueued()
{
    qputenv("PGPASSWORD", "not-the-password");
    auto restore = qScopeGuard([] { TemporaryPostgres::setPasswordEnvironment(); });
    RecordStore store(config());
    const QString uuid = store.beginRecord(header(QStringLiteral("B-1")));
    QVERIFY(store.append(uuid, collect(1)));
    QTRY_VERIFY_WITH_TIMEOUT(store.lastError().contains(QStringLiteral("password authentication failed")),
                             kForwardTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 2, kForwardTimeoutMs);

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
        QCOMPARE(db.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER PRIMARY KEY, "
                                        "applied_ms BIGINT NOT NULL, program TEXT NOT NULL)")),
                 QString());
        QCOMPARE(db.exec(QStringLiteral("INSERT INTO schema_version VALUES (99, 0, 'a later program')")), QString());
    }
    RecordStore store(config());
    QVERIFY(!store.readOnly()); // the bench's own database is fine
    const QString uuid = store.beginRecord(header(QStringLiteral("B-1")));
    QVERIFY(store.append(uuid, collect(1)));
    QTRY_VERIFY_WITH_TIMEOUT(store.lastError().contains(QStringLiteral("newer version")), kForwardTimeoutMs);
    QVERIFY(store.lastError().contains(QStringLiteral("kept on this bench")));
    QTRY_COMPARE_WITH_TIMEOUT(store.pendingForward(), 2, kForwardTimeoutMs);
    QCOMPARE(store.record(uuid)->events.size(), 1);
    ServerDb db(server_.port(), database_);
    QCOMPARE(db.column(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'records'")),
             QStringList{QStringLiteral("0")});
}

RECORDS_TEST_MAIN(TestServerStore)

#include "tst_server_store.moc"
