// The plot of a record's errors: which runs it draws, where, and that
// missing values and records without points draw nothing false.

#include "ui/plot/error_plot.h"

#include <QImage>
#include <QtTest>

#include <cmath>

using ui::ErrorPlot;
using ui::history::VerificationPoint;
using ui::history::VerificationRun;

namespace {

// Any of the three fields may be missing, to test how the plot skips them.
VerificationPoint at(std::optional<double> percent, std::optional<double> valueError,
                     std::optional<double> currentError)
{
    VerificationPoint p;
    p.percent = percent;
    p.valueError = valueError;
    p.currentError = currentError;
    return p;
}

// Both tolerances default to 0.1; passing std::nullopt builds a run without a tolerance band.
VerificationRun run(const char *as, QList<VerificationPoint> points, std::optional<double> tolerance = 0.1)
{
    VerificationRun r;
    r.as = QLatin1String(as);
    r.points = std::move(points);
    r.valueTolerance = tolerance;
    r.currentTolerance = tolerance;
    return r;
}

QList<VerificationPoint> fivePoints(double error)
{
    QList<VerificationPoint> points;
    for (int p = 0; p <= 100; p += 25)
        points << at(p, error * (p % 50 ? 1 : -1), error / 2);
    return points;
}

bool isFound(QColor c)
{
    // Strong red over blue with limited green marks an as-found pixel.
    return c.red() - c.blue() > 120 && c.green() < 170;
}

bool isLeft(QColor c)
{
    // Strong blue over red marks an as-left pixel.
    return c.blue() - c.red() > 120;
}

struct Seen {
    bool found = false;
    bool left = false;
    bool band = false;
};

Seen look(const QImage &image, const QRectF &area)
{
    Seen seen;
    // The one-pixel trim keeps the frame out of the scan.
    const QRect inside = area.toAlignedRect().adjusted(1, 1, -1, -1);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            seen.found = seen.found || isFound(c);
            seen.left = seen.left || isLeft(c);
            // Exact rgb equality with kBandColour, so blended edge pixels never count as band.
            seen.band = seen.band || c.rgb() == ErrorPlot::kBandColour.rgb();
        }
    }
    return seen;
}

QImage rendered(ErrorPlot &plot)
{
    QImage image(plot.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    plot.render(&image);
    return image;
}

QRectF areaOf(const ErrorPlot &plot)
{
    // Uses the same rect, font metrics and runs as the widget, so the test scans where the plot
    // draws.
    return ErrorPlot::plotArea(QRectF(plot.rect()), QFontMetricsF(plot.font()), plot.runs());
}

} // namespace

// Needed before QTest::addColumn can hold ErrorPlot::Runs.
Q_DECLARE_METATYPE(ErrorPlot::Runs)

class TestErrorPlot : public QObject {
    Q_OBJECT
private slots:
    void drawsWhatTheRunsHold_data();
    void drawsWhatTheRunsHold();
    void placesPointsOnTheScales();
    void imageForTheCertificate();
};

void TestErrorPlot::drawsWhatTheRunsHold_data()
{
    QTest::addColumn<ErrorPlot::Runs>("runs");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("band");

    QTest::newRow("no runs") << ErrorPlot::Runs{} << false << false << false;
    // First slot is as found, second is as left; a run with no points draws neither marks nor a
    // band.
    QTest::newRow("run without points") << ErrorPlot::Runs{std::nullopt, run("left", {})} << false << false << false;
    // One as-left point draws its mark and the band.
    QTest::newRow("one point") << ErrorPlot::Runs{std::nullopt, run("left", {at(50, 0.02, 0.01)})} << false << true
                               << true;
    // As found far outside the band: the scale widens to show it.
    QTest::newRow("five points each") << ErrorPlot::Runs{run("found", fivePoints(1.5)), run("left", fivePoints(0.04))}
                                      << true << true << true;
    QTest::newRow("as found only") << ErrorPlot::Runs{run("found", fivePoints(0.3)), std::nullopt} << true << false
                                   << true;
    // A point without a percent is not placed, and a point missing both errors draws nothing;
    // points with one error still draw, so as-found shows.
    QTest::newRow("missing values")
        << ErrorPlot::Runs{run("found", {at(std::nullopt, 0.2, 0.2), at(25, std::nullopt, std::nullopt),
                                         at(50, 0.05, std::nullopt), at(75, std::nullopt, 0.03)}),
                           std::nullopt}
        << true << false << true;
    // Each point lacks either its percent or both errors, so nothing at all is drawn, not even a
    // band.
    QTest::newRow("every error missing") << ErrorPlot::Runs{
        run("found", {at(0, std::nullopt, std::nullopt), at(std::nullopt, 0.1, 0.1)}),
        std::nullopt} << false << false << false;
    // Points draw without a tolerance, but no band does.
    QTest::newRow("no tolerance") << ErrorPlot::Runs{std::nullopt, run("left", fivePoints(0.04), std::nullopt)} << false
                                  << true << false;
}

void TestErrorPlot::drawsWhatTheRunsHold()
{
    QFETCH(ErrorPlot::Runs, runs);
    QFETCH(bool, found);
    QFETCH(bool, left);
    QFETCH(bool, band);

    ErrorPlot plot;
    plot.resize(600, 360);
    plot.setRuns(runs);
    const Seen seen = look(rendered(plot), areaOf(plot));
    QCOMPARE(seen.found, found);
    QCOMPARE(seen.left, left);
    QCOMPARE(seen.band, band);
}

void TestErrorPlot::placesPointsOnTheScales()
{
    // One as-left point in the middle of the span, without error: its dot
    // sits in the middle of the plot; the as-found point at 100 % with an
    // error at the tolerance sits at the right edge, on the band's top line.
    ErrorPlot plot;
    plot.resize(600, 360);
    plot.setRuns({run("found", {at(100, 0.1, std::nullopt)}), run("left", {at(50, 0.0, std::nullopt)})});
    const QImage image = rendered(plot);
    const QRectF area = areaOf(plot);
    // An as-left point at 50 % with zero error lands on the area's centre pixel.
    QVERIFY(isLeft(image.pixelColor(area.center().toPoint())));

    // The band's top edge: the first row from the top at the left edge that
    // shows the band's colour.
    int bandTop = -1;
    // Scans down a column 3 px inside the left edge and stops at the first band pixel.
    for (int y = int(area.top()) + 1; y < int(area.bottom()) && bandTop < 0; ++y) {
        if (image.pixelColor(int(area.left()) + 3, y).rgb() == ErrorPlot::kBandColour.rgb())
            bandTop = y;
    }
    // The band's top edge (+0.1) lies above the zero-error centre line.
    QVERIFY(bandTop > area.top() && bandTop < area.center().y());
    // An as-found error equal to the tolerance, at 100 %, sits on the band's top row at the right
    // edge.
    QVERIFY(isFound(image.pixelColor(int(std::floor(area.right())) - 2, bandTop)));
}

void TestErrorPlot::imageForTheCertificate()
{
    // Renders without a widget, at the requested size.
    const QImage image = ErrorPlot::image({run("found", fivePoints(0.3)), run("left", fivePoints(0.04))},
                                          QSize(1600, 720));
    QCOMPARE(image.size(), QSize(1600, 720));
    bool found = false, left = false;
    // Sampling every second pixel both ways is enough to hit both runs' marks.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            found = found || isFound(image.pixelColor(x, y));
            left = left || isLeft(image.pixelColor(x, y));
        }
    }
    QVERIFY(found && left);
}

QTEST_MAIN(TestErrorPlot)
#include "tst_error_plot.moc"
