/*
 * Implements the tool's two-point meters. A physical value becomes ADC counts (with optional
 * Gaussian noise), and the counts become a display value along the line through the stored ADL/ADH
 * and DSL/DSH points. The same code formats the reply texts. writePoint takes the leading number
 * of a command's text through leadingNumber and answers with the point as it was stored.
 */
#include "sim/meters.h"

#include <QRegularExpression>

#include <cmath>
#include <numbers>

namespace sim {

namespace {

// Three decimals, never "-0.000".
QString threeDecimals(double v)
{
    // Rounding before the zero test turns -0.0004 into 0, so the text reads "0.000" rather than
    // "-0.000".
    const double r = std::round(v * 1000.0) / 1000.0;
    return QString::number(r == 0 ? 0.0 : r, 'f', 3);
}

QString wholeNumber(double v)
{
    return QString::number(qint64(std::llround(v)));
}

} // namespace

std::optional<double> leadingNumber(const QString &text)
{
    // Leading whitespace is allowed, and "12", "12.", ".5" and "1e3" all match; for "12abc" only
    // "12" is taken.
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = m.captured(0).trimmed().toDouble(&ok);
    // A match such as "1e999" has the right form but gives no finite value, so it counts as no
    // number.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

TwoPointMeter::TwoPointMeter(double countsPerUnit, double countsOffset, const Points &points)
    : countsPerUnit_(countsPerUnit),
      countsOffset_(countsOffset),
      points_(points),
      saved_(points)
{
}

void TwoPointMeter::setConversion(double countsPerUnit, double countsOffset)
{
    countsPerUnit_ = countsPerUnit;
    countsOffset_ = countsOffset;
}

void TwoPointMeter::setNoise(double sigma, quint32 seed)
{
    noiseSigma_ = std::max(0.0, sigma);
    noise_.seed(seed);
}

int TwoPointMeter::adc(double physical)
{
    if (noiseSigma_ > 0) {
        // Box–Muller transform: u1 is kept away from 0 so that log(u1) stays finite.
        const double u1 = std::max(noise_.generateDouble(), 1e-12);
        const double u2 = noise_.generateDouble();
        physical += noiseSigma_ * std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
    }
    // For example, 4.1 mA at 1000 counts per unit and no offset gives 4100 counts.
    return int(std::lround(physical * countsPerUnit_ + countsOffset_));
}

std::optional<double> TwoPointMeter::display(double adc) const
{
    // Equal ADL and ADH would divide by zero, so there is no value and displayText shows "ERR
    // CAL".
    if (points_.adh == points_.adl)
        return std::nullopt;
    // With the ammeter's defaults, 4100 counts give 4 + 100 * 16 / 16000 = 4.100.
    return points_.dsl + (adc - points_.adl) * (points_.dsh - points_.dsl) / (points_.adh - points_.adl);
}

QString TwoPointMeter::adcText(double physical)
{
    return QString::number(adc(physical));
}

QString TwoPointMeter::displayText(double physical)
{
    const std::optional<double> v = display(adc(physical));
    return v ? threeDecimals(*v) : QStringLiteral("ERR CAL");
}

QString TwoPointMeter::pointText(MeterPoint point) const
{
    switch (point) {
    case MeterPoint::ADL:
        return wholeNumber(points_.adl);
    case MeterPoint::ADH:
        return wholeNumber(points_.adh);
    case MeterPoint::DSL:
        return threeDecimals(points_.dsl);
    case MeterPoint::DSH:
        return threeDecimals(points_.dsh);
    }
    return {};
}

std::optional<QString> TwoPointMeter::writePoint(MeterPoint point, const QString &text)
{
    const std::optional<double> v = leadingNumber(text);
    if (!v)
        return std::nullopt;
    switch (point) {
    case MeterPoint::ADL:
        // Counts are stored rounded, so writing "4000.6" stores 4001 and the reply says "4001".
        points_.adl = std::round(*v);
        break;
    case MeterPoint::ADH:
        points_.adh = std::round(*v);
        break;
    case MeterPoint::DSL:
        points_.dsl = *v;
        break;
    case MeterPoint::DSH:
        points_.dsh = *v;
        break;
    }
    // The reply is the stored value formatted again, not an echo of the text given.
    return pointText(point);
}

// Both meters count 1000 per unit with no offset, and their points are set
// so that they read true: 4000 counts show 4.000 mA, 24000 counts 24.000 V.
ToolMeters::ToolMeters()
    : ammeter_(1000.0, 0.0, {4000, 20000, 4.0, 20.0}),
      voltmeter_(1000.0, 0.0, {0, 24000, 0.0, 24.0})
{
}

} // namespace sim
