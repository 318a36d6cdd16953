#include "model/live/pt100.h"

#include "text/number_text.h"

#include <cmath>

namespace model::pt100 {

namespace {

const QString kFourDecimals = QStringLiteral("##0.0000");

// A value as the four-decimal text would give it back, in single precision.
float fourDecimalSingle(double value)
{
    return float(core::numtext::leadingNumber(core::numtext::formatPattern(value, kFourDecimals)));
}

} // namespace

double resistanceFormula(double t)
{
    if (t >= -200 && t < 0)
        return 100.0 * (1 + kA * t + kB * t * t + kC * (t - 100) * t * t * t);
    if (t >= 0 && t <= 850)
        return 100.0 * (1 + kA * t + kB * t * t);
    return 0;
}

float resistanceOfText(const QString &temperatureText)
{
    return fourDecimalSingle(resistanceFormula(core::numtext::leadingNumber(temperatureText)));
}

float temperatureOfText(const QString &resistanceText)
{
    const double r = core::numtext::leadingNumber(resistanceText);
    if (r > kHighestOhms)
        return 850.0f;

    double t = (r / 100 - 1) / kA;
    double next = t;
    if (r >= kLowestOhms) {
        const bool belowZero = r < 100;
        for (int pass = 0; pass < kNewtonPasses; ++pass) {
            double f;
            double slope;
            if (belowZero) {
                f = r - 100 * (1 + kA * t + kB * t * t - 100 * kC * t * t * t + kC * t * t * t * t);
                slope = 100 * (kA + 2 * kB * t - 300 * kC * t * t + 4 * kC * t * t * t);
            } else {
                f = r - 100 * (1 + kA * t + kB * t * t);
                slope = 100 * (kA + 2 * kB * t);
            }
            next = t + f / slope;
            // Once a step is below the resolution t stays put, so the
            // remaining passes give the same result.
            if (std::fabs(next - t) >= kConvergenceStep)
                t = next;
        }
    }
    return fourDecimalSingle(next);
}

} // namespace model::pt100
