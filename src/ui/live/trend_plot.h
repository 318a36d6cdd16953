#pragma once

#include <QString>
#include <QWidget>

#include <deque>
#include <optional>
#include <utility>

class QFontMetricsF;
class QPainter;
class QToolButton;

namespace ui {

// The live values of calibration mode over the last two minutes: the board's
// calibrated value (left axis) and the loop current (right axis), each on its
// own scale fitted to what is in view. Time runs in seconds relative to now,
// where "now" is the latest reading (0 at the right edge).
//
// Pausing freezes what is shown (a copy of the readings at that moment)
// while new readings go on being stored, so nothing is missing after "继续".
// The mouse zooms the time axis: the wheel around the cursor, a drag selects
// a range, a double click goes back to the last two minutes. A zoom is kept
// relative to now, so while running a zoom on the last 10 s keeps showing
// the last 10 s.
//
// Memory stays bounded: readings older than the window plus a margin are
// dropped, and at most kMaxStoredPoints are kept whatever the reading rate.
//
// Compact, the plot fits a strip a few lines of text high: no pause button,
// no time labels (the grid lines stay), the legend on one line below the
// plot, the axis figures in the lines' colours. A click (a press and release
// without a drag) tells clicked(), so the strip can open a larger view.
class TrendPlot : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWindowSeconds = 120.0;
    static constexpr double kKeepMarginSeconds = 30.0;
    static constexpr int kMaxStoredPoints = 4096;
    // The narrowest time range a zoom goes to.
    static constexpr double kMinSpanSeconds = 2.0;

    explicit TrendPlot(QWidget *parent = nullptr);

    // Units shown in the legend and beside the axes ("kPa", "℃", "mA").
    void setValueUnit(const QString &unit);
    void setCurrentUnit(const QString &unit);
    QString valueUnit() const { return valueUnit_; }
    QString currentUnit() const { return currentUnit_; }

    // One live reading at `seconds` on any steadily rising clock. A missing
    // value or current (a failed read) leaves a gap in its line; non-finite
    // numbers count as missing. A time earlier than the latest reading means
    // the clock started again: the stored readings are dropped first.
    void append(double seconds, std::optional<double> value, std::optional<double> current = std::nullopt);
    // Forgets all readings, the frozen ones of a pause included, and ends a
    // pause: what comes next is a fresh start.
    void clear();

    void setCompact(bool compact);
    bool isCompact() const { return compact_; }

    bool isPaused() const { return paused_; }
    void setPaused(bool paused);

    // Back to the last two minutes.
    void resetZoom();
    bool isZoomed() const;

    // Readings stored (what a pause does not show yet included).
    int storedCount() const { return int(live_.size()); }
    // The time range in view, on the clock of append().
    std::pair<double, double> viewRange() const;
    // The same relative to now: (-120, 0) when not zoomed.
    std::pair<double, double> relativeViewRange() const { return {viewLo_, viewHi_}; }
    // Where the lines are drawn, in widget coordinates.
    QRectF plotArea() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void pausedChanged(bool paused);
    // A click inside the plot area that selected no range.
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // NaN stands for a missing value.
    struct Sample {
        double t;
        double value;
        double current;
    };
    using Samples = std::deque<Sample>;

    const Samples &shown() const { return paused_ ? frozen_ : live_; }
    double now() const;
    double relativeTimeAt(double x) const;
    void setView(double lo, double hi);
    void retranslate();
    void trim();
    QString viewText() const;
    void paintCompactLegend(QPainter &p, const QFontMetricsF &fm, const QColor &textColour) const;

    Samples live_;
    Samples frozen_;
    double frozenNow_ = 0.0;
    bool paused_ = false;
    bool compact_ = false;
    double viewLo_ = -kWindowSeconds;
    double viewHi_ = 0.0;
    bool dragging_ = false;
    double dragFromX_ = 0.0;
    double dragToX_ = 0.0;
    QString valueUnit_;
    QString currentUnit_;
    QToolButton *pauseButton_ = nullptr;
};

} // namespace ui
