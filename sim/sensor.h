#pragma once

namespace sim {

// What the board's front end sees, as plain physics.

// Resistance of a Pt100 at t °C (Callendar–Van Dusen, IEC 60751), valid
// from -200 to 850 °C; outside that range the nearest formula is extended.
double pt100Resistance(double celsius);

// The ADC result for an input voltage, the inverse of the program's
// derivation u = adc / 2^19 * 1.21211, mV = u * Vref * 1000 / gain / 2.
// Saturates at the 24-bit range.
double adcForMillivolts(double millivolts, double gain, double vrefVolts);

// Reference voltage for the code at 0x0B ("3", "1.5", "2.0", "2.4", "3.0");
// an unknown code counts as 3 V.
double vrefForCode(int code);
// Gain for the code at 0x08 (2^code); codes above 8 count as 8.
double gainForCode(int code);
// Excitation current in mA for the code at 0x0A (0: 0.5 mA, otherwise 0.3 mA).
double excitationForCode(int code);

} // namespace sim
