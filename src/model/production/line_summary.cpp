/*
 * Folds the results into one LineSummary in a single pass. Every result counts as ended, but only
 * passed or failed ones count as verdicts. A board ID's first verdict decides first-pass yield,
 * and its later verdicts count as retests.
 */
#include "model/production/line_summary.h"

#include <QSet>

namespace model::production {

LineSummary summarise(const QList<BoardResult> &results)
{
    LineSummary s;
    QSet<QString> seen;
    QDateTime first;
    QDateTime last;
    for (const BoardResult &r : results) {
        ++s.ended;
        // The span starts at the earliest start of any result, verdict or not, but ends only at
        // the latest end of a verdict.
        if (r.started.isValid() && (!first.isValid() || r.started < first))
            first = r.started;
        const bool verdict = r.state == StationState::Passed || r.state == StationState::Failed;
        if (!verdict)
            continue;
        ++s.verdicts;
        if (r.ended.isValid() && (!last.isValid() || r.ended > last))
            last = r.ended;
        const bool passed = r.state == StationState::Passed;
        if (passed)
            ++s.passed;
        // A board that never told its ID cannot be known again: each such
        // verdict is a board of its own.
        if (r.boardId.isEmpty() || !seen.contains(r.boardId)) {
            if (!r.boardId.isEmpty())
                seen.insert(r.boardId);
            ++s.boards;
            if (passed)
                ++s.firstPassed;
        } else {
            ++s.retests;
            ++s.retestsById[r.boardId];
        }
    }
    if (s.boards > 0)
        s.firstPassYield = double(s.firstPassed) / s.boards;
    if (s.verdicts > 0 && first.isValid() && last.isValid()) {
        const qint64 ms = first.msecsTo(last);
        // E.g. 6 verdicts over 1800000 ms give 6 * 3600000 / 1800000 = 12 boards an hour; a span
        // of zero or less leaves the rate empty.
        if (ms > 0)
            s.boardsPerHour = s.verdicts * 3600000.0 / ms;
    }
    return s;
}

} // namespace model::production
