/*
 * Exercises TrendPlot, a widget that stores timed readings of a value and an optional current and
 * shows a window ending at the latest one. Tests feed readings through append and drive the widget
 * with synthetic wheel events and QTest mouse events. They then check the stored count, the
 * relative and absolute view ranges, the pause state and the rendered pixels. The helpers share no
 * state: fillTwoMinutes produces readings, wheel sends zoom notches, rendered paints to an image,
 * plotShows scans the plot area for a line's hue, and relativeAt maps an x to relative time.
 * Geometric tests resize to 800×400 first, since plotArea depends on size.
 */
#include "ui/live/trend_plot.h"

#include <QImage>
#include <QSignalSpy>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>
#include <limits>
#include <optional>

using ui::TrendPlot;

namespace {

// Used only as hue probes in plotShows, which asks whether blue or red dominates, so an exact
// match with the drawn colour is not required.
const QColor kValueColour(0, 84, 200);
const QColor kCurrentColour(204, 96, 0);

// Two minutes at two readings a second, a settling value and a current.
void fillTwoMinutes(TrendPlot &plot, double start = 0.0)
{
    // 240 readings 0.5 s apart cover start to start + 119.5, which is the last reading's time that
    // later tests rely on.
    for (int i = 0; i < 240; ++i) {
        const double t = start + i * 0.5;
        // The value decays towards 50 as t grows; the current cycles through seven values from
        // 12.00 to 12.06, so it is never exactly flat.
        plot.append(t, 50.0 + 10.0 * std::exp(-t / 20.0), 12.0 + 0.01 * (i % 7));
    }
}

void wheel(TrendPlot &plot, QPointF at, int notches)
{
    // 120 angle units make one wheel step and the pixel delta stays zero, so only angleDelta
    // carries the notches; positive notches zoom in.
    QWheelEvent event(at, plot.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers synchronously, so the view range is already updated when wheel returns.
    QApplication::sendEvent(&plot, &event);
}

QImage rendered(TrendPlot &plot)
{
    QImage image(plot.size(), QImage::Format_ARGB32);
    // Pre-filled white so pixels the widget leaves unpainted read as white rather than as
    // undefined memory, and carry no stray hue.
    image.fill(Qt::white);
    plot.render(&image);
    return image;
}

// Whether a pixel of the line's hue lies inside the plot area (the legend
// shows both colours outside it): blue over red for the value, red over
// blue for the current. Grid, frame and text are grey or black.
bool plotShows(const QImage &image, const QRectF &area, const QColor &colour)
{
    const bool blue = colour.blue() > colour.red();
    // toAlignedRect rounds outward; trimming one pixel on each side keeps the frame line out of
    // the scan.
    const QRect inside = area.toAlignedRect().adjusted(1, 1, -1, -1);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A difference above 100 separates the lines from greys, whose channels are equal:
            // kValueColour gives blue − red = 200 and kCurrentColour gives red − blue = 204.
            if ((blue ? c.blue() - c.red() : c.red() - c.blue()) > 100)
                return true;
        }
    }
    return false;
}

// The relative time at an x inside the plot area, as the view maps it.
double relativeAt(const TrendPlot &plot, double x)
{
    const QRectF area = plot.plotArea();
    const auto [lo, hi] = plot.relativeViewRange();
    // Linear map: x at area.left gives lo and x at area.right gives hi. Unzoomed, with lo =
    // −kWindowSeconds and hi = 0, the middle x gives −kWindowSeconds / 2.
    return lo + (x - area.left()) / area.width() * (hi - lo);
}

} // namespace

class TestTrendPlot : public QObject {
    Q_OBJECT
private slots:
    void appendFollowsLatest();
    void memoryStaysBounded_data();
    void memoryStaysBounded();
    void clockStartingAgainDropsOldReadings();
    void pauseKeepsStoringButFreezesView();
    void pauseButton();
    void wheelZoomsAroundCursor();
    void wheelZoomIsBounded();
    void zoomFollowsLiveReadings();
    void dragSelectsRange();
    void shortDragIsNoZoom();
    void doubleClickResets();
    void renders_data();
    void renders();
};

void TestTrendPlot::appendFollowsLatest()
{
    TrendPlot plot;
    QCOMPARE(plot.storedCount(), 0);
    plot.append(10.0, 1.0, 4.0);
    plot.append(10.5, std::nullopt, 4.1);
    plot.append(11.0, 1.2);
    // A reading with a NaN time is not stored, so the count stays at 3; the missing value and the
    // missing current above were still stored.
    plot.append(std::numeric_limits<double>::quiet_NaN(), 1.0, 4.0);
    QCOMPARE(plot.storedCount(), 3);
    QVERIFY(!plot.isZoomed());
    // Unzoomed, the view spans the last kWindowSeconds up to the latest time, 11.0.
    QCOMPARE(plot.relativeViewRange(), std::make_pair(-TrendPlot::kWindowSeconds, 0.0));
    QCOMPARE(plot.viewRange(), std::make_pair(11.0 - TrendPlot::kWindowSeconds, 11.0));

    plot.clear();
    QCOMPARE(plot.storedCount(), 0);
}

void TestTrendPlot::memoryStaysBounded_data()
{
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("maxStored");

    const double keep = TrendPlot::kWindowSeconds + TrendPlot::kKeepMarginSeconds;
    // Two a second: the window plus the margin, both ends included.
    QTest::newRow("2 a second") << 0.5 << int(keep / 0.5) + 1;
    // At high rates, or with every reading at one time, the point cap binds before the time span
    // does.
    QTest::newRow("1000 a second") << 0.001 << TrendPlot::kMaxStoredPoints;
    QTest::newRow("all at one time") << 0.0 << TrendPlot::kMaxStoredPoints;
}

void TestTrendPlot::memoryStaysBounded()
{
    QFETCH(double, step);
    QFETCH(int, maxStored);

    TrendPlot plot;
    for (int i = 0; i < 100000; ++i)
        plot.append(i * step, double(i % 100), 4.0 + (i % 16));
    QCOMPARE(plot.storedCount(), maxStored);
}

void TestTrendPlot::clockStartingAgainDropsOldReadings()
{
    TrendPlot plot;
    fillTwoMinutes(plot, 1000.0);
    // A time earlier than the latest stored one (1119.5) drops all earlier readings, leaving only
    // this one.
    plot.append(5.0, 1.0, 4.0);
    QCOMPARE(plot.storedCount(), 1);
    QCOMPARE(plot.viewRange().second, 5.0);
}

void TestTrendPlot::pauseKeepsStoringButFreezesView()
{
    TrendPlot plot;
    plot.resize(800, 400);
    fillTwoMinutes(plot);
    QSignalSpy paused(&plot, &TrendPlot::pausedChanged);

    plot.setPaused(true);
    QCOMPARE(paused.count(), 1);
    const auto frozenRange = plot.viewRange();
    const QImage frozen = rendered(plot);

    // Adds times 120 to 239.5 while paused; storing continues and old readings are still trimmed,
    // so the count is not 480.
    fillTwoMinutes(plot, 120.0);
    QCOMPARE(plot.storedCount(), 301);
    QCOMPARE(plot.viewRange(), frozenRange);
    QCOMPARE(rendered(plot), frozen);

    // Zooming the frozen view works on the frozen readings.
    wheel(plot, plot.plotArea().center(), 2);
    QVERIFY(plot.isZoomed());
    QVERIFY(plot.viewRange().second <= frozenRange.second);
    plot.resetZoom();
    QCOMPARE(plot.viewRange(), frozenRange);

    plot.setPaused(false);
    QCOMPARE(paused.count(), 2);
    // On resume the view jumps to the latest reading, 120 + 239 × 0.5 = 239.5.
    QCOMPARE(plot.viewRange().second, 120.0 + 239 * 0.5);
    QVERIFY(rendered(plot) != frozen);
}

void TestTrendPlot::pauseButton()
{
    TrendPlot plot;
    auto *button = plot.findChild<QToolButton *>(QStringLiteral("trendPause"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("暂停"));

    // The button and setPaused stay in step in both directions: clicking pauses, and
    // setPaused(false) unchecks the button and restores its text.
    button->click();
    QVERIFY(plot.isPaused());
    QCOMPARE(button->text(), QStringLiteral("继续"));

    plot.setPaused(false);
    QVERIFY(!button->isChecked());
    QCOMPARE(button->text(), QStringLiteral("暂停"));

    // A fresh start is not held back by an old pause.
    plot.setPaused(true);
    // clear also lifts the pause, so the next append moves the view to 3.0.
    plot.clear();
    QVERIFY(!plot.isPaused());
    QCOMPARE(button->text(), QStringLiteral("暂停"));
    plot.append(3.0, 1.0, 4.0);
    QCOMPARE(plot.viewRange().second, 3.0);
}

void TestTrendPlot::wheelZoomsAroundCursor()
{
    TrendPlot plot;
    plot.resize(800, 400);
    fillTwoMinutes(plot);
    const QRectF area = plot.plotArea();
    // Three quarters across the area; the anchor is the relative time under the cursor before
    // zooming, about −kWindowSeconds / 4.
    const QPointF at(area.left() + area.width() * 0.75, area.center().y());
    const double anchor = relativeAt(plot, at.x());

    wheel(plot, at, 3);
    QVERIFY(plot.isZoomed());
    const auto [lo, hi] = plot.relativeViewRange();
    // Each notch scales the span by 0.8, so three notches leave 0.512 × kWindowSeconds.
    QVERIFY(qFuzzyCompare(hi - lo, TrendPlot::kWindowSeconds * std::pow(0.8, 3)));
    // The time under the cursor stays put while the span shrinks around it.
    QVERIFY(std::abs(relativeAt(plot, at.x()) - anchor) < 1e-9);

    // Out by as much comes back to the last two minutes.
    wheel(plot, at, -3);
    // Each notch out undoes one 0.8 factor, so the span returns exactly to the window and the plot
    // counts as not zoomed.
    QVERIFY(!plot.isZoomed());
}

void TestTrendPlot::wheelZoomIsBounded()
{
    TrendPlot plot;
    plot.resize(800, 400);
    fillTwoMinutes(plot);
    const QRectF area = plot.plotArea();

    // Sixty notches would shrink the span by 0.8^60; it stops at kMinSpanSeconds, and the right
    // end never passes the latest reading at 0.
    wheel(plot, QPointF(area.right() - 1.0, area.center().y()), 60);
    auto [lo, hi] = plot.relativeViewRange();
    QVERIFY(hi - lo >= TrendPlot::kMinSpanSeconds - 1e-9);
    QVERIFY(hi <= 0.0);

    // Zooming out is capped at the window span, and the left end never reaches back past the
    // retained window plus margin.
    wheel(plot, QPointF(area.left() + 1.0, area.center().y()), -60);
    std::tie(lo, hi) = plot.relativeViewRange();
    QVERIFY(hi - lo <= TrendPlot::kWindowSeconds + 1e-9);
    QVERIFY(hi <= 0.0);
    QVERIFY(lo >= -(TrendPlot::kWindowSeconds + TrendPlot::kKeepMarginSeconds));
}

void TestTrendPlot::zoomFollowsLiveReadings()
{
    TrendPlot plot;
    plot.resize(800, 400);
    fillTwoMinutes(plot);
    wheel(plot, QPointF(plot.plotArea().right() - 1.0, plot.plotArea().center().y()), 4);
    const auto relative = plot.relativeViewRange();
    const auto absolute = plot.viewRange();

    // A later reading shifts the zoomed view by 200 − 119.5, keeping its range relative to the
    // latest time.
    plot.append(200.0, 50.0, 12.0);
    QCOMPARE(plot.relativeViewRange(), relative);
    QCOMPARE(plot.viewRange().second - absolute.second, 200.0 - 119.5);
}

void TestTrendPlot::dragSelectsRange()
{
    TrendPlot plot;
    plot.resize(800, 400);
    fillTwoMinutes(plot);
    const QRectF area = plot.plotArea();
    const int y = int(area.center().y());
    // Starts at 0.6 and ends at 0.3, a right-to-left drag.
    const int from = int(area.left() + area.width() * 0.6);
    const int to = int(area.left() + area.width() * 0.3);
    // Expected bounds use the unzoomed mapping, captured before the drag changes it.
    const double expectLo = relativeAt(plot, to);
    const double expectHi = relativeAt(plot, from);

    // Right to left selects the same range as left to right.
    QTest::mousePress(&plot, Qt::LeftButton, Qt::NoModifier, QPoint(from, y));
    QTest::mouseMove(&plot, QPoint((from + to) / 2, y));
    QTest::mouseMove(&plot, QPoint(to, y));
    QTest::mouseRelease(&plot, Qt::LeftButton, Qt::NoModifier, QPoint(to, y));

    QVERIFY(plot.isZoomed());
    const auto [lo, hi] = plot.relativeViewRange();
    QVERIFY(std::abs(lo - expectLo) < 1e-9);
    QVERIFY(std::abs(hi - expectHi) < 1e-9);
}

void TestTrendPlot::shortDragIsNoZoom()
{
    TrendPlot plot;
    plot.resize(800, 400);
    fillTwoMinutes(plot);
    const QPoint at = plot.plotArea().center().toPoint();
    QTest::mousePress(&plot, Qt::LeftButton, Qt::NoModifier, at);
    // A 2-pixel drag does not zoom.
    QTest::mouseMove(&plot, at + QPoint(2, 0));
    QTest::mouseRelease(&plot, Qt::LeftButton, Qt::NoModifier, at + QPoint(2, 0));
    QVERIFY(!plot.isZoomed());

    // A drag that starts outside the plot area (on an axis) selects nothing.
    const QPoint onAxis(int(plot.plotArea().left()) - 20, at.y());
    QTest::mousePress(&plot, Qt::LeftButton, Qt::NoModifier, onAxis);
    QTest::mouseRelease(&plot, Qt::LeftButton, Qt::NoModifier, at + QPoint(200, 0));
    QVERIFY(!plot.isZoomed());
}

void TestTrendPlot::doubleClickResets()
{
    TrendPlot plot;
    plot.resize(800, 400);
    fillTwoMinutes(plot);
    const QPoint at = plot.plotArea().center().toPoint();
    wheel(plot, at, 5);
    QVERIFY(plot.isZoomed());

    QTest::mouseDClick(&plot, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(!plot.isZoomed());
    QCOMPARE(plot.relativeViewRange(), std::make_pair(-TrendPlot::kWindowSeconds, 0.0));
}

void TestTrendPlot::renders_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<double>>("currents");
    QTest::addColumn<bool>("valueLine");
    QTest::addColumn<bool>("currentLine");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    QList<double> many, manyCurrents, gappy;
    for (int i = 0; i < 240; ++i) {
        many << 100.0 * std::sin(i / 10.0);
        manyCurrents << 4.0 + i / 15.0;
        // Every tenth value is NaN, leaving gaps; the rest rise by only 1e-4 a step.
        gappy << (i % 10 == 0 ? nan : 1.0 + i * 1e-4);
    }
    QTest::newRow("no readings") << QList<double>{} << QList<double>{} << false << false;
    // A single reading must still leave a visible mark of each hue.
    QTest::newRow("one reading") << QList<double>{12.5} << QList<double>{8.0} << true << true;
    QTest::newRow("many") << many << manyCurrents << true << true;
    QTest::newRow("no current") << many << QList<double>(240, nan) << true << false;
    QTest::newRow("value gaps, flat current") << gappy << QList<double>(240, 20.0) << true << true;
    // Both settled: each flat line sits mid-height on its own scale.
    QTest::newRow("both settled") << QList<double>(240, 5.0) << QList<double>(240, 12.0) << true << true;
    QTest::newRow("all failed") << QList<double>(5, nan) << QList<double>(5, nan) << false << false;
    // Values near the float limits, with currents differing by 1e-12, strain the scale
    // computation.
    QTest::newRow("extremes") << QList<double>{-3.4e38, 3.4e38, 0.0, 1e-30} << QList<double>{0.0, 1e-12, 0.0, 1e-12}
                              << true << true;
}

void TestTrendPlot::renders()
{
    QFETCH(QList<double>, values);
    QFETCH(QList<double>, currents);
    QFETCH(bool, valueLine);
    QFETCH(bool, currentLine);

    TrendPlot plot;
    plot.setValueUnit(QStringLiteral("kPa"));
    plot.setCurrentUnit(QStringLiteral("mA"));
    plot.resize(800, 400);
    for (int i = 0; i < values.size(); ++i)
        plot.append(i * 0.5, values[i], currents[i]);

    const QImage image = rendered(plot);
    QCOMPARE(plotShows(image, plot.plotArea(), kValueColour), valueLine);
    QCOMPARE(plotShows(image, plot.plotArea(), kCurrentColour), currentLine);

    // Too small to hold a plot area still paints.
    plot.resize(40, 30);
    QVERIFY(!rendered(plot).isNull());
}

QTEST_MAIN(TestTrendPlot)
#include "tst_trend_plot.moc"
