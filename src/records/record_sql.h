#pragma once

#include "records/item.h"
#include "records/record_types.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <optional>

class QSqlDatabase;

// The records' SQL, the same for the bench's SQLite database and the
// factory's PostgreSQL one. Internal to the store.
namespace records::detail {

// The summary row an event adds for the history list: "as-left" and
// "as-found" verdicts of verification runs, and "ended".
struct Mark {
    QString name;
    QVariant passed; // 1 or 0 for a verdict, null for "ended"
};
std::optional<Mark> markOf(const Event &event);

// Writes items on one connection with statements prepared once. Each insert
// leaves an item that is already there alone, so sending one twice (a retry
// after a commit whose acknowledgement was lost) changes nothing. The caller
// holds the transaction.
class BenchKey;

class ItemWriter {
public:
    // withOutbox: also queue every item for the server (the bench's database).
    // key: the bench's key, with which the bench's database links and signs
    // every item of a chained record (see chain.h); without one (the
    // server), items are stored with the link they carry.
    ItemWriter(const QSqlDatabase &db, bool withOutbox, const BenchKey *key = nullptr);

    // With a key, item.link is filled in.
    bool insert(Item &item, QString *error);

private:
    bool prepare(QString *error);
    bool insertMark(const QString &recordUuid, int seq, const Mark &mark, const QDateTime &at, QString *error);

    bool link(Item &item, QString *error);

    bool withOutbox_;
    const BenchKey *key_;
    QString lastBench_; // the bench whose key the server was last given
    bool prepared_ = false;
    QSqlQuery bench_;
    QSqlQuery previous_;
    QSqlQuery record_;
    QSqlQuery event_;
    QSqlQuery supersede_;
    QSqlQuery mark_;
    QSqlQuery outbox_;
};

// onlyUnsent: only the records with items still in the bench's outbox.
Page listRecords(const QSqlDatabase &db, const Filter &filter, int offset, int limit, bool onlyUnsent = false);
// Which of these records the database holds.
QSet<QString> recordsPresent(const QSqlDatabase &db, const QStringList &uuids, QString *error);
// The server's receipt times of a record read from it (Record::receivedAt,
// Event::receivedAt); false when the server has none to give.
bool readReceipts(const QSqlDatabase &db, Record *record, QString *error);

// The station each record started in [from, to) (invalid: no bound) was
// calibrated at: the "station" key of its last "station" event, by record
// uuid, added to *stations. One pass over the events table.
bool readStations(const QSqlDatabase &db, const QDateTime &from, const QDateTime &to, QHash<QString, QString> *stations,
                  QString *error);

// nullopt with an empty error: no such record.
std::optional<Record> readRecord(const QSqlDatabase &db, const QString &uuid, QString *error);

// The outbox: what the bench still has to send to the server, oldest first.
struct OutboxEntry {
    qint64 id = 0;
    Item item;
};
bool readOutbox(const QSqlDatabase &db, int max, QList<OutboxEntry> *entries, QString *error);
// Items queued and not yet acknowledged; -1 on error.
qint64 outboxPending(const QSqlDatabase &db, QString *error);
// Of those, the ones of one record; -1 on error.
qint64 outboxPendingOf(const QSqlDatabase &db, const QString &recordUuid, QString *error);
// Records that the server committed these entries. The caller holds the transaction.
bool markSent(const QSqlDatabase &db, const QList<qint64> &ids, QString *error);

QDateTime fromMs(qint64 ms);

} // namespace records::detail
