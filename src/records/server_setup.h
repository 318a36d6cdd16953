#pragma once

#include "records/server_url.h"

#include <QString>

// The factory's records server as its administrator sets it up: the schema
// is made by the role that runs the setup, which owns it; the benches
// connect as another role that may only add rows (and read them for the
// history), so no bench can change, remove or switch off the protection of
// what was recorded. Benches never create or change the server's schema.
namespace records {

inline constexpr char kDefaultBenchRole[] = "vm8kp_bench";

// Why name cannot be the benches' role; empty when it can. A plain
// PostgreSQL name: lower-case letters, digits and "_", not starting with a
// digit, at most 63 characters, none of the server's own (pg_…, public).
QString benchRoleProblem(const QString &name);

// The whole setup as one SQL script for an empty database (psql -1 -f, as
// the role that is to own the schema): the schema at this program's
// version, the benches' role (made without a password if it does not
// exist) and its grants. The script refuses to run when the benches' role
// is the one running it, a superuser, or owns a table of the schema.
QString serverSetupSql(const QString &benchRole, const QString &programVersion);

struct ServerSetupResult {
    bool ok = false;
    int fromVersion = 0; // the server's schema before
    int toVersion = 0;   // and after
    QString error;
};

// Runs the setup on the server as the URL's role: brings its schema up to
// this program's version (an empty database gets all of it, an older one
// the missing steps; a newer one is left alone and refused) and grants the
// benches' role what it needs. Running it again changes nothing.
ServerSetupResult applyServerSetup(const ServerAddress &server, const QString &benchRole, const QString &programVersion,
                                   int connectTimeoutS = 10);

} // namespace records
