#pragma once

#include "records/server_url.h"

#include <QString>

// Opening the two kinds of database the records live in. Internal to the store.
namespace records::detail {

// Opens, creating it and its folder if need be, the bench's SQLite database
// as the connection `name`: write-ahead log, so a second program on the bench
// reads while one writes; a full sync at every commit, so a power cut keeps
// every event already recorded; waits up to busyTimeoutMs for another
// program's write to finish. On failure the connection is removed again.
bool openSqlite(const QString &name, const QString &path, int busyTimeoutMs, QString *error);

// openSqlite, then brings the schema up to this program's (the bench's own
// tables beside the records: users, the reference register). On failure
// the connection is removed again and error says why.
bool openBenchSqlite(const QString &name, const QString &path, int busyTimeoutMs, QString *error);

// Opens the factory's PostgreSQL database as the connection `name`. The
// password, if the server wants one, comes from libpq (~/.pgpass,
// PGPASSWORD): the program never has one. On failure the connection is
// removed again.
bool openPostgres(const QString &name, const ServerAddress &server, int connectTimeoutS, QString *error);

// Closes and forgets the connection; no QSqlDatabase or QSqlQuery on it may
// be left.
void dropConnection(const QString &name);

} // namespace records::detail
