#include "ui/plot/error_plot.h"

#include "ui/language/language.h"
#include "ui/language/tr.h"
#include "ui/plot/plot_axis.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {

namespace {

using history::VerificationPoint;
using history::VerificationRun;

struct Series {
    QString run; // "校准前", "校准后"
    QColor colour;
    bool current = false;                       // current error: dashed, open squares
    std::vector<std::optional<QPointF>> points; // (percent, error); nullopt breaks the line
};

std::vector<Series> seriesOf(const ErrorPlot::Runs &runs)
{
    std::vector<Series> all;
    const std::pair<const std::optional<VerificationRun> *, QColor> sources[] = {
        {&runs.asFound, ErrorPlot::kAsFoundColour},
        {&runs.asLeft, ErrorPlot::kAsLeftColour},
    };
    for (const auto &[run, colour] : sources) {
        if (!*run)
            continue;
        const QString name = history::asText((*run)->as);
        Series value{name, colour, false, {}};
        Series current{name, colour, true, {}};
        for (const VerificationPoint &p : (*run)->points) {
            auto at = [&](std::optional<double> error) -> std::optional<QPointF> {
                if (!p.percent || !error)
                    return std::nullopt;
                return QPointF(*p.percent, *error);
            };
            value.points.push_back(at(p.valueError));
            current.points.push_back(at(p.currentError));
        }
        all.push_back(std::move(value));
        all.push_back(std::move(current));
    }
    return all;
}

QString said(ErrorPlot::Words words, const QString &text)
{
    return words ? words(text) : text;
}

bool hasPoints(const std::vector<Series> &series)
{
    return std::any_of(series.begin(), series.end(), [](const Series &s) {
        return std::any_of(s.points.begin(), s.points.end(), [](const auto &p) { return p.has_value(); });
    });
}

// The tolerance the band shows: the value tolerance of the as-left run,
// else of the as-found run; the current tolerance likewise.
std::optional<double> tolerance(const ErrorPlot::Runs &runs, bool current)
{
    for (const auto *run : {&runs.asLeft, &runs.asFound}) {
        if (*run) {
            const std::optional<double> t = current ? (*run)->currentTolerance : (*run)->valueTolerance;
            if (t && *t > 0)
                return t;
        }
    }
    return std::nullopt;
}

QString tickText(double value, double step)
{
    const int decimals = std::clamp(int(std::ceil(-std::log10(step))), 0, 6);
    if (std::abs(value) < step / 1e6)
        value = 0.0;
    return QString::number(value, 'f', decimals);
}

void drawMarker(QPainter &painter, QPointF at, const Series &s, double size)
{
    painter.setPen(QPen(s.colour, std::max(1.0, size / 4)));
    if (s.current) {
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(at.x() - size / 2, at.y() - size / 2, size, size));
    } else {
        painter.setBrush(s.colour);
        painter.drawEllipse(at, size / 2, size / 2);
    }
}

double leftMargin(const QFontMetricsF &fm)
{
    return fm.horizontalAdvance(QStringLiteral("-00.000")) + fm.height() * 1.8;
}

struct LegendEntry {
    QString text;
    const Series *series = nullptr; // null: the tolerance band
    QPointF at;                     // the swatch's left end, on the text's middle line
};

// The legend above the plot, wrapped onto as many lines as the width needs.
std::vector<LegendEntry> legendOf(const std::vector<Series> &series, std::optional<double> band, const QRectF &rect,
                                  const QFontMetricsF &fm, int *lines, ErrorPlot::Words words)
{
    const double line = fm.height();
    std::vector<LegendEntry> entries;
    for (const Series &s : series) {
        const QString what = s.current ? ui::Tr::tr("电流误差") : ui::Tr::tr("示值误差");
        entries.push_back({said(words, s.run) + QLatin1Char(' ') + said(words, what), &s, {}});
    }
    if (band)
        entries.push_back(
            {said(words, ui::Tr::tr("允差")) + QLatin1Char(' ') + history::toleranceText(band), nullptr, {}});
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

ErrorPlot::ErrorPlot(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("errorPlot"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ErrorPlot::setRuns(const Runs &runs)
{
    runs_ = runs;
    update();
}

QSize ErrorPlot::sizeHint() const
{
    return {480, 300};
}

QSize ErrorPlot::minimumSizeHint() const
{
    return {240, 160};
}

QRectF ErrorPlot::plotArea(const QRectF &outer, const QFontMetricsF &metrics, const Runs &runs, Words words)
{
    const double line = metrics.height();
    const double left = leftMargin(metrics);
    int lines = 1;
    legendOf(seriesOf(runs), tolerance(runs, false), outer, metrics, &lines, words);
    const double top = line * (0.9 + 1.3 * lines);
    const double right = line * 1.0;
    const double bottom = line * 2.8; // tick labels and the axis title
    return outer.adjusted(left, top, -right, -bottom);
}

void ErrorPlot::paint(QPainter &painter, const QRectF &rect, const Runs &runs, Words words)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect, Qt::white);
    const QFontMetricsF fm(painter.font());
    const double line = fm.height();
    const std::vector<Series> series = seriesOf(runs);

    if (!hasPoints(series)) {
        painter.setPen(Qt::darkGray);
        painter.drawText(
            rect, Qt::AlignCenter,
            said(words, runs.asFound || runs.asLeft ? ui::Tr::tr("验证没有可画的误差") : ui::Tr::tr("没有验证数据")));
        painter.restore();
        return;
    }

    const QRectF area = plotArea(rect, fm, runs, words);
    const std::optional<double> valueBand = tolerance(runs, false);
    const std::optional<double> currentBand = tolerance(runs, true);

    // Scales: the span from 0 to 100 % and beyond where a point lies
    // outside; errors symmetric about zero, the band always in view.
    double xLo = 0.0, xHi = 100.0, yMax = 0.0;
    for (const Series &s : series) {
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
    if (!(yMax > 0))
        yMax = 0.1;
    const double yStep = plot::niceStep(2 * yMax * 1.15, 6);
    yMax = std::ceil(yMax * 1.15 / yStep) * yStep;
    const double xStep = plot::niceStep(xHi - xLo, 5);
    auto mapX = [&](double x) { return area.left() + (x - xLo) / (xHi - xLo) * area.width(); };
    auto mapY = [&](double y) { return area.center().y() - y / yMax * area.height() / 2; };

    if (valueBand) {
        const QRectF band(QPointF(area.left(), mapY(*valueBand)), QPointF(area.right(), mapY(-*valueBand)));
        painter.fillRect(band, kBandColour);
        painter.setPen(QPen(QColor(60, 150, 60), 1));
        painter.drawLine(QPointF(area.left(), band.top()), QPointF(area.right(), band.top()));
        painter.drawLine(QPointF(area.left(), band.bottom()), QPointF(area.right(), band.bottom()));
    }
    if (currentBand && (!valueBand || std::abs(*currentBand - *valueBand) > 1e-9)) {
        painter.setPen(QPen(QColor(60, 150, 60), 1, Qt::DashLine));
        for (double y : {*currentBand, -*currentBand})
            painter.drawLine(QPointF(area.left(), mapY(y)), QPointF(area.right(), mapY(y)));
    }

    // Grid, axes and ticks.
    painter.setPen(QPen(QColor(225, 225, 225), 1));
    painter.setBrush(Qt::NoBrush);
    for (double y = -yMax; y <= yMax + yStep / 2; y += yStep)
        painter.drawLine(QPointF(area.left(), mapY(y)), QPointF(area.right(), mapY(y)));
    const double xFirst = std::ceil(xLo / xStep) * xStep;
    for (double x = xFirst; x <= xHi + xStep / 1e6; x += xStep)
        painter.drawLine(QPointF(mapX(x), area.top()), QPointF(mapX(x), area.bottom()));
    painter.setPen(QPen(Qt::black, 1));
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
                     said(words, ui::Tr::tr("测试点 (% 量程)")));
    painter.save();
    painter.translate(rect.left() + line * 0.2, area.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-area.height() / 2, 0, area.height(), line), Qt::AlignHCenter | Qt::AlignTop,
                     said(words, ui::Tr::tr("误差 (% 量程)")));
    painter.restore();

    // The series, clipped to the plot area.
    painter.save();
    painter.setClipRect(area.adjusted(-line / 2, -line / 2, line / 2, line / 2));
    const double marker = std::max(5.0, line * 0.45);
    for (const Series &s : series) {
        QPainterPath path;
        bool open = false;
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
        painter.setPen(QPen(s.colour, std::max(1.5, line / 8), s.current ? Qt::DashLine : Qt::SolidLine));
        painter.drawPath(path);
        for (const auto &p : s.points) {
            if (p)
                drawMarker(painter, QPointF(mapX(p->x()), mapY(p->y())), s, marker);
        }
    }
    painter.restore();

    // The legend above the plot.
    int lines = 1;
    for (const LegendEntry &e : legendOf(series, valueBand, rect, fm, &lines, words)) {
        const QPointF at = e.at;
        if (!e.series) {
            painter.fillRect(QRectF(at.x(), at.y() - line * 0.3, line * 1.6, line * 0.6), kBandColour);
        } else {
            painter.setPen(
                QPen(e.series->colour, std::max(1.5, line / 8), e.series->current ? Qt::DashLine : Qt::SolidLine));
            painter.drawLine(at, QPointF(at.x() + line * 1.6, at.y()));
            drawMarker(painter, QPointF(at.x() + line * 0.8, at.y()), *e.series, marker);
        }
        painter.setPen(Qt::black);
        painter.drawText(QRectF(at.x() + line * 1.9, at.y() - line / 2, fm.horizontalAdvance(e.text) + 2, line),
                         Qt::AlignLeft | Qt::AlignVCenter, e.text);
    }
    painter.restore();
}

QImage ErrorPlot::image(const Runs &runs, QSize size)
{
    // For the certificate, which is written in Chinese.
    const core::trtext::SourceLanguage chinese;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(std::max(8, size.height() / 20));
    painter.setFont(font);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), runs);
    return image;
}

void ErrorPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    // The window's plot speaks the window's language; the certificate's
    // (image()) stays as the record is.
    paint(painter, rect(), runs_, [](const QString &text) { return language::display(text); });
}

} // namespace ui
