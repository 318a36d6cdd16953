/*
 * Exercises StabilityJudge, which keeps a sliding window of numeric readings and judges them
 * against a band derived from a zero/full-scale range. The judge reports Stable, Unstable or
 * Unknown, along with spread, mean, percentages and a label. Most cases build a judge through
 * judgeOf, which applies the settings, then the range, then each reading in order, and then
 * inspect the results. The checks cover the band edge as a fraction of the span and the filling
 * and sliding of the window. They also cover failed reads that empty the window, spans that fall
 * back to an absolute band, resizing the window, range checks, label texts and the clamping of
 * settings.
 */
#include "model/live/stability.h"

#include <QtTest>

#include <cmath>
#include <limits>

using model::StabilityIntent;
using model::StabilityJudge;
using model::StabilitySettings;

using Readings = QList<double>;
using Texts = QStringList;

// Lets QTest data columns and QFETCH carry StabilityIntent values.
Q_DECLARE_METATYPE(model::StabilityIntent)

namespace {

// The range is set before any reading is added, so every reading is judged against it. The default
// window of 6 is what the label rows' "/6" texts and most data rows assume.
StabilityJudge judgeOf(double zero, double fullScale, const Readings &readings, int window = 6)
{
    StabilitySettings settings;
    settings.window = window;
    StabilityJudge judge(settings);
    judge.setRange(zero, fullScale);
    for (double r : readings)
        judge.addReading(r);
    return judge;
}

Readings repeated(double value, int n)
{
    // The QList count/value constructor yields n copies of value, so the spread of the result is
    // 0.
    return Readings(n, value);
}

} // namespace

class TestStability : public QObject {
    Q_OBJECT
private slots:
    void bandEdges_data();
    void bandEdges();
    void windowFillsAndSlides_data();
    void windowFillsAndSlides();
    void failedReadBreaksWindow_data();
    void failedReadBreaksWindow();
    void zeroSpanUsesAbsoluteBand_data();
    void zeroSpanUsesAbsoluteBand();
    void meanOfWindow_data();
    void meanOfWindow();
    void smallerWindowKeepsNewest();
    void outsideRange_data();
    void outsideRange();
    void label_data();
    void label();
    void settingsAreBounded_data();
    void settingsAreBounded();
};

// Default band: 0.02 % of the span.
void TestStability::bandEdges_data()
{
    QTest::addColumn<double>("zero");
    QTest::addColumn<double>("fullScale");
    QTest::addColumn<Readings>("readings");
    QTest::addColumn<StabilityIntent>("intent");
    QTest::addColumn<double>("spread");

    // With span 100 and the default 0.02 % band, the band is 0.02 in reading units, and spread is
    // max minus min of the window. A flat window gives spread 0, which is Stable.
    QTest::newRow("flat") << 0.0 << 100.0 << repeated(42.5, 6) << StabilityIntent::Stable << 0.0;
    QTest::newRow("spread at the band is within")
        << 0.0 << 100.0 << Readings{10.00, 10.01, 10.02, 10.00, 10.01, 10.02} << StabilityIntent::Stable << 0.02;
    // 10.0201 - 10.00 = 0.0201, just over the 0.02 band, so the verdict flips to Unstable.
    QTest::newRow("just beyond the band")
        << 0.0 << 100.0 << Readings{10.00, 10.01, 10.0201, 10.00, 10.01, 10.02} << StabilityIntent::Unstable << 0.0201;
    QTest::newRow("one step in the middle")
        << 0.0 << 100.0 << Readings{10.0, 10.0, 10.0, 10.5, 10.0, 10.0} << StabilityIntent::Unstable << 0.5;
    // The span is taken as the magnitude |0 - 100|, so a falling range gives the same 0.02 band as
    // a rising one.
    QTest::newRow("falling range, same span")
        << 100.0 << 0.0 << Readings{10.00, 10.01, 10.02, 10.00, 10.01, 10.02} << StabilityIntent::Stable << 0.02;
    QTest::newRow("negative range") << -200.0 << -100.0 << Readings{-150.0, -150.02, -150.01, -150.0, -150.02, -150.0}
                                    << StabilityIntent::Stable << 0.02;
    // Span 10000 makes the band 2. Here 10001 - 9999 = 2 sits exactly on the band, and in the next
    // row 10001.5 - 9999 = 2.5 exceeds it.
    QTest::newRow("large span: band 2") << 0.0 << 10000.0
                                        << Readings{9999.0, 10001.0, 10000.0, 9999.0, 10001.0, 10000.0}
                                        << StabilityIntent::Stable << 2.0;
    QTest::newRow("large span: beyond 2")
        << 0.0 << 10000.0 << Readings{9999.0, 10001.5, 10000.0, 9999.0, 10001.0, 10000.0} << StabilityIntent::Unstable
        << 2.5;
    // Board values are single-precision: 0.1-step values as float are off
    // by a few 1e-9 from their decimal texts.
    QTest::newRow("single-precision readings at the band")
        << 0.0 << 1.0
        << Readings{double(0.3f), double(0.3002f), double(0.3001f), double(0.3f), double(0.3002f), double(0.3f)}
        << StabilityIntent::Stable << double(0.3002f) - double(0.3f);
}

void TestStability::bandEdges()
{
    QFETCH(double, zero);
    QFETCH(double, fullScale);
    QFETCH(Readings, readings);
    QFETCH(StabilityIntent, intent);
    QFETCH(double, spread);

    const StabilityJudge judge = judgeOf(zero, fullScale, readings);
    QCOMPARE(judge.intent(), intent);
    QVERIFY(judge.spread().has_value());
    // A 1e-9 tolerance is used because differences such as 10.02 - 10.00 are not exact in binary.
    // On failure, the actual spread is printed with 17 significant digits.
    QVERIFY2(std::abs(*judge.spread() - spread) < 1e-9, qPrintable(QString::number(*judge.spread(), 'g', 17)));
    QVERIFY(judge.spreadPercent().has_value());
    // spreadPercent is spread / |fullScale - zero| * 100. For example, 0.02 / 100 * 100 = 0.02.
    QVERIFY(std::abs(*judge.spreadPercent() - spread / std::abs(fullScale - zero) * 100.0) < 1e-9);
}

// An outlier keeps the value unstable until it has left the window; before
// the window is full there is no verdict.
void TestStability::windowFillsAndSlides_data()
{
    QTest::addColumn<int>("window");
    QTest::newRow("2") << 2;
    // Row values cover the smallest useful window, the default and a larger one.
    QTest::newRow("default 6") << StabilitySettings::kDefaultWindow;
    QTest::newRow("10") << 10;
}

void TestStability::windowFillsAndSlides()
{
    QFETCH(int, window);

    StabilitySettings settings;
    settings.window = window;
    StabilityJudge judge(settings);
    judge.setRange(0.0, 100.0);

    // Until window - 1 readings are held there is no verdict, and count tracks each addition.
    for (int i = 0; i < window - 1; ++i) {
        judge.addReading(50.0);
        QCOMPARE(judge.intent(), StabilityIntent::Unknown);
        QCOMPARE(judge.count(), i + 1);
    }
    // The window-th reading is the first to produce a verdict.
    judge.addReading(50.0);
    QCOMPARE(judge.intent(), StabilityIntent::Stable);

    // The new 51 replaces the oldest 50, so count stays at window. The spread of 1 exceeds the
    // 0.02 band, so the verdict is Unstable.
    judge.addReading(51.0);
    QCOMPARE(judge.count(), window);
    // The window stays Unstable until every 50 has slid out. With window 2, [50,51] is Unstable,
    // and after one more 51, [51,51] is Stable.
    for (int i = 0; i < window - 1; ++i) {
        QCOMPARE(judge.intent(), StabilityIntent::Unstable);
        judge.addReading(51.0);
    }
    QCOMPARE(judge.intent(), StabilityIntent::Stable);
    QCOMPARE(judge.mean(), std::optional<double>(51.0));
}

void TestStability::failedReadBreaksWindow_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("ERR") << "ERR";
    QTest::newRow("empty") << "";
    QTest::newRow("not one number") << "12abc";
    QTest::newRow("nan") << "nan";
    QTest::newRow("inf") << "inf";
}

void TestStability::failedReadBreaksWindow()
{
    QFETCH(QString, failure);

    // A default judge, whose window of 6 is filled by the loop below.
    StabilityJudge judge;
    judge.setRange(0.0, 100.0);
    // addReadingText parses the text as a number before adding it.
    for (int i = 0; i < 6; ++i)
        judge.addReadingText(QStringLiteral("20.5"));
    QVERIFY(judge.isStable());

    // Any unparsable, empty, partial or non-finite text clears the window rather than being
    // skipped.
    judge.addReadingText(failure);
    QCOMPARE(judge.intent(), StabilityIntent::Unknown);
    QCOMPARE(judge.count(), 0);
    QCOMPARE(judge.mean(), std::nullopt);
    QCOMPARE(judge.spread(), std::nullopt);

    // The mean after the failure holds only what was read after it.
    for (int i = 0; i < 5; ++i) {
        judge.addReadingText(QStringLiteral("30"));
        QCOMPARE(judge.intent(), StabilityIntent::Unknown);
    }
    QCOMPARE(judge.mean(), std::optional<double>(30.0));
    judge.addReadingText(QStringLiteral("30"));
    QVERIFY(judge.isStable());

    // A non-finite number is a failed read as well.
    judge.addReading(std::numeric_limits<double>::quiet_NaN());
    QCOMPARE(judge.count(), 0);
    for (int i = 0; i < 6; ++i)
        judge.addReading(30.0);
    // Infinity drops a full, stable window back to Unknown.
    judge.addReading(std::numeric_limits<double>::infinity());
    QCOMPARE(judge.intent(), StabilityIntent::Unknown);
}

// Zero and full scale equal or no numbers: no percentage, the absolute band.
void TestStability::zeroSpanUsesAbsoluteBand_data()
{
    QTest::addColumn<double>("zero");
    QTest::addColumn<double>("fullScale");
    QTest::addColumn<Readings>("readings");
    QTest::addColumn<StabilityIntent>("intent");

    // A NaN end or an infinite end leaves no usable span, just as equal ends do.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The absolute fallback band accepts a spread of 0.01 here, while 0.02 in the next row is
    // Unstable.
    QTest::newRow("0 = 0, within 0.01") << 0.0 << 0.0 << Readings{5.0, 5.01, 5.0, 5.005, 5.01, 5.0}
                                        << StabilityIntent::Stable;
    QTest::newRow("0 = 0, beyond 0.01") << 0.0 << 0.0 << Readings{5.0, 5.02, 5.0, 5.0, 5.0, 5.0}
                                        << StabilityIntent::Unstable;
    QTest::newRow("7 = 7") << 7.0 << 7.0 << Readings{5.0, 5.02, 5.0, 5.0, 5.0, 5.0} << StabilityIntent::Unstable;
    QTest::newRow("zero no number") << nan << 100.0 << Readings{5.0, 5.01, 5.0, 5.0, 5.0, 5.0}
                                    << StabilityIntent::Stable;
    QTest::newRow("full scale infinite") << 0.0 << std::numeric_limits<double>::infinity()
                                         << Readings{5.0, 5.02, 5.0, 5.0, 5.0, 5.0} << StabilityIntent::Unstable;
}

void TestStability::zeroSpanUsesAbsoluteBand()
{
    QFETCH(double, zero);
    QFETCH(double, fullScale);
    QFETCH(Readings, readings);
    QFETCH(StabilityIntent, intent);

    const StabilityJudge judge = judgeOf(zero, fullScale, readings);
    // Without a span the band is kDefaultZeroSpanBand in reading units. The spread is still
    // reported, but nothing can be expressed as a percentage.
    QVERIFY(!judge.hasSpan());
    QCOMPARE(judge.band(), StabilitySettings::kDefaultZeroSpanBand);
    QCOMPARE(judge.intent(), intent);
    QVERIFY(judge.spread().has_value());
    QCOMPARE(judge.spreadPercent(), std::nullopt);
    QCOMPARE(judge.percentOfRange(5.0), std::nullopt);
    // With no range, no value counts as outside it, however large.
    QVERIFY(!judge.isOutsideRange(1e9));
}

void TestStability::meanOfWindow_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<Readings>("readings");
    QTest::addColumn<double>("mean");

    // The mean covers whatever readings are held, even before the window is full and there is a
    // verdict.
    QTest::newRow("one reading") << 6 << Readings{3.0} << 3.0;
    QTest::newRow("window not full") << 6 << Readings{1.0, 2.0, 3.0} << 2.0;
    QTest::newRow("full") << 4 << Readings{1.0, 2.0, 3.0, 6.0} << 3.0;
    // Window 4 keeps only 1, 2, 3 and 6, whose sum of 12 divided by 4 gives 3. The 100 and -100
    // have slid out.
    QTest::newRow("older readings left the window") << 4 << Readings{100.0, -100.0, 1.0, 2.0, 3.0, 6.0} << 3.0;
    QTest::newRow("negative") << 2 << Readings{-1.5, -2.5} << -2.0;
}

void TestStability::meanOfWindow()
{
    QFETCH(int, window);
    QFETCH(Readings, readings);
    QFETCH(double, mean);

    const StabilityJudge judge = judgeOf(0.0, 10.0, readings, window);
    QVERIFY(judge.mean().has_value());
    QCOMPARE(*judge.mean(), mean);
    // A judge with no readings has no mean.
    QCOMPARE(StabilityJudge().mean(), std::nullopt);
}

void TestStability::smallerWindowKeepsNewest()
{
    // 90 followed by five 10s has a spread of 80, which is Unstable.
    StabilityJudge judge = judgeOf(0.0, 100.0, Readings{90.0, 10.0, 10.0, 10.0, 10.0, 10.0});
    QCOMPARE(judge.intent(), StabilityIntent::Unstable);

    StabilitySettings settings = judge.settings();
    settings.window = 3;
    // Shrinking the window to 3 drops the oldest readings and keeps the three newest 10s. That
    // yields count 3, Stable and a mean of 10.
    judge.setSettings(settings);
    QCOMPARE(judge.count(), 3);
    QCOMPARE(judge.intent(), StabilityIntent::Stable);
    QCOMPARE(judge.mean(), std::optional<double>(10.0));

    settings.window = 8;
    // Growing the window to 8 leaves fewer readings than the window holds, so the verdict returns
    // to Unknown.
    judge.setSettings(settings);
    QCOMPARE(judge.intent(), StabilityIntent::Unknown);
}

void TestStability::outsideRange_data()
{
    QTest::addColumn<double>("zero");
    QTest::addColumn<double>("fullScale");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("outside");
    QTest::addColumn<double>("percent");

    // percentOfRange is (value - zero) / (fullScale - zero) * 100, and both ends count as inside.
    QTest::newRow("zero") << 0.0 << 10.0 << 0.0 << false << 0.0;
    QTest::newRow("full scale") << 0.0 << 10.0 << 10.0 << false << 100.0;
    QTest::newRow("middle") << 0.0 << 10.0 << 2.5 << false << 25.0;
    // -0.001 / 10 * 100 = -0.01, just below the range.
    QTest::newRow("below") << 0.0 << 10.0 << -0.001 << true << -0.01;
    QTest::newRow("above") << 0.0 << 10.0 << 10.001 << true << 100.01;
    // (25 - 100) / (0 - 100) * 100 = 75. A value beyond the zero end gives a negative percentage,
    // and one beyond full scale gives over 100.
    QTest::newRow("falling range, inside") << 100.0 << 0.0 << 25.0 << false << 75.0;
    QTest::newRow("falling range, above zero") << 100.0 << 0.0 << 101.0 << true << -1.0;
    QTest::newRow("falling range, below full scale") << 100.0 << 0.0 << -1.0 << true << 101.0;
    QTest::newRow("negative range, end") << -50.0 << 150.0 << 150.0 << false << 100.0;
    // The value equal to full scale must count as inside and give 100, even though 0.1 and 0.3 are
    // inexact in binary.
    QTest::newRow("inexact decimal ends") << 0.1 << 0.3 << 0.3 << false << 100.0;
}

void TestStability::outsideRange()
{
    QFETCH(double, zero);
    QFETCH(double, fullScale);
    QFETCH(double, value);
    QFETCH(bool, outside);
    QFETCH(double, percent);

    // No readings are needed, because range checks depend only on the span.
    const StabilityJudge judge = judgeOf(zero, fullScale, {});
    QCOMPARE(judge.isOutsideRange(value), outside);
    QVERIFY(judge.percentOfRange(value).has_value());
    QVERIFY2(std::abs(*judge.percentOfRange(value) - percent) < 1e-9,
             qPrintable(QString::number(*judge.percentOfRange(value), 'g', 17)));
    // NaN never counts as outside the range.
    QVERIFY(!judge.isOutsideRange(std::numeric_limits<double>::quiet_NaN()));
}

void TestStability::label_data()
{
    QTest::addColumn<double>("zero");
    QTest::addColumn<double>("fullScale");
    QTest::addColumn<Readings>("readings");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::addColumn<StabilityIntent>("intent");

    // The decimals argument sets how many digits the spread shows in the unstable text.
    QTest::newRow("stable") << 0.0 << 100.0 << repeated(1.0, 6) << 3 << "稳定" << StabilityIntent::Stable;
    // A spread of 0.031 with 3 decimals is printed after the unstable text.
    QTest::newRow("unstable") << 0.0 << 100.0 << Readings{1.0, 1.031, 1.0, 1.0, 1.0, 1.0} << 3 << "不稳定 波动 0.031"
                              << StabilityIntent::Unstable;
    // Span 10 makes the band 0.002. A spread of 0.5 with 2 decimals reads 0.50.
    QTest::newRow("unstable, span 10, 2 decimals") << 0.0 << 10.0 << Readings{1.0, 1.5, 1.0, 1.0, 1.0, 1.0} << 2
                                                   << "不稳定 波动 0.50" << StabilityIntent::Unstable;
    // With no span the absolute band still judges, and the spread is printed to 3 decimals.
    QTest::newRow("unstable, span 0") << 0.0 << 0.0 << Readings{1.0, 1.5, 1.0, 1.0, 1.0, 1.0} << 3
                                      << "不稳定 波动 0.500" << StabilityIntent::Unstable;
    // The waiting text shows count over window, here 2 of 6.
    QTest::newRow("not enough readings") << 0.0 << 100.0 << repeated(1.0, 2) << 3 << "等待读数 2/6"
                                         << StabilityIntent::Unknown;
    QTest::newRow("no readings") << 0.0 << 100.0 << Readings{} << 3 << "等待读数 0/6" << StabilityIntent::Unknown;
}

void TestStability::label()
{
    QFETCH(double, zero);
    QFETCH(double, fullScale);
    QFETCH(Readings, readings);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QFETCH(StabilityIntent, intent);

    const auto label = judgeOf(zero, fullScale, readings).label(decimals);
    QCOMPARE(label.text, text);
    QCOMPARE(label.intent, intent);
}

void TestStability::settingsAreBounded_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<double>("band");
    QTest::addColumn<int>("usedWindow");
    QTest::addColumn<double>("usedBand");

    QTest::newRow("defaults") << 6 << 0.02 << 6 << 0.02;
    // Windows of 0 and 1 are raised to kMinWindow, and an oversized window is lowered to
    // kMaxWindow.
    QTest::newRow("window 0") << 0 << 0.02 << StabilitySettings::kMinWindow << 0.02;
    QTest::newRow("window 1") << 1 << 0.02 << StabilitySettings::kMinWindow << 0.02;
    QTest::newRow("window huge") << 1000000 << 0.02 << StabilitySettings::kMaxWindow << 0.02;
    // A negative or NaN band percentage is turned into 0.
    QTest::newRow("negative band") << 6 << -1.0 << 6 << 0.0;
    QTest::newRow("band no number") << 6 << std::numeric_limits<double>::quiet_NaN() << 6 << 0.0;
}

void TestStability::settingsAreBounded()
{
    QFETCH(int, window);
    QFETCH(double, band);
    QFETCH(int, usedWindow);
    QFETCH(double, usedBand);

    StabilitySettings settings;
    settings.window = window;
    settings.bandPercent = band;
    // The constructor applies these bounds, so settings() returns the bounded values, not the ones
    // passed in.
    StabilityJudge judge(settings);
    QCOMPARE(judge.settings().window, usedWindow);
    QCOMPARE(judge.settings().bandPercent, usedBand);

    // A band of 0 still lets identical readings be stable.
    judge.setRange(0.0, 100.0);
    // usedWindow readings of 3.0 fill the bounded window exactly, giving a spread of 0.
    for (int i = 0; i < usedWindow; ++i)
        judge.addReading(3.0);
    QVERIFY(judge.isStable());
}

// No QApplication is needed because the judge uses no widgets.
QTEST_APPLESS_MAIN(TestStability)
#include "tst_stability.moc"
