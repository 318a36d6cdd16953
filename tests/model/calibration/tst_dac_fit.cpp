/*
 * Checks model::dacfit::fit, which takes two meter readings as text and two target currents and
 * returns an outcome, the line k, b through the readings and the rounded codes bsl and bsh for
 * those targets. The fit rows cover rounding, falling lines, readings without a number and codes
 * too large, and lineThroughReadings checks the slope and offset. Every expected number fits
 * readings taken at codes 5000 and 19000: with 4.1 and 20.3 mA, k = 16.2 / 14000.
 */
#include "model/calibration/dac_fit.h"

#include <QtTest>

class TestDacFit : public QObject {
    Q_OBJECT
private slots:
    void fit_data();
    void fit();
    void lineThroughReadings();
};

void TestDacFit::fit_data()
{
    QTest::addColumn<QString>("reading1");
    QTest::addColumn<QString>("reading2");
    QTest::addColumn<double>("targetL");
    QTest::addColumn<double>("targetH");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<qint64>("bsl");
    QTest::addColumn<qint64>("bsh");

    const int ok = int(model::dacfit::Outcome::Ok);
    // clang-format off
    QTest::newRow("board line 4.1/20.3, targets 4/20") << "4.100" << "20.300" << 4.0 << 20.0 << ok
                                                       << qint64(4914) << qint64(18741);
    QTest::newRow("reading with a trailing unit") << "4.100mA" << "20.300" << 4.0 << 20.0 << ok
                                                  << qint64(4914) << qint64(18741);
    // clang-format on
    // k = 0.125 mA a code, b = -625 mA: both exact, so 0.0625 mA lies exactly
    // half-way between codes 5000 and 5001 and 0.1875 between 5001 and 5002.
    // Half up goes to 5001 and 5002; halves to even would give 5000 and 5002.
    // clang-format off
    QTest::newRow("half-way target rounds up") << "0.000" << "1750.000" << 0.0625 << 0.1875 << ok
                                               << qint64(5001) << qint64(5002);
    // Here the targets land on codes -1.5 and 0.5; half up rounds towards positive infinity,
    // giving -1 and 1, where halves to even would give -2 and 0.
    QTest::newRow("half-way below zero rounds up") << "0.000" << "1750.000" << -625.1875 << -624.9375 << ok
                                                   << qint64(-1) << qint64(1);
    // Swapped readings give a negative k, about -0.0011571, with b about 26.0857, so 4 mA lands at
    // code 19086.4 and rounds to 19086, and 20 mA at 5259.2.
    QTest::newRow("falling line") << "20.300" << "4.100" << 4.0 << 20.0 << ok << qint64(19086)
                                  << qint64(5259);
    QTest::newRow("equal readings") << "12.000" << "12.000" << 4.0 << 20.0
                                    << int(model::dacfit::Outcome::EqualReadings) << qint64(0) << qint64(0);
    QTest::newRow("first reading failed") << "Err" << "20.300" << 4.0 << 20.0
                                          << int(model::dacfit::Outcome::FirstReadingNoNumber) << qint64(0)
                                          << qint64(0);
    QTest::newRow("second reading not calibrated") << "4.100" << "ERR CAL" << 4.0 << 20.0
                                                   << int(model::dacfit::Outcome::SecondReadingNoNumber)
                                                   << qint64(0) << qint64(0);
    // An empty text counts as a reading without a number, the same as "Err".
    QTest::newRow("empty reading") << "" << "20.300" << 4.0 << 20.0
                                   << int(model::dacfit::Outcome::FirstReadingNoNumber) << qint64(0) << qint64(0);
    // clang-format on
    // A nearly flat line puts the target codes far beyond 16 bits.
    // clang-format off
    QTest::newRow("codes beyond 16 bits") << "4.000" << "4.001" << 4.0 << 20.0
                                          << int(model::dacfit::Outcome::CodeOutOfRange) << qint64(0)
                                          << qint64(0);
    // clang-format on
}

void TestDacFit::fit()
{
    QFETCH(QString, reading1);
    QFETCH(QString, reading2);
    QFETCH(double, targetL);
    QFETCH(double, targetH);
    QFETCH(int, outcome);
    QFETCH(qint64, bsl);
    QFETCH(qint64, bsh);

    const model::dacfit::Result r = model::dacfit::fit(reading1, reading2, targetL, targetH);
    QCOMPARE(int(r.outcome), outcome);
    // The codes are compared only on Ok, so the zero codes in the failing rows are never checked.
    if (r.ok()) {
        QCOMPARE(r.bsl, bsl);
        QCOMPARE(r.bsh, bsh);
    }
}

void TestDacFit::lineThroughReadings()
{
    const model::dacfit::Result r = model::dacfit::fit(QStringLiteral("4.100"), QStringLiteral("20.300"), 4, 20);
    QVERIFY(r.ok());
    // 4.1 at code 5000 and 20.3 at 19000 give k = 16.2 / 14000 and b = 4.1 - 5000 k.
    QVERIFY(qAbs(r.k - 0.00115714285714) < 1e-13);
    QVERIFY(qAbs(r.b - (-1.68571428571)) < 1e-10);
}

QTEST_MAIN(TestDacFit)
#include "tst_dac_fit.moc"
