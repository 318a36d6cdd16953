#pragma once

// The benchmarks' sample history: records with the events a real
// calibration leaves (as-found image, DAC calibration, collects, write all,
// as-left image) and verification runs of five points in the shape the
// verification writes them, shared by vm8kp-records-bench and
// vm8kp-history-bench so both measure the same database.

#include "records/record_types.h"

#include <QDateTime>
#include <QList>
#include <QRandomGenerator>
#include <QString>

namespace bench {

// One calibration's events for board, starting at start; passed decides
// the as-left verification's verdict.
QList<records::Event> calibrationEvents(QRandomGenerator &random, const QString &board, const QDateTime &start,
                                        bool passed);

// Writes count records into the schema the store makes at path, in one
// transaction, with the store's own statements (85 % pass, 10 % fail, 5 %
// without a verification; about one in a hundred corrects an earlier record).
bool buildHistory(const QString &path, int count);

} // namespace bench
