/*
 * Checks the Pt100 conversions between temperature and resistance texts, and the standard-point
 * generators that build five field texts from a zero and a full value. Each data function supplies
 * rows that its test function fetches and compares against model::pt100 or model::stdpoints. Equal
 * division spaces the points evenly in the units given. pt100Rounding either returns temperatures
 * at round resistance steps or returns nothing.
 */
#include "model/live/pt100.h"
#include "model/parameters/standard_points.h"

#include <QtTest>

#include <optional>

using Texts = QStringList;

namespace {

// Copies the generator's texts into a QStringList so they can be compared with the rows' expected
// lists.
Texts toList(const model::stdpoints::FieldTexts &texts)
{
    return Texts(texts.begin(), texts.end());
}

} // namespace

class TestPt100 : public QObject {
    Q_OBJECT
private slots:
    void referencePoints_data();
    void referencePoints();
    void outsideTheTable_data();
    void outsideTheTable();
    void belowLowestResistanceIsLinearGuess();
    void tooltipFormula();

    void equalDivision_data();
    void equalDivision();
    void rounding_data();
    void rounding();
};

// IEC 60751 table values.
void TestPt100::referencePoints_data()
{
    QTest::addColumn<QString>("celsius");
    QTest::addColumn<double>("ohms");
    QTest::newRow("-200") << "-200" << 18.5201;
    QTest::newRow("-100") << "-100" << 60.2558;
    QTest::newRow("0") << "0" << 100.0;
    QTest::newRow("100") << "100" << 138.5055;
    QTest::newRow("200") << "200" << 175.8560;
    QTest::newRow("400") << "400" << 247.0920;
    QTest::newRow("850") << "850" << 390.4811;
}

void TestPt100::referencePoints()
{
    QFETCH(QString, celsius);
    QFETCH(double, ohms);

    // Temperature text to ohms must land within 0.001 Ω of the table value.
    const double r = model::pt100::resistanceOfText(celsius);
    QVERIFY2(qAbs(r - ohms) < 0.001, qPrintable(QString::number(r, 'f', 6)));

    // The way back, through the resistance text an operator would type.
    const double t = model::pt100::temperatureOfText(QString::number(ohms, 'f', 4));
    QVERIFY2(qAbs(t - celsius.toDouble()) < 0.001, qPrintable(QString::number(t, 'f', 6)));
    // 0.001 Ω is about 0.0026 °C: the temperature found gives the resistance back.
    QVERIFY(qAbs(model::pt100::resistanceFormula(t) - ohms) < 0.001);
}

void TestPt100::outsideTheTable_data()
{
    QTest::addColumn<bool>("toResistance");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    // Temperatures outside -200 to 850 °C give 0 Ω; text that is not a number is read as 0 °C,
    // which gives 100 Ω.
    QTest::newRow("below -200 °C") << true << "-200.1" << 0.0;
    QTest::newRow("above 850 °C") << true << "850.01" << 0.0;
    QTest::newRow("no number is 0 °C") << true << "abc" << 100.0;
    QTest::newRow("four decimals") << true << "100.000" << 138.5055;
    // Resistances above 390.481 Ω clamp to 850 °C, while 390.481 Ω itself is just inside and
    // converts to 849.9997.
    QTest::newRow("above 390.481 Ω") << false << "390.4811" << 850.0;
    QTest::newRow("far above") << false << "1000" << 850.0;
    QTest::newRow("exactly 390.481 Ω") << false << "390.481" << 849.9997;
    QTest::newRow("100 Ω") << false << "100" << 0.0;
}

void TestPt100::outsideTheTable()
{
    QFETCH(bool, toResistance);
    QFETCH(QString, text);
    QFETCH(double, expected);
    const float value = toResistance ? model::pt100::resistanceOfText(text) : model::pt100::temperatureOfText(text);
    // Compared as float, so the expected double is narrowed the same way before the exact
    // comparison.
    QCOMPARE(value, float(expected));
}

void TestPt100::belowLowestResistanceIsLinearGuess()
{
    // No equation below -200 °C: the linear guess, clearly below -200.
    const float t = model::pt100::temperatureOfText(QStringLiteral("10"));
    // For 10 Ω the guess is (10 / 100 - 1) / kA; zero and negative resistances follow the same
    // line, giving -1 / kA and (-0.05 - 1) / kA.
    QVERIFY(qAbs(double(t) - (0.1 - 1) / model::pt100::kA) < 0.0001);
    QVERIFY(t < -200);
    QVERIFY(qAbs(double(model::pt100::temperatureOfText(QStringLiteral("0"))) - (-1 / model::pt100::kA)) < 0.0001);
    QVERIFY(qAbs(double(model::pt100::temperatureOfText(QStringLiteral("-5"))) - (-0.05 - 1) / model::pt100::kA)
            < 0.0001);
}

void TestPt100::tooltipFormula()
{
    QVERIFY(qAbs(model::pt100::resistanceFormula(100) - 138.5055) < 0.00005);
    // Temperatures below the range give 0 Ω from the formula too, not a value from the polynomial.
    QCOMPARE(model::pt100::resistanceFormula(-250), 0.0);
}

void TestPt100::equalDivision_data()
{
    QTest::addColumn<QString>("zero");
    QTest::addColumn<QString>("full");
    QTest::addColumn<int>("n");
    QTest::addColumn<Texts>("expected");
    // clang-format off
    QTest::newRow("0..10, three points") << "0" << "10" << 2
                                         << Texts{"0.000", "5.000", "10.000", "15.000", "20.000"};
    QTest::newRow("five points") << "-10" << "30" << 4
                                 << Texts{"-10.000", "0.000", "10.000", "20.000", "30.000"};
    // An n of -1 counts as one interval, so the step is the whole span of 10.
    QTest::newRow("no selection counts as two points") << "0" << "10" << -1
                                                       << Texts{"0.000", "10.000", "20.000", "30.000", "40.000"};
    // A falling range gives a negative step: (0 - 100) / 3 is -33.333, and the fifth text goes
    // below zero.
    QTest::newRow("falling range") << "100" << "0" << 3
                                   << Texts{"100.000", "66.667", "33.333", "0.000", "-33.333"};
    QTest::newRow("texts without numbers count as 0") << "abc" << "" << 2
                                                      << Texts{"0.000", "0.000", "0.000", "0.000", "0.000"};
    // clang-format on
}

void TestPt100::equalDivision()
{
    QFETCH(QString, zero);
    QFETCH(QString, full);
    QFETCH(int, n);
    QFETCH(Texts, expected);
    QCOMPARE(toList(model::stdpoints::equalDivision(zero, full, n)), expected);
}

void TestPt100::rounding_data()
{
    // Rows give first and last temperature texts and an interval count; the resistance span per
    // interval picks the step, with 10 Ω from 2.5 Ω up and 20 Ω at 19.25 Ω, and the expected texts
    // are the temperatures of five points on that step.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("n");
    QTest::addColumn<Texts>("expected"); // empty: the even division stays

    // R0 = 100 Ω, RN = 138.5055 Ω, 19.25 Ω a point -> 20 Ω steps from 100.01 Ω.
    // clang-format off
    QTest::newRow("0..100 °C, three points")
        << "0.000" << "100.000" << 2 << Texts{"0.0256", "51.592", "103.9691", "157.1963", "211.3164"};
    // clang-format on
    // 100 -> 102.3 Ω: 2.3 Ω a point is below the 2.5 Ω that makes a 10 Ω step.
    // clang-format off
    QTest::newRow("step below 2.5 Ω") << "0" << "5.887" << 1 << Texts{};
    // clang-format on
    // 100 -> 102.7 Ω: from 2.5 Ω on, the step is 10 Ω.
    // clang-format off
    QTest::newRow("step above 2.5 Ω")
        << "0" << "6.913" << 1 << Texts{"0.0256", "25.7098", "51.592", "77.6769", "103.9691"};
    // 0 to 1.25 °C spans under 0.5 Ω, about 0.12 Ω per interval over four, far below 2.5 Ω, so no
    // rounded points are given.
    QTest::newRow("tiny range") << "0" << "1.25" << 4 << Texts{};
    // clang-format on
    // The base is the multiple of 10 Ω nearest the first point: 123.24 Ω -> 120.
    // clang-format off
    QTest::newRow("base to the nearest 10 Ω")
        << "60" << "160" << 4 << Texts{"51.592", "77.6769", "103.9691", "130.4739", "157.1963"};
    // clang-format on
}

void TestPt100::rounding()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(int, n);
    QFETCH(Texts, expected);
    const std::optional<model::stdpoints::FieldTexts> texts = model::stdpoints::pt100Rounding(first, last, n);
    // An empty expected list means pt100Rounding must return no value at all.
    if (expected.isEmpty()) {
        QVERIFY(!texts);
        return;
    }
    QVERIFY(texts);
    QCOMPARE(toList(*texts), expected);
}

QTEST_MAIN(TestPt100)
#include "tst_pt100.moc"
