// Tamper evidence: every record is a signed hash chain, and the check finds
// what was changed behind the program's back (an attacker who can write the
// database file: drops the append-only trigger, changes a row, puts it back).

#include "records/chain.h"
#include "records/record_store.h"
#include "support/forged_record.h"

#include <QFile>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

using namespace records;

namespace {

// The database file as a person with a database tool sees it.
class RawDb {
public:
    explicit RawDb(const QString &path) : name_(QStringLiteral("raw-check-%1").arg(++counter_))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.open();
    }
    ~RawDb()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // Runs the statements; the first error, empty when all ran.
    QString exec(const QStringList &statements) const
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        for (const QString &sql : statements) {
            if (!q.exec(sql))
                return sql + QStringLiteral(": ") + q.lastError().text();
        }
        return QString();
    }
    QVariant value(const QString &sql) const
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }

private:
    static inline int counter_ = 0;
    QString name_;
};

// An attacker's change to a table guarded against updates and deletes.
QStringList behindTrigger(const QString &table, const QString &op, const QString &change)
{
    const QString trigger = table + QStringLiteral("_no_") + op;
    return {QStringLiteral("DROP TRIGGER %1").arg(trigger), change,
            QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 BEGIN "
                           "SELECT RAISE(ABORT, 'calibration records are append-only'); END")
                .arg(trigger, op.toUpper(), table)};
}

Event verification(bool passed)
{
    return Event{QString::fromLatin1(kind::Verification), QDateTime(),
                 QJsonObject{{QStringLiteral("as"), QStringLiteral("left")},
                             {QStringLiteral("passed"), passed},
                             {QStringLiteral("points"), QJsonArray{QJsonObject{{QStringLiteral("percent"), 50}}}}}};
}

} // namespace

class TestRecordCheck : public QObject {
    Q_OBJECT

private slots:
    void init();
    void keyIsPrivateAndKept();
    void damagedKeyIsNotReplaced();
    void chainIsStoredAsDocumented();
    void tamperingIsFound_data();
    void tamperingIsFound();
    void aPageIsCheckedAlone();
    void foreignKeyIsFound();
    void recordsBeforeChainingAreUnchainedNotBroken();

private:
    StoreConfig config(bool withServer = false) const;
    // Two records: a passing one (header, as-found image, verification, end),
    // and a failing one that has not ended; returns their uuids.
    QStringList makeRecords(bool withServer = false);

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestRecordCheck::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

StoreConfig TestRecordCheck::config(bool withServer) const
{
    StoreConfig c;
    c.localPath = dir_->filePath(QStringLiteral("records.sqlite"));
    c.keyPath = dir_->filePath(QStringLiteral("keys/key.ed25519"));
    // Nothing listens there: every item stays queued in the outbox.
    if (withServer)
        c.serverUrl = QStringLiteral("postgresql://bench@127.0.0.1:1/records");
    c.connectTimeoutS = 1;
    return c;
}

QStringList TestRecordCheck::makeRecords(bool withServer)
{
    RecordStore store(config(withServer));
    RecordHeader h;
    h.boardId = QStringLiteral("100001");
    h.operatorName = QStringLiteral("李四");
    const QString passing = store.beginRecord(h);
    store.append(passing, Event{QString::fromLatin1(kind::AsFoundImage), QDateTime(),
                                QJsonObject{{QStringLiteral("fields"), QJsonObject{{QStringLiteral("a"), 1}}}}});
    store.append(passing, verification(true));
    store.append(passing, Event{QString::fromLatin1(kind::Ended), QDateTime(), {}});
    h.boardId = QStringLiteral("100002");
    const QString failing = store.beginRecord(h);
    store.append(failing, verification(false));
    return {passing, failing};
}

void TestRecordCheck::keyIsPrivateAndKept()
{
    const QString path = dir_->filePath(QStringLiteral("keys/key.ed25519"));
    QString error;
    const auto first = detail::BenchKey::loadOrCreate(path, &error);
    QVERIFY2(first, qPrintable(error));
    // Qt's "user" bits are the file's owner bits; no one else has any.
    QCOMPARE(QFile::permissions(path) & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    QCOMPARE(QFile::permissions(dir_->filePath(QStringLiteral("keys"))) & 0x0777,
             QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    const auto again = detail::BenchKey::loadOrCreate(path, &error);
    QVERIFY2(again, qPrintable(error));
    QCOMPARE(again->publicKey(), first->publicKey());
    QCOMPARE(again->id(), first->id());
    const QByteArray hash = detail::chainHash({}, "text");
    QVERIFY(detail::verifySignature(first->publicKey(), hash, again->sign(hash)));
    QVERIFY(!detail::verifySignature(first->publicKey(), detail::chainHash({}, "texT"), again->sign(hash)));
}

void TestRecordCheck::damagedKeyIsNotReplaced()
{
    const QString path = dir_->filePath(QStringLiteral("key.ed25519"));
    for (const QByteArray &content : {QByteArray("short"), QByteArray(64, 'x')}) {
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }
        QString error;
        QVERIFY(!detail::BenchKey::loadOrCreate(path, &error));
        QVERIFY2(error.contains(QStringLiteral("damaged")), qPrintable(error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
}

// Another program can verify a record from the documented form alone.
void TestRecordCheck::chainIsStoredAsDocumented()
{
    const QString uuid = makeRecords().first();
    RawDb raw(config().localPath);
    QString previous = raw.value(QStringLiteral("SELECT chain_hash FROM records WHERE uuid = '%1'").arg(uuid))
                           .toString();
    QCOMPARE(previous.size(), 64);
    const QString data =
        raw.value(QStringLiteral("SELECT data FROM events WHERE record_uuid = '%1' AND seq = 1").arg(uuid)).toString();
    const qint64 at = raw.value(
                             QStringLiteral("SELECT at_ms FROM events WHERE record_uuid = '%1' AND seq = 1").arg(uuid))
                          .toLongLong();
    const QByteArray text = "[1,\"as-found-image\"," + QByteArray::number(at) + ',' + data.toUtf8() + ']';
    const QByteArray expected =
        QCryptographicHash::hash(QByteArray::fromHex(previous.toLatin1()) + text, QCryptographicHash::Sha256).toHex();
    QCOMPARE(raw.value(QStringLiteral("SELECT chain_hash FROM events WHERE record_uuid = '%1' AND seq = 1").arg(uuid))
                 .toString()
                 .toLatin1(),
             expected);
    const QByteArray key = QByteArray::fromHex(
        raw.value(QStringLiteral("SELECT b.public_key FROM benches b JOIN records r ON r.bench_id = b.bench_id"))
            .toString()
            .toLatin1());
    const QByteArray signature = QByteArray::fromHex(
        raw.value(QStringLiteral("SELECT signature FROM events WHERE record_uuid = '%1' AND seq = 1").arg(uuid))
            .toString()
            .toLatin1());
    QVERIFY(detail::verifySignature(key, QByteArray::fromHex(expected), signature));
}

void TestRecordCheck::tamperingIsFound_data()
{
    QTest::addColumn<bool>("withServer");
    QTest::addColumn<int>("record"); // 0 passing, 1 failing, -1 none in particular
    QTest::addColumn<QStringList>("tamper");
    QTest::addColumn<QString>("found"); // empty: the check holds

    const QString passing = QStringLiteral("{passing}");
    const QString failing = QStringLiteral("{failing}");
    QTest::newRow("untouched") << false << -1 << QStringList{} << QString();
    QTest::newRow("untouched, queued for a server") << true << -1 << QStringList{} << QString();
    QTest::newRow("event data altered")
        << false << 0
        << behindTrigger("events", "update",
                         "UPDATE events SET data = replace(data, 'true', 'false') WHERE record_uuid = '{passing}' "
                         "AND seq = 2")
        << "event 2: hash does not match";
    QTest::newRow("event kind altered")
        << false << 0
        << behindTrigger("events", "update",
                         "UPDATE events SET kind = 'collect' WHERE record_uuid = '{passing}' AND seq = 1")
        << "event 1: hash does not match";
    QTest::newRow("event time altered")
        << false << 1
        << behindTrigger("events", "update",
                         "UPDATE events SET at_ms = at_ms - 86400000 WHERE record_uuid = '{failing}' AND seq = 1")
        << "event 1: hash does not match";
    QTest::newRow("header operator altered")
        << false << 0
        << behindTrigger("records", "update", "UPDATE records SET operator_name = '王五' WHERE uuid = '{passing}'")
        << "header: hash does not match";
    QTest::newRow("newest link re-hashed, not re-signed")
        << false << 1
        << behindTrigger("events", "update",
                         "UPDATE events SET data = '{}', chain_hash = (SELECT chain_hash FROM events WHERE seq = 1 "
                         "AND record_uuid = '{passing}') WHERE record_uuid = '{failing}' AND seq = 1")
        << "event 1";
    QTest::newRow("signature swapped")
        << false << 0
        << behindTrigger("events", "update",
                         "UPDATE events SET signature = (SELECT signature FROM events WHERE seq = 1 AND "
                         "record_uuid = '{passing}') WHERE record_uuid = '{passing}' AND seq = 3")
        << "event 3: signature does not verify";
    QTest::newRow("event in the middle deleted")
        << false << 0
        << behindTrigger("events", "delete", "DELETE FROM events WHERE record_uuid = '{passing}' AND seq = 2")
        << "event 2 is missing";
    QTest::newRow("links stripped") << false << 1
                                    << behindTrigger("records", "update",
                                                     "UPDATE records SET chain_hash = NULL WHERE uuid = '{failing}'")
                                    << "made after chaining began";
    QTest::newRow("verdict mark flipped")
        << false << 0
        << behindTrigger("record_marks", "update",
                         "UPDATE record_marks SET passed = 0 WHERE record_uuid = '{passing}' AND mark = 'as-left' "
                         "AND seq = 2")
        << "verdict mark of event 2 says fail, events say pass";
    QTest::newRow("verdict mark added")
        << false << 1
        << QStringList{"INSERT INTO record_marks (record_uuid, seq, mark, passed, at_ms, started_ms, board_id, "
                       "operator_name) SELECT record_uuid, 7, 'as-left', 1, at_ms, started_ms, board_id, operator_name "
                       "FROM record_marks WHERE record_uuid = '{failing}' AND seq = 1"}
        << "as-left mark of event 7 has no event that gives it";
    QTest::newRow("bench key replaced") << false << -1
                                        << behindTrigger("benches", "update",
                                                         "UPDATE benches SET public_key = '"
                                                             + QString(64, QLatin1Char('0')) + "'")
                                        << "whose key is not in the database";
    // An event's bench is not part of its hash: a link in the middle
    // naming a bench the database lacks is found all the same.
    QTest::newRow("link names an unknown bench")
        << false << 0
        << behindTrigger("events", "update",
                         "UPDATE events SET bench_id = 'nobody' WHERE record_uuid = '{passing}' AND seq = 1")
        << "event 1: signed by bench \"nobody\", whose key is not in the database";
    QTest::newRow("outbox row ahead of the queue")
        << true << -1 << QStringList{"INSERT INTO outbox_sent (outbox_id, sent_ms) SELECT max(id), 0 FROM outbox"}
        << "not marked sent although later items";
    QTest::newRow("outbox_sent names nothing queued")
        << true << -1 << QStringList{"INSERT INTO outbox_sent (outbox_id, sent_ms) VALUES (9999, 0)"} << "never queued";
    QTest::newRow("outbox queues a missing item")
        << true << 0 << QStringList{"INSERT INTO outbox (record_uuid, seq, queued_ms) VALUES ('{passing}', 9, 0)"}
        << "queues item 9";
    Q_UNUSED(passing)
    Q_UNUSED(failing)
}

void TestRecordCheck::tamperingIsFound()
{
    QFETCH(bool, withServer);
    QFETCH(int, record);
    QFETCH(QStringList, tamper);
    QFETCH(QString, found);
    const QStringList uuids = makeRecords(withServer);
    {
        RawDb raw(config().localPath);
        for (QString &statement : tamper)
            statement.replace(QStringLiteral("{passing}"), uuids[0]).replace(QStringLiteral("{failing}"), uuids[1]);
        QCOMPARE(raw.exec(tamper), QString());
    }
    StoreConfig c = config(false);
    RecordStore store(c);
    const CheckReport report = store.check();
    QCOMPARE(report.databases.size(), 1);
    const DatabaseCheck &d = report.databases.first();
    QVERIFY2(d.read, qPrintable(d.error));
    QCOMPARE(d.records, 2);
    // The failing record has no end: it shows as such, never as broken.
    QVERIFY(d.notEnded.contains(uuids[1]));
    QVERIFY(d.unchained.isEmpty());
    if (found.isEmpty()) {
        QVERIFY2(report.holds(),
                 qPrintable(d.broken.isEmpty() ? d.general.join('\n') : d.broken.first().problems.join('\n')));
        return;
    }
    QVERIFY(!report.holds());
    QStringList all = d.general;
    for (const RecordProblem &p : d.broken)
        all << p.uuid + QStringLiteral(": ") + p.problems.join(QStringLiteral(" | "));
    QVERIFY2(all.join('\n').contains(found), qPrintable(all.join('\n')));
    if (record >= 0) {
        QCOMPARE(report.brokenUuids(), QStringList{uuids[record]});
    }
}

// The history window checks only the records of its page.
void TestRecordCheck::aPageIsCheckedAlone()
{
    const QStringList uuids = makeRecords();
    {
        RawDb raw(config().localPath);
        QCOMPARE(
            raw.exec(behindTrigger("events", "update",
                                   "UPDATE events SET data = '{}' WHERE record_uuid = '" + uuids[0] + "' AND seq = 1")),
            QString());
    }
    RecordStore store(config());
    QVERIFY(store.checkRecords({uuids[1]}, false).holds());
    const CheckReport page = store.checkRecords(uuids, false);
    QCOMPARE(page.brokenUuids(), QStringList{uuids[0]});
    QCOMPARE(page.databases.first().records, 2);
}

// A record re-signed with a key someone added to the benches table verifies
// by itself; the bench's own database knows it was not signed here.
void TestRecordCheck::foreignKeyIsFound()
{
    const QStringList uuids = makeRecords();
    QString error;
    const QString forger = forgeWithForeignKey(config().localPath, uuids[0],
                                               dir_->filePath(QStringLiteral("elsewhere/key.ed25519")), &error);
    QVERIFY2(!forger.isEmpty(), qPrintable(error));
    RecordStore store(config());
    const QString found = QStringLiteral("event 3: signed by bench \"%1\", a foreign key").arg(forger);
    for (const CheckReport &report : {store.check(), store.checkRecords(uuids, false)}) {
        QCOMPARE(report.brokenUuids(), QStringList{uuids[0]});
        const DatabaseCheck &d = report.databases.first();
        QVERIFY(d.general.isEmpty());
        QCOMPARE(d.broken.first().problems.size(), 1);
        QVERIFY2(d.broken.first().problems.first().startsWith(found), qPrintable(d.broken.first().problems.first()));
    }
}

// Records kept before this program chained them stay as they were, and are
// told apart from broken ones.
void TestRecordCheck::recordsBeforeChainingAreUnchainedNotBroken()
{
    const QStringList uuids = makeRecords();
    {
        // A database of the schema before chaining, holding one record.
        RawDb raw(config().localPath);
        QCOMPARE(raw.exec(behindTrigger("records", "update",
                                        "UPDATE records SET chain_hash = NULL, bench_id = NULL, "
                                        "signature = NULL WHERE uuid = '"
                                            + uuids[0] + "'")
                          + behindTrigger("events", "update",
                                          "UPDATE events SET chain_hash = NULL, bench_id = NULL, signature = NULL "
                                          "WHERE record_uuid = '"
                                              + uuids[0] + "'")
                          + behindTrigger("chain_began", "update", "UPDATE chain_began SET records_before = 1")),
                 QString());
    }
    RecordStore store(config());
    // Events added to it later stay unchained too.
    QVERIFY(store.continueRecord(uuids[0]));
    QVERIFY(store.append(uuids[0], Event{QStringLiteral("collect"), QDateTime(), {}}));
    const CheckReport report = store.check();
    const DatabaseCheck &d = report.databases.first();
    QVERIFY2(report.holds(),
             qPrintable(d.broken.isEmpty() ? d.general.join('\n') : d.broken.first().problems.join('\n')));
    QCOMPARE(d.unchained, QStringList{uuids[0]});
}

QTEST_GUILESS_MAIN(TestRecordCheck)
#include "tst_record_check.moc"
