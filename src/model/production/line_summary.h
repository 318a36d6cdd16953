#pragma once

#include "model/production/line_runner.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace model::production {

// What a line has done so far, from the boards its stations ended: how
// many boards an hour got a verdict, how many passed the first time they
// got one, and which boards came back for another try.
struct LineSummary {
    int ended = 0;       // boards ended, whatever their outcome
    int verdicts = 0;    // of them, with a verdict (passed or failed)
    int passed = 0;      // verdicts that passed
    int boards = 0;      // board IDs with a verdict
    int firstPassed = 0; // board IDs whose first verdict passed
    int retests = 0;     // verdicts beyond each board ID's first
    // Retests by board ID, only the IDs that have any.
    QMap<QString, int> retestsById;
    // Verdicts per hour, from the first board's start to the last one's
    // end; nothing until a verdict came after some time went by.
    std::optional<double> boardsPerHour;
    // firstPassed / boards; nothing without a board.
    std::optional<double> firstPassYield;
};

// The results in the order they ended (LineRunner::results()).
LineSummary summarise(const QList<BoardResult> &results);

} // namespace model::production
