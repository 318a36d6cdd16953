/*
 * Verifies a records database row by row. Checker first loads the benches' public keys and the
 * point where chaining began. It then reads records in uuid order, in batches, together with their
 * events and marks, and checks each record's hash chain, newest signature and history marks,
 * writing every finding into one DatabaseCheck. checkDatabase runs this only on a suitable schema,
 * and for a bench's whole database it adds the outbox checks. checkSentAgainstServer compares the
 * outbox's acknowledgements with what a server database holds, and CheckReport sums up several
 * DatabaseCheck results.
 */
#include "records/record_check.h"

#include "records/chain.h"
#include "records/record_sql.h"
#include "records/schema.h"
#include "records/sql_util.h"

#include <QHash>
#include <QJsonDocument>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <map>

namespace records {

// An empty report counts as complete, since no database failed to be read.
bool CheckReport::complete() const
{
    for (const DatabaseCheck &d : databases) {
        if (!d.read)
            return false;
    }
    return true;
}

// Only broken records and general findings make it fail; unchained and not-ended records are
// listed but do not count against it.
bool CheckReport::holds() const
{
    if (!complete())
        return false;
    for (const DatabaseCheck &d : databases) {
        if (!d.broken.isEmpty() || !d.general.isEmpty())
            return false;
    }
    return true;
}

// Each uuid appears once, in the order first met, although it can sit in several DatabaseCheck
// entries, or twice in one through orphans().
QStringList CheckReport::brokenUuids() const
{
    QStringList uuids;
    for (const DatabaseCheck &d : databases) {
        for (const RecordProblem &p : d.broken) {
            if (!uuids.contains(p.uuid))
                uuids << p.uuid;
        }
    }
    return uuids;
}

namespace detail {

namespace {

// Uuids per IN list and records per page; it bounds the query size and how many records, with
// their events, are held at once.
constexpr int kBatch = 500;

// One events row as stored; hash and signature are hex text, empty when the event was never
// chained.
struct EventRow {
    int seq = 0;
    QString kind;
    qint64 atMs = 0;
    QString data;
    QString benchId;
    QString hash;
    QString signature;
};

// One record_marks row. passed stays a QVariant so that a null (no verdict) can be told from a
// stored 0.
struct MarkRow {
    qint64 id = 0;
    int seq = 0;
    QString mark;
    QVariant passed;
    qint64 startedMs = 0;
    QString boardId;
    QString operatorName;
};

// A record with its events and marks, each kept in seq order as the queries sort them.
struct RecordRow {
    qint64 id = 0;
    QString uuid;
    RecordHeader header;
    QString benchId;
    QString hash;
    QString signature;
    QList<EventRow> events;
    QList<MarkRow> marks;
};

// Null reads as no verdict, any nonzero value as pass, zero as fail.
QString verdictWord(const QVariant &passed)
{
    if (passed.isNull())
        return QStringLiteral("no verdict");
    return passed.toInt() != 0 ? QStringLiteral("pass") : QStringLiteral("fail");
}

// Checks one database into the DatabaseCheck it is given. loadBenches must run before run, because
// every signature and hash-less record check reads keys_ and recordsBefore_; superseded_ grows
// across batches.
class Checker {
public:
    Checker(const QSqlDatabase &db, Dialect dialect, bool bench, const QString &ownBench, DatabaseCheck &out)
        : db_(db),
          dialect_(dialect),
          bench_(bench),
          ownBench_(ownBench),
          out_(out)
    {
    }

    // A key is kept only when benchIdOf of the key gives the id stored beside it. A mismatching
    // bench goes to general, and since it has no key, every link it signed is later reported as
    // signed by a bench whose key is not in the database.
    bool loadBenches()
    {
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("SELECT bench_id, public_key FROM benches")))
            return fail(q);
        while (q.next()) {
            const QString id = q.value(0).toString();
            const QByteArray key = QByteArray::fromHex(q.value(1).toString().toLatin1());
            if (benchIdOf(key) != id)
                out_.general << QStringLiteral("bench %1: its public key does not belong to its id").arg(id);
            else
                keys_.insert(id, key);
        }
        // min over an empty chain_began is null, so recordsBefore_ stays -1 and no record is
        // blamed for lacking its hash.
        if (!q.exec(QStringLiteral("SELECT min(records_before) FROM chain_began")) || !q.next())
            return fail(q);
        if (!q.value(0).isNull())
            recordsBefore_ = q.value(0).toLongLong();
        return true;
    }

    // Records in batches (by uuid), each with its events and marks.
    bool run(const QStringList &uuids)
    {
        // Given uuids are read in IN lists of kBatch, and their events and marks are matched by
        // the same list; orphans are not looked for in this mode.
        if (!uuids.isEmpty()) {
            for (qsizetype i = 0; i < uuids.size(); i += kBatch) {
                QStringList quoted;
                for (const QString &u : uuids.mid(i, kBatch))
                    quoted << sqlTextLiteral(u);
                const QString in = QStringLiteral(" IN (") + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
                if (!batch(QStringLiteral("r.uuid") + in, QStringLiteral("record_uuid") + in, nullptr))
                    return false;
            }
            return true;
        }
        // Keyset paging: each page takes the next kBatch uuids after the last one read, and an
        // empty page ends the walk.
        QString after;
        for (;;) {
            QString last;
            const QString lo = sqlTextLiteral(after);
            if (!batch(QStringLiteral("r.uuid > %1").arg(lo), QString(), &last))
                return false;
            if (last.isEmpty())
                break;
            after = last;
        }
        // Events or marks of a record that is not there.
        return orphans();
    }

private:
    // Keeps the query's error as the database's error; checkDatabase then returns without setting
    // read.
    bool fail(const QSqlQuery &q)
    {
        out_.error = sqlError(q);
        return false;
    }

    // recordWhere selects the records; rowWhere the events and marks (empty:
    // the uuid range of the records read).
    bool batch(const QString &recordWhere, QString rowWhere, QString *last)
    {
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        // Without last, the IN list itself bounds the rows, so the limit is set far above kBatch.
        if (!q.exec(QStringLiteral("SELECT r.id, r.uuid, r.board_id, r.product_type, r.tool_version, "
                                   "r.program_version, r.host_name, r.operator_name, r.started_ms, r.corrects_uuid, "
                                   "r.bench_id, r.chain_hash, r.signature FROM records r WHERE ")
                    + recordWhere + QStringLiteral(" ORDER BY r.uuid LIMIT %1").arg(last ? kBatch : 1000000)))
            return fail(q);
        // A std::map keeps the page ordered by uuid, so rbegin gives the page's last uuid and
        // records are checked in uuid order.
        std::map<QString, RecordRow> rows;
        while (q.next()) {
            RecordRow r;
            r.id = q.value(0).toLongLong();
            r.uuid = q.value(1).toString();
            r.header.boardId = q.value(2).toString();
            r.header.productType = q.value(3).toString();
            r.header.toolVersion = q.value(4).toString();
            r.header.programVersion = q.value(5).toString();
            r.header.hostName = q.value(6).toString();
            r.header.operatorName = q.value(7).toString();
            r.header.startedAt = fromMs(q.value(8).toLongLong());
            r.header.correctsRecord = q.value(9).toString();
            r.benchId = q.value(10).toString();
            r.hash = q.value(11).toString();
            r.signature = q.value(12).toString();
            rows.emplace(r.uuid, std::move(r));
        }
        // next() stops on a fetch error just as on the end of the rows; only lastError tells the
        // two apart.
        if (q.lastError().isValid())
            return fail(q);
        // Ends the active result so that the same QSqlQuery can run the events query.
        q.finish();
        // An empty page clears *last, which run takes as the end of the walk.
        if (rows.empty()) {
            if (last)
                last->clear();
            return true;
        }
        if (last) {
            *last = rows.rbegin()->first;
            // Events and marks are fetched for the page's whole uuid range. Rows in that range
            // whose uuid is not on the page are orphans and are skipped below: a page from a1 to
            // a9 also fetches the events of a5 when a5 has no record.
            rowWhere = QStringLiteral("record_uuid >= %1 AND record_uuid <= %2")
                           .arg(sqlTextLiteral(rows.begin()->first), sqlTextLiteral(*last));
        }

        if (!q.exec(QStringLiteral("SELECT record_uuid, seq, kind, at_ms, data, bench_id, chain_hash, signature "
                                   "FROM events WHERE ")
                    + rowWhere + QStringLiteral(" ORDER BY record_uuid, seq")))
            return fail(q);
        while (q.next()) {
            const auto it = rows.find(q.value(0).toString());
            if (it == rows.end())
                continue; // an orphan, found by orphans()
            EventRow e;
            e.seq = q.value(1).toInt();
            e.kind = q.value(2).toString();
            e.atMs = q.value(3).toLongLong();
            e.data = q.value(4).toString();
            e.benchId = q.value(5).toString();
            e.hash = q.value(6).toString();
            e.signature = q.value(7).toString();
            it->second.events.append(std::move(e));
        }
        if (q.lastError().isValid())
            return fail(q);
        q.finish();

        // The subquery gives a non-null by_seq when a superseded_marks row names this mark; only
        // that fact is kept, in superseded_.
        if (!q.exec(QStringLiteral("SELECT m.id, m.record_uuid, m.seq, m.mark, m.passed, m.started_ms, m.board_id, "
                                   "m.operator_name, (SELECT s.by_seq FROM superseded_marks s WHERE s.mark_id = m.id) "
                                   "FROM record_marks m WHERE m.")
                    + rowWhere + QStringLiteral(" ORDER BY m.record_uuid, m.seq")))
            return fail(q);
        while (q.next()) {
            const auto it = rows.find(q.value(1).toString());
            if (it == rows.end())
                continue;
            MarkRow m;
            m.id = q.value(0).toLongLong();
            m.seq = q.value(2).toInt();
            m.mark = q.value(3).toString();
            m.passed = q.value(4);
            m.startedMs = q.value(5).toLongLong();
            m.boardId = q.value(6).toString();
            m.operatorName = q.value(7).toString();
            if (!q.value(8).isNull())
                superseded_.insert(m.id);
            it->second.marks.append(std::move(m));
        }
        if (q.lastError().isValid())
            return fail(q);
        q.finish();

        // Records are checked only after all three queries have filled every row of the page.
        for (auto &[uuid, row] : rows)
            check(row);
        return true;
    }

    void check(const RecordRow &r)
    {
        // Counts every record looked at, broken or not.
        ++out_.records;
        QStringList problems;
        checkChain(r, problems);
        checkMarks(r, problems);
        // A record with no events, or whose last event is neither ended nor interrupted, is listed
        // in notEnded but is not broken.
        const bool ended = !r.events.isEmpty()
                           && (r.events.constLast().kind == QLatin1String(kind::Ended)
                               || r.events.constLast().kind == QLatin1String("interrupted"));
        if (!ended)
            out_.notEnded << r.uuid;
        if (!problems.isEmpty())
            out_.broken.append(RecordProblem{r.uuid, problems});
    }

    void checkChain(const RecordRow &r, QStringList &problems)
    {
        if (r.hash.isEmpty()) {
            // Made before chaining, unless the database says chaining had
            // begun by then: then its link was taken away.
            if (bench_ && recordsBefore_ >= 0 && r.id > recordsBefore_)
                problems << QStringLiteral("header: no hash, but the record was made after chaining began");
            else
                out_.unchained << r.uuid;
            // One hashed event under an unhashed header is reported once, however many there are.
            for (const EventRow &e : r.events) {
                if (!e.hash.isEmpty()) {
                    problems << QStringLiteral("event %1: has a hash although its record has none").arg(e.seq);
                    break;
                }
            }
            // Only the first seq of each gap is named: seqs 1, 2 and 5 give "event 3 is missing",
            // and expected then jumps to 6.
            int expected = 1;
            for (const EventRow &e : r.events) {
                if (e.seq != expected)
                    problems << QStringLiteral("event %1 is missing").arg(expected);
                expected = e.seq + 1;
            }
            return;
        }
        // The chain continues from the header hash as stored, not the recomputed one, so a
        // tampered header is named alone.
        QByteArray previous = QByteArray::fromHex(r.hash.toLatin1());
        // The header link has no predecessor, so it is hashed onto an empty previous value.
        const QByteArray headerHash = chainHash(QByteArray(), headerChainText(r.uuid, r.header, r.benchId));
        if (headerHash.toHex() != r.hash.toLatin1())
            problems << QStringLiteral("header: hash does not match");
        // headBench, headSignature and headHash follow the newest link that has a hash; they start
        // at the header.
        QString headBench = r.benchId;
        QString headSignature = r.signature;
        QByteArray headHash = previous;
        // Every link names a bench whose key the database holds; only the
        // newest one's signature is verified (it seals the links before it).
        if (!r.events.isEmpty() && !keys_.contains(r.benchId))
            problems
                << QStringLiteral("header: signed by bench \"%1\", whose key is not in the database").arg(r.benchId);
        // Gaps are counted as for unchained records.
        int expected = 1;
        for (const EventRow &e : r.events) {
            if (e.seq != expected)
                problems << QStringLiteral("event %1 is missing: the chain is broken there").arg(expected);
            expected = e.seq + 1;
            // An event without a hash leaves previous and the head unchanged, so the next event is
            // checked against the last hashed link.
            if (e.hash.isEmpty()) {
                problems << QStringLiteral("event %1: has no hash").arg(e.seq);
                continue;
            }
            // The newest event's bench is checked after the loop, together with its signature, so
            // it is left out here and not named twice.
            if (&e != &r.events.constLast() && !keys_.contains(e.benchId))
                problems << QStringLiteral("event %1: signed by bench \"%2\", whose key is not in the database")
                                .arg(e.seq)
                                .arg(e.benchId);
            // The recomputed hash covers previous together with the seq, kind, time and data as
            // eventChainText receives them.
            const QByteArray hash = chainHash(previous, eventChainText(e.seq, e.kind, e.atMs, e.data));
            if (hash.toHex() != e.hash.toLatin1())
                problems << QStringLiteral("event %1: hash does not match").arg(e.seq);
            // The next link is checked against this one as stored, so one
            // altered event is named alone.
            previous = QByteArray::fromHex(e.hash.toLatin1());
            headBench = e.benchId;
            headSignature = e.signature;
            headHash = previous;
        }
        // The signature is checked over the newest link's stored hash bytes with its bench's key.
        // When the newest event lacks a hash, key, hash and signature come from the last hashed
        // link, while the label still names the last event. A missing key or a bad signature is
        // the only finding for the head; a foreign key is reported only once the signature
        // verifies.
        const auto key = keys_.constFind(headBench);
        const QString head = r.events.isEmpty() ? QStringLiteral("header")
                                                : QStringLiteral("event %1").arg(r.events.constLast().seq);
        if (key == keys_.constEnd())
            problems
                << QStringLiteral("%1: signed by bench \"%2\", whose key is not in the database").arg(head, headBench);
        else if (!verifySignature(*key, headHash, QByteArray::fromHex(headSignature.toLatin1())))
            problems << QStringLiteral("%1: signature does not verify").arg(head);
        else if (!ownBench_.isEmpty() && headBench != ownBench_)
            problems << QStringLiteral("%1: signed by bench \"%2\", a foreign key: this bench signs with \"%3\"")
                            .arg(head, headBench, ownBench_);
    }

    // The marks the history list reads must be the ones the events give.
    void checkMarks(const RecordRow &r, QStringList &problems)
    {
        // What the events say a mark should be: its name, and its verdict, which is null for none.
        struct Expected {
            QString name;
            QVariant passed;
        };
        std::map<int, Expected> expected;
        // Seq 0 stands for the header: every record expects an as-left mark there with no verdict.
        expected.emplace(0, Expected{QStringLiteral("as-left"), QVariant()});
        for (const EventRow &e : r.events) {
            // Only verification and ended events can give a mark, and markOf decides whether one
            // does.
            if (e.kind != QLatin1String(kind::Verification) && e.kind != QLatin1String(kind::Ended))
                continue;
            Event event;
            event.kind = e.kind;
            event.seq = e.seq;
            event.data = QJsonDocument::fromJson(e.data.toUtf8()).object();
            if (const std::optional<Mark> mark = markOf(event))
                expected.emplace(e.seq, Expected{mark->name, mark->passed});
        }
        QHash<QString, int> newest; // per mark name, the newest seq
        // The map runs in ascending seq, so the last write per name wins: if events 4 and 9 both
        // give mark X, newest[X] is 9.
        for (const auto &[seq, m] : expected)
            newest[m.name] = seq;
        // Every mark must carry the header's start in milliseconds, its board ID and its operator.
        const qint64 startedMs = r.header.startedAt.toMSecsSinceEpoch();
        QSet<int> found;
        for (const MarkRow &m : r.marks) {
            const auto it = expected.find(m.seq);
            const QString at = m.seq == 0 ? QStringLiteral("the header") : QStringLiteral("event %1").arg(m.seq);
            // A second mark at the same seq is reported once and not checked further.
            if (found.contains(m.seq)) {
                problems << QStringLiteral("mark of %1 is there twice").arg(at);
                continue;
            }
            found.insert(m.seq);
            if (it == expected.end()) {
                problems << QStringLiteral("%1 mark of %2 has no event that gives it").arg(m.mark, at);
                continue;
            }
            if (it->second.name != m.mark) {
                problems << QStringLiteral("mark of %1 says %2, the event gives %3").arg(at, m.mark, it->second.name);
                continue;
            }
            // Verdicts agree when both are null, or when both are set and both zero or both
            // nonzero; a stored 2 and an expected 1 agree.
            const bool samePassed = it->second.passed.isNull()
                                        ? m.passed.isNull()
                                        : !m.passed.isNull()
                                              && (m.passed.toInt() != 0) == (it->second.passed.toInt() != 0);
            if (!samePassed)
                problems << QStringLiteral("verdict mark of %1 says %2, events say %3")
                                .arg(at, verdictWord(m.passed), verdictWord(it->second.passed));
            if (m.startedMs != startedMs || m.boardId != r.header.boardId || m.operatorName != r.header.operatorName)
                problems << QStringLiteral("mark of %1 does not carry the record's board, operator and start").arg(at);
            // With events 4 and 9 giving X, the mark of event 4 must be in superseded_marks and
            // the mark of event 9 must not. m.mark equals the expected name here, since a mismatch
            // was skipped above.
            const bool shouldBeSuperseded = newest.value(m.mark) != m.seq;
            if (shouldBeSuperseded != superseded_.contains(m.id))
                problems << (shouldBeSuperseded
                                 ? QStringLiteral("%1 mark of %2 is still current although a later one replaced it")
                                 : QStringLiteral("%1 mark of %2 is marked replaced although it is the newest"))
                                .arg(m.mark, at);
        }
        // Then every mark the events give but no stored row carries is reported, the header's
        // included.
        for (const auto &[seq, m] : expected) {
            if (!found.contains(seq))
                problems << QStringLiteral("%1 has no %2 mark in the history list")
                                .arg(seq == 0 ? QStringLiteral("the header") : QStringLiteral("event %1").arg(seq),
                                     m.name);
        }
    }

    bool orphans()
    {
        QSqlQuery q(db_);
        // Runs once for events and once for record_marks; each uuid found gets its own entry per
        // table, appended rather than merged.
        const QString orphanEvents = QStringLiteral("SELECT DISTINCT t.record_uuid FROM %1 t WHERE NOT EXISTS "
                                                    "(SELECT 1 FROM records r WHERE r.uuid = t.record_uuid)");
        for (const char *table : {"events", "record_marks"}) {
            if (!q.exec(orphanEvents.arg(QLatin1String(table))))
                return fail(q);
            while (q.next())
                out_.broken.append(RecordProblem{
                    q.value(0).toString(), {QStringLiteral("%1 rows without the record").arg(QLatin1String(table))}});
        }
        // superseded_marks rows whose mark is gone are counted, not named, in general.
        if (!q.exec(QStringLiteral("SELECT count(*) FROM superseded_marks s WHERE NOT EXISTS "
                                   "(SELECT 1 FROM record_marks m WHERE m.id = s.mark_id)"))
            || !q.next())
            return fail(q);
        if (q.value(0).toLongLong() > 0)
            out_.general << QStringLiteral("%1 superseded_marks row(s) name no mark").arg(q.value(0).toLongLong());
        return true;
    }

    QSqlDatabase db_;
    Dialect dialect_;
    bool bench_;
    QString ownBench_;
    DatabaseCheck &out_;
    QHash<QString, QByteArray> keys_;
    qint64 recordsBefore_ = -1;
    QSet<qint64> superseded_;
};

// Merges into the first entry for the uuid, so outbox and server findings join that record's chain
// findings; otherwise a new entry is made.
void addRecordProblem(DatabaseCheck &check, const QString &uuid, const QString &problem)
{
    for (RecordProblem &p : check.broken) {
        if (p.uuid == uuid) {
            p.problems << problem;
            return;
        }
    }
    check.broken.append(RecordProblem{uuid, {problem}});
}

// The outbox of the bench's database: what is queued exists, and the
// acknowledged items are a prefix of the queue.
bool checkOutbox(const QSqlDatabase &db, DatabaseCheck &out)
{
    QSqlQuery q(db);
    // Seq 0 in the outbox stands for the record itself and is checked against records; any higher
    // seq stands for that record's event with the same seq.
    if (!q.exec(QStringLiteral("SELECT o.id, o.record_uuid, o.seq FROM outbox o WHERE "
                               "(o.seq = 0 AND NOT EXISTS (SELECT 1 FROM records r WHERE r.uuid = o.record_uuid)) OR "
                               "(o.seq > 0 AND NOT EXISTS (SELECT 1 FROM events e WHERE e.record_uuid = o.record_uuid "
                               "AND e.seq = o.seq))"))) {
        out.error = sqlError(q);
        return false;
    }
    while (q.next())
        addRecordProblem(out, q.value(1).toString(),
                         QStringLiteral("outbox row %1 queues item %2 for the server, which the database lacks")
                             .arg(q.value(0).toLongLong())
                             .arg(q.value(2).toInt()));
    // outbox_sent rows that name no queue row at all.
    if (!q.exec(QStringLiteral("SELECT s.outbox_id FROM outbox_sent s WHERE NOT EXISTS "
                               "(SELECT 1 FROM outbox o WHERE o.id = s.outbox_id)"))) {
        out.error = sqlError(q);
        return false;
    }
    while (q.next())
        out.general << QStringLiteral("outbox_sent row %1 says a queue entry was sent that was never queued")
                           .arg(q.value(0).toLongLong());
    // Acknowledgements are written in queue order; an entry left behind one
    // would never be sent.
    if (!q.exec(QStringLiteral("SELECT o.id, o.record_uuid, o.seq FROM outbox o WHERE "
                               "o.id < (SELECT coalesce(max(outbox_id), 0) FROM outbox_sent) AND NOT EXISTS "
                               "(SELECT 1 FROM outbox_sent s WHERE s.outbox_id = o.id) ORDER BY o.id"))) {
        out.error = sqlError(q);
        return false;
    }
    while (q.next())
        addRecordProblem(out, q.value(1).toString(),
                         QStringLiteral("item %1 is not marked sent although later items of the queue are "
                                        "(it would never be sent)")
                             .arg(q.value(2).toInt()));
    return true;
}

// The name is looked up in sqlite_master for SQLite, otherwise in the PostgreSQL catalogue for the
// current schema; a failing query reads as no table.
bool tableExists(const QSqlDatabase &db, Dialect dialect, const QString &table)
{
    QSqlQuery q(db);
    q.prepare(dialect == Dialect::Sqlite ? QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                                          "AND name = :t")
                                         : QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables WHERE "
                                                          "schemaname = current_schema() AND tablename = :t"));
    q.bindValue(QStringLiteral(":t"), table);
    return q.exec() && q.next() && q.value(0).toInt() > 0;
}

} // namespace

DatabaseCheck checkDatabase(const QSqlDatabase &db, Dialect dialect, bool bench, const QStringList &uuids,
                            const QString &where, const QString &ownBench)
{
    // out.read stays false on every early return, with error saying why; the only exception is a
    // database with no schema yet.
    DatabaseCheck out;
    out.where = where;
    const SchemaCheck schema = readSchemaVersion(db, dialect);
    if (!schema.ok) {
        out.error = schema.error;
        return out;
    }
    // Version 0 is a database with nothing in it: it is read, with no findings.
    if (schema.version == 0) {
        out.read = true; // nothing recorded yet
        return out;
    }
    // Schema 2 or later with a benches table is needed, since the keys come from it.
    if (schema.version < 2 || !tableExists(db, dialect, QStringLiteral("benches"))) {
        out.error = QStringLiteral("the database has not been brought up to date yet (schema %1)").arg(schema.version);
        return out;
    }
    Checker checker(db, dialect, bench, ownBench, out);
    // On failure Checker has set out.error; findings made before the failure stay in out.
    if (!checker.loadBenches() || !checker.run(uuids))
        return out;
    // The outbox is checked only for a bench's whole database that has one.
    if (bench && uuids.isEmpty() && tableExists(db, dialect, QStringLiteral("outbox")) && !checkOutbox(db, out))
        return out;
    out.read = true;
    return out;
}

void checkSentAgainstServer(const QSqlDatabase &local, const QSqlDatabase &server, DatabaseCheck &check)
{
    // Reads, per record, the highest seq the local outbox has acknowledged, then asks the server,
    // in IN lists of kBatch, for each record's highest event seq.
    QSqlQuery q(local);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT o.record_uuid, max(o.seq) FROM outbox o JOIN outbox_sent s "
                               "ON s.outbox_id = o.id GROUP BY o.record_uuid ORDER BY o.record_uuid"))) {
        // A failed query turns an already read check into an unread one that carries the error.
        check.read = false;
        check.error = sqlError(q);
        return;
    }
    QList<QPair<QString, int>> sent;
    while (q.next())
        sent.append({q.value(0).toString(), q.value(1).toInt()});
    q.finish();
    QSqlQuery s(server);
    for (qsizetype i = 0; i < sent.size(); i += kBatch) {
        QStringList quoted;
        for (const auto &[uuid, seq] : sent.mid(i, kBatch))
            quoted << sqlTextLiteral(uuid);
        // coalesce gives 0 for a server record with no events, matching seq 0, the record's
        // header, in the outbox.
        if (!s.exec(QStringLiteral("SELECT r.uuid, coalesce((SELECT max(e.seq) FROM events e WHERE "
                                   "e.record_uuid = r.uuid), 0) FROM records r WHERE r.uuid IN (")
                    + quoted.join(QLatin1Char(',')) + QLatin1Char(')'))) {
            check.read = false;
            check.error = sqlError(s);
            return;
        }
        QHash<QString, int> onServer;
        while (s.next())
            onServer.insert(s.value(0).toString(), s.value(1).toInt());
        // Being acknowledged up to 5 while the server's newest event is 3 gives "marked as sent up
        // to event 5, but the server has only up to event 3".
        for (const auto &[uuid, seq] : sent.mid(i, kBatch)) {
            const auto it = onServer.constFind(uuid);
            if (it == onServer.constEnd())
                addRecordProblem(check, uuid,
                                 QStringLiteral("marked as sent, but the server does not have the record"));
            else if (*it < seq)
                addRecordProblem(check, uuid,
                                 QStringLiteral("marked as sent up to event %1, but the server has only up to event %2")
                                     .arg(seq)
                                     .arg(*it));
        }
    }
}

} // namespace detail
} // namespace records
