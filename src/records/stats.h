#pragma once

#include "records/record_types.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace records {

class RecordStore;

// The line's yield over the calibration records: how many boards passed at
// their first test, and how often boards were tested again, for the whole
// selection and per station.
namespace stats {

// One calibration record as the yield counts it.
struct Row {
    QString uuid;
    QString boardId;
    QDateTime startedAt;
    Verdict verdict = Verdict::None;
    QString station;        // the record's last "station" event; empty: the bench
    QString correctsRecord; // a correction of that record, not a test of its own
    QString correctedBy;    // the newest record that corrects this one
};

struct Counts {
    int records = 0;            // calibrations (corrections are not counted apart)
    int recordsWithVerdict = 0; // ... that gave a verdict
    int boards = 0;             // distinct board IDs among them
    int firstTested = 0;        // boards whose first record with a verdict is among them
    int firstPassed = 0;        // ... and passed
    int retests = 0;            // records with a verdict beyond their board's first
    // firstPassed / firstTested; nothing when no board was tested.
    std::optional<double> firstPassYield() const;
};

struct StationCounts {
    QString station; // empty: the bench
    Counts counts;
};

struct BoardRetests {
    QString boardId;
    int retests = 0;
};

struct Yield {
    Counts total;
    QList<StationCounts> stations;       // by name, the bench ("") first
    QList<BoardRetests> retestsPerBoard; // boards tested more than once: most retests first, then by ID
};

struct Filter {
    QDateTime from; // records started at or after; invalid: no bound
    QDateTime to;   // records started before; invalid: no bound
    // Only the records of this station ("": the bench's); nothing: all.
    std::optional<QString> station;
};

// The yield of these records. A board's first test is its earliest record
// with a verdict (by start, then uuid); a record that a correction replaces
// takes the newest correction's verdict (when it is among the rows) and the
// correction counts as no test of its own. Records without a board ID
// count as records, not as boards.
Yield computeYield(const QList<Row> &rows);

// The calibration records the filter selects, from the store's history
// (the server's when it has one and it answers, else the bench's), with
// their stations. Nothing when they could not be read (error says why);
// warning, when given, receives what list() said of a history that is only
// the bench's.
std::optional<QList<Row>> gatherRows(RecordStore &store, const Filter &filter, QString *error,
                                     QString *warning = nullptr);

// How a station is shown: its name, or "(工作台)" for the bench.
QString stationText(const QString &station);

} // namespace stats
} // namespace records
