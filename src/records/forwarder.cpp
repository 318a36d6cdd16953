#include "records/forwarder.h"

#include "records/chain.h"
#include "records/connections.h"
#include "records/record_sql.h"
#include "records/schema.h"
#include "records/sql_util.h"

#include <QSqlDatabase>

namespace records::detail {

Forwarder::Forwarder(const Settings &settings)
    : settings_(settings),
      localName_(settings.connectionPrefix + QStringLiteral("-forward-local")),
      serverName_(settings.connectionPrefix + QStringLiteral("-forward-server"))
{
}

Forwarder::~Forwarder()
{
    // Runs on the forwarder's thread as it finishes, where the connections live.
    closeServer();
    if (localOpen_)
        dropConnection(localName_);
}

void Forwarder::kick()
{
    if (!queued_.exchange(true))
        QMetaObject::invokeMethod(this, &Forwarder::forward, Qt::QueuedConnection);
}

void Forwarder::report(qint64 pending, const QString &error, bool reachable)
{
    emit progress(pending, error, reachable);
}

qint64 Forwarder::pendingNow()
{
    QSqlDatabase local = QSqlDatabase::database(localName_, false);
    QString ignored;
    return outboxPending(local, &ignored);
}

bool Forwarder::openLocal(QString *error)
{
    if (localOpen_)
        return true;
    localOpen_ = openSqlite(localName_, settings_.localPath, settings_.busyTimeoutMs, error);
    return localOpen_;
}

bool Forwarder::openServer(QString *error)
{
    if (serverOpen_)
        return true;
    if (!openPostgres(serverName_, settings_.server, settings_.connectTimeoutS, error))
        return false;
    serverOpen_ = true;
    // The bench only inserts: the schema is the administrator's (records
    // server-setup), made by a role the benches' role is not, so a bench
    // cannot switch off the server's protection. One that is missing, older
    // or newer than this program's is not touched.
    const SchemaCheck schema = readSchemaVersion(QSqlDatabase::database(serverName_, false), Dialect::Postgres);
    if (!schema.ok || schema.version != kSchemaVersion) {
        const QString keptHere = QStringLiteral(" Records are kept on this bench until then.");
        if (!schema.ok)
            *error = QStringLiteral("The records server %1: %2 (its administrator sets it up with "
                                    "`vm8kp-cli records server-setup`).")
                         .arg(settings_.server.display(), schema.error)
                     + keptHere;
        else if (schema.newer())
            *error = newerSchemaMessage(settings_.server.display(), schema.version) + keptHere;
        else
            *error = oldServerSchemaMessage(settings_.server.display(), schema.version) + keptHere;
        closeServer();
        return false;
    }
    serverWriter_ = std::make_unique<ItemWriter>(QSqlDatabase::database(serverName_, false), false);
    return true;
}

void Forwarder::closeServer()
{
    serverWriter_.reset();
    if (serverOpen_)
        dropConnection(serverName_);
    serverOpen_ = false;
}

void Forwarder::forward()
{
    queued_ = false;
    if (stop_)
        return;
    QString error;
    if (!openLocal(&error)) {
        report(-1, error, false);
        return;
    }
    QSqlDatabase local = QSqlDatabase::database(localName_, false);
    bool reachable = serverOpen_;
    // A connection kept from an earlier attempt may have died with a server
    // restart; a batch that fails on it is tried once more on a new one.
    bool mayRetry = serverOpen_;
    while (!stop_) {
        QList<OutboxEntry> entries;
        if (!readOutbox(local, kBatch, &entries, &error)) {
            report(-1, QStringLiteral("Records could not be read for sending to the server: %1").arg(error), reachable);
            return;
        }
        if (entries.isEmpty()) {
            // Nothing to send; still find out whether the server is there,
            // for the history list and the status line.
            if (serverOpen_ && !execute(QSqlDatabase::database(serverName_, false), QStringLiteral("SELECT 1"), &error))
                closeServer();
            if (!openServer(&error)) {
                report(0, error, false);
                return;
            }
            report(0, QString(), true);
            return;
        }
        if (!openServer(&error)) {
            report(pendingNow(), error, false);
            return;
        }
        reachable = true;

        // What does not verify is not sent: the items before it go, and the
        // queue stops there (sending past it would break the order) until
        // the database is repaired.
        QString broken;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const Item &item = entries.at(i).item;
            const Item::Link &l = item.link;
            if (l.hash.isEmpty())
                continue; // made before chaining
            if (chainHash(l.previousHash, l.text) != l.hash || (item.seq > 0 && l.previousHash.isEmpty()))
                broken = QStringLiteral("its hash does not match");
            else if (!verifySignature(l.publicKey, l.hash, l.signature))
                broken = QStringLiteral("its signature does not verify");
            if (!broken.isEmpty()) {
                broken = QStringLiteral("Record %1 (item %2) is not sent to the server: %3; records "
                                        "queued after it wait. Run \"vm8kp-cli records check\".")
                             .arg(item.recordUuid)
                             .arg(item.seq)
                             .arg(broken);
                entries.resize(i);
                break;
            }
        }
        if (entries.isEmpty()) {
            report(pendingNow(), broken, true);
            return;
        }

        QSqlDatabase server = QSqlDatabase::database(serverName_, false);
        bool sent = execute(server, QStringLiteral("BEGIN"), &error);
        for (OutboxEntry &entry : entries) {
            if (!sent || stop_)
                break;
            sent = serverWriter_->insert(entry.item, &error);
        }
        if (sent && !stop_)
            sent = execute(server, QStringLiteral("COMMIT"), &error);
        if (!sent || stop_) {
            QString ignored;
            execute(server, QStringLiteral("ROLLBACK"), &ignored);
            // A server that answers but refuses the batch (a right taken
            // away, a row it does not accept) is still there for the
            // history; one that does not answer is not.
            const bool answered = !stop_ && execute(server, QStringLiteral("SELECT 1"), &ignored);
            // Whatever broke (the line, the server, one statement), the next
            // attempt starts on a fresh connection.
            closeServer();
            if (stop_)
                return;
            if (mayRetry) {
                mayRetry = false;
                continue;
            }
            report(pendingNow(),
                   QStringLiteral("Records could not be sent to %1: %2").arg(settings_.server.display(), error),
                   answered);
            return;
        }

        QList<qint64> ids;
        ids.reserve(entries.size());
        for (const OutboxEntry &entry : std::as_const(entries))
            ids.append(entry.id);
        bool marked = execute(local, QStringLiteral("BEGIN IMMEDIATE"), &error);
        if (marked)
            marked = markSent(local, ids, &error);
        if (marked)
            marked = execute(local, QStringLiteral("COMMIT"), &error);
        if (!marked) {
            QString ignored;
            execute(local, QStringLiteral("ROLLBACK"), &ignored);
            // The server has them; the next attempt sends them again and the
            // server keeps the copies it has.
            report(
                pendingNow(),
                QStringLiteral("Records sent to the server could not be marked as sent on this bench: %1").arg(error),
                true);
            return;
        }
        mayRetry = false;
        report(pendingNow(), broken, true);
        if (!broken.isEmpty())
            return;
    }
}

} // namespace records::detail
