#include "records/stats.h"

#include "records/record_store.h"
#include "records/tr.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace records::stats {

namespace {

constexpr int kPage = 1000;

bool testedBefore(const Row *a, const Row *b)
{
    const qint64 at = a->startedAt.toMSecsSinceEpoch();
    const qint64 bt = b->startedAt.toMSecsSinceEpoch();
    return at != bt ? at < bt : a->uuid < b->uuid;
}

} // namespace

std::optional<double> Counts::firstPassYield() const
{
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

    QList<Row> rows;
    QSet<QString> seen;
    bool fromServer = false;
    for (int offset = 0;;) {
        const Page page = store.list(f, offset, kPage);
        if (offset == 0)
            fromServer = page.fromServer;
        if (!page.error.isEmpty()) {
            // A page missing midway, or a bench's database that cannot be
            // opened, leaves nothing to count; the bench's records alone
            // (the server did not answer) are counted, with a warning.
            if (page.rows.isEmpty()
                && (offset > 0 || page.total > 0 || (!page.fromServer && store.openedDatabaseId().isEmpty()))) {
                *error = page.error;
                return std::nullopt;
            }
            if (warning)
                *warning = page.error;
        }
        if (page.fromServer != fromServer) {
            // The server went away between pages: the bench's and the
            // server's pages do not add up.
            *error = page.error.isEmpty() ? Tr::tr("校准记录在读取中换了来源，请重试。") : page.error;
            return std::nullopt;
        }
        // The history lists the newest first: a record begun while the
        // pages are read moves the older ones down, so a page may repeat
        // the last rows of the one before, and none is missed.
        for (const Summary &s : page.rows) {
            if (seen.contains(s.uuid))
                continue;
            seen.insert(s.uuid);
            Row r;
            r.uuid = s.uuid;
            r.boardId = s.header.boardId;
            r.startedAt = s.header.startedAt;
            r.verdict = s.verdict;
            r.correctsRecord = s.header.correctsRecord;
            r.correctedBy = s.correctedBy;
            rows.append(r);
        }
        offset += int(page.rows.size());
        if (page.rows.isEmpty() || offset >= page.total)
            break;
    }

    QHash<QString, QString> stations;
    QString problem;
    if (!store.stations(f.from, f.to, fromServer, &stations, &problem)) {
        *error = problem;
        return std::nullopt;
    }
    QList<Row> selected;
    selected.reserve(rows.size());
    for (Row &r : rows) {
        r.station = stations.value(r.uuid);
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
