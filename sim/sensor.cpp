/*
 * Forward models of the front end: Pt100 resistance by temperature, the ADC count for a voltage at
 * a given gain and reference, and the lookup of gain, reference and excitation from configuration
 * codes.
 */
#include "sim/sensor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sim {

namespace {
constexpr double kA = 3.9083e-3;
constexpr double kB = -5.775e-7;
constexpr double kC = -4.183e-12;
constexpr double kAdcLimit = 8388607.0; // 24-bit signed converter
} // namespace

double pt100Resistance(double t)
{
    if (t < 0)
        return 100.0 * (1 + kA * t + kB * t * t + kC * (t - 100) * t * t * t);
    return 100.0 * (1 + kA * t + kB * t * t);
}

double adcForMillivolts(double millivolts, double gain, double vrefVolts)
{
    if (!(vrefVolts > 0) || !(gain > 0))
        return 0;
    // e.g. 10 mV at gain 4 and Vref 2 V: 10·4·2/2000 = 0.04, times 524288 / 1.21211 gives about
    // 17301 counts.
    const double raw = millivolts * gain * 2.0 / (vrefVolts * 1000.0) * 524288.0 / 1.21211;
    return std::clamp(raw, -kAdcLimit, kAdcLimit);
}

double vrefForCode(int code)
{
    static constexpr std::array<double, 5> kVref{3.0, 1.5, 2.0, 2.4, 3.0};
    return code >= 0 && code < int(kVref.size()) ? kVref[size_t(code)] : 3.0;
}

double gainForCode(int code)
{
    return std::ldexp(1.0, std::clamp(code, 0, 8));
}

double excitationForCode(int code)
{
    return code == 0 ? 0.5 : 0.3;
}

} // namespace sim
