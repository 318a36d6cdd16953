#pragma once

#include <QCoreApplication>
#include <QString>

#include <deque>
#include <optional>

namespace model {

// When may the operator collect a point? The board's calibrated value wanders
// for a while after the input was changed; a point collected before it has
// settled puts that wander into the board's linearisation. The judge watches
// the live readings (two a second) and calls the value settled once the last
// N good readings all lie within a band, a small fraction of the calibration
// span |full scale - zero|.
//
// Rules:
//  - Fewer than N good readings: not judged yet (intent Unknown). There is no
//    verdict of "stable" on a half-filled window, however still it looks.
//  - A failed live read ("ERR", or a value that is no finite number) breaks
//    the window: the readings before it are dropped, because nothing is known
//    about the value while it could not be read. It takes N good readings
//    after the failure before the value can be stable again.
//  - A span of 0 (zero and full scale equal, or not numbers: the range is not
//    set yet) gives no percentage to hold the spread against; the judge then
//    uses an absolute band in the value's own unit (zeroSpanBand), and the
//    spread has no percentage.
//  - A spread exactly at the band counts as within it.
struct StabilitySettings {
    // 3 s at two readings a second.
    static constexpr int kDefaultWindow = 6;
    // Percent of the calibration span.
    static constexpr double kDefaultBandPercent = 0.02;
    // In the value's unit, used only while the span is 0.
    static constexpr double kDefaultZeroSpanBand = 0.01;
    // Bounds of the window; one reading alone says nothing about settling.
    static constexpr int kMinWindow = 2;
    static constexpr int kMaxWindow = 600;

    int window = kDefaultWindow;
    double bandPercent = kDefaultBandPercent;
    double zeroSpanBand = kDefaultZeroSpanBand;
};

enum class StabilityIntent {
    Unknown, // not enough good readings since the start or the last failure
    Stable,
    Unstable,
};

// A label's text and what its colour should say.
struct StabilityLabel {
    QString text;
    StabilityIntent intent = StabilityIntent::Unknown;
};

class StabilityJudge {
    Q_DECLARE_TR_FUNCTIONS(model::StabilityJudge)
public:
    explicit StabilityJudge(const StabilitySettings &settings = {});

    // Window sizes outside kMinWindow..kMaxWindow are brought to the nearest
    // bound, a negative or non-finite band counts as 0. A smaller window keeps
    // the newest readings; a larger one needs the missing readings first.
    void setSettings(const StabilitySettings &settings);
    const StabilitySettings &settings() const { return settings_; }

    // The calibration range (zero and full scale, in either order). The
    // readings stay: the range only changes how they are judged.
    void setRange(double zero, double fullScale);
    double span() const { return span_; }
    bool hasSpan() const { return span_ > 0.0; }

    // One live reading. Non-finite values count as a failed read.
    void addReading(double value);
    // A failed live read.
    void addFailure();
    // A reading as the board's live read gives it: a number text, or "ERR"
    // (or anything else that is not one whole number) for a failed read.
    void addReadingText(const QString &text);
    // Forgets all readings (calibration mode switched on anew).
    void clear();

    // Good readings in the window (0..N).
    int count() const { return int(readings_.size()); }
    bool isFull() const { return count() == settings_.window; }
    bool isStable() const { return intent() == StabilityIntent::Stable; }
    StabilityIntent intent() const;

    // The band the spread is held against, in the value's unit.
    double band() const;
    // max - min of the good readings in the window; nullopt without readings.
    std::optional<double> spread() const;
    // The spread as percent of the span; nullopt without readings or span.
    std::optional<double> spreadPercent() const;
    // The mean of the good readings in the window, which is what a collect
    // stores: N readings once the window is full, fewer right after the start
    // or a failure (the caller decides whether to collect while not stable);
    // nullopt without any.
    std::optional<double> mean() const;

    // Where a value lies in the calibration range: 0 at the zero, 100 at the
    // full scale (also for a falling range); nullopt while the span is 0.
    std::optional<double> percentOfRange(double value) const;
    // Below 0 % or above 100 % of the range. False while the span is 0 (there
    // is no range to be outside of) and for non-finite values.
    bool isOutsideRange(double value) const;

    // "稳定", "不稳定 波动 0.031" or, while not judged, "等待读数 2/6". The
    // figure after "波动" is the spread max - min (the figure held against
    // the band, not a ± around the mean), with `decimals` decimals (the
    // value's display decimals). Short enough for the light below the
    // collect buttons; the spread as percent of the span is spreadPercent().
    StabilityLabel label(int decimals = 3) const;

private:
    StabilitySettings settings_;
    std::deque<double> readings_;
    double zero_ = 0.0;
    double fullScale_ = 0.0;
    double span_ = 0.0;
};

} // namespace model
