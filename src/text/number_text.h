#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The number texts of the program: how a text becomes a number and a number
// becomes the text an operator sees. Pure functions, independent of the
// system locale (the decimal point is always ".").
namespace core::numtext {

// ---- Reading numbers ----------------------------------------------------

// The number at the start of the text, read the way a C number reader
// would: leading blanks, an optional sign, digits, an optional "." and
// digits, an optional exponent (only taken when digits follow the "e").
// "12abc" -> 12, "-0.5e3x" -> -500, "1e" -> 1, ".5" -> 0.5.
// No number at the start gives nullopt. A magnitude beyond the double range
// gives an infinity, one below it 0.
std::optional<double> leadingNumberIfAny(const QString &text);

// As leadingNumberIfAny, but a text without a number counts as 0.
double leadingNumber(const QString &text);

// The whole text (blanks around it trimmed) as one number in the grammar
// above; anything else ("", "abc", "12abc", "1e400") gives nullopt.
// This is the reading for values an operator typed that go to the board.
std::optional<double> parseNumber(const QString &text);

// ---- Rounding -------------------------------------------------------------

// The nearest whole number, halves to the even neighbour (2.5 -> 2,
// 3.5 -> 4, -2.5 -> -2), as a double. Non-finite values come back unchanged.
double roundHalfEven(double value);

// roundHalfEven as an integer. Callers check the range first (or use
// roundHalfEvenInRange); values beyond the qint64 range saturate, NaN gives 0.
qint64 roundHalfEvenToInt(double value);

// roundHalfEven when the result lies in min..max, else nullopt.
std::optional<qint64> roundHalfEvenInRange(double value, qint64 min, qint64 max);

// ---- Format patterns ------------------------------------------------------

// Formats a value with a digit pattern: "#" optional and "0" forced digits
// before an optional ".", "0" digits after it ("0", "0.000", "##0.0000",
// "00000", "0000.0" …). The value is first taken to 15 significant digits,
// then rounded half away from zero to the pattern's decimals. A result that
// shows only zeros has no minus sign. A pattern of other characters gives the
// value as plain text; a non-finite value gives "NaN", "Inf" or "-Inf".
QString formatPattern(double value, const QString &pattern);

// The number a text holds, formatted with the pattern; a text that is not a
// number ("ERR", "Err", "") comes back unchanged, as the live displays show it.
QString formatTextWithPattern(const QString &text, const QString &pattern);

// ---- Single-precision texts -----------------------------------------------

// The text form of a single-precision value: at most 7 significant digits,
// no trailing zeros or point; fixed notation when the decimal exponent lies
// in -4..6, otherwise "1.234568E+07", "1E-05". 0 gives "0". Takes a double
// so that a value is rounded once: floatText(99999995.0) is "1E+08".
// Non-finite values give "NaN", "Inf", "-Inf" (which parseNumber rejects).
QString floatText(double value);

// The single nearest to the value's 7-significant-digit decimal text, the
// value the board codecs actually use (1.2345678f -> the bits of 1.234568).
// Non-finite values come back unchanged.
float normaliseFloat(float value);

// ---- Hexadecimal texts (uppercase) ----------------------------------------

// No leading zeros: 0 -> "0", 10 -> "A", 255 -> "FF".
QString hexText(quint32 value);
// The last two hex digits with a leading "0": 12 -> "0C", 240 -> "F0".
QString hexTwoDigits(quint32 value);
// The last four hex digits with leading zeros: 240 -> "00F0".
QString hexFourDigits(quint32 value);

// ---- Field texts back to board values -------------------------------------
// nullopt means the text does not convert and nothing may be sent.

// Byte text: nearest integer (halves to even) in 0..255.
std::optional<quint8> byteFromText(const QString &text);
// Integer texts: nearest integer (halves to even) within the width.
std::optional<qint16> int16FromText(const QString &text);
std::optional<qint32> int32FromText(const QString &text);
// Milli text: the number × 1000 (exact in decimal), nearest integer with
// halves to even, within -32768..32767 ("4" -> 4000, "32.768" fails).
std::optional<qint16> milliFromText(const QString &text);
// Float text: the nearest single; texts beyond the single range fail.
std::optional<float> singleFromText(const QString &text);

} // namespace core::numtext
