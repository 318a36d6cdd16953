/*
 * Rewrites a stored record as a forger would, so tests can check that a foreign-signed chain is
 * rejected. It registers the forger's key, reads the record's chain hash and its events, and
 * shifts the first event. It then re-hashes and re-signs every event in seq order, working around
 * the append-only trigger. All of this runs on a private named SQLite connection, which is removed
 * once its objects are gone.
 */
#pragma once

// A record forged in the bench's SQLite file by someone who can write the
// file but does not hold the bench's key: they make a key of their own, add
// it to the benches table (which takes new rows), move the record's first
// event by an hour, hash the chain again and sign it with their key.

#include "records/chain.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

// The forger's bench id; empty on failure, with *error saying why.
inline QString forgeWithForeignKey(const QString &databasePath, const QString &uuid, const QString &keyPath,
                                   QString *error)
{
    using namespace records::detail;
    // The forger's key is loaded from keyPath, or made there if absent. On failure, error is
    // filled by loadOrCreate.
    const std::optional<BenchKey> key = BenchKey::loadOrCreate(keyPath, error);
    if (!key)
        return QString();
    // A named connection keeps the forger's handle apart from any connection the test already
    // holds on the same file.
    const QString connection = QStringLiteral("forger");
    QString id;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(databasePath);
        QSqlQuery q(db);
        // Each step reports its own label, followed by the query's last error text.
        auto failed = [&](const QString &what) {
            *error = what + QStringLiteral(": ") + q.lastError().text();
            return false;
        };
        auto forge = [&]() {
            if (!db.open())
                return failed(QStringLiteral("open"));
            if (!q.exec(QStringLiteral("INSERT INTO benches (bench_id, public_key, host_name, created_ms) "
                                       "VALUES ('%1', '%2', 'elsewhere', 0)")
                            .arg(key->id(), QString::fromLatin1(key->publicKey().toHex()))))
                return failed(QStringLiteral("benches"));
            // The record's chain_hash seeds the events chain: the first event is hashed on top of
            // it.
            if (!q.exec(QStringLiteral("SELECT chain_hash FROM records WHERE uuid = '%1'").arg(uuid)) || !q.next())
                return failed(QStringLiteral("record"));
            QByteArray previous = QByteArray::fromHex(q.value(0).toString().toLatin1());
            struct Row {
                int seq;
                QString kind;
                qint64 atMs;
                QString data;
            };
            QList<Row> rows;
            if (!q.exec(QStringLiteral("SELECT seq, kind, at_ms, data FROM events WHERE record_uuid = '%1' "
                                       "ORDER BY seq")
                            .arg(uuid)))
                return failed(QStringLiteral("events"));
            while (q.next())
                rows.append(
                    Row{q.value(0).toInt(), q.value(1).toString(), q.value(2).toLongLong(), q.value(3).toString()});
            if (rows.isEmpty())
                return failed(QStringLiteral("no events"));
            // The first event is moved back 3600000 ms, which is one hour.
            rows.first().atMs -= 3600000;
            // The trigger aborts any UPDATE on events, so it must go before the rewrite.
            if (!q.exec(QStringLiteral("DROP TRIGGER events_no_update")))
                return failed(QStringLiteral("drop trigger"));
            // Every hash chains on the one before, so changing the first event changes all later
            // hashes. That is why every row is updated and re-signed, not just the first.
            for (const Row &r : std::as_const(rows)) {
                const QByteArray hash = chainHash(previous, eventChainText(r.seq, r.kind, r.atMs, r.data));
                previous = hash;
                q.prepare(QStringLiteral("UPDATE events SET at_ms = :at, bench_id = :bench, chain_hash = :hash, "
                                         "signature = :signature WHERE record_uuid = :uuid AND seq = :seq"));
                q.bindValue(QStringLiteral(":at"), r.atMs);
                q.bindValue(QStringLiteral(":bench"), key->id());
                q.bindValue(QStringLiteral(":hash"), QString::fromLatin1(hash.toHex()));
                q.bindValue(QStringLiteral(":signature"), QString::fromLatin1(key->sign(hash).toHex()));
                q.bindValue(QStringLiteral(":uuid"), uuid);
                q.bindValue(QStringLiteral(":seq"), r.seq);
                if (!q.exec())
                    return failed(QStringLiteral("update"));
            }
            // The trigger is recreated with the same abort, so the file again refuses updates
            // afterwards.
            if (!q.exec(QStringLiteral("CREATE TRIGGER events_no_update BEFORE UPDATE ON events BEGIN "
                                       "SELECT RAISE(ABORT, 'calibration records are append-only'); END")))
                return failed(QStringLiteral("create trigger"));
            return true;
        };
        // The id is set only when every step succeeded; otherwise the empty string signals
        // failure.
        if (forge())
            id = key->id();
        // The query is finished and the database closed inside this scope, so no query or database
        // object is alive when removeDatabase runs, as Qt requires.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return id;
}
