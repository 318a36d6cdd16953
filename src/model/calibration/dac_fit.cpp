/*
 * Fits the straight line from DAC code to loop current through two ammeter readings taken at
 * kFirstCode and kSecondCode, then rounds the codes for the low and high target currents. fit
 * stops at the first reading that is not a finite number, or at equal readings, before it computes
 * anything. Only then does it derive k and b and call codeForCurrent for each target. Codes
 * outside the 16-bit signed range still come back, marked CodeOutOfRange.
 */
#include "model/calibration/dac_fit.h"

#include "text/number_text.h"

#include <cmath>
#include <limits>

namespace model::dacfit {

qint64 codeForCurrent(double target, double k, double b)
{
    const double x = std::floor((target - b) / k + 0.5);
    // Beyond what any code could be; the caller's range check turns it away.
    if (!std::isfinite(x) || std::fabs(x) > 1e15)
        return x < 0 ? std::numeric_limits<qint32>::min() : std::numeric_limits<qint32>::max();
    return qint64(x);
}

Result fit(const QString &reading1, const QString &reading2, double targetL, double targetH)
{
    Result r;
    const auto i1 = core::numtext::leadingNumberIfAny(reading1);
    if (!i1 || !std::isfinite(*i1)) {
        r.outcome = Outcome::FirstReadingNoNumber;
        return r;
    }
    const auto i2 = core::numtext::leadingNumberIfAny(reading2);
    if (!i2 || !std::isfinite(*i2)) {
        r.outcome = Outcome::SecondReadingNoNumber;
        return r;
    }
    if (*i1 == *i2) {
        r.outcome = Outcome::EqualReadings;
        return r;
    }
    // Example: readings 4.1 and 18.1 give k = 14 / 14000 = 0.001 and b = 4.1 - 5000 × 0.001 =
    // -0.9, so a target of 4 mA gives code 4900.
    r.k = (*i2 - *i1) / double(kSecondCode - kFirstCode);
    r.b = *i1 - double(kFirstCode) * r.k;
    r.bsh = codeForCurrent(targetH, r.k, r.b);
    r.bsl = codeForCurrent(targetL, r.k, r.b);
    const auto fits = [](qint64 code) { return code >= -32768 && code <= 32767; };
    if (!fits(r.bsl) || !fits(r.bsh))
        r.outcome = Outcome::CodeOutOfRange;
    return r;
}

} // namespace model::dacfit
