// The uncertainty of a verification point: worked examples of the loop
// current's budget, the resolution of readings as they were answered, and
// the input reference's share in the board's unit.

#include "model/verification/uncertainty.h"

#include <QtTest>

#include <cmath>
#include <optional>

namespace verify = model::verify;

namespace {

bool near(double actual, double expected, double relative = 2e-5)
{
    return std::fabs(actual - expected) <= relative * std::fabs(expected);
}

QString both(double actual, double expected)
{
    return QStringLiteral("%1 against %2").arg(actual, 0, 'g', 12).arg(expected, 0, 'g', 12);
}

#define VERIFY_NEAR(actual, expected) QVERIFY2(near((actual), (expected)), qPrintable(both((actual), (expected))))

} // namespace

class TestUncertainty : public QObject {
    Q_OBJECT
private slots:
    void workedExampleAt20mA();
    void budgetFromTheReadings();
    void unknownInput();
    void lastDigit_data();
    void lastDigit();
    void resolution_data();
    void resolution();
    void inputInTheBoardsUnit();
};

// 20 mA read by an ammeter of ±(0.01 % + 1.5 µA), rectangular, as
// "20.000"; the readings scatter with s = 0.5 µA over n = 4; no input
// reference. By hand (mA):
//   ammeter        (0.01 % · 20 + 0.0015) / √3 = 0.0035 / √3 = 0.00202073
//   resolution     0.001 / √12                                = 0.00028868
//   repeatability  0.0005 / √4                                = 0.00025
//   u_c = √(4.0833e-6 + 8.333e-8 + 6.25e-8) = √4.22917e-6      = 0.00205649
//   U = 2 · u_c                                                = 0.00411299
//   TUR = (0.1 % · 16 mA) / U = 0.016 / 0.00411299             = 3.89012
void TestUncertainty::workedExampleAt20mA()
{
    const auto ammeter = verify::Accuracy::parse(QStringLiteral("0.01%+0.0015"));
    QVERIFY(ammeter);
    verify::UncertaintyBudget b;
    b.ammeter = ammeter->standardUncertainty(20.0);
    b.resolution = verify::resolutionUncertainty(verify::lastDigitStep(QStringLiteral("20.000")).value());
    b.repeatability = 0.0005 / std::sqrt(4.0);
    VERIFY_NEAR(*b.ammeter, 0.0035 / std::sqrt(3.0));
    VERIFY_NEAR(b.resolution, 0.000288675);
    VERIFY_NEAR(b.combined(), 0.00205649);
    QCOMPARE(b.k, 2.0);
    VERIFY_NEAR(b.expanded(), 0.00411299);
    b = b.withTur(0.016);
    QVERIFY(b.tur);
    VERIFY_NEAR(*b.tur, 3.89012);
    QVERIFY((verify::PointUncertainty{b, {}}.turWarning()));
}

// The same from four readings "20.000", "20.001", "20.000", "20.001" and a
// pressure reference of ±(0.02 % + 0.005 kPa), k = 2, at 100 kPa on a board
// whose output spans 0..100 kPa. By hand:
//   input          (0.02 % · 100 + 0.005) / 2 = 0.0125 kPa; · 16 mA / 100 kPa = 0.002 mA
//   ammeter at the mean 20.0005 mA: (0.00200005 + 0.0015) / √3  = 0.00202075
//   resolution     0.001 / √12                                  = 0.00028868
//   repeatability  s = √(4 · 0.0005² / 3) = 0.00057735; / √4     = 0.00028868
//   u_c = √(4e-6 + 4.08345e-6 + 8.333e-8 + 8.333e-8) = √8.25012e-6 = 0.00287230
//   U = 0.00574460, TUR = 0.016 / U = 2.78522
void TestUncertainty::budgetFromTheReadings()
{
    const QStringList readings{"20.000", "20.001", "20.000", "20.001"};
    const auto ammeter = verify::Accuracy::parse(QStringLiteral("0.01%+0.0015"));
    verify::ReferenceStandard pressure;
    pressure.kind = verify::ReferenceKind::Pressure;
    pressure.accuracy = *verify::Accuracy::parse(QStringLiteral("0.02%+0.005;k=2"));
    const std::optional<double> inputU = verify::inputUncertainty(pressure, 100.0, false);
    QVERIFY(inputU);
    VERIFY_NEAR(*inputU, 0.0125);

    const verify::UncertaintyBudget b = verify::currentBudget(inputU, 16.0 / 100.0, *ammeter, 20.0005, readings)
                                            .withTur(0.016);
    QVERIFY(b.inputKnown);
    VERIFY_NEAR(b.input, 0.002);
    VERIFY_NEAR(b.ammeter.value(), 0.00202075);
    VERIFY_NEAR(b.resolution, 0.000288675);
    VERIFY_NEAR(b.repeatability, 0.000288675);
    VERIFY_NEAR(b.combined(), 0.00287230);
    VERIFY_NEAR(b.expanded(), 0.00574460);
    VERIFY_NEAR(b.tur.value(), 2.78522);

    const QJsonObject json = b.toJson();
    const QStringList keys = json.keys();
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()),
             (QSet<QString>{"input", "ammeter", "resolution", "repeatability", "combined", "expanded", "k", "tur"}));
    VERIFY_NEAR(json.value("expanded").toDouble(), 0.00574460);
    QCOMPARE(json.value("k").toDouble(), 2.0);
}

// No reference named, or a nominal value nobody measured: the input is 0
// and said to be unknown. Readings all alike have no scatter, and a TUR
// without any uncertainty is unknown, never infinite.
void TestUncertainty::unknownInput()
{
    const verify::UncertaintyBudget value = verify::valueBudget(std::nullopt, {"50", "50", "50", "50"}).withTur(0.1);
    QVERIFY(!value.inputKnown);
    QCOMPARE(value.input, 0.0);
    QCOMPARE(value.repeatability, 0.0);
    QVERIFY(!value.ammeter);
    // "50" from the board is 50.00000: its resolution is 1e-5.
    VERIFY_NEAR(value.resolution, 1e-5 / std::sqrt(12.0));
    const QJsonObject json = value.toJson();
    QCOMPARE(json.value("inputKnown").toBool(true), false);
    QCOMPARE(json.value("input").toDouble(-1), 0.0);
    QVERIFY(!json.contains("ammeter"));

    const verify::UncertaintyBudget none = verify::UncertaintyBudget{}.withTur(0.1);
    QVERIFY(!none.tur);
    QVERIFY(none.toJson().value("tur").isNull());
    QVERIFY(!verify::PointUncertainty{}.turWarning());
}

void TestUncertainty::lastDigit_data()
{
    QTest::addColumn<QString>("reading");
    QTest::addColumn<double>("step"); // 0: no number
    QTest::newRow("three decimals") << "12.000" << 0.001;
    QTest::newRow("whole") << "50" << 1.0;
    QTest::newRow("negative") << "-0.25" << 0.01;
    QTest::newRow("exponent") << "1.5E-05" << 1e-6;
    QTest::newRow("exponent, whole mantissa") << "1E+08" << 1e8;
    QTest::newRow("blanks around") << " 4.00 " << 0.01;
    QTest::newRow("board's failure") << "ERR" << 0.0;
    QTest::newRow("ammeter's failure") << "ERR CAL" << 0.0;
}

void TestUncertainty::lastDigit()
{
    QFETCH(QString, reading);
    QFETCH(double, step);
    const std::optional<double> s = verify::lastDigitStep(reading);
    QCOMPARE(s.has_value(), step != 0.0);
    if (s)
        VERIFY_NEAR(*s, step);
}

void TestUncertainty::resolution_data()
{
    QTest::addColumn<QStringList>("readings");
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("step");
    // clang-format off
    QTest::newRow("ammeter") << QStringList{"12.000", "12.001"} << 0 << 0.0 << 0.001;
    QTest::newRow("the coarsest counts") << QStringList{"12.0", "12.001"} << 0 << 0.0 << 0.1;
    QTest::newRow("failed readings left out") << QStringList{"ERR CAL", "4.00"} << 0 << 0.0 << 0.01;
    QTest::newRow("none a number") << QStringList{"Err"} << 0 << 0.0 << 0.0;
    QTest::newRow("board: trailing zeros dropped") << QStringList{"50", "50.00001"} << 7 << 0.0 << 1e-5;
    QTest::newRow("board: at 100") << QStringList{"100", "99.99991"} << 7 << 0.0 << 1e-4;
    QTest::newRow("board: near zero") << QStringList{"0", "0.0001234"} << 7 << 0.0 << 1e-10;
    QTest::newRow("board: all zero") << QStringList{"0", "0"} << 7 << 0.0 << 1.0;
    // On a 0..100 range the board is no finer near 0 than at 100.
    QTest::newRow("board: range 100, near zero") << QStringList{"1.683991E-07", "0"} << 7 << 100.0 << 1e-4;
    QTest::newRow("board: range 100, at 50") << QStringList{"50"} << 7 << 100.0 << 1e-4;
    QTest::newRow("board: beyond the range") << QStringList{"-1500"} << 7 << 100.0 << 1e-3;
    // clang-format on
}

void TestUncertainty::resolution()
{
    QFETCH(QStringList, readings);
    QFETCH(int, digits);
    QFETCH(double, scale);
    QFETCH(double, step);
    const double r = verify::resolution(readings, digits, scale);
    if (step == 0.0)
        QCOMPARE(r, 0.0);
    else
        VERIFY_NEAR(r, step);
}

// A pressure reference in the board's own unit; a decade box (Ω) on a Pt100
// board through the curve: at 0 °C, 100 Ω, ±(0.01 % + 0.01 Ω) rectangular
// is 0.02 / √3 = 0.011547 Ω, over dR/dt = 100 · 3.9083e-3 = 0.39083 Ω/°C
// gives 0.029545 °C.
void TestUncertainty::inputInTheBoardsUnit()
{
    verify::ReferenceStandard box;
    box.kind = verify::ReferenceKind::Ohm;
    box.accuracy = *verify::Accuracy::parse(QStringLiteral("0.01%+0.01"));
    VERIFY_NEAR(verify::inputUncertainty(box, 0.0, true).value(), 0.029545);
    // Above 0 °C the curve flattens: at 100 °C, 138.5055 Ω, dR/dt = 0.379280.
    VERIFY_NEAR(verify::inputUncertainty(box, 100.0, true).value(),
                (0.0001 * 138.5055 + 0.01) / std::sqrt(3.0) / 0.379280);
    // Beyond the curve nothing is known.
    QVERIFY(!verify::inputUncertainty(box, 900.0, true));
    // On a pressure board the reference is taken in the board's unit.
    VERIFY_NEAR(verify::inputUncertainty(box, 50.0, false).value(), (0.005 + 0.01) / std::sqrt(3.0));
}

QTEST_GUILESS_MAIN(TestUncertainty)
#include "tst_uncertainty.moc"
