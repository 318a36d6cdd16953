#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QSqlDatabase;

namespace records {

// What one record's check found wrong, one line each ("event 3: hash does
// not match", "signature does not verify", ...).
struct RecordProblem {
    QString uuid;
    QStringList problems;
};

// The check of one database (the bench's or the server's).
struct DatabaseCheck {
    QString where;     // the database, as the user knows it
    bool read = false; // false: error says why it could not be read
    QString error;
    qint64 records = 0; // records looked at
    QList<RecordProblem> broken;
    QStringList general;   // what is wrong beside single records (keys, outbox rows)
    QStringList unchained; // records made before chaining: no hash, not broken
    QStringList notEnded;  // records without an "ended" (or "interrupted") event: the
                           // tail of such a record cannot be told from a cut one
};

struct CheckReport {
    QList<DatabaseCheck> databases;
    bool complete() const; // every database could be read
    bool holds() const;    // complete and nothing broken
    QStringList brokenUuids() const;
};

namespace detail {

enum class Dialect;

// Verifies the records of db: every record when uuids is empty, else those.
// Each record's hash chain from its header to its newest event (every link
// recomputed from the row as stored), the signature of its newest link
// against the signing bench's public key, and the history's marks against
// the verdicts its events give. With the whole database, also the benches'
// keys and, in the bench's database (bench true), the outbox: every queued
// item exists, acknowledgements name queued items and form a prefix of the
// queue, and no record made after chaining began is without a hash.
// ownBench, when given, is the id of the key this bench signs with: in its
// own database a record whose newest link another key signed is a finding,
// even when that key is in the benches table (anyone who can write the file
// can add a key there and sign with it).
DatabaseCheck checkDatabase(const QSqlDatabase &db, Dialect dialect, bool bench, const QStringList &uuids,
                            const QString &where, const QString &ownBench = QString());

// Items the bench's outbox says the server has, which server (a connection
// to the server's database) lacks; added to check.
void checkSentAgainstServer(const QSqlDatabase &local, const QSqlDatabase &server, DatabaseCheck &check);

} // namespace detail
} // namespace records
