/*
 * Tests the core::numtext conversions between numbers and text: scanning a number at the start of
 * a text, parsing a whole text as a number, half-even rounding with clamping and range checks,
 * pattern and single-precision formatting, float normalisation, hex text, and parsing text back
 * into byte, int16, int32, milli and single values. Each check is a Qt data-driven pair: the _data
 * slot declares columns and adds named rows, and the slot with the same name fetches one row at a
 * time and compares the result. The two bit helpers move raw 32-bit patterns into and out of
 * floats, so rows can give exact inputs and compare results bit for bit.
 */
#include "text/number_text.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

using namespace core::numtext;

namespace {

// Copies the four bytes of the pattern into a float with no numeric conversion; memcpy keeps this
// well defined where a pointer cast would break aliasing rules.
float floatFromBits(quint32 bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

quint32 bitsOf(float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

} // namespace

// QtTest runs the private slots in declaration order and runs each foo_data slot before foo, once
// for every row it adds.
class TestNumberText : public QObject {
    Q_OBJECT

private slots:
    void leadingNumber_data();
    void leadingNumber();
    void leadingNumberBeyondDoubleRange();

    void parseNumber_data();
    void parseNumber();

    void roundHalfEven_data();
    void roundHalfEven();
    void roundHalfEvenToIntSaturates();

    void formatPattern_data();
    void formatPattern();
    void formatTextWithPattern_data();
    void formatTextWithPattern();

    void floatText_data();
    void floatText();

    void normaliseFloat_data();
    void normaliseFloat();

    void hexTexts();

    void fieldBack_data();
    void fieldBack();
    void singleBack_data();
    void singleBack();
};

// The rows define the scan: optional blanks, an optional sign directly followed by digits or a
// point, at most one point, and an exponent only when digits follow it. found is false only when
// no digit is read.
void TestNumberText::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("value");

    QTest::newRow("digits then letters") << "12abc" << true << 12.0;
    QTest::newRow("sign fraction exponent") << "-0.5e3x" << true << -500.0;
    // The "e" is not consumed because no digit follows it, so the value stays 1.
    QTest::newRow("e without digits") << "1e" << true << 1.0;
    QTest::newRow("e sign without digits") << "1e+" << true << 1.0;
    QTest::newRow("point first") << ".5" << true << 0.5;
    QTest::newRow("trailing point") << "7." << true << 7.0;
    QTest::newRow("leading blanks and plus") << "  \t+3.25 mA" << true << 3.25;
    QTest::newRow("negative exponent") << "25E-1" << true << 2.5;
    QTest::newRow("second point stops") << "1.2.3" << true << 1.2;
    QTest::newRow("comma stops") << "1,5" << true << 1.0;
    QTest::newRow("sign alone") << "-" << false << 0.0;
    QTest::newRow("point alone") << "." << false << 0.0;
    QTest::newRow("sign point") << "-.x" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("ERR") << "ERR" << false << 0.0;
    // A blank after the sign ends the scan before any digit is read, so nothing is found.
    QTest::newRow("blank between sign and digits") << "- 5" << false << 0.0;
    QTest::newRow("no inf word") << "inf" << false << 0.0;
    // Only the "0" is read before the "x" stops the scan, so a number is found with value 0.
    QTest::newRow("no hex prefix") << "0x1A" << true << 0.0;
    QTest::newRow("tiny underflows to 0") << "1e-400" << true << 0.0;
}

// In every row where nothing is found, leadingNumber must still return 0.0.
void TestNumberText::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(double, value);

    const auto any = leadingNumberIfAny(text);
    QCOMPARE(any.has_value(), found);
    // The namespace is written out because, inside this member, the bare name would mean the test
    // slot itself.
    QCOMPARE(core::numtext::leadingNumber(text), value);
}

// An overflowing exponent gives a signed infinity from the scan, while the strict parse rejects
// the same text.
void TestNumberText::leadingNumberBeyondDoubleRange()
{
    QVERIFY(std::isinf(core::numtext::leadingNumber("1e400")));
    QVERIFY(core::numtext::leadingNumber("-1e99999999999999999999") < 0);
    QVERIFY(!core::numtext::parseNumber("1e400").has_value());
}

// The whole text must be one number, with blanks allowed only around it. Trailing letters, a
// dangling exponent, a second number and the NaN word all fail.
void TestNumberText::parseNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");

    QTest::newRow("integer") << "20" << true << 20.0;
    QTest::newRow("blanks around") << "  -0.5 " << true << -0.5;
    QTest::newRow("float text exponent") << "1.234568E+07" << true << 12345680.0;
    QTest::newRow("small exponent") << "1E-05" << true << 1e-5;
    QTest::newRow("point first") << ".25" << true << 0.25;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blanks only") << "   " << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("number then letters") << "12abc" << false << 0.0;
    QTest::newRow("dangling exponent") << "1e" << false << 0.0;
    QTest::newRow("two numbers") << "1 2" << false << 0.0;
    QTest::newRow("Err") << "Err" << false << 0.0;
    QTest::newRow("NaN") << "NaN" << false << 0.0;
}

void TestNumberText::parseNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);

    const auto v = core::numtext::parseNumber(text);
    QCOMPARE(v.has_value(), ok);
    // The value is compared only for texts that parse, because a failed parse holds no value.
    if (ok)
        QCOMPARE(*v, value);
}

// Ties go to the even neighbour and other values go to the nearest integer. The large row is
// 2^52+1, where a double has no fraction left, so the value must pass through unchanged.
void TestNumberText::roundHalfEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("0.5") << 0.5 << qint64(0);
    QTest::newRow("1.5") << 1.5 << qint64(2);
    QTest::newRow("2.5") << 2.5 << qint64(2);
    QTest::newRow("3.5") << 3.5 << qint64(4);
    QTest::newRow("-0.5") << -0.5 << qint64(0);
    QTest::newRow("-1.5") << -1.5 << qint64(-2);
    QTest::newRow("-2.5") << -2.5 << qint64(-2);
    QTest::newRow("2.4999") << 2.4999 << qint64(2);
    QTest::newRow("2.5001") << 2.5001 << qint64(3);
    QTest::newRow("-2.7") << -2.7 << qint64(-3);
    QTest::newRow("large") << 4503599627370497.0 << qint64(4503599627370497);
}

void TestNumberText::roundHalfEven()
{
    QFETCH(double, value);
    QFETCH(qint64, expected);
    QCOMPARE(roundHalfEvenToInt(value), expected);
    // Both the integer result and the double result must agree with the expected integer.
    QCOMPARE(core::numtext::roundHalfEven(value), double(expected));
}

// Values beyond the qint64 range clamp to its limits, and NaN gives 0.
void TestNumberText::roundHalfEvenToIntSaturates()
{
    QCOMPARE(roundHalfEvenToInt(1e300), std::numeric_limits<qint64>::max());
    QCOMPARE(roundHalfEvenToInt(-1e300), std::numeric_limits<qint64>::min());
    QCOMPARE(roundHalfEvenToInt(std::nan("")), qint64(0));
    // The range is checked after rounding: 255.5 rounds to 256 and is rejected, 254.5 rounds to
    // 254, and -0.5 rounds to 0 and is accepted.
    QCOMPARE(roundHalfEvenInRange(255.5, 0, 255), std::optional<qint64>());
    QCOMPARE(roundHalfEvenInRange(254.5, 0, 255), std::optional<qint64>(254));
    QCOMPARE(roundHalfEvenInRange(-0.5, 0, 255), std::optional<qint64>(0));
    QCOMPARE(roundHalfEvenInRange(1e300, 0, 255), std::optional<qint64>());
    QCOMPARE(roundHalfEvenInRange(INFINITY, 0, 255), std::optional<qint64>());
}

// Unlike roundHalfEven, pattern formatting rounds halves away from zero (2.5 gives 3, -2.5 gives
// -3). A '0' forces a digit and a '#' adds none, and integer digits beyond the pattern are kept.
void TestNumberText::formatPattern_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::newRow("half away from zero") << 2.5 << "0" << "3";
    QTest::newRow("negative half") << -2.5 << "0" << "-3";
    QTest::newRow("0.5 to 1") << 0.5 << "0" << "1";
    QTest::newRow("raw ADC") << 123456.7 << "0" << "123457";
    QTest::newRow("three decimals") << 12.34567 << "0.000" << "12.346";
    QTest::newRow("negative keeps sign") << -0.5 << "0.000" << "-0.500";
    QTest::newRow("milli 4000") << 4.0 << "0.000" << "4.000";
    // The sign is dropped when the rounded digits are all zero, but -0.5 keeps it as "-0.500".
    QTest::newRow("rounds to zero, no sign") << -0.0004 << "0.000" << "0.000";
    QTest::newRow("negative zero") << -0.0 << "0.0" << "0.0";
    QTest::newRow("one decimal") << 49.96 << "0.0" << "50.0";
    QTest::newRow("gain") << 1.0 << "0.0000" << "1.0000";
    // The carry adds an integer digit, so 9.9996 becomes 10.000.
    QTest::newRow("carry into new digit") << 9.9996 << "0.000" << "10.000";
    QTest::newRow("pt100 resistance") << 138.50549 << "##0.0000" << "138.5055";
    QTest::newRow("hash no leading zeros") << 0.0256 << "##0.0000" << "0.0256";
    QTest::newRow("factory 00000") << 42.0 << "00000" << "00042";
    QTest::newRow("factory 0000.0") << 4.2 << "0000.0" << "0004.2";
    QTest::newRow("factory 000.00") << 3.14159 << "000.00" << "003.14";
    // The sign goes before the padding zeros, giving "-01.001" and not "0-1.001".
    QTest::newRow("factory 00.000") << -1.0005 << "00.000" << "-01.001";
    QTest::newRow("factory more digits than pattern") << 123456.0 << "00000" << "123456";
    // clang-format on
    // 1.0005 is 1.000499999… in binary; the 15-digit form 1.00050000000000 rounds up.
    // clang-format off
    QTest::newRow("15 digit form decides") << 1.0005 << "0.000" << "1.001";
    QTest::newRow("tiny value") << 1e-20 << "0.000" << "0.000";
    // A large value is written out in full, with no exponent.
    QTest::newRow("large value") << 1e20 << "0" << "100000000000000000000";
    // A pattern with no '0' or '#' falls back to plain number text.
    QTest::newRow("bad pattern falls back") << 1.5 << "abc" << "1.5";
    QTest::newRow("nan") << std::nan("") << "0.000" << "NaN";
    // clang-format on
}

void TestNumberText::formatPattern()
{
    QFETCH(double, value);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(core::numtext::formatPattern(value, pattern), expected);
}

// Text is reformatted only when the whole of it parses as a number; anything else comes back
// unchanged, including "4.1mA", which has a leading number.
void TestNumberText::formatTextWithPattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::newRow("number") << "12.34567" << "0.000" << "12.346";
    QTest::newRow("float text exponent") << "1.234568E+07" << "0" << "12345680";
    QTest::newRow("ERR unchanged") << "ERR" << "0" << "ERR";
    QTest::newRow("Err unchanged") << "Err" << "0.000" << "Err";
    QTest::newRow("empty unchanged") << "" << "0.0" << "";
    QTest::newRow("number with unit unchanged") << "4.1mA" << "0.000" << "4.1mA";
    // clang-format on
}

void TestNumberText::formatTextWithPattern()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(core::numtext::formatTextWithPattern(text, pattern), expected);
}

void TestNumberText::floatText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    // Inputs are built from exact single-precision bit patterns and then widened to double, so the
    // text reflects the stored single value.
    QTest::newRow("42 C8 00 00") << double(floatFromBits(0x42C80000)) << "100";
    QTest::newRow("3F 00 00 00") << double(floatFromBits(0x3F000000)) << "0.5";
    QTest::newRow("4B 3C 61 4E") << double(floatFromBits(0x4B3C614E)) << "1.234568E+07";
    QTest::newRow("nearest 0.00001") << double(1e-5f) << "1E-05";
    QTest::newRow("42 F6 E9 79") << double(floatFromBits(0x42F6E979)) << "123.456";
    QTest::newRow("0.1 single") << double(0.1f) << "0.1";
    QTest::newRow("0.0001 still fixed") << double(0.0001f) << "0.0001";
    QTest::newRow("negative") << double(-2.75f) << "-2.75";
    QTest::newRow("negative scientific") << double(-1.5e-7f) << "-1.5E-07";
    QTest::newRow("seven digits fixed") << 9999999.0 << "9999999";
    // 99999995 rounds to eight digits, the carry moves into the exponent, and the trailing zeros
    // are then dropped, giving "1E+08".
    QTest::newRow("rounding carries into exponent") << 99999995.0 << "1E+08";
    QTest::newRow("largest single") << double(std::numeric_limits<float>::max()) << "3.402823E+38";
    QTest::newRow("three digit exponent") << 1e300 << "1E+300";
    QTest::newRow("raw ADC value") << double(123456.7f) << "123456.7";
    QTest::newRow("zero") << 0.0 << "0";
    // Negative zero prints without a sign.
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("nan") << double(floatFromBits(0x7FC00000)) << "NaN";
    QTest::newRow("minus infinity") << double(floatFromBits(0xFF800000)) << "-Inf";
}

void TestNumberText::floatText()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(core::numtext::floatText(value), expected);
}

// Results are checked bit for bit. For the largest single, the expected bits differ from the
// input's own bits, so normalising can change a value as well as keep it.
void TestNumberText::normaliseFloat_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<quint32>("bits");

    QTest::newRow("1.2345678") << 1.2345678f << quint32(0x3F9E0653);
    QTest::newRow("0.1") << 0.1f << quint32(0x3DCCCCCD);
    QTest::newRow("1") << 1.0f << quint32(0x3F800000);
    QTest::newRow("largest single") << std::numeric_limits<float>::max() << quint32(0x7F7FFFFD);
    QTest::newRow("smallest subnormal") << floatFromBits(1) << quint32(1);
    QTest::newRow("negative") << -1.2345678f << quint32(0xBF9E0653);
}

void TestNumberText::normaliseFloat()
{
    QFETCH(float, value);
    QFETCH(quint32, bits);
    // Both sides are compared as hex strings, so a failure prints readable bit patterns rather
    // than decimal integers.
    QCOMPARE(QString::number(bitsOf(core::numtext::normaliseFloat(value)), 16), QString::number(bits, 16));
}

// hexText writes uppercase digits with no padding. hexTwoDigits keeps only the low byte (0x10C
// gives "0C"), and hexFourDigits keeps only the low 16 bits.
void TestNumberText::hexTexts()
{
    QCOMPARE(hexText(0), QString("0"));
    QCOMPARE(hexText(10), QString("A"));
    QCOMPARE(hexText(0xB2), QString("B2"));
    QCOMPARE(hexText(255), QString("FF"));
    QCOMPARE(hexTwoDigits(12), QString("0C"));
    QCOMPARE(hexTwoDigits(240), QString("F0"));
    QCOMPARE(hexTwoDigits(0x10C), QString("0C"));
    QCOMPARE(hexFourDigits(240), QString("00F0"));
    QCOMPARE(hexFourDigits(0xFFFFFFFF), QString("FFFF"));
}

// Every kind parses strictly, rounds half to even, and checks its range after rounding. milli
// scales by 1000 first and must fit the int16 range, so 32.767 gives 32767 and 32.768 fails.
void TestNumberText::fieldBack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");

    // clang-format off
    QTest::newRow("byte plain") << "byte" << "7" << true << qint64(7);
    QTest::newRow("byte half to even down") << "byte" << "2.5" << true << qint64(2);
    QTest::newRow("byte half to even up") << "byte" << "3.5" << true << qint64(4);
    QTest::newRow("byte 255") << "byte" << "255" << true << qint64(255);
    QTest::newRow("byte 255.5 rounds to 256") << "byte" << "255.5" << false << qint64(0);
    QTest::newRow("byte 256") << "byte" << "256" << false << qint64(0);
    QTest::newRow("byte negative") << "byte" << "-1" << false << qint64(0);
    QTest::newRow("byte -0.5 is 0") << "byte" << "-0.5" << true << qint64(0);
    QTest::newRow("byte empty") << "byte" << "" << false << qint64(0);
    QTest::newRow("byte letters") << "byte" << "abc" << false << qint64(0);
    QTest::newRow("byte trailing letters") << "byte" << "12abc" << false << qint64(0);

    QTest::newRow("int16 negative") << "int16" << "-2" << true << qint64(-2);
    QTest::newRow("int16 min") << "int16" << "-32768" << true << qint64(-32768);
    QTest::newRow("int16 over") << "int16" << "32768" << false << qint64(0);
    QTest::newRow("int16 half even") << "int16" << "4914.5" << true << qint64(4914);

    QTest::newRow("int32 id") << "int32" << "12345" << true << qint64(12345);
    QTest::newRow("int32 -1") << "int32" << "-1" << true << qint64(-1);
    QTest::newRow("int32 max") << "int32" << "2147483647" << true << qint64(2147483647);
    QTest::newRow("int32 over") << "int32" << "2147483648" << false << qint64(0);

    QTest::newRow("milli 4") << "milli" << "4" << true << qint64(4000);
    QTest::newRow("milli 20") << "milli" << "20" << true << qint64(20000);
    QTest::newRow("milli -0.5") << "milli" << "-0.5" << true << qint64(-500);
    QTest::newRow("milli max") << "milli" << "32.767" << true << qint64(32767);
    QTest::newRow("milli min") << "milli" << "-32.768" << true << qint64(-32768);
    QTest::newRow("milli over") << "milli" << "32.768" << false << qint64(0);
    QTest::newRow("milli under") << "milli" << "-32.769" << false << qint64(0);
    // At the milli scale, 0.0025 is a tie and goes down to the even 2, while 0.0035 goes up to 4.
    QTest::newRow("milli exact half to even") << "milli" << "0.0025" << true << qint64(2);
    QTest::newRow("milli exact half up") << "milli" << "0.0035" << true << qint64(4);
    QTest::newRow("milli exponent") << "milli" << "4e-3" << true << qint64(4);
    QTest::newRow("milli not a number") << "milli" << "Err" << false << qint64(0);
    // clang-format on
}

// Any kind other than byte, int16 or int32 goes to milliFromText. Each result is widened into one
// optional<qint64>, so a single comparison serves every width.
void TestNumberText::fieldBack()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, value);

    std::optional<qint64> got;
    if (kind == "byte") {
        if (const auto v = byteFromText(text))
            got = *v;
    } else if (kind == "int16") {
        if (const auto v = int16FromText(text))
            got = *v;
    } else if (kind == "int32") {
        if (const auto v = int32FromText(text))
            got = *v;
    } else {
        if (const auto v = milliFromText(text))
            got = *v;
    }
    QCOMPARE(got.has_value(), ok);
    if (ok)
        QCOMPARE(*got, value);
}

// Values beyond the largest single fail rather than becoming infinity, tiny ones underflow to 0,
// and "-0" gives bits 0. The float text row expects different bits from the floatText row that
// prints the same text, so seven digits need not round-trip exactly.
void TestNumberText::singleBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("bits");

    QTest::newRow("100") << "100" << true << quint32(0x42C80000);
    QTest::newRow("0.1") << "0.1" << true << quint32(0x3DCCCCCD);
    QTest::newRow("123.456") << "123.456" << true << quint32(0x42F6E979);
    QTest::newRow("float text") << "1.234568E+07" << true << quint32(0x4B3C6150);
    QTest::newRow("minus zero is zero") << "-0" << true << quint32(0);
    QTest::newRow("just below overflow") << "3.4028235E+38" << true << quint32(0x7F7FFFFF);
    QTest::newRow("overflow") << "3.5E+38" << false << quint32(0);
    QTest::newRow("double overflow") << "1e400" << false << quint32(0);
    QTest::newRow("underflow to zero") << "1e-50" << true << quint32(0);
    QTest::newRow("negative") << "-2.75" << true << quint32(0xC0300000);
    QTest::newRow("empty") << "" << false << quint32(0);
    QTest::newRow("ERR") << "ERR" << false << quint32(0);
    QTest::newRow("NaN text") << "NaN" << false << quint32(0);
}

void TestNumberText::singleBack()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(quint32, bits);

    const auto v = singleFromText(text);
    QCOMPARE(v.has_value(), ok);
    // The bits are compared so that a -0.0 result cannot pass as the expected 0.
    if (ok)
        QCOMPARE(QString::number(bitsOf(*v), 16), QString::number(bits, 16));
}

// QTEST_MAIN supplies main, which creates the application object and runs the slots. The moc
// include is needed because this .cpp declares a Q_OBJECT class.
QTEST_MAIN(TestNumberText)
#include "tst_number_text.moc"
