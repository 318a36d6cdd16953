#pragma once

#include "records/certificate_content.h"

#include <QColor>
#include <QRectF>

class QFontMetricsF;
class QPainter;

// The error plot drawn with a painter on any device (a page of the PDF, an
// image, a widget): the errors of the as-found and as-left runs against the
// tolerance band. x is the point's place in the span (%), y its error in %
// of span. The value error is drawn solid with filled dots, the current
// error dashed with open squares, in the colour of its run. Points without
// a place or an error are left out (the line breaks there); a plot without
// any point says plot.emptyText instead of drawing empty axes.
namespace records::print {

inline const QColor kAsFoundColour{214, 104, 0};
inline const QColor kAsLeftColour{0, 84, 200};
inline const QColor kBandColour{206, 236, 206};

// Where the points are drawn inside a plot of the given outer rectangle
// (below the legend, which takes as many lines as the series need).
QRectF errorPlotArea(const QRectF &outer, const QFontMetricsF &metrics, const certificate::Plot &plot);
// Draws the plot into rect with the painter's font.
void paintErrorPlot(QPainter &painter, const QRectF &rect, const certificate::Plot &plot);

} // namespace records::print
