#pragma once

#include "model/live/stability.h"
#include "model/verification/verification.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace model::production {

// A production procedure: the steps one board goes through on a station, in
// order, with the tolerances, points and stability rule of each. Kept as a
// JSON file ("format": "vm8kp-procedure", "version": 1) that is checked
// whole before anything starts.
inline constexpr int kProcedureVersion = 1;
inline constexpr char kProcedureFormat[] = "vm8kp-procedure";

// Where the board's ID comes from: the board itself, a barcode scanner
// (keyboard input, one line per board), or the next free number of a range.
enum class IdSource { Board, Scanner, Range };

enum class StepKind {
    Identify,       // "identify"
    AsFound,        // "as-found": a verification before anything changes
    DacCalibration, // "dac-calibration"
    ApplyTemplate,  // "apply-template": configuration fields only, written with read-back
    Linearisation,  // "linearisation": collects at the standard points
    Normalisation,  // "normalisation": zero and full scale (optional step)
    WriteAll,       // "write-all": everything, with read-back
    AsLeft,         // "as-left": the verification that decides the board
    Certificate,    // "certificate": once the board's record has ended
    Label,          // "label": the same
};
// "identify", "as-found", ... and back.
QString stepKey(StepKind kind);
std::optional<StepKind> stepFromKey(const QString &key);

struct Step {
    StepKind kind = StepKind::Identify;

    // identify
    IdSource idSource = IdSource::Board;
    qint64 idFirst = 0; // range: inclusive bounds
    qint64 idLast = 0;

    // as-found, as-left: points (percent of the calibration range),
    // tolerances, decision rule, order.
    Verification::Plan plan;

    // dac-calibration: the target currents, mA.
    double dacLow = 4.0;
    double dacHigh = 20.0;

    // apply-template: the configuration fields to set, by parameter name,
    // with their texts as a parameter file holds them. From "file" (a
    // parameter file, resolved against the procedure's folder) or from
    // "fields" given inline. Never a field that belongs to one unit.
    QMap<QString, QString> templateFields;
    QString templateFile; // as written in the procedure (empty when inline)

    // linearisation: how many standard points are collected (1..5).
    int points = 5;
    // linearisation, normalisation: when a reading has settled, and how
    // long a collect waits for it.
    StabilitySettings stability;
    int settleTimeoutS = 30;

    // certificate, label: the folder the files go to (resolved against the
    // procedure's folder); label: "pdf" or "png".
    QString outputDir;
    QString format;
};

struct Procedure {
    int version = kProcedureVersion;
    QString name;
    QList<Step> steps;
    QByteArray sha256; // of the file's bytes, hex; recorded with each board

    bool has(StepKind kind) const;
};

// Checks the whole file: a JSON object of this format and version, known
// keys only, no key twice, known steps in a sensible order (identify
// first; as-left after write-all; certificate and label last), numbers that
// convert and lie in their range, a template file that exists and holds no
// per-unit field. Every problem is named; nothing when there is one.
std::optional<Procedure> parseProcedure(const QByteArray &bytes, const QString &baseDir, QStringList *problems);
// Reads and parses a file (a regular file of at most 1 MiB).
std::optional<Procedure> readProcedure(const QString &path, QStringList *problems);

// A working example: every step, inline template, nominal-friendly points.
QByteArray exampleProcedure();

} // namespace model::production
