/*
 * Judges whether a stream of live readings has settled. StabilityJudge keeps the newest readings
 * in a deque bounded by the sanitised window, and compares their max − min against a band. The
 * band comes from the calibration span or, while there is no span, from the absolute zeroSpanBand.
 * Readings enter through addReading or addReadingText; a non-finite value or unparsable text
 * empties the deque, so a verdict needs a full window of good readings after the last failure.
 * setRange changes only the band and the percentages, never the stored readings, and label turns
 * the verdict into the operator's text.
 */
#include "model/live/stability.h"

#include "model/tr.h"
#include "text/number_text.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace model {

namespace {

// The readings are single-precision values from the board; differences
// of doubles a few ulps beside the band must not decide the verdict.
constexpr double kRelativeSlack = 1e-9;

// Settings pass through here on construction and on every setSettings, so the other methods can
// rely on a window of 2..600 and non-negative finite bands; a NaN band, for instance, becomes 0.
StabilitySettings sanitised(StabilitySettings s)
{
    s.window = std::clamp(s.window, StabilitySettings::kMinWindow, StabilitySettings::kMaxWindow);
    if (!std::isfinite(s.bandPercent) || s.bandPercent < 0.0)
        s.bandPercent = 0.0;
    if (!std::isfinite(s.zeroSpanBand) || s.zeroSpanBand < 0.0)
        s.zeroSpanBand = 0.0;
    return s;
}

} // namespace

StabilityJudge::StabilityJudge(const StabilitySettings &settings) : settings_(sanitised(settings)) {}

void StabilityJudge::setSettings(const StabilitySettings &settings)
{
    settings_ = sanitised(settings);
    while (count() > settings_.window)
        readings_.pop_front();
}

void StabilityJudge::setRange(double zero, double fullScale)
{
    if (!std::isfinite(zero) || !std::isfinite(fullScale)) {
        zero_ = fullScale_ = span_ = 0.0;
        return;
    }
    zero_ = zero;
    fullScale_ = fullScale;
    // abs makes a falling range give the same span as a rising one. The difference of two finite
    // values can still overflow, e.g. zero 1e308 and full scale -1e308, which the next check turns
    // back into no span.
    span_ = std::abs(fullScale - zero);
    if (!std::isfinite(span_))
        zero_ = fullScale_ = span_ = 0.0;
}

void StabilityJudge::addReading(double value)
{
    if (!std::isfinite(value)) {
        addFailure();
        return;
    }
    readings_.push_back(value);
    while (count() > settings_.window)
        readings_.pop_front();
}

void StabilityJudge::addFailure()
{
    readings_.clear();
}

void StabilityJudge::addReadingText(const QString &text)
{
    if (const auto value = core::numtext::parseNumber(text))
        addReading(*value);
    else
        addFailure();
}

void StabilityJudge::clear()
{
    readings_.clear();
}

double StabilityJudge::band() const
{
    // For example, a span of 100 with bandPercent 0.02 gives a band of 0.02 in the value's unit.
    return hasSpan() ? span_ * settings_.bandPercent / 100.0 : settings_.zeroSpanBand;
}

std::optional<double> StabilityJudge::spread() const
{
    if (readings_.empty())
        return std::nullopt;
    const auto [lo, hi] = std::minmax_element(readings_.begin(), readings_.end());
    return *hi - *lo;
}

std::optional<double> StabilityJudge::spreadPercent() const
{
    const auto s = spread();
    if (!s || !hasSpan())
        return std::nullopt;
    return *s / span_ * 100.0;
}

std::optional<double> StabilityJudge::mean() const
{
    if (readings_.empty())
        return std::nullopt;
    return std::accumulate(readings_.begin(), readings_.end(), 0.0) / double(readings_.size());
}

StabilityIntent StabilityJudge::intent() const
{
    if (!isFull())
        return StabilityIntent::Unknown;
    const auto [lo, hi] = std::minmax_element(readings_.begin(), readings_.end());
    // The slack scales with the magnitude of the readings, with a floor of 1. Readings near 500
    // get a slack of 5e-7, while readings near 0.3 get 1e-9.
    const double slack = kRelativeSlack * std::max({1.0, std::abs(*lo), std::abs(*hi)});
    return *hi - *lo <= band() + slack ? StabilityIntent::Stable : StabilityIntent::Unstable;
}

std::optional<double> StabilityJudge::percentOfRange(double value) const
{
    if (!hasSpan() || !std::isfinite(value))
        return std::nullopt;
    // Dividing by the signed difference keeps the zero at 0 % and the full scale at 100 % for a
    // falling range too. For example, zero 10, full scale 0 and value 2.5 give 75.
    return (value - zero_) / (fullScale_ - zero_) * 100.0;
}

bool StabilityJudge::isOutsideRange(double value) const
{
    if (!hasSpan() || !std::isfinite(value))
        return false;
    // Compared with the ends themselves, so a value exactly at the zero or
    // the full scale is inside whatever the division would round to.
    return value < std::min(zero_, fullScale_) || value > std::max(zero_, fullScale_);
}

StabilityLabel StabilityJudge::label(int decimals) const
{
    // The clamp keeps the decimals passed to QString::number within 0..9, whatever the caller's
    // display decimals are.
    decimals = std::clamp(decimals, 0, 9);
    switch (intent()) {
    case StabilityIntent::Stable:
        return {model::Tr::tr("稳定"), StabilityIntent::Stable};
    case StabilityIntent::Unstable: {
        const QString text = model::Tr::tr("不稳定 波动 %1")
                                 .arg(QString::number(spread().value_or(0.0), 'f', decimals));
        return {text, StabilityIntent::Unstable};
    }
    case StabilityIntent::Unknown:
        break;
    }
    // Reached only for Unknown; with 2 of 6 readings this gives "等待读数 2/6".
    return {model::Tr::tr("等待读数 %1/%2").arg(count()).arg(settings_.window), StabilityIntent::Unknown};
}

} // namespace model
