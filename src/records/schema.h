#pragma once

#include <QString>

class QSqlDatabase;

namespace records::detail {

enum class Dialect { Sqlite, Postgres };

// The schema this program writes. A database at a higher version was made by
// a newer program: it is read, never written.
inline constexpr int kSchemaVersion = 7;

struct SchemaCheck {
    bool ok = false; // false: error says why
    int version = 0; // the database's version after the call
    QString error;
    bool newer() const { return ok && version > kSchemaVersion; }
};

// The database's schema version: 0 when it has none yet.
SchemaCheck readSchemaVersion(const QSqlDatabase &db, Dialect dialect);

// Brings the schema up to kSchemaVersion, every step inside one transaction
// that also records the version, so a failed or interrupted migration leaves
// the database as it was. Several programs may open one database at once:
// the transaction (SQLite) or an advisory lock (PostgreSQL) lets one migrate
// while the others wait and then find the work done. A database at a newer
// version is left alone (newer() says so). The bench's own outbox tables are
// created only in SQLite.
SchemaCheck migrate(const QSqlDatabase &db, Dialect dialect, const QString &programVersion);

// The statements that bring a database from fromVersion to kSchemaVersion,
// each step followed by its row in schema_version (the whole schema, the
// version table included, from 0). The caller holds the transaction.
QStringList migrationStatements(Dialect dialect, int fromVersion, const QString &programVersion);

// The message shown when the server has no records schema yet (version 0)
// or an older one than the program writes: benches never create or change
// the server's schema, its administrator does (records server-setup).
QString oldServerSchemaMessage(const QString &where, int version);

// The message shown when a database is newer than the program.
QString newerSchemaMessage(const QString &where, int version);

// The id the bench's database names itself with (SQLite only); empty, and
// error, when it has none.
QString databaseId(const QSqlDatabase &db, QString *error);

// SQLite's PRAGMA quick_check: empty when the file is sound, else what is
// damaged (or why it could not be checked).
QString quickCheck(const QSqlDatabase &db);

} // namespace records::detail
