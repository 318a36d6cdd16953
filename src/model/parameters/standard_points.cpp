/*
 * Lays the five standard-point texts of the linearisation points over the calibration range:
 * either evenly between the zero and full texts, or moved onto a Pt100 resistance grid of whole
 * tens of ohms.
 */
#include "model/parameters/standard_points.h"

#include "model/live/pt100.h"
#include "text/number_text.h"

#include <algorithm>

namespace model::stdpoints {

int lastPointIndex(int selectedIndex)
{
    // For example, 0 or -1 gives 1, 3 gives 3, and 7 gives 4.
    return selectedIndex < 1 ? 1 : std::min(selectedIndex, kFields - 1);
}

FieldTexts equalDivision(const QString &zeroText, const QString &fullText, int n)
{
    const double low = core::numtext::leadingNumber(zeroText);
    const double high = core::numtext::leadingNumber(fullText);
    // For example, zero "0", full "100" and n 4 give a step of 25, so the texts are 0.000, 25.000,
    // 50.000, 75.000 and 100.000.
    const double step = (high - low) / lastPointIndex(n);
    FieldTexts texts;
    for (int i = 0; i < kFields; ++i)
        texts[std::size_t(i)] = core::numtext::formatPattern(low + i * step, QStringLiteral("0.000"));
    return texts;
}

std::optional<FieldTexts> pt100Rounding(const QString &firstText, const QString &lastText, int n)
{
    n = lastPointIndex(n);
    const double r0 = pt100::resistanceOfText(firstText);
    const double rn = pt100::resistanceOfText(lastText);
    const double x = (rn - r0) / n;
    // Whole tens of ohms per point; from about 2.5 Ω of remainder upwards.
    // Integer division drops the remainder towards zero.
    const qint64 s = core::numtext::roundHalfEvenToInt(x + 7) / 10;
    // For example, x 2.4 gives 9 and then 0, which keeps the even division.
    if (s == 0)
        return std::nullopt;
    // For example, r0 100.0 gives 105, then 10, so the base is 100.
    const qint64 base = 10 * (core::numtext::roundHalfEvenToInt(r0 + 5) / 10);
    FieldTexts texts;
    for (int i = 0; i < kFields; ++i) {
        // With base 100 and s 2 this gives 100.01, 120.01, 140.01 and so on, each turned into a
        // temperature through its text.
        const double ohms = double(base + i * 10 * s) + 0.01;
        const float celsius = pt100::temperatureOfText(QString::number(ohms, 'g', 15));
        texts[std::size_t(i)] = core::numtext::floatText(double(celsius));
    }
    return texts;
}

} // namespace model::stdpoints
