/*
 * Turns a raw ADC value and the gain and reference list texts into the millivolt and percent
 * values the live display shows. derive checks both texts through listNumber, converts the raw
 * value to volts at the modulator, and scales that to millivolts. It rounds through the display
 * patterns, then measures the rounded magnitude against the input range.
 */
#include "model/live/live_derivation.h"

#include "text/number_text.h"

#include <cmath>

namespace model::live {

namespace {

constexpr double kModulatorScale = 1.21211;
constexpr double kHalfRange = 524288.0; // 2^19
constexpr int kBarMaximum = 100;

// The value a pattern shows, taken back as a single.
float roundedSingle(double value, const QString &pattern)
{
    // Formatting and parsing back makes the stored float equal the text shown. A text that does
    // not parse gives 0.
    return core::numtext::singleFromText(core::numtext::formatPattern(value, pattern)).value_or(0.0f);
}

} // namespace

double modulatorVolts(double adc)
{
    return adc / kHalfRange * kModulatorScale;
}

double inputRangeMillivolts(double vrefVolts, double gain)
{
    return vrefVolts / 2.0 / gain * 1000.0;
}

std::optional<double> listNumber(const QString &text)
{
    const std::optional<double> value = core::numtext::parseNumber(text);
    // Writing !(x > 0) rejects NaN as well as zero and negatives.
    if (!value || !(*value > 0.0))
        return std::nullopt;
    return value;
}

std::optional<Derived> derive(double adc, const QString &gainText, const QString &vrefText)
{
    const std::optional<double> gain = listNumber(gainText);
    const std::optional<double> vref = listNumber(vrefText);
    if (!gain || !vref || !std::isfinite(adc))
        return std::nullopt;

    const double u = modulatorVolts(adc);
    // Example: adc 262144 gives u = 0.5 x 1.21211 = 0.606055 V. With vref 2.5 and gain 1 that is
    // 0.606055 x 2.5 x 1000 / 1 / 2 = 757.56875, shown as 757.569 mV.
    const double mv = ((u * *vref) * 1000.0) / *gain / 2.0;
    if (!std::isfinite(mv))
        return std::nullopt;

    Derived d;
    d.millivolts = roundedSingle(mv, QStringLiteral("0.000"));
    d.millivoltText = core::numtext::floatText(double(d.millivolts)) + QStringLiteral("mV");

    const double magnitude = std::fabs(double(d.millivolts));
    // The percent comes from the already rounded millivolts, so it matches the mV text. In the
    // example the range is 2.5 / 2 / 1 x 1000 = 1250 mV, and 757.569 / 1250 x 100 = 60.6055 rounds
    // to 60.6.
    const double pct = magnitude / inputRangeMillivolts(*vref, *gain) * 100.0;
    d.percent = roundedSingle(pct, QStringLiteral("0.0"));
    // The bar ends at 100; the label keeps the true value so that an
    // overloaded input is seen as such.
    d.barValue = d.percent >= float(kBarMaximum) ? kBarMaximum : int(std::lround(double(d.percent)));
    d.percentText = core::numtext::floatText(double(d.percent)) + QStringLiteral("%");
    return d;
}

} // namespace model::live
