#include "text/number_text.h"

#include <QLatin1Char>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace core::numtext {

namespace {

bool isBlank(QChar c)
{
    return c.isSpace();
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The parts of a number found in a text. Kept as digit strings so that the
// value is converted once, correctly rounded, and so that a decimal scaling
// (milli texts) can be exact.
struct NumberScan {
    bool found = false;
    qsizetype end = 0; // index just after the number
    bool negative = false;
    std::string intDigits;
    std::string fracDigits;
    long long exponent = 0;
};

// Exponents beyond this make every double overflow or underflow anyway; the
// clamp only keeps the accumulator from overflowing on absurd texts.
constexpr long long kExponentClamp = 1000000000;

NumberScan scanNumber(const QString &text, qsizetype pos)
{
    NumberScan scan;
    const qsizetype n = text.size();
    while (pos < n && isBlank(text[pos]))
        ++pos;
    if (pos < n && (text[pos] == u'+' || text[pos] == u'-')) {
        scan.negative = text[pos] == u'-';
        ++pos;
    }
    while (pos < n && isAsciiDigit(text[pos]))
        scan.intDigits.push_back(char(text[pos++].unicode()));
    if (pos < n && text[pos] == u'.') {
        qsizetype p = pos + 1;
        std::string frac;
        while (p < n && isAsciiDigit(text[p]))
            frac.push_back(char(text[p++].unicode()));
        // A lone "." without digits on either side is no number.
        if (!scan.intDigits.empty() || !frac.empty()) {
            scan.fracDigits = std::move(frac);
            pos = p;
        }
    }
    if (scan.intDigits.empty() && scan.fracDigits.empty())
        return NumberScan{};
    scan.found = true;
    scan.end = pos;

    if (pos < n && (text[pos] == u'e' || text[pos] == u'E')) {
        qsizetype p = pos + 1;
        bool expNegative = false;
        if (p < n && (text[p] == u'+' || text[p] == u'-')) {
            expNegative = text[p] == u'-';
            ++p;
        }
        if (p < n && isAsciiDigit(text[p])) {
            long long e = 0;
            while (p < n && isAsciiDigit(text[p])) {
                if (e < kExponentClamp)
                    e = e * 10 + (text[p].unicode() - u'0');
                ++p;
            }
            scan.exponent = expNegative ? -e : e;
            scan.end = p;
        }
    }
    return scan;
}

// The magnitude of the number as a decimal text "ddd.ddde±x", its decimal
// exponent raised by shift.
std::string magnitudeText(const NumberScan &scan, int shift)
{
    std::string s = scan.intDigits.empty() ? std::string("0") : scan.intDigits;
    if (!scan.fracDigits.empty()) {
        s += '.';
        s += scan.fracDigits;
    }
    s += 'e';
    s += std::to_string(scan.exponent + shift);
    return s;
}

// Whether a number too large or too small for the target type overflows:
// decided by the position of its first significant digit.
bool overflows(const NumberScan &scan, int shift)
{
    long long magnitude = 0;
    const auto firstInt = scan.intDigits.find_first_not_of('0');
    if (firstInt != std::string::npos) {
        magnitude = static_cast<long long>(scan.intDigits.size() - firstInt) - 1;
    } else {
        const auto firstFrac = scan.fracDigits.find_first_not_of('0');
        if (firstFrac == std::string::npos)
            return false; // zero never overflows
        magnitude = -static_cast<long long>(firstFrac) - 1;
    }
    return magnitude + scan.exponent + shift > 0;
}

double valueOf(const NumberScan &scan, int shift = 0)
{
    const std::string s = magnitudeText(scan, shift);
    double v = 0.0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), v);
    if (result.ec == std::errc::result_out_of_range)
        v = overflows(scan, shift) ? std::numeric_limits<double>::infinity() : 0.0;
    return scan.negative ? -v : v;
}

// The whole text, blanks around it allowed, must be one number.
std::optional<NumberScan> scanWholeText(const QString &text)
{
    NumberScan scan = scanNumber(text, 0);
    if (!scan.found)
        return std::nullopt;
    for (qsizetype i = scan.end; i < text.size(); ++i) {
        if (!isBlank(text[i]))
            return std::nullopt;
    }
    return scan;
}

std::optional<double> parseFiniteShifted(const QString &text, int shift)
{
    const auto scan = scanWholeText(text);
    if (!scan)
        return std::nullopt;
    const double v = valueOf(*scan, shift);
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

// Decimal digits and exponent of a finite value, correctly rounded to
// `significant` digits: value = ±d.ddd × 10^exponent.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

DecimalDigits decimalDigits(double value, int significant)
{
    std::array<char, 64> buf{};
    const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific,
                                      significant - 1);
    const std::string s(buf.data(), result.ptr);
    DecimalDigits d;
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') {
        d.negative = true;
        ++i;
    }
    for (; i < s.size() && s[i] != 'e'; ++i) {
        if (s[i] != '.')
            d.digits.push_back(s[i]);
    }
    if (i < s.size())
        d.exponent = std::stoi(s.substr(i + 1));
    return d;
}

QString nonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return value < 0 ? QStringLiteral("-Inf") : QStringLiteral("Inf");
}

struct DigitPattern {
    bool valid = false;
    int intZeros = 0;
    bool point = false;
    int decimals = 0;
};

DigitPattern parsePattern(const QString &pattern)
{
    DigitPattern p;
    qsizetype i = 0;
    const qsizetype n = pattern.size();
    while (i < n && pattern[i] == u'#')
        ++i;
    while (i < n && pattern[i] == u'0') {
        ++p.intZeros;
        ++i;
    }
    if (i < n && pattern[i] == u'.') {
        p.point = true;
        ++i;
        while (i < n && pattern[i] == u'0') {
            ++p.decimals;
            ++i;
        }
    }
    p.valid = n > 0 && i == n;
    return p;
}

} // namespace

std::optional<double> leadingNumberIfAny(const QString &text)
{
    const NumberScan scan = scanNumber(text, 0);
    if (!scan.found)
        return std::nullopt;
    return valueOf(scan);
}

double leadingNumber(const QString &text)
{
    return leadingNumberIfAny(text).value_or(0.0);
}

std::optional<double> parseNumber(const QString &text)
{
    return parseFiniteShifted(text, 0);
}

double roundHalfEven(double value)
{
    if (!std::isfinite(value))
        return value;
    double whole = std::floor(value);
    const double fraction = value - whole; // exact for every double
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return whole;
}

qint64 roundHalfEvenToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double r = roundHalfEven(value);
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (r >= kTwoTo63)
        return std::numeric_limits<qint64>::max();
    if (r <= -kTwoTo63)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(r);
}

std::optional<qint64> roundHalfEvenInRange(double value, qint64 min, qint64 max)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double r = roundHalfEven(value);
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (r >= kTwoTo63 || r < -kTwoTo63)
        return std::nullopt;
    const qint64 i = static_cast<qint64>(r);
    if (i < min || i > max)
        return std::nullopt;
    return i;
}

QString formatPattern(double value, const QString &pattern)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    const DigitPattern p = parsePattern(pattern);
    if (!p.valid)
        return QString::number(value, 'g', 15);

    // The classic formatter first takes the value to 15 significant digits
    // and rounds that decimal text, halves away from zero.
    constexpr int kSignificant = 15;
    const DecimalDigits d = decimalDigits(value, kSignificant);
    const long long kept = static_cast<long long>(d.exponent) + 1 + p.decimals;

    std::string digits;
    bool roundUp = false;
    if (kept >= 0) {
        for (long long i = 0; i < kept; ++i)
            digits.push_back(i < kSignificant ? d.digits[std::size_t(i)] : '0');
        roundUp = kept < kSignificant && d.digits[std::size_t(kept)] >= '5';
    }
    if (roundUp) {
        auto i = digits.size();
        while (i > 0 && digits[i - 1] == '9') {
            digits[i - 1] = '0';
            --i;
        }
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }
    if (digits.size() < std::size_t(p.decimals))
        digits.insert(0, std::size_t(p.decimals) - digits.size(), '0');

    std::string intPart = digits.substr(0, digits.size() - std::size_t(p.decimals));
    const std::string fracPart = digits.substr(digits.size() - std::size_t(p.decimals));
    const auto firstSignificant = intPart.find_first_not_of('0');
    intPart = firstSignificant == std::string::npos ? std::string() : intPart.substr(firstSignificant);
    if (intPart.size() < std::size_t(p.intZeros))
        intPart.insert(0, std::size_t(p.intZeros) - intPart.size(), '0');

    const bool showsOnlyZeros = digits.find_first_not_of('0') == std::string::npos;
    std::string out;
    if (d.negative && !showsOnlyZeros)
        out += '-';
    out += intPart;
    if (p.point) {
        out += '.';
        out += fracPart;
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString formatTextWithPattern(const QString &text, const QString &pattern)
{
    const auto value = parseNumber(text);
    if (!value)
        return text;
    return formatPattern(*value, pattern);
}

QString floatText(double value)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    if (value == 0.0)
        return QStringLiteral("0");

    constexpr int kSignificant = 7;
    const DecimalDigits d = decimalDigits(value, kSignificant);
    std::string out = d.negative ? "-" : "";
    if (d.exponent >= -4 && d.exponent <= 6) {
        std::string intPart;
        std::string fracPart;
        if (d.exponent >= 0) {
            intPart = d.digits.substr(0, std::size_t(d.exponent) + 1);
            fracPart = d.digits.substr(std::size_t(d.exponent) + 1);
        } else {
            intPart = "0";
            fracPart = std::string(std::size_t(-d.exponent - 1), '0') + d.digits;
        }
        fracPart.erase(fracPart.find_last_not_of('0') + 1);
        out += intPart;
        if (!fracPart.empty())
            out += '.' + fracPart;
    } else {
        std::string rest = d.digits.substr(1);
        rest.erase(rest.find_last_not_of('0') + 1);
        out += d.digits[0];
        if (!rest.empty())
            out += '.' + rest;
        const int e = d.exponent < 0 ? -d.exponent : d.exponent;
        out += 'E';
        out += d.exponent < 0 ? '-' : '+';
        if (e < 10)
            out += '0';
        out += std::to_string(e);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

float normaliseFloat(float value)
{
    if (!std::isfinite(value))
        return value;
    std::array<char, 32> buf{};
    const auto written = std::to_chars(buf.data(), buf.data() + buf.size(), double(value),
                                       std::chars_format::scientific, 6);
    float f = 0.0f;
    const auto result = std::from_chars(buf.data(), written.ptr, f);
    if (result.ec != std::errc()) {
        // Some libraries report the largest singles' neighbours as out of
        // range; the conversion through double rounds them correctly.
        double d = 0.0;
        std::from_chars(buf.data(), written.ptr, d);
        f = static_cast<float>(d);
    }
    return f;
}

QString hexText(quint32 value)
{
    return QString::number(value, 16).toUpper();
}

QString hexTwoDigits(quint32 value)
{
    return QStringLiteral("%1").arg(value & 0xFFu, 2, 16, QLatin1Char('0')).toUpper();
}

QString hexFourDigits(quint32 value)
{
    return QStringLiteral("%1").arg(value & 0xFFFFu, 4, 16, QLatin1Char('0')).toUpper();
}

namespace {

// A whole number of type T: the text's number to the nearest integer
// (halves to even), within T's range.
template <typename T>
std::optional<T> integerFromText(const QString &text)
{
    const auto v = parseNumber(text);
    if (!v)
        return std::nullopt;
    const auto i = roundHalfEvenInRange(*v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    if (!i)
        return std::nullopt;
    return static_cast<T>(*i);
}

} // namespace

std::optional<quint8> byteFromText(const QString &text)
{
    return integerFromText<quint8>(text);
}

std::optional<qint16> int16FromText(const QString &text)
{
    return integerFromText<qint16>(text);
}

std::optional<qint32> int32FromText(const QString &text)
{
    return integerFromText<qint32>(text);
}

std::optional<qint16> milliFromText(const QString &text)
{
    // Scaling the decimal text (not the binary double) keeps "0.0025" an
    // exact half, so it goes to the even neighbour like the operator expects.
    const auto v = parseFiniteShifted(text, 3);
    if (!v)
        return std::nullopt;
    const auto i = roundHalfEvenInRange(*v, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
    if (!i)
        return std::nullopt;
    return static_cast<qint16>(*i);
}

std::optional<float> singleFromText(const QString &text)
{
    const auto scan = scanWholeText(text);
    if (!scan)
        return std::nullopt;
    const std::string s = magnitudeText(*scan, 0);
    float f = 0.0f;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), f);
    if (result.ec != std::errc()) {
        // Out of the single range as the library sees it: decide through the
        // double, which rounds values just above the largest single down to it.
        const double d = valueOf(*scan);
        // Half-way between the largest single and 2^128: from here on the
        // nearest single is infinity.
        constexpr double kSingleOverflow = 3.4028235677973366e38;
        if (!std::isfinite(d) || std::fabs(d) >= kSingleOverflow)
            return std::nullopt;
        return static_cast<float>(d) == 0.0f ? 0.0f : static_cast<float>(d);
    }
    if (f == 0.0f)
        return 0.0f; // "-0" is stored as a plain zero
    return scan->negative ? -f : f;
}

} // namespace core::numtext
