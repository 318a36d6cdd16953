#include "ui/live/trend_plot.h"

#include "ui/plot/plot_axis.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ui {

namespace {

const double kMissing = std::numeric_limits<double>::quiet_NaN();

const QColor kValueColour(0, 84, 200);
const QColor kCurrentColour(204, 96, 0);
const QColor kPausedColour(200, 0, 0);

// One wheel notch zooms in (or out) by this factor.
constexpr double kWheelFactor = 0.8;
// A shorter drag is a click, not a range.
constexpr double kMinDragPixels = 4.0;
constexpr int kMaxTicks = 40;

// An axis with round tick values covering [lo, hi].
struct Scale {
    double lo = 0.0;
    double hi = 1.0;
    double step = 1.0;
    int decimals = 0;
    bool valid = false;
};

int decimalsFor(double step)
{
    return std::clamp(int(-std::floor(std::log10(step) + 1e-9)), 0, 6);
}

// A flat line still gets a range around it, so it sits mid-height instead
// of on a scale of zero height.
Scale fitScale(double min, double max, int ticks)
{
    Scale s;
    if (!std::isfinite(min) || !std::isfinite(max) || max < min)
        return s;
    if (max - min < std::max(std::abs(min), std::abs(max)) * 1e-9 || max == min) {
        const double pad = std::max(std::abs(min) * 1e-3, 1e-3);
        min -= pad;
        max += pad;
    }
    s.step = plot::niceStep(max - min, ticks);
    if (!std::isfinite(s.step))
        return s;
    s.lo = std::floor(min / s.step) * s.step;
    s.hi = std::ceil(max / s.step) * s.step;
    if (!(s.hi > s.lo) || !std::isfinite(s.hi - s.lo) || (s.hi - s.lo) / s.step > kMaxTicks)
        return s;
    s.decimals = decimalsFor(s.step);
    s.valid = true;
    return s;
}

std::vector<double> tickValues(const Scale &s)
{
    std::vector<double> ticks;
    if (!s.valid)
        return ticks;
    const int n = int(std::lround((s.hi - s.lo) / s.step));
    for (int i = 0; i <= n; ++i) {
        double v = s.lo + i * s.step;
        if (std::abs(v) < s.step * 1e-9)
            v = 0.0; // no "-0.00"
        ticks.push_back(v);
    }
    return ticks;
}

// Ticks inside [lo, hi] only: the time axis does not grow to round ends.
std::vector<double> timeTicks(double lo, double hi, int ticks, double *step)
{
    std::vector<double> values;
    *step = plot::niceStep(hi - lo, ticks);
    if (!std::isfinite(*step) || *step <= 0.0)
        return values;
    const double first = std::ceil(lo / *step - 1e-9);
    for (int i = 0; i <= kMaxTicks; ++i) {
        double v = (first + i) * *step;
        if (v > hi + *step * 1e-9)
            break;
        if (std::abs(v) < *step * 1e-9)
            v = 0.0;
        values.push_back(v);
    }
    return values;
}

// Keeps coordinates of points just outside the view within what the
// painter handles well; the clip hides them anyway.
double clampCoordinate(double c, double lo, double hi)
{
    const double room = (hi - lo) * 10.0 + 1000.0;
    return std::clamp(c, lo - room, hi + room);
}

// More points than pixel columns are thinned to the first, lowest, highest
// and last point of each column: the line looks the same and costs the
// width of the plot, not the number of readings.
void thinToColumns(std::vector<QPointF> &run)
{
    std::vector<QPointF> thin;
    thin.reserve(run.size());
    std::size_t begin = 0;
    while (begin < run.size()) {
        const double column = std::floor(run[begin].x());
        std::size_t end = begin + 1;
        std::size_t lo = begin, hi = begin;
        while (end < run.size() && std::floor(run[end].x()) == column) {
            if (run[end].y() < run[lo].y())
                lo = end;
            if (run[end].y() > run[hi].y())
                hi = end;
            ++end;
        }
        std::size_t picks[] = {begin, std::min(lo, hi), std::max(lo, hi), end - 1};
        std::size_t previous = run.size();
        for (std::size_t i : picks) {
            if (i != previous)
                thin.push_back(run[i]);
            previous = i;
        }
        begin = end;
    }
    run.swap(thin);
}

// Separate segments rather than one polyline: the antialiased stroker
// slows down badly on a long zigzag polyline (a noisy reading), while
// segments with round caps look the same and cost in step with their count.
void drawRun(QPainter &p, std::vector<QPointF> &run, double columns)
{
    if (double(run.size()) > 4.0 * columns)
        thinToColumns(run);
    std::vector<QLineF> segments;
    segments.reserve(run.size());
    for (std::size_t i = 1; i < run.size(); ++i)
        segments.emplace_back(run[i - 1], run[i]);
    p.drawLines(segments.data(), int(segments.size()));
}

// Whole digits for a board gone wild (a float near 3.4e38) would run far
// past the axis; such magnitudes get an exponent instead.
QString tickText(double v, const Scale &s)
{
    if (std::max(std::abs(s.lo), std::abs(s.hi)) >= 1e7)
        return QString::number(v, 'g', 4);
    return QString::number(v, 'f', s.decimals);
}

QString axisTitle(const QString &name, const QString &unit)
{
    return unit.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, unit);
}

} // namespace

TrendPlot::TrendPlot(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("trendPlot"));
    setAttribute(Qt::WA_OpaquePaintEvent);

    pauseButton_ = new QToolButton(this);
    pauseButton_->setObjectName(QStringLiteral("trendPause"));
    pauseButton_->setCheckable(true);
    pauseButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(pauseButton_, &QToolButton::toggled, this, &TrendPlot::setPaused);
    // A layout places the button in the top right corner, and tells the
    // window's layout scaling that the button's place is not its business.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(pauseButton_);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->addLayout(row);
    column->addStretch(1);
    retranslate();
}

void TrendPlot::setValueUnit(const QString &unit)
{
    valueUnit_ = unit;
    update();
}

void TrendPlot::setCurrentUnit(const QString &unit)
{
    currentUnit_ = unit;
    update();
}

void TrendPlot::setCompact(bool compact)
{
    if (compact == compact_)
        return;
    compact_ = compact;
    // A strip has no room for the button: its larger view pauses.
    pauseButton_->setVisible(!compact_);
    update();
}

void TrendPlot::append(double seconds, std::optional<double> value, std::optional<double> current)
{
    if (!std::isfinite(seconds))
        return;
    if (!live_.empty() && seconds < live_.back().t)
        live_.clear();
    const auto finiteOrMissing = [](const std::optional<double> &v) { return v && std::isfinite(*v) ? *v : kMissing; };
    live_.push_back({seconds, finiteOrMissing(value), finiteOrMissing(current)});
    trim();
    if (!paused_)
        update();
}

void TrendPlot::trim()
{
    const double cutoff = live_.back().t - (kWindowSeconds + kKeepMarginSeconds);
    while (!live_.empty() && live_.front().t < cutoff)
        live_.pop_front();
    while (live_.size() > std::size_t(kMaxStoredPoints))
        live_.pop_front();
}

void TrendPlot::clear()
{
    live_.clear();
    // A pause held over from before would hide the fresh readings.
    setPaused(false);
    frozen_.clear();
    frozenNow_ = 0.0;
    update();
}

void TrendPlot::setPaused(bool paused)
{
    if (paused == paused_)
        return;
    paused_ = paused;
    if (paused_) {
        frozen_ = live_;
        frozenNow_ = live_.empty() ? 0.0 : live_.back().t;
    } else {
        frozen_.clear();
    }
    {
        const QSignalBlocker blocker(pauseButton_);
        pauseButton_->setChecked(paused_);
    }
    retranslate();
    update();
    emit pausedChanged(paused_);
}

double TrendPlot::now() const
{
    if (paused_)
        return frozenNow_;
    return live_.empty() ? 0.0 : live_.back().t;
}

std::pair<double, double> TrendPlot::viewRange() const
{
    const double t = now();
    return {t + viewLo_, t + viewHi_};
}

void TrendPlot::resetZoom()
{
    setView(-kWindowSeconds, 0.0);
}

bool TrendPlot::isZoomed() const
{
    return viewLo_ != -kWindowSeconds || viewHi_ != 0.0;
}

void TrendPlot::setView(double lo, double hi)
{
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return;
    if (hi < lo)
        std::swap(lo, hi);
    const double centre = (lo + hi) / 2.0;
    const double span = std::clamp(hi - lo, kMinSpanSeconds, kWindowSeconds);
    lo = centre - span / 2.0;
    hi = centre + span / 2.0;
    // Nothing lies after now, nothing is kept before the margin.
    if (hi > 0.0) {
        lo -= hi;
        hi = 0.0;
    }
    const double earliest = -(kWindowSeconds + kKeepMarginSeconds);
    if (lo < earliest) {
        hi += earliest - lo;
        lo = earliest;
    }
    // Zooming out all the way lands on the unzoomed view, not a hair off it.
    if (std::abs(lo + kWindowSeconds) < 1e-6 && std::abs(hi) < 1e-6) {
        lo = -kWindowSeconds;
        hi = 0.0;
    }
    viewLo_ = lo;
    viewHi_ = hi;
    update();
}

QRectF TrendPlot::plotArea() const
{
    const QFontMetricsF fm(font());
    const double line = fm.height();
    if (compact_) {
        // Half a line above for the top figure, the legend line below.
        const double top = line / 2.0;
        const double left = fm.horizontalAdvance(QStringLiteral("-00000.00")) + 6.0;
        const double right = fm.horizontalAdvance(QStringLiteral("-00.000")) + 6.0;
        const double bottom = line + 2.0;
        return QRectF(left, top, std::max(0.0, width() - left - right), std::max(0.0, height() - top - bottom));
    }
    const double top = std::max(line, double(pauseButton_->sizeHint().height())) + 10.0;
    const double left = fm.horizontalAdvance(QStringLiteral("-00000.000")) + 10.0;
    const double right = fm.horizontalAdvance(QStringLiteral("-000.000")) + 10.0;
    const double bottom = 2.0 * line + 10.0;
    return QRectF(left, top, std::max(0.0, width() - left - right), std::max(0.0, height() - top - bottom));
}

double TrendPlot::relativeTimeAt(double x) const
{
    const QRectF area = plotArea();
    if (area.width() <= 0.0)
        return viewHi_;
    const double f = std::clamp((x - area.left()) / area.width(), 0.0, 1.0);
    return viewLo_ + f * (viewHi_ - viewLo_);
}

QSize TrendPlot::sizeHint() const
{
    return {640, 320};
}

QSize TrendPlot::minimumSizeHint() const
{
    return {320, 180};
}

void TrendPlot::retranslate()
{
    pauseButton_->setText(paused_ ? tr("继续") : tr("暂停"));
    pauseButton_->setToolTip(tr("暂停时画面停住，读数照常记录"));
}

void TrendPlot::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void TrendPlot::wheelEvent(QWheelEvent *event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0.0) {
        event->ignore();
        return;
    }
    const double anchor = relativeTimeAt(event->position().x());
    const double factor = std::pow(kWheelFactor, notches);
    setView(anchor - (anchor - viewLo_) * factor, anchor + (viewHi_ - anchor) * factor);
    event->accept();
}

void TrendPlot::mousePressEvent(QMouseEvent *event)
{
    const QRectF area = plotArea();
    if (event->button() != Qt::LeftButton || !area.contains(event->position())) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    dragFromX_ = dragToX_ = event->position().x();
    event->accept();
}

void TrendPlot::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QRectF area = plotArea();
    dragToX_ = std::clamp(event->position().x(), area.left(), area.right());
    update();
}

void TrendPlot::mouseReleaseEvent(QMouseEvent *event)
{
    if (!dragging_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    const QRectF area = plotArea();
    dragToX_ = std::clamp(event->position().x(), area.left(), area.right());
    if (std::abs(dragToX_ - dragFromX_) >= kMinDragPixels)
        setView(relativeTimeAt(std::min(dragFromX_, dragToX_)), relativeTimeAt(std::max(dragFromX_, dragToX_)));
    else
        emit clicked();
    update();
}

void TrendPlot::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    dragging_ = false;
    resetZoom();
}

QString TrendPlot::viewText() const
{
    QStringList parts;
    if (paused_)
        parts << tr("已暂停");
    if (isZoomed())
        parts << tr("%1 … %2 s").arg(viewLo_, 0, 'f', 1).arg(viewHi_, 0, 'f', 1);
    else
        parts << tr("最近 %1 s").arg(kWindowSeconds, 0, 'f', 0);
    return parts.join(QStringLiteral("  "));
}

void TrendPlot::paintCompactLegend(QPainter &p, const QFontMetricsF &fm, const QColor &textColour) const
{
    // One line under the plot: the value's name at its left end, the
    // current's at its right end, in their lines' colours, and what the
    // time axis shows between them.
    const QRectF area = plotArea();
    const double baseline = area.bottom() + 2.0 + fm.ascent();
    QString value = axisTitle(tr("校准值"), valueUnit_);
    QString current = axisTitle(tr("回路电流"), currentUnit_);
    // Under the plot while they fit there, else over the whole width; a
    // narrow strip drops the units, then the current's name, rather than
    // draw one name over the other.
    double left = area.left();
    double right = area.right();
    const auto fits = [&] { return fm.horizontalAdvance(value) + 6.0 + fm.horizontalAdvance(current) <= right - left; };
    if (!fits()) {
        left = 4.0;
        right = width() - 4.0;
    }
    if (!fits()) {
        value = tr("校准值");
        current = tr("回路电流");
    }
    if (!fits())
        current.clear();
    p.setPen(kValueColour);
    p.drawText(QPointF(left, baseline), value);
    const double currentX = right - fm.horizontalAdvance(current);
    p.setPen(kCurrentColour);
    p.drawText(QPointF(currentX, baseline), current);
    const QString middle = viewText();
    const double middleWidth = fm.horizontalAdvance(middle);
    const double middleX = area.center().x() - middleWidth / 2.0;
    // Left out where it would run into the names.
    if (middleX > left + fm.horizontalAdvance(value) + 6.0 && middleX + middleWidth < currentX - 6.0) {
        p.setPen(paused_ ? kPausedColour : textColour);
        p.drawText(QPointF(middleX, baseline), middle);
    }
}

void TrendPlot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    p.fillRect(rect(), pal.window());

    const QRectF area = plotArea();
    const QFontMetricsF fm(font());
    const QColor textColour = pal.color(QPalette::WindowText);
    QColor gridColour = pal.color(QPalette::Text);
    gridColour.setAlphaF(0.15);

    if (compact_) {
        paintCompactLegend(p, fm, textColour);
    } else {
        // Legend: what each line is and its unit, in the line's colour.
        double x = 4.0;
        const double legendY = 4.0 + fm.ascent();
        const auto legend = [&](const QColor &colour, const QString &text) {
            p.fillRect(QRectF(x, legendY - fm.ascent() + 2.0, 14.0, fm.ascent() - 4.0), colour);
            x += 18.0;
            p.setPen(textColour);
            p.drawText(QPointF(x, legendY), text);
            x += fm.horizontalAdvance(text) + 16.0;
        };
        legend(kValueColour, axisTitle(tr("校准值"), valueUnit_));
        legend(kCurrentColour, axisTitle(tr("回路电流"), currentUnit_));
        QStringList status;
        if (paused_)
            status << tr("已暂停");
        if (isZoomed())
            status << tr("双击复原");
        if (!status.isEmpty()) {
            p.setPen(paused_ ? kPausedColour : textColour);
            p.drawText(QPointF(x, legendY), status.join(QStringLiteral("  ")));
        }
    }

    if (area.width() < 10.0 || area.height() < 10.0)
        return;

    p.fillRect(area, pal.base());

    // What lies in view, with one reading on either side so the lines run
    // to the edges.
    const Samples &samples = shown();
    const double t0 = now();
    const double absLo = t0 + viewLo_;
    const double absHi = t0 + viewHi_;
    const auto byTime = [](const Sample &s, double t) { return s.t < t; };
    const auto first = std::lower_bound(samples.begin(), samples.end(), absLo, byTime);
    const auto last = std::upper_bound(samples.begin(), samples.end(), absHi,
                                       [](double t, const Sample &s) { return t < s.t; });
    const auto drawFrom = first == samples.begin() ? first : first - 1;
    const auto drawTo = last == samples.end() ? last : last + 1;

    double vMin = std::numeric_limits<double>::infinity(), vMax = -vMin;
    double cMin = vMin, cMax = -vMin;
    for (auto it = first; it != last; ++it) {
        if (!std::isnan(it->value)) {
            vMin = std::min(vMin, it->value);
            vMax = std::max(vMax, it->value);
        }
        if (!std::isnan(it->current)) {
            cMin = std::min(cMin, it->current);
            cMax = std::max(cMax, it->current);
        }
    }
    const int yTicks = std::max(2, int(area.height() / (fm.height() * 2.5)));
    const Scale valueScale = fitScale(vMin, vMax, yTicks);
    const Scale currentScale = fitScale(cMin, cMax, yTicks);

    const double span = absHi - absLo;
    const auto xOf = [&](double t) {
        return clampCoordinate(area.left() + (t - absLo) / span * area.width(), area.left(), area.right());
    };
    const auto yOf = [&](const Scale &s, double v) {
        return clampCoordinate(area.bottom() - (v - s.lo) / (s.hi - s.lo) * area.height(), area.top(), area.bottom());
    };

    // Grid and tick labels.
    p.setFont(font());
    double timeStep = 1.0;
    const auto times = timeTicks(viewLo_, viewHi_, std::max(2, int(area.width() / 80.0)), &timeStep);
    const int timeDecimals = decimalsFor(timeStep);
    for (double t : times) {
        const double tx = area.left() + (t - viewLo_) / (viewHi_ - viewLo_) * area.width();
        p.setPen(gridColour);
        p.drawLine(QPointF(tx, area.top()), QPointF(tx, area.bottom()));
        if (compact_)
            continue;
        const QString label = QString::number(t, 'f', timeDecimals);
        const double w = fm.horizontalAdvance(label);
        p.setPen(textColour);
        p.drawText(QPointF(std::clamp(tx - w / 2.0, 0.0, width() - w), area.bottom() + 4.0 + fm.ascent()), label);
    }
    const QString timeTitle = tr("时间 (s)，0 = 最新读数");
    if (!compact_)
        p.drawText(QPointF(area.center().x() - fm.horizontalAdvance(timeTitle) / 2.0,
                           area.bottom() + 6.0 + fm.height() + fm.ascent()),
                   timeTitle);

    // A figure at the top or bottom of a short plot stays inside the widget.
    const auto labelBaseline = [&](double y) {
        const double baseline = y + fm.ascent() / 2.0 - 1.0;
        return compact_ ? std::clamp(baseline, fm.ascent(), area.bottom()) : baseline;
    };
    const Scale &gridScale = valueScale.valid ? valueScale : currentScale;
    for (double v : tickValues(gridScale)) {
        p.setPen(gridColour);
        const double y = yOf(gridScale, v);
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    // A strip a few lines high has room for fewer figures than grid lines:
    // a figure that would run into the one drawn before is left out.
    const auto spaced = [&](const Scale &scale) {
        std::vector<double> shown;
        double lastBaseline = std::numeric_limits<double>::quiet_NaN();
        for (double v : tickValues(scale)) {
            const double baseline = labelBaseline(yOf(scale, v));
            if (compact_ && std::abs(baseline - lastBaseline) < fm.height())
                continue;
            lastBaseline = baseline;
            shown.push_back(v);
        }
        return shown;
    };
    for (double v : spaced(valueScale)) {
        const QString label = tickText(v, valueScale);
        const double y = yOf(valueScale, v);
        p.setPen(kValueColour);
        p.drawText(QPointF(area.left() - 5.0 - fm.horizontalAdvance(label), labelBaseline(y)), label);
    }
    for (double v : spaced(currentScale)) {
        const QString label = tickText(v, currentScale);
        const double y = yOf(currentScale, v);
        p.setPen(kCurrentColour);
        p.drawText(QPointF(area.right() + 5.0, labelBaseline(y)), label);
    }

    // The lines, broken where a reading failed; a lone reading is a dot.
    // Two settled lines both sit mid-height on their own scales: the current
    // goes thinner on top of the value, so neither hides the other.
    p.save();
    p.setClipRect(area);
    p.setRenderHint(QPainter::Antialiasing, true);
    const auto drawSeries = [&](const Scale &scale, double Sample::*field, const QColor &colour, double lineWidth) {
        if (!scale.valid)
            return;
        // Square caps close the joints between the segments; round ones
        // look the same at this width and cost several times as much.
        p.setPen(QPen(colour, lineWidth, Qt::SolidLine, Qt::SquareCap));
        p.setBrush(colour);
        std::vector<QPointF> run;
        const auto flush = [&] {
            if (run.size() == 1)
                p.drawEllipse(run.front(), lineWidth + 0.5, lineWidth + 0.5);
            else if (run.size() > 1)
                drawRun(p, run, area.width());
            run.clear();
        };
        for (auto it = drawFrom; it != drawTo; ++it) {
            const double v = (*it).*field;
            if (std::isnan(v))
                flush();
            else
                run.emplace_back(xOf(it->t), yOf(scale, v));
        }
        flush();
    };
    drawSeries(valueScale, &Sample::value, kValueColour, 3.0);
    drawSeries(currentScale, &Sample::current, kCurrentColour, 1.0);
    p.restore();

    if (!valueScale.valid && !currentScale.valid) {
        p.setPen(textColour);
        p.drawText(area, Qt::AlignCenter, tr("无读数"));
    }

    if (dragging_) {
        QColor band = kValueColour;
        band.setAlphaF(0.15);
        const QRectF selection(QPointF(std::min(dragFromX_, dragToX_), area.top()),
                               QPointF(std::max(dragFromX_, dragToX_), area.bottom()));
        p.fillRect(selection, band);
    }

    p.setPen(textColour);
    p.setBrush(Qt::NoBrush);
    p.drawRect(area);
}

} // namespace ui
