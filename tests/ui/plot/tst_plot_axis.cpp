// The tick step both plots' axes use: round, never closer than asked, and
// whole steps cover the span.

#include "ui/plot/plot_axis.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestPlotAxis : public QObject {
    Q_OBJECT
private slots:
    void niceStep_data();
    void niceStep();
    void noStep_data();
    void noStep();
    void neverCrowds();
};

void TestPlotAxis::niceStep_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("step");

    QTest::newRow("exact 2") << 10.0 << 5 << 2.0;
    QTest::newRow("exact 1") << 10.0 << 10 << 1.0;
    QTest::newRow("exact 5") << 25.0 << 5 << 5.0;
    QTest::newRow("exact power below 1") << 0.003 << 3 << 0.001;
    // Between two nice steps the larger one is taken, even when the smaller
    // lies nearer: four intervals where two were asked would crowd.
    QTest::newRow("1.2 -> 2, not 1") << 1.2 << 1 << 2.0;
    QTest::newRow("2.5 -> 5, not 2") << 2.5 << 1 << 5.0;
    QTest::newRow("6 -> 10, not 5") << 6.0 << 1 << 10.0;
    QTest::newRow("third -> 0.5") << 1.0 << 3 << 0.5;
    QTest::newRow("0.7 -> 1") << 7.0 << 10 << 1.0;
    QTest::newRow("large") << 230.0 << 6 << 50.0;
    QTest::newRow("small") << 1e-6 << 4 << 5e-7;
    // Arithmetic that lands a hair above a nice step keeps it.
    QTest::newRow("0.6 / 3") << 0.1 * 6 << 3 << 0.2;
    QTest::newRow("0.3 / 3") << 0.1 + 0.2 << 3 << 0.1;
    // No count is one interval.
    QTest::newRow("count 0") << 5.0 << 0 << 5.0;
    QTest::newRow("negative count") << 5.0 << -3 << 5.0;
    // The error plot's scales: 100 % in five, an error band of ±0.1.
    QTest::newRow("percent axis") << 100.0 << 5 << 20.0;
    QTest::newRow("error axis") << 2 * 0.1 * 1.15 << 6 << 0.05;
}

void TestPlotAxis::niceStep()
{
    QFETCH(double, span);
    QFETCH(int, count);
    QFETCH(double, step);

    QCOMPARE(ui::plot::niceStep(span, count), step);
}

void TestPlotAxis::noStep_data()
{
    QTest::addColumn<double>("span");

    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -1.0;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
}

void TestPlotAxis::noStep()
{
    QFETCH(double, span);
    QVERIFY(std::isnan(ui::plot::niceStep(span, 5)));
}

// Over spans across many magnitudes: the step is 1, 2 or 5 times a power of
// ten, at most `count` steps cover the span, and the step is less than
// two and a half times what was asked (the widest gap, from 2 to 5).
void TestPlotAxis::neverCrowds()
{
    for (double span = 1e-7; span < 1e9; span *= 1.37) {
        for (int count : {1, 2, 3, 5, 6, 8, 12}) {
            const double step = ui::plot::niceStep(span, count);
            const QByteArray where = QByteArray::number(span) + " / " + QByteArray::number(count);
            QVERIFY2(span / step <= count * (1 + 1e-9), where);
            QVERIFY2(step < 2.5 * span / count * (1 + 1e-9), where);
            const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
            QVERIFY2(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9,
                     where);
        }
    }
}

QTEST_MAIN(TestPlotAxis)
#include "tst_plot_axis.moc"
