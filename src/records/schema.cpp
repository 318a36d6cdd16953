#include "records/schema.h"

#include "records/sql_util.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

#include <iterator>

namespace records::detail {

namespace {

// Any PostgreSQL session that migrates takes this lock first.
constexpr qint64 kMigrationLockKey = 0x564d384b50524543; // "VM8KPREC"

// Rows are only ever added: the database refuses to change or remove one,
// so no code path (ours or a careless tool's) can rewrite what was recorded.
const QStringList kAppendOnlyTables = {
    QStringLiteral("schema_version"), QStringLiteral("records"),          QStringLiteral("events"),
    QStringLiteral("record_marks"),   QStringLiteral("superseded_marks"),
};
const QStringList kLocalAppendOnlyTables = {QStringLiteral("outbox"), QStringLiteral("outbox_sent")};

QStringList appendOnlyGuards(Dialect dialect, const QStringList &tables)
{
    QStringList statements;
    for (const QString &table : tables) {
        if (dialect == Dialect::Sqlite) {
            for (const char *op : {"UPDATE", "DELETE"}) {
                statements << QStringLiteral("CREATE TRIGGER %1_no_%2 BEFORE %3 ON %1 BEGIN "
                                             "SELECT RAISE(ABORT, 'calibration records are append-only'); END")
                                  .arg(table, QString::fromLatin1(op).toLower(), QString::fromLatin1(op));
            }
        } else {
            statements << QStringLiteral("CREATE TRIGGER %1_append_only BEFORE UPDATE OR DELETE ON %1 "
                                         "FOR EACH ROW EXECUTE FUNCTION vm8kp_records_append_only()")
                              .arg(table)
                       << QStringLiteral("CREATE TRIGGER %1_no_truncate BEFORE TRUNCATE ON %1 "
                                         "FOR EACH STATEMENT EXECUTE FUNCTION vm8kp_records_append_only()")
                              .arg(table);
        }
    }
    return statements;
}

// Version 1: records, their events, and the summary marks the history list
// reads instead of the events (see record_sql.cpp).
QStringList version1(Dialect dialect)
{
    const bool pg = dialect == Dialect::Postgres;
    const QString id = pg ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY");
    QStringList s;
    s << QStringLiteral("CREATE TABLE records ("
                        " id %1,"
                        " uuid TEXT NOT NULL UNIQUE,"
                        " board_id TEXT NOT NULL,"
                        " product_type TEXT NOT NULL,"
                        " tool_version TEXT NOT NULL,"
                        " program_version TEXT NOT NULL,"
                        " host_name TEXT NOT NULL,"
                        " operator_name TEXT NOT NULL,"
                        " started_ms BIGINT NOT NULL,"
                        " corrects_uuid TEXT)")
             .arg(id)
      // The history sorts by start time, then uuid: the same order in the
      // bench's database and on the server, whose row ids differ.
      << QStringLiteral("CREATE INDEX records_started ON records (started_ms, uuid)")
      << QStringLiteral("CREATE INDEX records_board ON records (board_id, started_ms, uuid)")
      << QStringLiteral("CREATE INDEX records_operator ON records (operator_name, started_ms, uuid)")
      << QStringLiteral("CREATE INDEX records_corrects ON records (corrects_uuid)")
      << QStringLiteral("CREATE TABLE events ("
                        " id %1,"
                        " record_uuid TEXT NOT NULL REFERENCES records (uuid),"
                        " seq INTEGER NOT NULL,"
                        " kind TEXT NOT NULL,"
                        " at_ms BIGINT NOT NULL,"
                        " data TEXT NOT NULL,"
                        " UNIQUE (record_uuid, seq))")
             .arg(id)
      // The summary rows of the history list (see record_sql.cpp). They
      // carry copies of the record's fixed header fields the list filters
      // on, so a filter by verdict is answered from this table alone.
      << QStringLiteral("CREATE TABLE record_marks ("
                        " id %1,"
                        " record_uuid TEXT NOT NULL REFERENCES records (uuid),"
                        " seq INTEGER NOT NULL,"
                        " mark TEXT NOT NULL,"
                        " passed SMALLINT,"
                        " at_ms BIGINT NOT NULL,"
                        " started_ms BIGINT NOT NULL,"
                        " board_id TEXT NOT NULL,"
                        " operator_name TEXT NOT NULL,"
                        " UNIQUE (record_uuid, seq))")
             .arg(id)
      << QStringLiteral("CREATE INDEX record_marks_newest ON record_marks (record_uuid, mark, seq)")
      << QStringLiteral("CREATE INDEX record_marks_verdict ON record_marks (mark, passed, started_ms, record_uuid, id)")
      // A mark that a later mark of the same kind in the same record
      // replaced; written with the later one. By the mark's row id, which
      // differs between the bench and the server: each database derives
      // these rows itself.
      << QStringLiteral("CREATE TABLE superseded_marks ("
                        " mark_id %1 REFERENCES record_marks (id),"
                        " by_seq INTEGER NOT NULL)")
             .arg(pg ? QStringLiteral("BIGINT PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY"));
    if (pg) {
        s << QStringLiteral("CREATE FUNCTION vm8kp_records_append_only() RETURNS trigger LANGUAGE plpgsql AS $$ "
                            "BEGIN RAISE EXCEPTION 'calibration records are append-only (% on %)', "
                            "TG_OP, TG_TABLE_NAME; END $$");
    } else {
        // What the bench still has to send to the server, in order; a row in
        // outbox_sent says the server has committed that item.
        s << QStringLiteral("CREATE TABLE outbox ("
                            " id INTEGER PRIMARY KEY,"
                            " record_uuid TEXT NOT NULL,"
                            " seq INTEGER NOT NULL,"
                            " queued_ms BIGINT NOT NULL,"
                            " UNIQUE (record_uuid, seq))")
          << QStringLiteral("CREATE TABLE outbox_sent ("
                            " outbox_id INTEGER PRIMARY KEY REFERENCES outbox (id),"
                            " sent_ms BIGINT NOT NULL)");
    }
    s << appendOnlyGuards(dialect, kAppendOnlyTables);
    if (!pg)
        s << appendOnlyGuards(dialect, kLocalAppendOnlyTables);
    return s;
}

// Version 2: the server stamps when it received each record and event, by
// its own clock, whatever the bench sends. Rows received before are left as
// they are (no receipt time): the column is added without a default for them
// and checked only for rows inserted from now on.
QStringList serverReceiptTime(Dialect dialect)
{
    if (dialect != Dialect::Postgres)
        return {};
    QStringList s;
    s << QStringLiteral("CREATE FUNCTION vm8kp_records_received() RETURNS trigger LANGUAGE plpgsql AS $$ "
                        "BEGIN NEW.received_at := clock_timestamp(); RETURN NEW; END $$");
    for (const char *table : {"records", "events"}) {
        const QString t = QLatin1String(table);
        s << QStringLiteral("ALTER TABLE %1 ADD COLUMN received_at TIMESTAMPTZ").arg(t)
          << QStringLiteral("ALTER TABLE %1 ALTER COLUMN received_at SET DEFAULT clock_timestamp()").arg(t)
          << QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %1_received_at_set CHECK (received_at IS NOT NULL) "
                            "NOT VALID")
                 .arg(t)
          << QStringLiteral("CREATE TRIGGER %1_received BEFORE INSERT ON %1 "
                            "FOR EACH ROW EXECUTE FUNCTION vm8kp_records_received()")
                 .arg(t);
    }
    return s;
}

// Version 3: the bench's own database names itself with a random id, made
// once when the table is created. A journal of events that could not be
// written here names the database it belongs to, and the bench remembers
// the id to notice a database deleted or replaced behind its back.
QStringList benchId(Dialect dialect)
{
    if (dialect == Dialect::Postgres)
        return {};
    return QStringList{QStringLiteral("CREATE TABLE bench (id TEXT NOT NULL PRIMARY KEY, created_ms BIGINT NOT NULL)"),
                       QStringLiteral("INSERT INTO bench (id, created_ms) VALUES (lower(hex(randomblob(16))), "
                                      "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER))")}
           + appendOnlyGuards(dialect, {QStringLiteral("bench")});
}

// Version 4: the hash chain and the benches' keys (see chain.h). Every
// record and event row gets its link: the signing bench, the hash and its
// signature; the server also keeps the canonical text it was sent, and checks
// every link on receipt. chain_began holds how many records the database had
// when chaining began: a record after them without a hash lost it.
QStringList hashChain(Dialect dialect)
{
    const bool pg = dialect == Dialect::Postgres;
    QStringList s;
    for (const char *table : {"records", "events"}) {
        for (const char *column : {"bench_id", "chain_hash", "signature", "chain_text"})
            s << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(QLatin1String(table), QLatin1String(column));
    }
    s << QStringLiteral("CREATE TABLE benches ("
                        " bench_id TEXT PRIMARY KEY,"
                        " public_key TEXT NOT NULL,"
                        " host_name TEXT NOT NULL,"
                        " created_ms BIGINT NOT NULL)")
      << QStringLiteral("CREATE TABLE chain_began ("
                        " records_before BIGINT NOT NULL,"
                        " began_ms BIGINT NOT NULL)")
      << QStringLiteral(
             "INSERT INTO chain_began (records_before, began_ms) SELECT coalesce(max(id), 0), %1 FROM records")
             .arg(QDateTime::currentMSecsSinceEpoch());
    if (pg) {
        // The server refuses a link that does not follow from the one before
        // it or whose canonical text does not say what its row says. A record
        // made before chaining (no hash on its header) stays unchained.
        s << QStringLiteral(
            "CREATE FUNCTION vm8kp_records_check_link() RETURNS trigger LANGUAGE plpgsql AS $$ "
            "DECLARE previous TEXT; expected JSONB; chained BOOLEAN; which TEXT; "
            "BEGIN "
            "IF TG_TABLE_NAME = 'records' THEN "
            "  IF NEW.chain_hash IS NULL THEN RETURN NEW; END IF; "
            "  previous := ''; which := NEW.uuid; "
            "  expected := jsonb_build_array('record', NEW.uuid, NEW.board_id, NEW.product_type, NEW.tool_version, "
            "    NEW.program_version, NEW.host_name, NEW.operator_name, NEW.started_ms, NEW.corrects_uuid, "
            "    NEW.bench_id); "
            "ELSE "
            "  which := NEW.record_uuid; "
            "  IF NEW.seq = 1 THEN "
            "    SELECT r.chain_hash, r.chain_hash IS NOT NULL INTO previous, chained FROM records r "
            "      WHERE r.uuid = NEW.record_uuid; "
            "  ELSE "
            "    SELECT e.chain_hash, e.chain_hash IS NOT NULL INTO previous, chained FROM events e "
            "      WHERE e.record_uuid = NEW.record_uuid AND e.seq = NEW.seq - 1; "
            "  END IF; "
            "  IF chained IS NULL THEN "
            "    RAISE EXCEPTION 'event % of record % arrived before the item it follows', NEW.seq, NEW.record_uuid; "
            "  END IF; "
            "  IF NOT chained AND NEW.chain_hash IS NULL THEN RETURN NEW; END IF; "
            "  IF NOT chained OR NEW.chain_hash IS NULL THEN "
            "    RAISE EXCEPTION 'event % of record % breaks its hash chain', NEW.seq, NEW.record_uuid; "
            "  END IF; "
            "  expected := jsonb_build_array(NEW.seq, NEW.kind, NEW.at_ms, NEW.data::jsonb); "
            "END IF; "
            "IF NEW.chain_text IS NULL OR NEW.signature IS NULL "
            "   OR NOT EXISTS (SELECT 1 FROM benches b WHERE b.bench_id = NEW.bench_id) "
            "   OR NEW.chain_text::jsonb <> expected "
            "   OR NEW.chain_hash <> encode(sha256(decode(previous, 'hex') || convert_to(NEW.chain_text, 'UTF8')), "
            "'hex') THEN "
            "  RAISE EXCEPTION 'calibration record % does not verify (hash chain)', which; "
            "END IF; "
            "RETURN NEW; "
            "END $$")
          << QStringLiteral("CREATE TRIGGER records_check_link BEFORE INSERT ON records "
                            "FOR EACH ROW EXECUTE FUNCTION vm8kp_records_check_link()")
          << QStringLiteral("CREATE TRIGGER events_check_link BEFORE INSERT ON events "
                            "FOR EACH ROW EXECUTE FUNCTION vm8kp_records_check_link()");
    }
    s << appendOnlyGuards(dialect, {QStringLiteral("benches"), QStringLiteral("chain_began")});
    return s;
}

// Version 5: every hand known. A record's header names the signed-in
// user's role and the account the program ran under; the bench's users are
// kept as their changes (added, role, password, disabled), never updated
// or removed, so who could sign what at any time can be told afterwards.
QStringList usersAndRoles(Dialect dialect)
{
    const bool pg = dialect == Dialect::Postgres;
    const QString id = pg ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY");
    QStringList s;
    s << QStringLiteral("ALTER TABLE records ADD COLUMN operator_role TEXT")
      << QStringLiteral("ALTER TABLE records ADD COLUMN os_user TEXT")
      << QStringLiteral("CREATE TABLE user_changes ("
                        " id %1,"
                        " name TEXT NOT NULL,"
                        " change TEXT NOT NULL,"
                        " role TEXT,"
                        " password_hash TEXT,"
                        " at_ms BIGINT NOT NULL,"
                        " by_name TEXT NOT NULL,"
                        " os_user TEXT NOT NULL,"
                        " host_name TEXT NOT NULL)")
             .arg(id)
      << QStringLiteral("CREATE INDEX user_changes_name ON user_changes (name, id)");
    s << appendOnlyGuards(dialect, {QStringLiteral("user_changes")});
    return s;
}

// Version 6: the bench's register of reference standards, kept as its
// changes like the users: each row is a reference as it stands after a
// change (added, recalibrated, retired), with who made it, when, the
// account and the host. The register as it is now is the newest row of
// each serial; a recalibration leaves the old certificate in the row before.
QStringList referenceStandards(Dialect dialect)
{
    const bool pg = dialect == Dialect::Postgres;
    const QString id = pg ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY");
    QStringList s;
    s << QStringLiteral("CREATE TABLE reference_changes ("
                        " id %1,"
                        " serial TEXT NOT NULL,"
                        " change TEXT NOT NULL,"
                        " model TEXT NOT NULL,"
                        " maker TEXT NOT NULL,"
                        " kind TEXT NOT NULL,"
                        " range_text TEXT NOT NULL,"
                        " unit TEXT NOT NULL,"
                        " accuracy TEXT NOT NULL,"
                        " certificate TEXT NOT NULL,"
                        " calibrated_on TEXT,"
                        " due TEXT,"
                        " traceability TEXT NOT NULL,"
                        " reason TEXT NOT NULL,"
                        " at_ms BIGINT NOT NULL,"
                        " by_name TEXT NOT NULL,"
                        " os_user TEXT NOT NULL,"
                        " host_name TEXT NOT NULL)")
             .arg(id)
      << QStringLiteral("CREATE INDEX reference_changes_serial ON reference_changes (serial, id)");
    s << appendOnlyGuards(dialect, {QStringLiteral("reference_changes")});
    return s;
}

// Version 7: certificate numbers: each record's certificate gets one number, the
// bench's prefix and a sequence, issued once and never changed, so that a
// certificate issued again carries the same number. Numbers are unique
// within the database; the prefix tells benches apart.
QStringList certificateNumbers(Dialect dialect)
{
    const bool pg = dialect == Dialect::Postgres;
    const QString id = pg ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY");
    QStringList s;
    s << QStringLiteral("CREATE TABLE certificates ("
                        " id %1,"
                        " record_uuid TEXT NOT NULL UNIQUE,"
                        " number TEXT NOT NULL UNIQUE,"
                        " prefix TEXT NOT NULL,"
                        " sequence BIGINT NOT NULL,"
                        " issued_ms BIGINT NOT NULL,"
                        " UNIQUE (prefix, sequence))")
             .arg(id);
    s << appendOnlyGuards(dialect, {QStringLiteral("certificates")});
    return s;
}

struct Migration {
    int version;
    QStringList (*statements)(Dialect);
};

const Migration kMigrations[] = {
    {1, version1},           {2, serverReceiptTime},  {3, benchId}, {4, hashChain}, {5, usersAndRoles},
    {6, referenceStandards}, {7, certificateNumbers},
};
static_assert(std::size(kMigrations) == kSchemaVersion, "one migration per schema version");

QString versionTableStatement(Dialect dialect)
{
    Q_UNUSED(dialect)
    return QStringLiteral("CREATE TABLE schema_version ("
                          " version INTEGER PRIMARY KEY,"
                          " applied_ms BIGINT NOT NULL,"
                          " program TEXT NOT NULL)");
}

} // namespace

QStringList migrationStatements(Dialect dialect, int fromVersion, const QString &programVersion)
{
    QStringList statements;
    if (fromVersion == 0)
        statements << versionTableStatement(dialect);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const Migration &m : kMigrations) {
        if (m.version <= fromVersion)
            continue;
        statements << m.statements(dialect);
        statements << QStringLiteral("INSERT INTO schema_version (version, applied_ms, program) VALUES (%1, %2, %3)")
                          .arg(m.version)
                          .arg(now)
                          .arg(sqlTextLiteral(programVersion));
    }
    return statements;
}

SchemaCheck readSchemaVersion(const QSqlDatabase &db, Dialect dialect)
{
    SchemaCheck check;
    QSqlQuery q(db);
    const QString exists =
        dialect == Dialect::Sqlite
            ? QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'")
            : QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables "
                             "WHERE schemaname = current_schema() AND tablename = 'schema_version'");
    if (!q.exec(exists) || !q.next()) {
        check.error = sqlError(q);
        return check;
    }
    if (q.value(0).toInt() == 0) {
        check.ok = true;
        return check;
    }
    if (!q.exec(QStringLiteral("SELECT coalesce(max(version), 0) FROM schema_version")) || !q.next()) {
        check.error = sqlError(q);
        return check;
    }
    check.version = q.value(0).toInt();
    check.ok = true;
    return check;
}

SchemaCheck migrate(const QSqlDatabase &db, Dialect dialect, const QString &programVersion)
{
    SchemaCheck check = readSchemaVersion(db, dialect);
    if (!check.ok || check.version >= kSchemaVersion)
        return check;

    QString error;
    // SQLite: take the write lock at once, so two programs migrating one
    // file queue up instead of failing on a lock upgrade.
    if (!execute(db, dialect == Dialect::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"),
                 &error)) {
        check.ok = false;
        check.error = error;
        return check;
    }
    auto fail = [&](const QString &why) {
        QString ignored;
        execute(db, QStringLiteral("ROLLBACK"), &ignored);
        SchemaCheck failed;
        failed.error = QStringLiteral("The records database could not be brought up to date: %1").arg(why);
        return failed;
    };
    if (dialect == Dialect::Postgres
        && !execute(db, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kMigrationLockKey), &error))
        return fail(error);

    // Another program may have migrated while this one waited for the lock.
    const SchemaCheck inside = readSchemaVersion(db, dialect);
    if (!inside.ok)
        return fail(inside.error);
    if (inside.version >= kSchemaVersion) {
        QString ignored;
        execute(db, QStringLiteral("ROLLBACK"), &ignored);
        return inside;
    }

    const QStringList statements = migrationStatements(dialect, inside.version, programVersion);
    for (const QString &statement : std::as_const(statements)) {
        if (!execute(db, statement, &error))
            return fail(error);
    }
    if (!execute(db, QStringLiteral("COMMIT"), &error))
        return fail(error);

    check.ok = true;
    check.version = kSchemaVersion;
    check.error.clear();
    return check;
}

QString oldServerSchemaMessage(const QString &where, int version)
{
    const QString found =
        version == 0 ? QStringLiteral("missing")
                     : QStringLiteral("old (schema %1; this program needs %2)").arg(version).arg(kSchemaVersion);
    return QStringLiteral("The records schema on the server %1 is %2: ask the administrator to run "
                          "`vm8kp-cli records server-setup`. Benches do not create or change the server's schema.")
        .arg(where, found);
}

QString newerSchemaMessage(const QString &where, int version)
{
    return QStringLiteral("The records database %1 was made by a newer version of this program (schema %2; "
                          "this program knows up to %3). Records can be viewed but not written until the "
                          "program is updated.")
        .arg(where)
        .arg(version)
        .arg(kSchemaVersion);
}

QString databaseId(const QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT id FROM bench ORDER BY created_ms LIMIT 1"))) {
        *error = sqlError(q);
        return QString();
    }
    if (!q.next()) {
        *error = QStringLiteral("the database names no bench");
        return QString();
    }
    return q.value(0).toString();
}

QString quickCheck(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA quick_check")))
        return sqlError(q);
    QStringList problems;
    while (q.next()) {
        const QString line = q.value(0).toString();
        if (line != QLatin1String("ok"))
            problems << line;
        if (problems.size() >= 5)
            break;
    }
    return problems.join(QStringLiteral("; "));
}

} // namespace records::detail
