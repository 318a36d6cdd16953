#pragma once

#include <QString>

#include <optional>

// What the PC derives from the board's raw ADC value: the input signal in
// millivolts and as a percentage of the ADC input range. Pure arithmetic,
// as the board's front end defines it: u = adc / 2^19 x 1.21211 volts at
// the modulator, divided by the gain and scaled by the reference.
namespace model::live {

struct Derived {
    float millivolts = 0;  // signed, rounded to three decimals
    QString millivoltText; // "2.167mV"
    float percent = 0;     // |mV| of the input range, rounded to one decimal
    int barValue = 0;      // what a 0..100 bar can show
    QString percentText;   // "23.1%" (the true value, also above 100)
};

// u = adc / 2^19 x 1.21211.
double modulatorVolts(double adc);
// The input range in millivolts: Vref / 2 / gain x 1000.
double inputRangeMillivolts(double vrefVolts, double gain);

// The gain or reference list's text as a number; nullopt for an empty
// text or one that is no positive number (nothing may be divided by it).
std::optional<double> listNumber(const QString &text);

// The derived values for a raw value and the gain and reference lists'
// texts. nullopt when the gain or reference is missing or no positive
// number, or the raw value is no finite number: the displays stay as they are.
std::optional<Derived> derive(double adc, const QString &gainText, const QString &vrefText);

} // namespace model::live
