/*
 * Writes calibration records into SQL tables and reads them back for the history list, for one
 * record, for the server outbox and for receipt times. ItemWriter prepares its statements once,
 * then stores each item in turn: it links the item into a signed hash chain when it has a bench
 * key, inserts the header row (seq 0) or the event row, adds a summary mark for events that change
 * the verdict, and queues an outbox row when asked. listRecords filters either the records or the
 * record_marks table and shows newest marks and corrections through correlated subqueries.
 * readOutbox rebuilds queued items with their links, and markSent acknowledges them by outbox id.
 */
#include "records/record_sql.h"

#include "records/chain.h"
#include "records/sql_util.h"

#include <QHash>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSysInfo>
#include <QTimeZone>

// Why the history list never reads the events table, and how it finds a
// record's verdict quickly although rows are never updated: a record cannot
// carry a "verdict" or "ended at" column that changes later. Instead every
// event that changes the summary (a verification run, the end of the
// connection) adds a small row to record_marks, committed with the event,
// holding copies of the record's fixed header fields the list filters on.
// A mark that a later one of the same kind replaces (a second as-left run)
// gets a row in superseded_marks in the same transaction. So:
// - the verdict of the records shown is the newest mark per record, one
//   index probe each (record_marks_newest);
// - "passed", "failed" and "no verdict" (every record begins with an
//   as-left mark without a verdict) are a range of the index
//   record_marks_verdict less the few superseded marks, read without
//   touching records or events, for the page and for the total count.
// The events table, ten or more times larger, is read only when one record
// is opened.

namespace records::detail {

namespace {

// Mark names stored in record_marks.mark; they are also pasted into SQL text with arg(), so they
// must stay free of quotes.
const QString kAsLeft = QStringLiteral("as-left");
const QString kAsFound = QStringLiteral("as-found");
const QString kEnded = QStringLiteral("ended");
const QString kInterrupted = QStringLiteral("interrupted");

// Every *_ms column holds milliseconds since the epoch; this is the one conversion used for
// writing them.
qint64 toMs(const QDateTime &t)
{
    return t.toMSecsSinceEpoch();
}

// Empty texts are stored as '' (the columns are NOT NULL); a null QString
// would bind as NULL.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// Empty or null text becomes a typed null, so the nullable header columns (corrects_uuid,
// operator_role, os_user) get SQL NULL; reading them back with toString() gives an empty string
// again.
QVariant nullableText(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// NULL means no verdict, either the seq-0 as-left mark or no mark at all (the subquery then yields
// NULL); any other value counts as a pass unless it is 0.
Verdict verdictOf(const QVariant &passed)
{
    if (passed.isNull())
        return Verdict::None;
    return passed.toInt() != 0 ? Verdict::Pass : Verdict::Fail;
}

// A correlated subquery for the given column of the highest-seq mark of that kind for r.uuid, so
// the outer query must name its records table r. Superseded marks are not excluded: the newest one
// by seq is always the one that superseded the rest.
QString newestMark(const QString &column, const QString &mark)
{
    return QStringLiteral("(SELECT n.%1 FROM record_marks n WHERE n.record_uuid = r.uuid AND n.mark = '%2' "
                          "ORDER BY n.seq DESC LIMIT 1)")
        .arg(column, mark);
}

// Header columns in this order: uuid, board_id, product_type, tool_version,
// program_version, host_name, operator_name, started_ms, corrects_uuid,
// operator_role, os_user (the last two null in records made before they were kept).
const QString kHeaderColumns = QStringLiteral(
    "r.uuid, r.board_id, r.product_type, r.tool_version, r.program_version, r.host_name, "
    "r.operator_name, r.started_ms, r.corrects_uuid, r.operator_role, r.os_user");
// Must equal the number of columns in kHeaderColumns; the columns a query appends after the header
// are read from this index on.
constexpr int kHeaderCount = 11;

// first is the index of the uuid column; the header fields follow it at first+1 to first+10, and
// the uuid itself is left to the caller. readOutbox passes 3 because id, record_uuid and seq come
// before it.
RecordHeader headerFrom(const QSqlQuery &q, int first)
{
    RecordHeader h;
    h.boardId = q.value(first + 1).toString();
    h.productType = q.value(first + 2).toString();
    h.toolVersion = q.value(first + 3).toString();
    h.programVersion = q.value(first + 4).toString();
    h.hostName = q.value(first + 5).toString();
    h.operatorName = q.value(first + 6).toString();
    h.startedAt = fromMs(q.value(first + 7).toLongLong());
    h.correctsRecord = q.value(first + 8).toString();
    h.operatorRole = q.value(first + 9).toString();
    h.osUser = q.value(first + 10).toString();
    return h;
}

// Text that is no JSON, or JSON that is no object, gives an empty object rather than an error.
QJsonObject parseData(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

// Always UTC, so a stored instant reads back the same whatever the local time zone is.
QDateTime fromMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

// Decides which events add a summary mark. "ended" and "interrupted" add a mark whose passed is
// NULL. A "verification" adds one only when its "as" is "left" or "found". For example
// {"as":"left","passed":true} gives as-left/1, {"as":"left"} gives as-left/0, and
// {"as":"found","completed":false} gives none. Any other event gives none.
std::optional<Mark> markOf(const Event &event)
{
    if (event.kind == QLatin1String(kind::Ended))
        return Mark{kEnded, QVariant(QMetaType::fromType<int>())};
    if (event.kind == QLatin1String(kind::Interrupted))
        return Mark{kInterrupted, QVariant(QMetaType::fromType<int>())};
    if (event.kind != QLatin1String(kind::Verification))
        return std::nullopt;
    const QString as = event.data.value(QStringLiteral("as")).toString();
    QString name;
    if (as == QLatin1String("left"))
        name = kAsLeft;
    else if (as == QLatin1String("found"))
        name = kAsFound;
    else
        return std::nullopt;
    // A run that was not completed (the tool stopped answering, the
    // operator cancelled) says nothing about the board.
    const QJsonValue completed = event.data.value(QStringLiteral("completed"));
    // Only an explicit false skips the run; a missing "completed" counts as a completed run.
    if (completed.isBool() && !completed.toBool())
        return std::nullopt;
    // A run that does not say it passed did not pass.
    const QJsonValue passed = event.data.value(QStringLiteral("passed"));
    return Mark{name, QVariant(passed.isBool() && passed.toBool() ? 1 : 0)};
}

// The statements are only bound to db here and are prepared on the first insert. key is kept as a
// pointer, so it must outlive the writer. With a null key nothing is signed here, and a link the
// item already carries is stored as it stands.
ItemWriter::ItemWriter(const QSqlDatabase &db, bool withOutbox, const BenchKey *key)
    : withOutbox_(withOutbox),
      key_(key),
      bench_(db),
      previous_(db),
      record_(db),
      event_(db),
      supersede_(db),
      mark_(db),
      outbox_(db)
{
}

// Returns at once after one success. When a bench key is set, it also inserts the bench's row; ON
// CONFLICT DO NOTHING lets this repeat for every writer of the same bench without failing.
bool ItemWriter::prepare(QString *error)
{
    if (prepared_)
        return true;
    // The casts tell PostgreSQL the types of values in a SELECT list.
    const bool ok =
        record_.prepare(QStringLiteral(
            "INSERT INTO records (uuid, board_id, product_type, tool_version, program_version, host_name, "
            "operator_name, started_ms, corrects_uuid, operator_role, os_user, bench_id, chain_hash, signature, "
            "chain_text) VALUES (:uuid, :board, :product, :tool, :program, :host, :operator, :started, :corrects, "
            ":role, :osuser, :bench, :hash, :signature, :text) ON CONFLICT DO NOTHING"))
        && event_.prepare(QStringLiteral(
            "INSERT INTO events (record_uuid, seq, kind, at_ms, data, bench_id, chain_hash, signature, chain_text) "
            "VALUES (:uuid, :seq, :kind, :at, :data, :bench, :hash, :signature, :text) ON CONFLICT DO NOTHING"))
        && bench_.prepare(QStringLiteral("INSERT INTO benches (bench_id, public_key, host_name, created_ms) "
                                         "VALUES (:bench, :key, :host, :created) ON CONFLICT DO NOTHING"))
        && previous_.prepare(
            QStringLiteral("SELECT r.chain_hash, (SELECT e.chain_hash FROM events e WHERE e.record_uuid = r.uuid "
                           "AND e.seq = CAST(:before AS INTEGER)) FROM records r WHERE r.uuid = :uuid"))
        && supersede_.prepare(QStringLiteral(
            "INSERT INTO superseded_marks (mark_id, by_seq) "
            "SELECT m.id, CAST(:by AS INTEGER) FROM record_marks m "
            "WHERE m.record_uuid = :uuid AND m.mark = CAST(:mark AS TEXT) AND m.seq < CAST(:before AS INTEGER) "
            "AND NOT EXISTS (SELECT 1 FROM superseded_marks s WHERE s.mark_id = m.id) "
            "ON CONFLICT DO NOTHING"))
        && mark_.prepare(QStringLiteral(
            "INSERT INTO record_marks (record_uuid, seq, mark, passed, at_ms, started_ms, board_id, operator_name) "
            "SELECT r.uuid, CAST(:seq AS INTEGER), CAST(:mark AS TEXT), CAST(:passed AS SMALLINT), "
            "CAST(:at AS BIGINT), r.started_ms, r.board_id, r.operator_name FROM records r WHERE r.uuid = :uuid "
            "ON CONFLICT DO NOTHING"))
        && (!withOutbox_
            || outbox_.prepare(QStringLiteral("INSERT INTO outbox (record_uuid, seq, queued_ms) "
                                              "VALUES (:uuid, :seq, :queued) ON CONFLICT DO NOTHING")));
    // Reports the first statement that holds an error; the preparation stops at the first failing
    // one, so the later ones still have none.
    if (!ok) {
        for (const QSqlQuery *q : {&record_, &event_, &bench_, &previous_, &supersede_, &mark_, &outbox_}) {
            if (q->lastError().isValid()) {
                *error = sqlError(*q);
                break;
            }
        }
        return false;
    }
    prepared_ = true;
    if (key_) {
        // The bench's public key goes with its records, so that its
        // signatures can be checked wherever they are.
        bench_.bindValue(QStringLiteral(":bench"), key_->id());
        // Stored as hex text, the same form that readOutbox decodes with fromHex.
        bench_.bindValue(QStringLiteral(":key"), QString::fromLatin1(key_->publicKey().toHex()));
        bench_.bindValue(QStringLiteral(":host"), text(QSysInfo::machineHostName()));
        bench_.bindValue(QStringLiteral(":created"), QDateTime::currentMSecsSinceEpoch());
        const bool ok = bench_.exec();
        if (!ok)
            *error = sqlError(bench_);
        bench_.finish();
        if (!ok) {
            // Reset so that the next call prepares everything again and retries the bench row.
            prepared_ = false;
            return false;
        }
    }
    return true;
}

// Fills item.link before the row is written. With a key, a header (seq 0) is chained from an empty
// previous hash and its canonical header text. An event is chained from the record's hash when seq
// is 1, and otherwise from event seq-1's hash; seq 3, for example, looks up event 2. The hash is
// chainHash(previous, text) and is signed with the bench key.
bool ItemWriter::link(Item &item, QString *error)
{
    Item::Link &l = item.link;
    // The header (seq 0) has no data text; an event received without one gets it from its data.
    if (!key_) {
        // The server stores the data as the bench stored it.
        if (item.seq > 0 && l.dataText.isNull())
            l.dataText = dataText(item.event.data);
        return true;
    }
    // The same text is written to the data column and hashed, so the stored row reproduces the
    // hash exactly.
    if (item.seq > 0)
        l.dataText = dataText(item.event.data);
    if (item.seq == 0) {
        l.previousHash.clear();
        l.text = headerChainText(item.recordUuid, item.header, key_->id());
    } else {
        previous_.bindValue(QStringLiteral(":before"), item.seq - 1);
        previous_.bindValue(QStringLiteral(":uuid"), text(item.recordUuid));
        if (!previous_.exec()) {
            *error = sqlError(previous_);
            return false;
        }
        QVariant previous;
        if (previous_.next())
            previous = previous_.value(item.seq == 1 ? 0 : 1);
        previous_.finish();
        // A record made before chaining (or whose link before is missing,
        // which the check reports) stays unchained.
        if (previous.isNull()) {
            // Any link the item carried in is dropped, so the row gets NULL bench, hash and
            // signature.
            l = Item::Link{};
            l.dataText = dataText(item.event.data);
            return true;
        }
        l.previousHash = QByteArray::fromHex(previous.toString().toLatin1());
        l.text = eventChainText(item.seq, item.event.kind, item.event.at.toMSecsSinceEpoch(), l.dataText);
    }
    l.benchId = key_->id();
    l.publicKey = key_->publicKey();
    l.hash = chainHash(l.previousHash, l.text);
    l.signature = key_->sign(l.hash);
    return true;
}

// First marks every earlier, not yet superseded mark of the same name in this record as superseded
// by seq, then adds the new mark with the record's started_ms, board_id and operator_name copied
// into it. Example: the seq-0 as-left mark, then an as-left run at seq 5, supersedes mark 0 and
// adds 5 with passed 1; a run at seq 9 then supersedes 5. If the record row is absent, the INSERT
// ... SELECT adds nothing and still succeeds.
bool ItemWriter::insertMark(const QString &recordUuid, int seq, const Mark &mark, const QDateTime &at, QString *error)
{
    supersede_.bindValue(QStringLiteral(":by"), seq);
    supersede_.bindValue(QStringLiteral(":uuid"), text(recordUuid));
    supersede_.bindValue(QStringLiteral(":mark"), mark.name);
    supersede_.bindValue(QStringLiteral(":before"), seq);
    const bool superseded = supersede_.exec();
    if (!superseded)
        *error = sqlError(supersede_);
    supersede_.finish();
    if (!superseded)
        return false;
    mark_.bindValue(QStringLiteral(":uuid"), text(recordUuid));
    mark_.bindValue(QStringLiteral(":seq"), seq);
    mark_.bindValue(QStringLiteral(":mark"), mark.name);
    mark_.bindValue(QStringLiteral(":passed"), mark.passed);
    mark_.bindValue(QStringLiteral(":at"), toMs(at));
    const bool marked = mark_.exec();
    if (!marked)
        *error = sqlError(mark_);
    mark_.finish();
    return marked;
}

// Stops at the first failing statement, with error set. It writes no transaction of its own, so
// whatever commits or rolls back the rows is up to the caller.
bool ItemWriter::insert(Item &item, QString *error)
{
    if (!prepare(error) || !link(item, error))
        return false;
    const Item::Link &l = item.link;
    // An item counts as chained when its link has a hash; an unchained row gets NULL in all four
    // link columns.
    const bool chained = !l.hash.isEmpty();
    auto bindLink = [&](QSqlQuery &q) {
        q.bindValue(QStringLiteral(":bench"), chained ? QVariant(l.benchId) : QVariant(QMetaType::fromType<QString>()));
        q.bindValue(QStringLiteral(":hash"),
                    chained ? QVariant(QString::fromLatin1(l.hash.toHex())) : QVariant(QMetaType::fromType<QString>()));
        q.bindValue(QStringLiteral(":signature"), chained ? QVariant(QString::fromLatin1(l.signature.toHex()))
                                                          : QVariant(QMetaType::fromType<QString>()));
        // The bench rebuilds the canonical text from the row; the server
        // keeps it, to recompute the hash on receipt.
        q.bindValue(QStringLiteral(":text"), chained && !withOutbox_ ? QVariant(QString::fromUtf8(l.text))
                                                                     : QVariant(QMetaType::fromType<QString>()));
    };
    // Without its own key the writer stores items signed elsewhere, so it records the sender
    // bench's public key when a bench ID differs from the last one seen. Only the last ID is
    // remembered, so alternating benches repeat the insert, which ON CONFLICT DO NOTHING absorbs.
    if (!key_ && chained && !l.publicKey.isEmpty() && l.benchId != lastBench_) {
        bench_.bindValue(QStringLiteral(":bench"), l.benchId);
        bench_.bindValue(QStringLiteral(":key"), QString::fromLatin1(l.publicKey.toHex()));
        bench_.bindValue(QStringLiteral(":host"), text(item.header.hostName));
        bench_.bindValue(QStringLiteral(":created"), QDateTime::currentMSecsSinceEpoch());
        const bool ok = bench_.exec();
        if (!ok)
            *error = sqlError(bench_);
        bench_.finish();
        if (!ok)
            return false;
        lastBench_ = l.benchId;
    }
    // finish() releases each statement's result, so the same prepared query can run again for the
    // next item.
    auto run = [error](QSqlQuery &q) {
        const bool ok = q.exec();
        if (!ok)
            *error = sqlError(q);
        q.finish();
        return ok;
    };

    // seq 0 is the record's header row; every event has seq 1 or more.
    if (item.seq == 0) {
        const RecordHeader &h = item.header;
        record_.bindValue(QStringLiteral(":uuid"), text(item.recordUuid));
        record_.bindValue(QStringLiteral(":board"), text(h.boardId));
        record_.bindValue(QStringLiteral(":product"), text(h.productType));
        record_.bindValue(QStringLiteral(":tool"), text(h.toolVersion));
        record_.bindValue(QStringLiteral(":program"), text(h.programVersion));
        record_.bindValue(QStringLiteral(":host"), text(h.hostName));
        record_.bindValue(QStringLiteral(":operator"), text(h.operatorName));
        record_.bindValue(QStringLiteral(":started"), toMs(h.startedAt));
        record_.bindValue(QStringLiteral(":corrects"), nullableText(h.correctsRecord));
        record_.bindValue(QStringLiteral(":role"), nullableText(h.operatorRole));
        record_.bindValue(QStringLiteral(":osuser"), nullableText(h.osUser));
        bindLink(record_);
        if (!run(record_))
            return false;
        // Every record starts with an as-left mark without a verdict, which
        // its first as-left verification supersedes: "no verdict" is then
        // found like "passed" and "failed", without looking at every record.
        if (!insertMark(item.recordUuid, 0, Mark{kAsLeft, QVariant(QMetaType::fromType<int>())}, h.startedAt, error))
            return false;
    } else {
        const Event &e = item.event;
        event_.bindValue(QStringLiteral(":uuid"), text(item.recordUuid));
        event_.bindValue(QStringLiteral(":seq"), item.seq);
        event_.bindValue(QStringLiteral(":kind"), text(e.kind));
        event_.bindValue(QStringLiteral(":at"), toMs(e.at));
        // The data column gets the link's data text, the exact text that was hashed, rather than a
        // fresh serialisation of the event.
        event_.bindValue(QStringLiteral(":data"), l.dataText);
        bindLink(event_);
        if (!run(event_))
            return false;
        // Only events for which markOf() gives a mark touch record_marks; all the others leave the
        // history list's summary as it was.
        if (const std::optional<Mark> mark = markOf(e)) {
            if (!insertMark(item.recordUuid, item.seq, *mark, e.at, error))
                return false;
        }
    }
    // Every item, the header included, gets an outbox row; its auto-assigned id gives the order in
    // which readOutbox sends them.
    if (withOutbox_) {
        outbox_.bindValue(QStringLiteral(":uuid"), text(item.recordUuid));
        outbox_.bindValue(QStringLiteral(":seq"), item.seq);
        outbox_.bindValue(QStringLiteral(":queued"), QDateTime::currentMSecsSinceEpoch());
        if (!run(outbox_))
            return false;
    }
    return true;
}

namespace {
// A column of the newest record that corrects r.
QString newestCorrection(const QString &column)
{
    // Ordered by started_ms and then by uuid, so two corrections started in the same millisecond
    // still give one fixed answer.
    return QStringLiteral("(SELECT c.%1 FROM records c WHERE c.corrects_uuid = r.uuid "
                          "ORDER BY c.started_ms DESC, c.uuid DESC LIMIT 1)")
        .arg(column);
}

// Whether the record (its uuid the column given) has a verification, ended
// or only started, whose "references" name the serial bound as :reference.
// Unlike the rest of the list this reads the events, of the records the
// other conditions leave, one index probe each: a recall is rare. Data
// that is no JSON, or "references" that is no array of objects, names
// nothing (and never stops the list).
QString namesReference(const QSqlDatabase &db, const QString &uuidColumn)
{
    // The two event kinds are pasted into the SQL as a literal list.
    const QString kinds = QStringLiteral("('%1', '%2')")
                              .arg(QLatin1String(kind::Verification), QLatin1String(kind::OperationStarted));
    // Any driver other than QPSQL gets the SQLite JSON form. In the PostgreSQL form, "references"
    // that is not an array is replaced by an empty one, and ->> on an element that is not an
    // object yields NULL, so it never matches.
    if (db.driverName() == QLatin1String("QPSQL")) {
        return QStringLiteral("EXISTS (SELECT 1 FROM events e CROSS JOIN LATERAL jsonb_array_elements(CASE WHEN "
                              "jsonb_typeof(e.data::jsonb -> 'references') = 'array' THEN e.data::jsonb -> "
                              "'references' ELSE '[]'::jsonb END) AS j(value) WHERE e.record_uuid = %1 "
                              "AND e.kind IN %2 AND j.value ->> 'serial' = CAST(:reference AS TEXT))")
            .arg(uuidColumn, kinds);
    }
    return QStringLiteral("EXISTS (SELECT 1 FROM events e, json_each(CASE WHEN json_valid(e.data) THEN CASE WHEN "
                          "json_type(e.data, '$.references') = 'array' THEN e.data END END, '$.references') j "
                          "WHERE e.record_uuid = %1 AND e.kind IN %2 AND CASE WHEN j.type = 'object' THEN "
                          "json_extract(j.value, '$.serial') END = :reference)")
        .arg(uuidColumn, kinds);
}
} // namespace

// First counts the matching records with the same WHERE, then reads one page of summaries. With a
// verdict filter the rows come from record_marks: each record has exactly one as-left mark that is
// not superseded, so each matching record appears once. An error sets page.error and leaves rows
// empty. A limit of 0 or less, or an offset at or past the total, returns only the count.
Page listRecords(const QSqlDatabase &db, const Filter &filter, int offset, int limit, bool onlyUnsent)
{
    Page page;
    // A filter by verdict reads the marks, any other the records; both carry
    // the columns filtered on.
    const bool byVerdictMark = filter.verdict.has_value();
    // The marks carry copies of board_id, operator_name and started_ms, so the same conditions
    // work on either table through this prefix.
    const QString t = byVerdictMark ? QStringLiteral("m.") : QStringLiteral("r.");
    QStringList conditions;
    QList<QPair<QString, QVariant>> binds;
    if (byVerdictMark) {
        // A record without an as-left verification still has its seq-0 mark not superseded, which
        // is what IS NULL finds.
        const QString passed = *filter.verdict == Verdict::None   ? QStringLiteral("IS NULL")
                               : *filter.verdict == Verdict::Pass ? QStringLiteral("= 1")
                                                                  : QStringLiteral("= 0");
        conditions << QStringLiteral("m.mark = '%1' AND m.passed %2").arg(kAsLeft, passed)
                   << QStringLiteral("NOT EXISTS (SELECT 1 FROM superseded_marks s WHERE s.mark_id = m.id)");
    }
    if (!filter.boardId.isEmpty()) {
        conditions << t + QStringLiteral("board_id = :board");
        binds.append({QStringLiteral(":board"), filter.boardId});
    }
    if (!filter.operatorName.isEmpty()) {
        conditions << t + QStringLiteral("operator_name = :operator");
        binds.append({QStringLiteral(":operator"), filter.operatorName});
    }
    // The configuration records have their own product type and no board.
    // Their header has the mark of no verdict too, which does not make them
    // calibrations without one.
    if (byVerdictMark) {
        // The count query has no records alias, so the product type is checked through a subquery
        // on records x.
        conditions << QStringLiteral("%1 EXISTS (SELECT 1 FROM records x WHERE x.uuid = m.record_uuid "
                                     "AND x.product_type = '%2')")
                          .arg(filter.configuration ? QString() : QStringLiteral("NOT"),
                               QLatin1String(kConfigurationProduct));
    } else {
        // A NULL product type counts as a calibration, not a configuration.
        conditions << (filter.configuration
                           ? QStringLiteral("r.product_type = '%1'").arg(QLatin1String(kConfigurationProduct))
                           : QStringLiteral("(r.product_type IS NULL OR r.product_type <> '%1')")
                                 .arg(QLatin1String(kConfigurationProduct)));
    }
    // from is inclusive and to is exclusive, both compared with the record's start time.
    if (filter.from.isValid()) {
        conditions << t + QStringLiteral("started_ms >= :from");
        binds.append({QStringLiteral(":from"), toMs(filter.from)});
    }
    if (filter.to.isValid()) {
        conditions << t + QStringLiteral("started_ms < :to");
        binds.append({QStringLiteral(":to"), toMs(filter.to)});
    }
    if (!filter.referenceSerial.isEmpty()) {
        conditions << namesReference(db, byVerdictMark ? QStringLiteral("m.record_uuid") : QStringLiteral("r.uuid"));
        binds.append({QStringLiteral(":reference"), filter.referenceSerial});
    }
    // Selects records with any outbox entry whose id is past the newest acknowledged one.
    if (onlyUnsent) {
        conditions << (byVerdictMark ? QStringLiteral("m.record_uuid") : QStringLiteral("r.uuid"))
                          + QStringLiteral(" IN (SELECT o.record_uuid FROM outbox o WHERE o.id > "
                                           "(SELECT coalesce(max(outbox_id), 0) FROM outbox_sent))");
    }
    // The product-type condition is always added, so the WHERE is never empty here.
    const QString where = conditions.isEmpty() ? QString()
                                               : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    const QString from = byVerdictMark ? QStringLiteral(" FROM record_marks m") : QStringLiteral(" FROM records r");

    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT count(*)") + from + where)) {
        page.error = sqlError(q);
        return page;
    }
    for (const auto &[name, value] : binds)
        q.bindValue(name, value);
    if (!q.exec() || !q.next()) {
        page.error = sqlError(q);
        return page;
    }
    page.total = q.value(0).toLongLong();
    q.finish();
    if (limit <= 0 || offset >= page.total)
        return page;

    // After the 11 header columns come the as-left and as-found verdicts, the ended and
    // interrupted times, and the newest correction's uuid, operator and start, at kHeaderCount to
    // kHeaderCount+6. The second ORDER BY key keeps the pages stable when start times are equal.
    const QString select = QStringLiteral("SELECT ") + kHeaderColumns + QStringLiteral(", ")
                           + newestMark(QStringLiteral("passed"), kAsLeft) + QStringLiteral(", ")
                           + newestMark(QStringLiteral("passed"), kAsFound) + QStringLiteral(", ")
                           + newestMark(QStringLiteral("at_ms"), kEnded) + QStringLiteral(", ")
                           + newestMark(QStringLiteral("at_ms"), kInterrupted) + QStringLiteral(", ")
                           + newestCorrection(QStringLiteral("uuid")) + QStringLiteral(", ")
                           + newestCorrection(QStringLiteral("operator_name")) + QStringLiteral(", ")
                           + newestCorrection(QStringLiteral("started_ms")) + from
                           + (byVerdictMark ? QStringLiteral(" JOIN records r ON r.uuid = m.record_uuid") : QString())
                           + where
                           + QStringLiteral(" ORDER BY %1started_ms DESC, %2 DESC LIMIT :limit OFFSET :offset")
                                 .arg(t, byVerdictMark ? QStringLiteral("m.record_uuid") : QStringLiteral("r.uuid"));
    if (!q.prepare(select)) {
        page.error = sqlError(q);
        return page;
    }
    for (const auto &[name, value] : binds)
        q.bindValue(name, value);
    q.bindValue(QStringLiteral(":limit"), limit);
    q.bindValue(QStringLiteral(":offset"), offset);
    if (!q.exec()) {
        page.error = sqlError(q);
        return page;
    }
    while (q.next()) {
        Summary s;
        s.uuid = q.value(0).toString();
        s.header = headerFrom(q, 0);
        s.verdict = verdictOf(q.value(kHeaderCount));
        s.asFound = verdictOf(q.value(kHeaderCount + 1));
        if (!q.value(kHeaderCount + 2).isNull())
            s.endedAt = fromMs(q.value(kHeaderCount + 2).toLongLong());
        // A record with an interrupted mark, or with no ended mark at all (still open, or the
        // program was killed), shows as interrupted.
        s.interrupted = !q.value(kHeaderCount + 3).isNull() || !s.endedAt.isValid();
        s.correctedBy = q.value(kHeaderCount + 4).toString();
        s.correctedByOperator = q.value(kHeaderCount + 5).toString();
        if (!q.value(kHeaderCount + 6).isNull())
            s.correctedAt = fromMs(q.value(kHeaderCount + 6).toLongLong());
        page.rows.append(s);
    }
    // An error while stepping through the rows discards the rows already read, so a page is either
    // whole or empty.
    if (q.lastError().isValid()) {
        page.rows.clear();
        page.error = sqlError(q);
    }
    return page;
}

// Maps each record started in [from, to) to the "station" value of its latest "station" event. The
// rows come in no set order, so the event with the highest seq wins: with seq 4 read before seq 2,
// seq 2 is skipped. Records without such an event are left out. The hash is not cleared first, so
// entries already in it stay.
bool readStations(const QSqlDatabase &db, const QDateTime &from, const QDateTime &to, QHash<QString, QString> *stations,
                  QString *error)
{
    QString sql = QStringLiteral("SELECT e.record_uuid, e.seq, e.data FROM events e JOIN records r ON r.uuid = "
                                 "e.record_uuid WHERE e.kind = 'station'");
    if (from.isValid())
        sql += QStringLiteral(" AND r.started_ms >= :from");
    if (to.isValid())
        sql += QStringLiteral(" AND r.started_ms < :to");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        *error = sqlError(q);
        return false;
    }
    if (from.isValid())
        q.bindValue(QStringLiteral(":from"), toMs(from));
    if (to.isValid())
        q.bindValue(QStringLiteral(":to"), toMs(to));
    if (!q.exec()) {
        *error = sqlError(q);
        return false;
    }
    QHash<QString, int> lastSeq;
    while (q.next()) {
        const QString uuid = q.value(0).toString();
        const int seq = q.value(1).toInt();
        if (const auto kept = lastSeq.constFind(uuid); kept != lastSeq.cend() && kept.value() > seq)
            continue;
        lastSeq.insert(uuid, seq);
        const QJsonObject data = QJsonDocument::fromJson(q.value(2).toString().toUtf8()).object();
        stations->insert(uuid, data.value(QStringLiteral("station")).toString());
    }
    return true;
}

// Returns nullopt with an empty error when there is no such record, and nullopt with the error
// when a query fails. The header, both verdicts and the newest correction come from one row; the
// events follow in seq order.
std::optional<Record> readRecord(const QSqlDatabase &db, const QString &uuid, QString *error)
{
    error->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT ") + kHeaderColumns + QStringLiteral(", ")
                   + newestMark(QStringLiteral("passed"), kAsLeft) + QStringLiteral(", ")
                   + newestMark(QStringLiteral("passed"), kAsFound) + QStringLiteral(", ")
                   + newestCorrection(QStringLiteral("uuid")) + QStringLiteral(", ")
                   + newestCorrection(QStringLiteral("operator_name")) + QStringLiteral(", ")
                   + newestCorrection(QStringLiteral("started_ms"))
                   + QStringLiteral(" FROM records r WHERE r.uuid = :uuid"))) {
        *error = sqlError(q);
        return std::nullopt;
    }
    q.bindValue(QStringLiteral(":uuid"), uuid);
    if (!q.exec()) {
        *error = sqlError(q);
        return std::nullopt;
    }
    // No row and no error means the record does not exist; error stays as cleared at the top.
    if (!q.next()) {
        if (q.lastError().isValid())
            *error = sqlError(q);
        return std::nullopt;
    }
    Record record;
    record.uuid = q.value(0).toString();
    record.header = headerFrom(q, 0);
    record.verdict = verdictOf(q.value(kHeaderCount));
    record.asFound = verdictOf(q.value(kHeaderCount + 1));
    record.correctedBy = q.value(kHeaderCount + 2).toString();
    record.correctedByOperator = q.value(kHeaderCount + 3).toString();
    if (!q.value(kHeaderCount + 4).isNull())
        record.correctedAt = fromMs(q.value(kHeaderCount + 4).toLongLong());
    q.finish();

    if (!q.prepare(
            QStringLiteral("SELECT seq, kind, at_ms, data FROM events WHERE record_uuid = :uuid ORDER BY seq"))) {
        *error = sqlError(q);
        return std::nullopt;
    }
    q.bindValue(QStringLiteral(":uuid"), uuid);
    if (!q.exec()) {
        *error = sqlError(q);
        return std::nullopt;
    }
    while (q.next()) {
        Event e;
        e.seq = q.value(0).toInt();
        e.kind = q.value(1).toString();
        e.at = fromMs(q.value(2).toLongLong());
        e.data = withParameterNames(parseData(q.value(3).toString()));
        record.events.append(e);
    }
    if (q.lastError().isValid()) {
        *error = sqlError(q);
        return std::nullopt;
    }
    // Unlike listRecords, this derives interrupted from the events themselves: an "interrupted"
    // event, or no "ended" event at all.
    bool ended = false;
    for (const Event &e : std::as_const(record.events)) {
        ended = ended || e.kind == QLatin1String(kind::Ended);
        record.interrupted = record.interrupted || e.kind == QLatin1String(kind::Interrupted);
    }
    record.interrupted = record.interrupted || !ended;
    return record;
}

namespace {
const QString kUnsent = QStringLiteral("o.id > (SELECT coalesce(max(outbox_id), 0) FROM outbox_sent)");
}

// Reads up to max unsent entries in outbox id order and rebuilds each item: the header for seq 0,
// the event for seq 1 or more, and the chain link when the row was chained. The link's canonical
// text is rebuilt from the stored values, because a bench writes chain_text as NULL. Any failure
// clears entries, so no partial batch can be sent out of order.
bool readOutbox(const QSqlDatabase &db, int max, QList<OutboxEntry> *entries, QString *error)
{
    entries->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Entries are acknowledged in order, oldest first, so the acknowledged
    // ones are always a prefix of the outbox and the first unsent entry is
    // the one after the newest acknowledgement.
    if (!q.prepare(QStringLiteral("SELECT o.id, o.record_uuid, o.seq, ") + kHeaderColumns
                   + QStringLiteral(", e.kind, e.at_ms, e.data, "
                                    // The link: bench, hash, signature, public key, previous hash
                                    "CASE WHEN o.seq = 0 THEN r.bench_id ELSE e.bench_id END, "
                                    "CASE WHEN o.seq = 0 THEN r.chain_hash ELSE e.chain_hash END, "
                                    "CASE WHEN o.seq = 0 THEN r.signature ELSE e.signature END, "
                                    "(SELECT b.public_key FROM benches b WHERE b.bench_id = "
                                    "CASE WHEN o.seq = 0 THEN r.bench_id ELSE e.bench_id END), "
                                    "CASE WHEN o.seq = 1 THEN r.chain_hash WHEN o.seq > 1 THEN "
                                    "(SELECT p.chain_hash FROM events p WHERE p.record_uuid = o.record_uuid "
                                    "AND p.seq = o.seq - 1) END "
                                    "FROM outbox o "
                                    "LEFT JOIN records r ON r.uuid = o.record_uuid "
                                    "LEFT JOIN events e ON e.record_uuid = o.record_uuid AND e.seq = o.seq WHERE ")
                   + kUnsent + QStringLiteral(" ORDER BY o.id LIMIT :max"))) {
        *error = sqlError(q);
        return false;
    }
    q.bindValue(QStringLiteral(":max"), max);
    if (!q.exec()) {
        *error = sqlError(q);
        return false;
    }
    while (q.next()) {
        OutboxEntry entry;
        entry.id = q.value(0).toLongLong();
        entry.item.recordUuid = q.value(1).toString();
        entry.item.seq = q.value(2).toInt();
        // Column layout: 0 id, 1 record uuid, 2 seq, 3 to 13 header, 14 to 16 kind, at_ms and
        // data, 17 to 21 bench, hash, signature, public key and previous hash.
        const int event = 3 + kHeaderCount; // kind, at_ms, data
        const int link = event + 3;         // bench, hash, signature, public key, previous hash
        if (q.value(3).isNull() || (entry.item.seq > 0 && q.value(event).isNull())) {
            // Items and their outbox rows are written in one transaction, so
            // this is a damaged database; sending past it would break the order.
            *error = QStringLiteral("the bench's records database lacks item %1 of record %2, which is queued "
                                    "for the server")
                         .arg(entry.item.seq)
                         .arg(entry.item.recordUuid);
            entries->clear();
            return false;
        }
        if (entry.item.seq == 0) {
            entry.item.header = headerFrom(q, 3);
        } else {
            entry.item.event.seq = entry.item.seq;
            entry.item.event.kind = q.value(event).toString();
            entry.item.event.at = fromMs(q.value(event + 1).toLongLong());
            entry.item.event.data = parseData(q.value(event + 2).toString());
        }
        // The hash column decides whether the item was chained; for seq 0 the previous-hash column
        // is NULL, which gives an empty previous hash.
        if (!q.value(link + 1).isNull()) {
            Item::Link &l = entry.item.link;
            l.benchId = q.value(link).toString();
            l.hash = QByteArray::fromHex(q.value(link + 1).toString().toLatin1());
            l.signature = QByteArray::fromHex(q.value(link + 2).toString().toLatin1());
            l.publicKey = QByteArray::fromHex(q.value(link + 3).toString().toLatin1());
            l.previousHash = QByteArray::fromHex(q.value(link + 4).toString().toLatin1());
            if (entry.item.seq == 0) {
                l.text = headerChainText(entry.item.recordUuid, entry.item.header, l.benchId);
            } else {
                l.dataText = q.value(event + 2).toString();
                l.text = eventChainText(entry.item.seq, entry.item.event.kind, entry.item.event.at.toMSecsSinceEpoch(),
                                        l.dataText);
            }
        } else if (entry.item.seq > 0) {
            // An unchained event still carries its stored data text, so the server keeps the data
            // exactly as the bench stored it.
            entry.item.link.dataText = q.value(event + 2).toString();
        }
        entries->append(entry);
    }
    if (q.lastError().isValid()) {
        *error = sqlError(q);
        entries->clear();
        return false;
    }
    return true;
}

// Returns -1, with error set, when the count fails.
qint64 outboxPending(const QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM outbox o WHERE ") + kUnsent) || !q.next()) {
        *error = sqlError(q);
        return -1;
    }
    return q.value(0).toLongLong();
}

// Counts unsent outbox entries of one record; -1, with error set, on failure.
qint64 outboxPendingOf(const QSqlDatabase &db, const QString &recordUuid, QString *error)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT count(*) FROM outbox o WHERE o.record_uuid = :uuid AND ") + kUnsent)) {
        *error = sqlError(q);
        return -1;
    }
    q.bindValue(QStringLiteral(":uuid"), recordUuid);
    if (!q.exec() || !q.next()) {
        *error = sqlError(q);
        return -1;
    }
    return q.value(0).toLongLong();
}

// Acknowledges all ids with one timestamp; an id acknowledged twice is ignored. Because unsent
// means an id above the largest acknowledged one, acknowledging one id also counts every earlier
// id as sent. It stops at the first failure and leaves the ids before it acknowledged.
bool markSent(const QSqlDatabase &db, const QList<qint64> &ids, QString *error)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO outbox_sent (outbox_id, sent_ms) VALUES (:id, :sent) "
                                  "ON CONFLICT DO NOTHING"))) {
        *error = sqlError(q);
        return false;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (qint64 id : ids) {
        q.bindValue(QStringLiteral(":id"), id);
        q.bindValue(QStringLiteral(":sent"), now);
        if (!q.exec()) {
            *error = sqlError(q);
            return false;
        }
    }
    return true;
}

// Returns which of the uuids exist as records, querying at most 500 literals per IN list. Each
// uuid goes into the SQL through sqlTextLiteral. Any error returns an empty set, even when earlier
// chunks found records; an empty list runs no query.
QSet<QString> recordsPresent(const QSqlDatabase &db, const QStringList &uuids, QString *error)
{
    QSet<QString> present;
    constexpr int kChunk = 500;
    for (qsizetype first = 0; first < uuids.size(); first += kChunk) {
        QStringList literals;
        for (const QString &uuid : uuids.mid(first, kChunk))
            literals << sqlTextLiteral(uuid);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(
                QStringLiteral("SELECT uuid FROM records WHERE uuid IN (%1)").arg(literals.join(QLatin1Char(','))))) {
            *error = sqlError(q);
            return {};
        }
        while (q.next())
            present.insert(q.value(0).toString());
    }
    return present;
}

// Fills the record's and its events' received_at times. The header row is tagged with seq -1 so
// that it cannot collide with an event seq. Rows with a NULL time are skipped, and events with no
// receipt get an invalid QDateTime.
bool readReceipts(const QSqlDatabase &db, Record *record, QString *error)
{
    // As milliseconds since the epoch, so that no driver's idea of time
    // zones comes between.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT CAST(-1 AS INTEGER), CAST(floor(extract(epoch FROM received_at) * 1000) "
                                  "AS BIGINT) FROM records WHERE uuid = :uuid UNION ALL "
                                  "SELECT seq, CAST(floor(extract(epoch FROM received_at) * 1000) AS BIGINT) "
                                  "FROM events WHERE record_uuid = :uuid2"))) {
        *error = sqlError(q);
        return false;
    }
    q.bindValue(QStringLiteral(":uuid"), record->uuid);
    q.bindValue(QStringLiteral(":uuid2"), record->uuid);
    if (!q.exec()) {
        *error = sqlError(q);
        return false;
    }
    QHash<int, QDateTime> bySeq;
    while (q.next()) {
        if (q.value(1).isNull())
            continue;
        const QDateTime at = fromMs(q.value(1).toLongLong());
        if (q.value(0).toInt() < 0)
            record->receivedAt = at;
        else
            bySeq.insert(q.value(0).toInt(), at);
    }
    for (Event &e : record->events)
        e.receivedAt = bySeq.value(e.seq);
    return true;
}

} // namespace records::detail
