/*
 * Prepares the PostgreSQL records server in one of two ways. serverSetupSql builds a script that
 * holds every migration step from version 0 and then the benches' role grants. applyServerSetup
 * connects as the URL's role, migrates the live schema from the version it finds, and applies the
 * same grants block inside a transaction. benchGrants puts the role name into a PL/pgSQL DO block
 * without escaping, so it relies on the form that benchRoleProblem accepts; applyServerSetup
 * checks that form first. The block revokes and re-grants the role's rights each time it runs, so
 * a rerun also covers tables added since the last run.
 */
#include "records/server_setup.h"

#include "records/connections.h"
#include "records/schema.h"
#include "records/sql_util.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QStringList>

#include <atomic>

namespace records {

using namespace detail;

namespace {

// What the benches' role may do: add rows to every table of the schema and
// read them (the forwarder reads the marks it derives, the history lists),
// read the schema's version, draw the row ids. Nothing else: no UPDATE,
// DELETE or TRUNCATE (the append-only triggers refuse them even to the
// owner), no ALTER or DROP (only an owner may), no new objects in the
// schema. Tables that later versions add are granted when the setup runs
// again after the update.
QString benchGrants(const QString &role)
{
    // The name is checked (benchRoleProblem): it needs no escaping, and is
    // quoted so that it stays exactly as given.
    return QStringLiteral(
               "DO $$ BEGIN "
               "IF current_user = '%1' THEN "
               "RAISE EXCEPTION 'the benches'' role %1 must not be the role that owns the records schema'; END IF; "
               "IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = '%1') THEN "
               "CREATE ROLE \"%1\" LOGIN; END IF; "
               "IF EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = '%1' AND (rolsuper OR rolbypassrls)) "
               "THEN RAISE EXCEPTION 'the benches'' role %1 is a superuser: it could change any record'; END IF; "
               "IF pg_catalog.pg_has_role('%1', current_user, 'MEMBER') THEN "
               "RAISE EXCEPTION 'the benches'' role %1 is a member of %, which owns the records schema', "
               "current_user; END IF; "
               "IF EXISTS (SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
               "ON n.oid = c.relnamespace WHERE n.nspname = current_schema() "
               "AND pg_catalog.pg_get_userbyid(c.relowner) = '%1') THEN "
               "RAISE EXCEPTION 'the benches'' role %1 owns objects of the records schema %: it could switch off "
               "their protection', current_schema(); END IF; "
               "EXECUTE format('REVOKE CREATE ON SCHEMA %I FROM PUBLIC', current_schema()); "
               "EXECUTE format('GRANT USAGE ON SCHEMA %I TO \"%1\"', current_schema()); "
               "EXECUTE format('REVOKE ALL ON ALL TABLES IN SCHEMA %I FROM \"%1\"', current_schema()); "
               "EXECUTE format('GRANT SELECT, INSERT ON ALL TABLES IN SCHEMA %I TO \"%1\"', current_schema()); "
               "REVOKE INSERT ON schema_version FROM \"%1\"; "
               "EXECUTE format('REVOKE ALL ON ALL SEQUENCES IN SCHEMA %I FROM \"%1\"', current_schema()); "
               "EXECUTE format('GRANT USAGE ON ALL SEQUENCES IN SCHEMA %I TO \"%1\"', current_schema()); "
               "END $$")
        .arg(role);
}

// Each call gives a connection name that no earlier call in this process has given, so two setups
// never share one QSqlDatabase entry. The counter is atomic, so two threads calling at once get
// different numbers; the first call gets suffix 1.
QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("vm8kp-records-setup-%1").arg(++counter);
}

} // namespace

// The pattern allows 1 to 63 characters: one leading letter or underscore, then up to 62 letters,
// digits or underscores. For example "line_bench" passes, while "8bench" and "Bench" fail.
QString benchRoleProblem(const QString &name)
{
    static const QRegularExpression form(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    if (!form.match(name).hasMatch())
        return QStringLiteral("The benches' role \"%1\" is no plain PostgreSQL name: lower-case letters, digits and "
                              "\"_\", not starting with a digit, at most 63 characters.")
            .arg(name);
    // Both kinds of name pass the pattern above, so they are refused here. Roles beginning with
    // pg_ belong to the server itself, and "public" stands for every role.
    if (name.startsWith(QLatin1String("pg_")) || name == QLatin1String("public"))
        return QStringLiteral("\"%1\" is a name the PostgreSQL server keeps for itself.").arg(name);
    return QString();
}

QString serverSetupSql(const QString &benchRole, const QString &programVersion)
{
    // The header lines are SQL comments that carry the schema version and the role. Everything
    // after them is executable statements, each closed with ";" and a newline.
    QString sql =
        QStringLiteral(
            "-- The calibration records' schema (version %1) and the benches' role \"%2\".\n"
            "-- Run once on an empty database as the role that is to own the schema (not\n"
            "-- the benches' role), in one transaction, e.g.:\n"
            "--   vm8kp-cli records server-setup --bench-role %2 > setup.sql\n"
            "--   psql -v ON_ERROR_STOP=1 -1 -U vm8kp_owner -d vm8kp_records -f setup.sql\n"
            "-- A database with an older schema is brought up to date by\n"
            "--   vm8kp-cli records server-setup --apply --records postgresql://vm8kp_owner@HOST/vm8kp_records\n"
            "-- The benches then connect as %2 (password from ~/.pgpass or PGPASSWORD).\n\n")
            .arg(kSchemaVersion)
            .arg(benchRole);
    // Starting from version 0 yields every step, because the script is meant for an empty
    // database. An older database is brought up to date by applyServerSetup instead, which
    // migrates from the version the database records.
    for (const QString &statement : migrationStatements(Dialect::Postgres, 0, programVersion))
        sql += statement + QStringLiteral(";\n");
    sql += QStringLiteral("\n-- The benches' role: it adds and reads rows, nothing else.\n");
    // The grants come after the migration so that the ALL TABLES and ALL SEQUENCES grants cover
    // every object the migration has just created.
    sql += benchGrants(benchRole) + QStringLiteral(";\n");
    return sql;
}

ServerSetupResult applyServerSetup(const ServerAddress &server, const QString &benchRole, const QString &programVersion,
                                   int connectTimeoutS)
{
    ServerSetupResult result;
    // The name is checked before anything else because benchGrants inserts it into the SQL
    // unescaped.
    if (const QString problem = benchRoleProblem(benchRole); !problem.isEmpty()) {
        result.error = problem;
        return result;
    }
    // The grants block would also refuse this case through current_user, but only after the
    // migration had already run. Checking here stops the setup before it connects.
    if (server.user == benchRole) {
        result.error = QStringLiteral("The setup runs as the role that owns the records schema; %1 is the benches' "
                                      "role, which must not own it.")
                           .arg(benchRole);
        return result;
    }
    const QString name = nextConnectionName();
    // On failure, openPostgres has written result.error, and fromVersion and toVersion stay 0.
    if (!openPostgres(name, server, connectTimeoutS, &result.error))
        return result;
    {
        // The inner block ends this QSqlDatabase handle before dropConnection is called, so no
        // handle to the connection is still held when it is removed.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        const SchemaCheck before = readSchemaVersion(db, Dialect::Postgres);
        result.fromVersion = before.version;
        // A failed version read becomes the result unchanged, so no migration is tried on a
        // database whose version is unknown.
        const SchemaCheck after = before.ok ? migrate(db, Dialect::Postgres, programVersion) : before;
        result.toVersion = after.version;
        QString error;
        if (!after.ok) {
            result.error = after.error;
        } else if (after.newer()) {
            result.error = newerSchemaMessage(server.display(), after.version);
        } else if (!execute(db, QStringLiteral("BEGIN"), &error) || !execute(db, benchGrants(benchRole), &error)
                   || !execute(db, QStringLiteral("COMMIT"), &error)) {
            // ROLLBACK's own error is thrown away, so the message names the step that actually
            // failed.
            QString ignored;
            execute(db, QStringLiteral("ROLLBACK"), &ignored);
            result.error = QStringLiteral("The benches' role %1 could not be given its rights on %2: %3")
                               .arg(benchRole, server.display(), error);
        } else {
            result.ok = true;
        }
    }
    // This line is reached on every path after the connection opened, including each error path
    // inside the block.
    dropConnection(name);
    return result;
}

} // namespace records
