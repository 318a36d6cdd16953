#pragma once

#include <QString>

// Pt100 conversions of the temperature transmitter (Callendar–Van Dusen,
// IEC 60751 coefficients, R0 = 100 Ω). Temperatures in °C, resistances in Ω.
namespace model::pt100 {

inline constexpr double kA = 3.9083e-3;
inline constexpr double kB = -5.775e-7;
inline constexpr double kC = -4.183e-12;
inline constexpr double kLowestOhms = 18.52;    // -200 °C
inline constexpr double kHighestOhms = 390.481; // 850 °C
inline constexpr int kNewtonPasses = 50;
inline constexpr double kConvergenceStep = 0.0001;

// The resistance at t °C in double precision; 0 outside -200..850 °C.
double resistanceFormula(double celsius);

// The resistance of the temperature at the start of text, as the board's
// tables expect it: four decimals ("##0.0000"), single precision. A text
// without a number counts as 0 °C.
float resistanceOfText(const QString &temperatureText);

// The temperature of the resistance at the start of text: a fixed 50 Newton
// passes from the linear guess, four decimals, single precision. Above
// 390.481 Ω the result is 850; below 18.52 Ω (beyond -200 °C, where the
// equation is not defined) it is the linear guess itself.
float temperatureOfText(const QString &resistanceText);

} // namespace model::pt100
