/*
 * Maps tolerance kinds, decision rules and decisions to and from their JSON keys, and judges a
 * point's error against its tolerance. inPercentOfSpan turns a tolerance into Limits for one
 * expected value and span. decide then compares an error and its expanded uncertainty, in the same
 * percent-of-span unit, against those limits, and worse and passes combine and read the results.
 */
#include "model/verification/decision.h"

#include <QJsonValue>

#include <cmath>

namespace model::verify {

QString Tolerance::kindKey(Kind kind)
{
    switch (kind) {
    case Kind::PercentOfReading:
        return QStringLiteral("percent-of-reading");
    case Kind::Absolute:
        return QStringLiteral("absolute");
    case Kind::Asymmetric:
        return QStringLiteral("asymmetric");
    case Kind::PercentOfSpan:
        break;
    }
    // Reached by PercentOfSpan and by any value outside the enumerators, so every kind gets a key.
    return QStringLiteral("percent-of-span");
}

std::optional<Tolerance::Kind> Tolerance::kindFromKey(const QString &key)
{
    // Each kind's key is compared exactly, case included; an empty or unknown key gives nothing.
    for (Kind kind : {Kind::PercentOfSpan, Kind::PercentOfReading, Kind::Absolute, Kind::Asymmetric}) {
        if (key == kindKey(kind))
            return kind;
    }
    return std::nullopt;
}

bool Tolerance::valid() const
{
    if (!std::isfinite(lower) || !std::isfinite(upper) || lower < 0 || upper < 0)
        return false;
    // A symmetric kind with differing sides is refused: Absolute with lower 0.01 and upper 0.02 is
    // invalid, while Asymmetric with the same numbers is valid.
    return kind == Kind::Asymmetric || lower == upper;
}

std::optional<Tolerance::Limits> Tolerance::inPercentOfSpan(double expected, double span) const
{
    if (!valid() || !std::isfinite(expected) || !std::isfinite(span) || span == 0.0)
        return std::nullopt;
    // Only the span's size counts, so a span of −16 gives the same limits as one of 16.
    const double size = std::fabs(span);
    Limits limits;
    switch (kind) {
    case Kind::PercentOfSpan:
        limits = {lower, upper};
        break;
    // For instance, 0.5 % of reading at an expected 12 mA over a 16 mA span gives 0.5 · 12 / 16 =
    // 0.375 % of span on each side.
    case Kind::PercentOfReading:
        // p % of the expected value, as a share of the span.
        limits = {lower * std::fabs(expected) / size, upper * std::fabs(expected) / size};
        break;
    case Kind::Absolute:
    case Kind::Asymmetric:
        // The magnitudes are in the calibration unit: 0.016 mA over a 16 mA span is 0.1 % of span.
        limits = {lower / size * 100.0, upper / size * 100.0};
        break;
    }
    if (!std::isfinite(limits.lower) || !std::isfinite(limits.upper))
        return std::nullopt;
    return limits;
}

QJsonObject Tolerance::toJson() const
{
    return {
        {QStringLiteral("kind"), kindKey(kind)}, {QStringLiteral("lower"), lower}, {QStringLiteral("upper"), upper}};
}

std::optional<Tolerance> Tolerance::fromJson(const QJsonObject &json)
{
    const std::optional<Kind> kind = kindFromKey(json.value(QStringLiteral("kind")).toString());
    const QJsonValue lower = json.value(QStringLiteral("lower"));
    const QJsonValue upper = json.value(QStringLiteral("upper"));
    // Both magnitudes must be JSON numbers; a quoted "0.1" is refused, and so is a missing or
    // unknown kind.
    if (!kind || !lower.isDouble() || !upper.isDouble())
        return std::nullopt;
    const Tolerance t{*kind, lower.toDouble(), upper.toDouble()};
    // A readable object is still refused when valid() fails, so fromJson never returns a negative
    // magnitude or an uneven symmetric one.
    return t.valid() ? std::optional<Tolerance>(t) : std::nullopt;
}

QString decisionRuleKey(DecisionRule rule)
{
    switch (rule) {
    case DecisionRule::GuardBand:
        return QStringLiteral("guard-band");
    case DecisionRule::NonBinary:
        return QStringLiteral("non-binary");
    case DecisionRule::Simple:
        break;
    }
    return QStringLiteral("simple");
}

std::optional<DecisionRule> decisionRuleFromKey(const QString &key)
{
    for (DecisionRule rule : {DecisionRule::Simple, DecisionRule::GuardBand, DecisionRule::NonBinary}) {
        if (key == decisionRuleKey(rule))
            return rule;
    }
    return std::nullopt;
}

QString decisionKey(Decision decision)
{
    switch (decision) {
    case Decision::Pass:
        return QStringLiteral("pass");
    case Decision::ConditionalPass:
        return QStringLiteral("conditional-pass");
    case Decision::ConditionalFail:
        return QStringLiteral("conditional-fail");
    case Decision::Fail:
        break;
    }
    return QStringLiteral("fail");
}

std::optional<Decision> decisionFromKey(const QString &key)
{
    for (Decision d : {Decision::Pass, Decision::ConditionalPass, Decision::ConditionalFail, Decision::Fail}) {
        if (key == decisionKey(d))
            return d;
    }
    return std::nullopt;
}

Decision worse(Decision a, Decision b)
{
    // Relies on the enumerators' order, Pass lowest and Fail highest; when the two decisions are
    // equal, a is returned.
    return int(a) >= int(b) ? a : b;
}

bool passes(Decision decision, DecisionRule rule)
{
    // Under the non-binary rule a conditional pass is a measured value
    // within the tolerance whose uncertainty reaches past it: the board
    // passes as it would under simple acceptance, and the statement says
    // the pass is conditional (the certificate carries the word). A
    // conditional fail is outside the tolerance and fails.
    return decision == Decision::Pass || (rule == DecisionRule::NonBinary && decision == Decision::ConditionalPass);
}

Decision decide(double error, double expanded, const Tolerance::Limits &limits, DecisionRule rule)
{
    if (!std::isfinite(error) || !std::isfinite(expanded) || !std::isfinite(limits.lower)
        || !std::isfinite(limits.upper) || expanded < 0 || limits.lower < 0 || limits.upper < 0)
        return Decision::Fail;
    // An error of exactly zero is judged against the upper limit; with limits 0.1 below and 0.2
    // above, an error of −0.15 meets 0.1 and fails under the simple rule.
    const double tolerance = error >= 0 ? limits.upper : limits.lower;
    const double size = std::fabs(error);
    // The slack puts every edge on the better side: an error equal to the limit plus rounding
    // noise still counts as within.
    auto within = [size](double limit) { return size <= limit + kEdgeSlackPercent; };
    switch (rule) {
    case DecisionRule::Simple:
        return within(tolerance) ? Decision::Pass : Decision::Fail;
    case DecisionRule::GuardBand:
        // The acceptance limit is the tolerance less U; with U above the
        // tolerance nothing passes (with U equal to it, only no error).
        return within(tolerance - expanded) ? Decision::Pass : Decision::Fail;
    // With an upper limit of 0.2 and U of 0.03, an error of 0.15 passes, 0.19 is a conditional
    // pass, 0.22 is a conditional fail and 0.24 fails.
    case DecisionRule::NonBinary:
        if (within(tolerance - expanded))
            return Decision::Pass;
        if (within(tolerance))
            return Decision::ConditionalPass;
        if (within(tolerance + expanded))
            return Decision::ConditionalFail;
        return Decision::Fail;
    }
    return Decision::Fail;
}

} // namespace model::verify
