/*
 * Works out the standard uncertainties of a verification point's two measurands, the loop current
 * and the board's value. Reading texts are parsed and turned into a resolution step and a
 * repeatability. The reference's accuracy becomes an input term, through the Pt100 slope for a
 * resistance reference on a temperature board. currentBudget and valueBudget fill an
 * UncertaintyBudget from these parts. withTur then adds the ratio to a tolerance half-width, and
 * toJson writes the budget for the record.
 */
#include "model/verification/uncertainty.h"

#include "model/live/pt100.h"
#include "text/number_text.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace model::verify {

namespace {

std::optional<double> numberOf(const QString &reading)
{
    const std::optional<double> v = core::numtext::parseNumber(reading);
    // A text that parses to an infinity or NaN counts as no number, so every caller sees only
    // finite values.
    return v && std::isfinite(*v) ? v : std::nullopt;
}

// dR/dt of the Pt100 curve at t °C (Ω/°C); nothing outside -200..850 °C.
std::optional<double> pt100Slope(double t)
{
    using namespace model::pt100;
    // The curve is only defined on -200..850 °C, so a temperature outside it gets no slope and
    // inputUncertainty gives no value.
    if (!std::isfinite(t) || t < -200 || t > 850)
        return std::nullopt;
    // This is the derivative of the Callendar–Van Dusen form R = 100·(1 + A·t + B·t² + C·(t −
    // 100)·t³). The C term applies below 0 °C only, and the factor 100 is the resistance at 0 °C.
    double slope = kA + 2 * kB * t;
    if (t < 0)
        slope += kC * (4 * t * t * t - 300 * t * t);
    return 100.0 * slope;
}

} // namespace

std::optional<double> lastDigitStep(const QString &reading)
{
    if (!numberOf(reading))
        return std::nullopt;
    const QString text = reading.trimmed();
    const qsizetype e = text.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    const QString mantissa = e < 0 ? text : text.left(e);
    // Worked through for "1.5E-05": the mantissa is "1.5" with one decimal and the exponent is -5,
    // so the step is 10^(-5 − 1) = 1e-6.
    const int exponent = e < 0 ? 0 : int(core::numtext::leadingNumber(text.mid(e + 1)));
    const qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    const qsizetype decimals = point < 0 ? 0 : mantissa.size() - point - 1;
    return std::pow(10.0, double(exponent - decimals));
}

double resolution(const QStringList &readings, int significantDigits, double scale)
{
    double coarsest = 0;
    bool any = false;
    double zeroStep = 0;
    for (const QString &reading : readings) {
        const std::optional<double> value = numberOf(reading);
        const std::optional<double> step = lastDigitStep(reading);
        if (!value || !step)
            continue;
        double s = *step;
        if (significantDigits > 0) {
            // The larger of the reading's own size and the scale sets the step. With 7 digits and
            // scale 100, "1.683991E-07" has size 100 and step 10^(2 − 6) = 1e-4, not a step near
            // 1e-13.
            const double size = std::max(std::fabs(*value), std::isfinite(scale) ? std::fabs(scale) : 0.0);
            // A reading of exactly 0 with no scale has no size to take a logarithm of. Its
            // last-digit step is kept apart and used only if no other reading counts.
            if (size == 0.0) {
                zeroStep = std::max(zeroStep, s);
                continue;
            }
            s = std::pow(10.0, std::floor(std::log10(size)) - (significantDigits - 1));
        }
        coarsest = std::max(coarsest, s);
        any = true;
    }
    // This gives 0 when no reading parses at all.
    return any ? coarsest : zeroStep;
}

double resolutionUncertainty(double step)
{
    // Worked example: a step of 0.001 gives about 0.000289. A step that is zero, negative or not
    // finite contributes nothing.
    return std::isfinite(step) && step > 0 ? step / std::sqrt(12.0) : 0.0;
}

double repeatability(const QList<double> &values)
{
    const qsizetype n = values.size();
    if (n < 2)
        return 0;
    double sum = 0;
    for (double v : values)
        sum += v;
    const double mean = sum / double(n);
    double squares = 0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    // The sample standard deviation uses n − 1. For 1, 2 and 3, s is 1 and the result is 1/√3 ≈
    // 0.577.
    const double s = std::sqrt(squares / double(n - 1));
    return s / std::sqrt(double(n));
}

std::optional<double> inputUncertainty(const ReferenceStandard &reference, double value, bool temperatureBoard)
{
    if (!std::isfinite(value))
        return std::nullopt;
    if (temperatureBoard && reference.kind == ReferenceKind::Ohm) {
        const std::optional<double> slope = pt100Slope(value);
        if (!slope || *slope <= 0)
            return std::nullopt;
        // The accuracy is taken at the resistance the temperature corresponds to, in Ω. Dividing
        // by dR/dt in Ω/°C turns it into °C.
        return reference.accuracy.standardUncertainty(model::pt100::resistanceFormula(value)) / *slope;
    }
    const double u = reference.accuracy.standardUncertainty(value);
    return std::isfinite(u) ? std::optional<double>(u) : std::nullopt;
}

double UncertaintyBudget::combined() const
{
    // The terms are independent and add as a root sum of squares. The ammeter term is added only
    // when it is set, which is the case for the current budget only.
    double squares = input * input + resolution * resolution + repeatability * repeatability;
    if (ammeter)
        squares += *ammeter * *ammeter;
    return std::sqrt(squares);
}

UncertaintyBudget UncertaintyBudget::withTur(double halfWidth) const
{
    UncertaintyBudget b = *this;
    const double u = expanded();
    b.tur.reset();
    // The copy starts with no TUR, so an earlier ratio never survives. For example, a half-width
    // of 0.016 with an expanded uncertainty of 0.004 gives a TUR of 4.
    if (std::isfinite(halfWidth) && std::isfinite(u) && u > 0)
        b.tur = halfWidth / u;
    return b;
}

QJsonObject UncertaintyBudget::toJson() const
{
    QJsonObject json{
        {QStringLiteral("input"), input},
        {QStringLiteral("resolution"), resolution},
        {QStringLiteral("repeatability"), repeatability},
        {QStringLiteral("combined"), combined()},
        {QStringLiteral("expanded"), expanded()},
        {QStringLiteral("k"), k},
        {QStringLiteral("tur"), tur ? QJsonValue(*tur) : QJsonValue(QJsonValue::Null)},
    };
    if (ammeter)
        json.insert(QStringLiteral("ammeter"), *ammeter);
    if (!inputKnown)
        json.insert(QStringLiteral("inputKnown"), false);
    return json;
}

namespace {

QList<double> numbers(const QStringList &readings)
{
    QList<double> values;
    for (const QString &r : readings) {
        if (const std::optional<double> v = numberOf(r))
            values << *v;
    }
    return values;
}

} // namespace

UncertaintyBudget currentBudget(std::optional<double> inputU, double sensitivity, const Accuracy &ammeter,
                                double current, const QStringList &readings)
{
    UncertaintyBudget b;
    // The input term is known only with both an input uncertainty and a finite sensitivity. It is
    // the absolute product, so a reversed output range still gives a positive term.
    b.inputKnown = inputU.has_value() && std::isfinite(sensitivity);
    b.input = b.inputKnown ? std::fabs(*inputU * sensitivity) : 0.0;
    // When no current is known, the ammeter's uncertainty is taken at 0.
    b.ammeter = std::isfinite(current) ? ammeter.standardUncertainty(current) : ammeter.standardUncertainty(0);
    // The default of no significant digits is used here, so each current reading's step is that of
    // its last shown digit.
    b.resolution = resolutionUncertainty(resolution(readings));
    b.repeatability = repeatability(numbers(readings));
    return b;
}

UncertaintyBudget valueBudget(std::optional<double> inputU, const QStringList &readings, double scale)
{
    UncertaintyBudget b;
    b.inputKnown = inputU.has_value();
    b.input = inputU.value_or(0.0);
    // Board values are taken as 7-significant-digit numbers measured against the range's scale.
    b.resolution = resolutionUncertainty(resolution(readings, kBoardSignificantDigits, scale));
    b.repeatability = repeatability(numbers(readings));
    return b;
}

QJsonObject PointUncertainty::toJson() const
{
    return {{QStringLiteral("current"), current.toJson()}, {QStringLiteral("value"), value.toJson()}};
}

bool PointUncertainty::turWarning() const
{
    // An unset TUR never warns.
    return (current.tur && *current.tur < kTurWarningBelow) || (value.tur && *value.tur < kTurWarningBelow);
}

} // namespace model::verify
