/*
 * Builds, from a record's as-found and as-left runs, the plot description that records::print
 * measures and draws, and shows it in a widget or renders it to an image. plotOf builds the
 * series, the tolerance band, the axis titles and the empty text. plotArea, paint and image each
 * rebuild that description from the runs they are given, so the widget keeps only runs_ and
 * repaints when setRuns is called. A Words function translates the plot's text: paintEvent passes
 * one, image passes none.
 */
#include "ui/plot/error_plot.h"

#include "records/print/error_plot_painter.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace ui {

namespace {

using history::VerificationPoint;
using history::VerificationRun;

QString said(ErrorPlot::Words words, const QString &text)
{
    // A null Words pointer passes the text through unchanged.
    return words ? words(text) : text;
}

// The runs as the plot painter (records/print) draws them, its words in
// the window's language or as they are.
records::certificate::Plot plotOf(const ErrorPlot::Runs &runs, ErrorPlot::Words words)
{
    records::certificate::Plot plot;
    // As-found comes first, so its two series come before the as-left ones; the bool marks the
    // as-left run.
    const std::pair<const std::optional<VerificationRun> *, bool> sources[] = {
        {&runs.asFound, false},
        {&runs.asLeft, true},
    };
    for (const auto &[run, asLeft] : sources) {
        if (!*run)
            continue;
        const QString name = said(words, history::asText((*run)->as));
        records::certificate::PlotSeries value{
            name + QLatin1Char(' ') + said(words, ui::Tr::tr("示值误差")), asLeft, false, {}};
        records::certificate::PlotSeries current{
            name + QLatin1Char(' ') + said(words, ui::Tr::tr("电流误差")), asLeft, true, {}};
        // Every point adds an entry to both series, a nullopt when its place or error is missing.
        // This keeps both series aligned with the run's points and leaves a gap where data is
        // missing.
        for (const VerificationPoint &p : (*run)->points) {
            auto at = [&](std::optional<double> error) -> std::optional<QPointF> {
                if (!p.percent || !error)
                    return std::nullopt;
                return QPointF(*p.percent, *error);
            };
            value.points.append(at(p.valueError));
            current.points.append(at(p.currentError));
        }
        plot.series << value << current;
    }
    // The tolerance the band shows: the as-left run's, else the as-found
    // run's; the current's likewise.
    for (const auto *run : {&runs.asLeft, &runs.asFound}) {
        if (!*run)
            continue;
        const std::optional<double> v = (*run)->valueTolerance;
        const std::optional<double> c = (*run)->currentTolerance;
        if (!plot.valueBand && v && *v > 0)
            plot.valueBand = v;
        if (!plot.currentBand && c && *c > 0)
            plot.currentBand = c;
    }
    // Only the value band gets a label; a current band on its own gets none.
    if (plot.valueBand)
        plot.bandLabel = said(words, ui::Tr::tr("允差")) + QLatin1Char(' ') + history::toleranceText(plot.valueBand);
    plot.xTitle = said(words, ui::Tr::tr("测试点 (% 量程)"));
    plot.yTitle = said(words, ui::Tr::tr("误差 (% 量程)"));
    // A present run with nothing drawable gets a different message from a record without any runs.
    plot.emptyText = said(words,
                          runs.asFound || runs.asLeft ? ui::Tr::tr("验证没有可画的误差") : ui::Tr::tr("没有验证数据"));
    return plot;
}

} // namespace

ErrorPlot::ErrorPlot(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("errorPlot"));
    // Qt skips erasing the background before each paint event.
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
    return records::print::errorPlotArea(outer, metrics, plotOf(runs, words));
}

void ErrorPlot::paint(QPainter &painter, const QRectF &rect, const Runs &runs, Words words)
{
    records::print::paintErrorPlot(painter, rect, plotOf(runs, words));
}

QImage ErrorPlot::image(const Runs &runs, QSize size)
{
    // For the certificate, which is written in Chinese.
    const core::trtext::SourceLanguage chinese;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = painter.font();
    // The text scales with the image height: 300 px gives 15 px, and 100 px is clamped to 8.
    font.setPixelSize(std::max(8, size.height() / 20));
    painter.setFont(font);
    // No Words function is passed, so the display translation is not applied.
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
