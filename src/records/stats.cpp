/*
 * Turns calibration records into yield figures. gatherRows reads summaries from the store within
 * the time bounds, attaches each record's station, and keeps only those of the chosen station.
 * computeYield then orders the test records by start time and uuid. It counts each board's first
 * record with a verdict as its first test and any later ones as retests, both in total and per
 * station. Corrections do not count as tests of their own; instead their verdict replaces that of
 * the record they correct.
 */
#include "records/stats.h"

#include "records/record_store.h"
#include "records/tr.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace records::stats {

namespace {

// Ties in start time fall back to the uuid, so the order does not depend on the input order. That
// order decides which record counts as a board's first test.
bool testedBefore(const Row *a, const Row *b)
{
    const qint64 at = a->startedAt.toMSecsSinceEpoch();
    const qint64 bt = b->startedAt.toMSecsSinceEpoch();
    return at != bt ? at < bt : a->uuid < b->uuid;
}

} // namespace

std::optional<double> Counts::firstPassYield() const
{
    // With no first-tested boards there is no yield, rather than a division by zero.
    if (firstTested <= 0)
        return std::nullopt;
    return double(firstPassed) / firstTested;
}

Yield computeYield(const QList<Row> &rows)
{
    // A correction's verdict stands for the record it corrects.
    QHash<QString, const Row *> byUuid;
    byUuid.reserve(rows.size());
    for (const Row &r : rows)
        byUuid.insert(r.uuid, &r);
    // When the correcting record is not among the rows, the record keeps its own verdict.
    auto verdictOf = [&byUuid](const Row &r) {
        if (!r.correctedBy.isEmpty()) {
            if (const Row *c = byUuid.value(r.correctedBy))
                return c->verdict;
        }
        return r.verdict;
    };

    QList<const Row *> tests;
    tests.reserve(rows.size());
    for (const Row &r : rows) {
        // Rows that correct another record are left out here; they count only by lending their
        // verdict through verdictOf.
        if (r.correctsRecord.isEmpty())
            tests << &r;
    }
    std::sort(tests.begin(), tests.end(), testedBefore);

    Yield y;
    QMap<QString, Counts> stations;
    QMap<QString, QSet<QString>> stationBoards;
    QSet<QString> boards;
    QHash<QString, int> verdicts; // records with a verdict so far, per board
    for (const Row *r : std::as_const(tests)) {
        Counts &station = stations[r->station];
        const Verdict verdict = verdictOf(*r);
        // Every test counts as a record, whether or not it has a board ID or a verdict.
        for (Counts *c : {&y.total, &station}) {
            ++c->records;
            if (verdict != Verdict::None)
                ++c->recordsWithVerdict;
        }
        if (r->boardId.isEmpty())
            continue;
        boards.insert(r->boardId);
        stationBoards[r->station].insert(r->boardId);
        if (verdict == Verdict::None)
            continue;
        // before counts this board's earlier verdict records across all stations, so a retest is
        // charged to the station where it happened. For example, a pass at station A followed by a
        // fail at B gives A firstTested 1 and firstPassed 1, and B retests 1.
        const int before = verdicts.value(r->boardId);
        verdicts.insert(r->boardId, before + 1);
        for (Counts *c : {&y.total, &station}) {
            if (before == 0) {
                ++c->firstTested;
                if (verdict == Verdict::Pass)
                    ++c->firstPassed;
            } else {
                ++c->retests;
            }
        }
    }
    y.total.boards = int(boards.size());
    for (auto s = stations.begin(); s != stations.end(); ++s) {
        s.value().boards = int(stationBoards.value(s.key()).size());
        y.stations.append({s.key(), s.value()});
    }
    for (auto b = verdicts.cbegin(); b != verdicts.cend(); ++b) {
        // Three verdict records for a board mean two retests.
        if (b.value() > 1)
            y.retestsPerBoard.append({b.key(), b.value() - 1});
    }
    std::sort(y.retestsPerBoard.begin(), y.retestsPerBoard.end(), [](const BoardRetests &a, const BoardRetests &b) {
        return a.retests != b.retests ? a.retests > b.retests : a.boardId < b.boardId;
    });
    return y;
}

std::optional<QList<Row>> gatherRows(RecordStore &store, const Filter &filter, QString *error, QString *warning)
{
    records::Filter f;
    f.from = filter.from;
    f.to = filter.to;

    const Page page = store.listAll(f);
    if (!page.error.isEmpty()) {
        // Nothing read and a problem: nothing to count. The bench's records
        // alone (the server did not answer) are counted, with a warning.
        if (page.rows.isEmpty() && (page.total > 0 || (!page.fromServer && store.openedDatabaseId().isEmpty()))) {
            *error = page.error;
            return std::nullopt;
        }
        if (warning)
            *warning = page.error;
    }
    QList<Row> rows;
    rows.reserve(page.rows.size());
    for (const Summary &s : page.rows) {
        Row r;
        r.uuid = s.uuid;
        r.boardId = s.header.boardId;
        r.startedAt = s.header.startedAt;
        r.verdict = s.verdict;
        r.correctsRecord = s.header.correctsRecord;
        r.correctedBy = s.correctedBy;
        rows.append(r);
    }
    const bool fromServer = page.fromServer;

    QHash<QString, QString> stations;
    QString problem;
    // Stations are read from the same source as the rows and keyed by uuid. A record with no
    // station gets an empty string and counts as the bench.
    if (!store.stations(f.from, f.to, fromServer, &stations, &problem)) {
        *error = problem;
        return std::nullopt;
    }
    QList<Row> selected;
    selected.reserve(rows.size());
    for (Row &r : rows) {
        r.station = stations.value(r.uuid);
        // An unset filter keeps every row, while an empty string keeps only the bench's records.
        if (!filter.station || *filter.station == r.station)
            selected.append(std::move(r));
    }
    return selected;
}

QString stationText(const QString &station)
{
    return station.isEmpty() ? Tr::tr("(工作台)") : station;
}

} // namespace records::stats
