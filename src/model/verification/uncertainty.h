#pragma once

#include "model/verification/reference_standard.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

// The uncertainty of a verification point's measurement: what each source
// contributes as a standard uncertainty, combined as the root sum of
// squares and expanded with k = 2; and how that compares with the
// tolerance (the test uncertainty ratio, TUR). Pure arithmetic.
namespace model::verify {

inline constexpr double kCoverageFactor = 2.0;
// A TUR below 4:1 is worth a warning on the record.
inline constexpr double kTurWarningBelow = 4.0;
// The board answers a value as its single-precision text: at most 7
// significant digits, trailing zeros left out.
inline constexpr int kBoardSignificantDigits = 7;

// The step of the last digit a reading shows: "12.000" → 0.001, "50" → 1,
// "1.5E-05" → 1e-6. Nothing for a text that is no number.
std::optional<double> lastDigitStep(const QString &reading);

// The resolution of readings as they were answered: the coarsest step among
// them (0 when none is a number), each reading's step that of its last
// digit. With significantDigits the answers are numbers of that many
// significant digits, trailing zeros left out ("50" is 50.00000): a
// reading's step is that of its last significant digit, at its own size or
// at scale, whichever is larger (the board computes its value from
// quantities the size of its range, so a value near 0, "1.683991E-07", is
// no finer than one at full scale). Without a scale a reading of exactly 0
// tells nothing, unless all are 0.
double resolution(const QStringList &readings, int significantDigits = 0, double scale = 0);

// The standard uncertainty of a reading's resolution: the step / √12
// (rectangular over one step).
double resolutionUncertainty(double step);

// The standard uncertainty of the mean of values from their scatter: the
// sample standard deviation / √n. 0 for fewer than two values.
double repeatability(const QList<double> &values);

// The standard uncertainty, in the board's calibration unit, of the value
// reference put on the input, at that reference value. A resistance
// reference on a temperature board goes through the Pt100 curve (its
// accuracy is in Ω at the resistance of the temperature). Nothing for a
// resistance outside the curve.
std::optional<double> inputUncertainty(const ReferenceStandard &reference, double value, bool temperatureBoard);

// One measurand's budget (the loop current in mA, or the board's value in
// its calibration unit). Every part is a standard uncertainty.
struct UncertaintyBudget {
    double input = 0; // the reference put on the input (0 when unknown)
    bool inputKnown = true;
    std::optional<double> ammeter; // the loop current's only
    double resolution = 0;
    double repeatability = 0;
    double k = kCoverageFactor;
    std::optional<double> tur; // set by withTur

    double combined() const;
    double expanded() const { return k * combined(); }
    // The budget with its TUR: the tolerance's half-width (in the budget's
    // unit) / expanded; nothing when expanded is 0 or either is no number.
    UncertaintyBudget withTur(double halfWidth) const;

    // {"input", ["ammeter",] "resolution", "repeatability", "combined",
    // "expanded", "k", "tur" (null when unknown), ["inputKnown": false]}.
    QJsonObject toJson() const;
};

// The loop current's budget at a point: the input reference's uncertainty
// (inputU, calibration unit; nothing when no reference is named or nobody
// measured the point) times sensitivity (mA per calibration unit), the
// ammeter's at the current measured, the resolution and the repeatability
// of the current readings as the tool answered them.
UncertaintyBudget currentBudget(std::optional<double> inputU, double sensitivity, const Accuracy &ammeter,
                                double current, const QStringList &readings);
// The board's value's budget: the input reference, and the resolution and
// repeatability of the value readings as the board answered them (scale:
// the largest magnitude of the calibration range, see resolution()).
UncertaintyBudget valueBudget(std::optional<double> inputU, const QStringList &readings, double scale = 0);

// Both budgets of a point.
struct PointUncertainty {
    UncertaintyBudget current;
    UncertaintyBudget value;

    // {"current": {…}, "value": {…}}.
    QJsonObject toJson() const;
    // Whether either TUR is known and below 4:1.
    bool turWarning() const;
};

} // namespace model::verify
