#pragma once

#include "records/print/error_plot_painter.h"
#include "ui/verification/verification_data.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

class QPainter;

namespace ui {

// The error at each test point of a record's verification runs, as found
// and as left, against the tolerance band: x is the point's place in the
// span (%), y its error in % of span. The value error is drawn solid with
// filled dots, the current error dashed with open squares, in the colour of
// its run. Points without a place or an error are left out (the line breaks
// there); a record without any run says so instead of drawing empty axes.
class ErrorPlot : public QWidget {
    Q_OBJECT
public:
    struct Runs {
        std::optional<history::VerificationRun> asFound;
        std::optional<history::VerificationRun> asLeft;
    };

    // The certificate's colours (records/print draws both).
    static inline const QColor kAsFoundColour = records::print::kAsFoundColour;
    static inline const QColor kAsLeftColour = records::print::kAsLeftColour;
    static inline const QColor kBandColour = records::print::kBandColour;

    // How the plot's own words (legend, axis titles) are shown: as they are
    // (the certificate, a record), or in the window's language.
    using Words = QString (*)(const QString &);

    explicit ErrorPlot(QWidget *parent = nullptr);

    void setRuns(const Runs &runs);
    const Runs &runs() const { return runs_; }

    // Where the points are drawn inside a plot of the given outer rectangle
    // (below the legend, which takes as many lines as the runs need).
    static QRectF plotArea(const QRectF &outer, const QFontMetricsF &metrics, const Runs &runs, Words words = nullptr);
    // Draws the plot into rect with the painter's font.
    static void paint(QPainter &painter, const QRectF &rect, const Runs &runs, Words words = nullptr);
    // The plot as an image (for the certificate), its text sized to the image.
    static QImage image(const Runs &runs, QSize size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Runs runs_;
};

} // namespace ui
