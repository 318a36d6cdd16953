/*
 * Draws the error plot onto any QPainter, in order: the scales taken from the points and bands,
 * the tolerance band and the dashed current band, the grid, axes, tick labels and titles, each
 * series as a broken line with markers, and last the legend. legendOf lays out the legend twice.
 * errorPlotArea calls it only to count the legend's lines and place the plot area below them.
 * paintErrorPlot calls it again to draw the legend. Both calls get the same rectangle and metrics,
 * so the area and the drawn legend agree. Every size derives from the font's line height, so the
 * whole plot scales with the painter's font.
 */
#include "records/print/error_plot_painter.h"

#include "records/print/plot_axis.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace records::print {

namespace {

using certificate::Plot;
using certificate::PlotSeries;

// A series takes the header's as-left or as-found colour. Value and current errors of one run
// share that colour and differ only in line and marker style.
QColor colourOf(const PlotSeries &s)
{
    return s.asLeft ? kAsLeftColour : kAsFoundColour;
}

// The decimals follow the step, held within 0 to 6. Step 0.2 gives ceil(0.699) = 1 decimal, and
// step 5 gives ceil(-0.699) = 0. A value within a millionth of a step of zero, such as the residue
// of adding steps from -yMax, is printed as a plain zero rather than a signed one.
QString tickText(double value, double step)
{
    const int decimals = std::clamp(int(std::ceil(-std::log10(step))), 0, 6);
    if (std::abs(value) < step / 1e6)
        value = 0.0;
    return QString::number(value, 'f', decimals);
}

// Current-error points are open white squares and value-error points filled circles, both size
// units across. The pen grows with the marker but is never thinner than 1 unit.
void drawMarker(QPainter &painter, QPointF at, const PlotSeries &s, double size)
{
    painter.setPen(QPen(colourOf(s), std::max(1.0, size / 4)));
    if (s.current) {
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(at.x() - size / 2, at.y() - size / 2, size, size));
    } else {
        painter.setBrush(colourOf(s));
        painter.drawEllipse(at, size / 2, size / 2);
    }
}

// Room left of the plot for a tick label as wide as "-00.000" plus 1.8 lines for the rotated
// y-axis title. legendOf indents the legend by the same amount, so it lines up with the plot area.
double leftMargin(const QFontMetricsF &fm)
{
    return fm.horizontalAdvance(QStringLiteral("-00.000")) + fm.height() * 1.8;
}

// One legend item; legendOf fills in its position.
struct LegendEntry {
    QString text;
    const PlotSeries *series = nullptr; // null: the tolerance band
    QPointF at;                         // the swatch's left end, on the text's middle line
};

// The legend above the plot, wrapped onto as many lines as the width needs.
std::vector<LegendEntry> legendOf(const Plot &plot, const QRectF &rect, const QFontMetricsF &fm, int *lines)
{
    const double line = fm.height();
    std::vector<LegendEntry> entries;
    for (const PlotSeries &s : plot.series)
        entries.push_back({s.label, &s, {}});
    // The tolerance band gets its legend item after all series, and only when the plot has a value
    // band.
    if (plot.valueBand)
        entries.push_back({plot.bandLabel, nullptr, {}});
    const double left = rect.left() + leftMargin(fm);
    double x = left;
    double y = rect.top() + line * 0.9;
    *lines = 1;
    for (LegendEntry &e : entries) {
        const double width = line * 1.9 + fm.horizontalAdvance(e.text);
        if (x > left && x + width > rect.right() - line * 0.5) {
            x = left;
            y += line * 1.3;
            ++*lines;
        }
        e.at = QPointF(x, y);
        x += width + line;
    }
    return entries;
}

} // namespace

// The area's top clears the legend. The first legend line sits 0.9 lines down and each further one
// 1.3 lines lower, so one legend line gives a top margin of 2.2 lines and two give 3.5. The
// entries legendOf returns are discarded here; only the line count is used.
QRectF errorPlotArea(const QRectF &outer, const QFontMetricsF &metrics, const Plot &plot)
{
    const double line = metrics.height();
    const double left = leftMargin(metrics);
    int lines = 1;
    legendOf(plot, outer, metrics, &lines);
    const double top = line * (0.9 + 1.3 * lines);
    const double right = line * 1.0;
    const double bottom = line * 2.8; // tick labels and the axis title
    return outer.adjusted(left, top, -right, -bottom);
}

void paintErrorPlot(QPainter &painter, const QRectF &rect, const Plot &plot)
{
    // The outer save is undone on both returns, so the caller's pen, brush, clip and hints survive
    // the call.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect, Qt::white);
    // Metrics of the font as given (a pixel size draws alike on any device).
    const QFontMetricsF fm(painter.font());
    const double line = fm.height();

    // Without any point no scale can be built, so the empty text is drawn centred in place of
    // axes.
    if (!plot.hasPoints()) {
        painter.setPen(Qt::darkGray);
        painter.drawText(rect, Qt::AlignCenter, plot.emptyText);
        painter.restore();
        return;
    }

    const QRectF area = errorPlotArea(rect, fm, plot);
    const std::optional<double> valueBand = plot.valueBand;
    const std::optional<double> currentBand = plot.currentBand;

    // Scales: the span from 0 to 100 % and beyond where a point lies
    // outside; errors symmetric about zero, the band always in view.
    double xLo = 0.0, xHi = 100.0, yMax = 0.0;
    // xLo and xHi start at 0 and 100 and only widen, so the x axis always shows 0 to 100 % plus
    // any point beyond. Missing points are skipped.
    for (const PlotSeries &s : plot.series) {
        for (const auto &p : s.points) {
            if (!p)
                continue;
            xLo = std::min(xLo, p->x());
            xHi = std::max(xHi, p->x());
            yMax = std::max(yMax, std::abs(p->y()));
        }
    }
    for (const auto &band : {valueBand, currentBand}) {
        if (band)
            yMax = std::max(yMax, *band);
    }
    // With no error and no band, yMax is still zero (or NaN), which mapY would divide by. A floor
    // of 0.1 is used instead.
    if (!(yMax > 0))
        yMax = 0.1;
    // The y step aims at six intervals over ±yMax with 15 % headroom, and yMax is then rounded up
    // to whole steps. For yMax 0.5: niceStep(1.15, 6) gives 0.2, and ceil(0.575 / 0.2) = 3 gives
    // yMax 0.6. The axis then runs from -0.6 to 0.6 with seven grid lines.
    const double yStep = niceStep(2 * yMax * 1.15, 6);
    yMax = std::ceil(yMax * 1.15 / yStep) * yStep;
    const double xStep = niceStep(xHi - xLo, 5);
    auto mapX = [&](double x) { return area.left() + (x - xLo) / (xHi - xLo) * area.width(); };
    // Zero sits at the area's vertical middle. +yMax maps to the area's top and -yMax to its
    // bottom, since device y grows downward.
    auto mapY = [&](double y) { return area.center().y() - y / yMax * area.height() / 2; };
    const double thin = std::max(1.0, line / 20);

    if (valueBand) {
        const QRectF band(QPointF(area.left(), mapY(*valueBand)), QPointF(area.right(), mapY(-*valueBand)));
        painter.fillRect(band, kBandColour);
        painter.setPen(QPen(QColor(60, 150, 60), thin));
        painter.drawLine(QPointF(area.left(), band.top()), QPointF(area.right(), band.top()));
        painter.drawLine(QPointF(area.left(), band.bottom()), QPointF(area.right(), band.bottom()));
    }
    // The current band is drawn only when it differs from the value band; equal bands would only
    // retrace the value band's edges.
    if (currentBand && (!valueBand || std::abs(*currentBand - *valueBand) > 1e-9)) {
        painter.setPen(QPen(QColor(60, 150, 60), thin, Qt::DashLine));
        for (double y : {*currentBand, -*currentBand})
            painter.drawLine(QPointF(area.left(), mapY(y)), QPointF(area.right(), mapY(y)));
    }

    // Grid, axes and ticks.
    painter.setPen(QPen(QColor(225, 225, 225), thin));
    painter.setBrush(Qt::NoBrush);
    // Half a step of slack in the loop bound keeps the last line at +yMax when the repeated
    // additions land a little above it.
    for (double y = -yMax; y <= yMax + yStep / 2; y += yStep)
        painter.drawLine(QPointF(area.left(), mapY(y)), QPointF(area.right(), mapY(y)));
    const double xFirst = std::ceil(xLo / xStep) * xStep;
    // The x ticks start at the first multiple of the step not below xLo. The millionth-of-a-step
    // tolerance keeps the tick at xHi.
    for (double x = xFirst; x <= xHi + xStep / 1e6; x += xStep)
        painter.drawLine(QPointF(mapX(x), area.top()), QPointF(mapX(x), area.bottom()));
    painter.setPen(QPen(Qt::black, thin));
    painter.drawRect(area);
    painter.drawLine(QPointF(area.left(), mapY(0)), QPointF(area.right(), mapY(0)));
    for (double y = -yMax; y <= yMax + yStep / 2; y += yStep) {
        const QRectF box(rect.left(), mapY(y) - line / 2, area.left() - rect.left() - line * 0.3, line);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, tickText(y, yStep));
    }
    for (double x = xFirst; x <= xHi + xStep / 1e6; x += xStep) {
        const QRectF box(mapX(x) - line * 3, area.bottom() + line * 0.2, line * 6, line);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, tickText(x, xStep));
    }
    painter.drawText(QRectF(area.left(), area.bottom() + line * 1.4, area.width(), line), Qt::AlignHCenter,
                     plot.xTitle);
    painter.save();
    // The y title is rotated a quarter turn counterclockwise about a point near the left edge,
    // level with the area's middle. Its box runs from -height/2 to +height/2, so the text centres
    // on that point.
    painter.translate(rect.left() + line * 0.2, area.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-area.height() / 2, 0, area.height(), line), Qt::AlignHCenter | Qt::AlignTop, plot.yTitle);
    painter.restore();

    // The series, clipped to the plot area.
    painter.save();
    // The clip reaches half a line past the area, so markers on its edges are not cut in half,
    // while lines running to far-off points are still cut.
    painter.setClipRect(area.adjusted(-line / 2, -line / 2, line / 2, line / 2));
    const double marker = std::max(5.0, line * 0.45);
    for (const PlotSeries &s : plot.series) {
        QPainterPath path;
        bool open = false;
        // A missing point ends the current stretch. The next valid point then starts a new subpath
        // with moveTo, so no line bridges the gap.
        for (const auto &p : s.points) {
            if (!p) {
                open = false;
                continue;
            }
            const QPointF at(mapX(p->x()), mapY(p->y()));
            if (open)
                path.lineTo(at);
            else
                path.moveTo(at);
            open = true;
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colourOf(s), std::max(1.5, line / 8), s.current ? Qt::DashLine : Qt::SolidLine));
        painter.drawPath(path);
        for (const auto &p : s.points) {
            if (p)
                drawMarker(painter, QPointF(mapX(p->x()), mapY(p->y())), s, marker);
        }
    }
    painter.restore();

    // The legend above the plot.
    int lines = 1;
    // The legend is laid out with the same rectangle and metrics as in errorPlotArea, so its lines
    // fill the space left above the area. The band's swatch is a filled box; a series' swatch is
    // its line with a marker in the middle.
    for (const LegendEntry &e : legendOf(plot, rect, fm, &lines)) {
        const QPointF at = e.at;
        if (!e.series) {
            painter.fillRect(QRectF(at.x(), at.y() - line * 0.3, line * 1.6, line * 0.6), kBandColour);
        } else {
            painter.setPen(
                QPen(colourOf(*e.series), std::max(1.5, line / 8), e.series->current ? Qt::DashLine : Qt::SolidLine));
            painter.drawLine(at, QPointF(at.x() + line * 1.6, at.y()));
            drawMarker(painter, QPointF(at.x() + line * 0.8, at.y()), *e.series, marker);
        }
        painter.setPen(Qt::black);
        painter.drawText(QRectF(at.x() + line * 1.9, at.y() - line / 2, fm.horizontalAdvance(e.text) + 2, line),
                         Qt::AlignLeft | Qt::AlignVCenter, e.text);
    }
    painter.restore();
}

} // namespace records::print
