#pragma once

#include "records/record_types.h"
#include "ui/language/tr.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// How the history and the certificate read a record: its verification runs
// and a readable line for every event. Records are kept for years and are
// written by several versions of the program, so every key may be missing or
// of another type; what is missing reads as kMissing, never as 0.
namespace ui::history {

// Shown for a value a record does not hold.
inline const QString kMissing = QStringLiteral("—");

// One test point of a verification run. Errors are in % of span.
struct VerificationPoint {
    std::optional<double> percent; // where in the span the point lies
    std::optional<double> nominal;
    std::optional<double> reference; // what the reference instrument showed
    std::optional<double> expectedValue;
    std::optional<double> measuredValue;   // the board's value, mean of the readings
    QStringList valueReadings;             // as the board sent them
    std::optional<double> expectedCurrent; // mA
    std::optional<double> measuredCurrent;
    QStringList currentReadings;
    std::optional<double> valueError;
    std::optional<double> currentError;
    std::optional<bool> valuePassed;
    std::optional<bool> currentPassed;
    std::optional<bool> passed;
    QString failure;         // why the point could not be measured
    QString referenceSource; // "measured", "nominal" (not measured), "simulator"; empty: not said
};

// A "verification" event's data.
struct VerificationRun {
    QString as; // "found", "left", "check", or what the record says
    QDateTime at;
    std::optional<double> valueTolerance; // % of span
    std::optional<double> currentTolerance;
    QString boardId;
    std::optional<double> temperature;
    QString unit; // of the values (not of the currents: mA)
    std::optional<double> rangeLow;
    std::optional<double> rangeHigh;
    std::optional<double> outputLow; // mA at the ends of the range
    std::optional<double> outputHigh;
    QList<VerificationPoint> points;
    std::optional<bool> passed;
    std::optional<bool> completed;
    std::optional<bool> cancelled;
    QString failure;
    QString cause;                  // the communication fault that stopped it
    bool nominalReferences = false; // some reference was the nominal value, not measured
};

// The run an event holds; nullopt for an event of another kind. Keys of the
// wrong type count as missing, non-finite numbers too.
std::optional<VerificationRun> verificationOf(const records::Event &event);

// The last run of the record with the given "as" ("found", "left"): a board
// verified again after a correction is judged by its last run.
std::optional<VerificationRun> lastRun(const records::Record &record, const QString &as);

// Texts as the history and the certificate show them.
QString verdictLabel(records::Verdict verdict); // "合格", "不合格", "未验证"
QString passedText(std::optional<bool> passed); // "合格", "不合格", kMissing
// A run's verdict: "未完成" for a run that was not completed (it says
// nothing about the board), else passedText.
QString runVerdictText(const VerificationRun &run);
// Said of a run whose references were nominal values.
inline QString nominalReferencesText()
{
    return ui::Tr::tr("参考值为标称值，未测量");
}
QString asText(const QString &as);     // "校准前", "校准后", "核查", or the key itself
QString kindText(const QString &kind); // the event kind in words, or the kind itself
QString timeText(const QDateTime &at); // local time "yyyy-MM-dd HH:mm:ss", kMissing when invalid
// When a record ended: its time, or "中断" (with the time of its end, if any)
// for an interrupted record (see records/record_types.h).
QString endText(bool interrupted, const QDateTime &ended);
// A number with a fixed count of decimals; kMissing when there is none.
QString numberText(std::optional<double> value, int decimals);
// An error in % of span with its sign: "+0.012", "-0.150".
QString errorText(std::optional<double> value);
// "±0.100 %", kMissing when there is none.
QString toleranceText(std::optional<double> tolerance);

// The columns of a run's table of points, and one point's cells in them.
QStringList pointColumnTitles(const QString &unit = {});
QStringList pointCells(const VerificationPoint &point);
// The line above a run's table: which run, its verdict, tolerance, time.
// Without a run: that there was none of this kind.
QString runTitle(const std::optional<VerificationRun> &run, const QString &as);
// The run's conditions: range, output, temperature; empty when it names none.
QString runConditions(const VerificationRun &run);

// The record's header as (title, text) pairs, in the order shown.
QList<QPair<QString, QString>> headerFields(const records::Record &record);

// One line on what an event says, for the event list.
QString eventSummary(const records::Event &event);

// When the record ended: its last "ended" event; invalid when it has none
// (the history list shows the same).
QDateTime endedAt(const records::Record &record);

} // namespace ui::history
