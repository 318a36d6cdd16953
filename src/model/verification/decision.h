#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// How far a reading may lie from its reference, and how a point is judged
// against that limit once the uncertainty of its measurement is known.
// Pure arithmetic.
namespace model::verify {

// The allowance at a tolerance's edge, in percent of span: far below
// anything a bench resolves, far above the rounding of a double (an error
// computed as 0.1000000000001 % is 0.1 % on the bench).
inline constexpr double kEdgeSlackPercent = 1e-9;

// A tolerance as the bench states it. lower and upper are the magnitudes
// allowed below and above the expected value (never negative); the
// symmetric kinds have lower == upper.
//  - percent of span: % of the calibration span (the loop current: of 16 mA);
//  - percent of reading: % of the expected value (the reference, or the
//    loop current the output range asks for);
//  - absolute and asymmetric: in the calibration unit (the loop current: mA).
struct Tolerance {
    enum class Kind { PercentOfSpan, PercentOfReading, Absolute, Asymmetric };
    Kind kind = Kind::PercentOfSpan;
    double lower = 0;
    double upper = 0;

    static Tolerance symmetric(Kind kind, double magnitude) { return {kind, magnitude, magnitude}; }
    static Tolerance percentOfSpan(double percent) { return symmetric(Kind::PercentOfSpan, percent); }

    // "percent-of-span", "percent-of-reading", "absolute", "asymmetric" and back.
    static QString kindKey(Kind kind);
    static std::optional<Kind> kindFromKey(const QString &key);

    // Finite magnitudes, none negative, and equal for a symmetric kind.
    bool valid() const;
    // The magnitude a reader of the plain "valueTolerance" number sees:
    // the symmetric one, or the upper one.
    double magnitude() const { return upper; }

    // The limits below and above in percent of span (what the errors are
    // measured in), at the expected value. Nothing when the span is 0 or
    // anything is no number.
    struct Limits {
        double lower = 0;
        double upper = 0;
        // Half the width of the band: the tolerance of a TUR.
        double halfWidth() const { return (lower + upper) / 2.0; }
    };
    std::optional<Limits> inPercentOfSpan(double expected, double span) const;

    // {"kind", "lower", "upper"}; fromJson: nothing for an unknown kind or
    // an invalid tolerance.
    QJsonObject toJson() const;
    static std::optional<Tolerance> fromJson(const QJsonObject &json);

    bool operator==(const Tolerance &) const = default;
};

// How a measured point is judged against its tolerance, given the expanded
// uncertainty U of its measurement (ILAC-G8):
//  - simple acceptance: pass when the error lies within the tolerance;
//  - guard band (binary): pass only within the tolerance narrowed by U on
//    each side, otherwise fail;
//  - non-binary: pass within tolerance − U, conditional pass up to the
//    tolerance, conditional fail up to tolerance + U, fail beyond.
enum class DecisionRule { Simple, GuardBand, NonBinary };
// "simple", "guard-band", "non-binary" and back.
QString decisionRuleKey(DecisionRule rule);
std::optional<DecisionRule> decisionRuleFromKey(const QString &key);

enum class Decision { Pass, ConditionalPass, ConditionalFail, Fail };
// "pass", "conditional-pass", "conditional-fail", "fail" and back.
QString decisionKey(Decision decision);
std::optional<Decision> decisionFromKey(const QString &key);
// The worse of the two (the order above).
Decision worse(Decision a, Decision b);
// Whether a point with this decision passed: a pass, and under the
// non-binary rule a conditional pass.
bool passes(Decision decision, DecisionRule rule);

// The decision for an error against the limits, all in the same unit
// (percent of span). An error above zero meets the upper limit, one below
// the lower. Every edge belongs to the better side: an error computed as
// 0.1000000000001 % against a 0.1 % limit is on the limit, as in
// withinTolerance. An error, U or limit that is no number, or a negative U
// or limit, fails.
Decision decide(double error, double expanded, const Tolerance::Limits &limits, DecisionRule rule);

} // namespace model::verify
