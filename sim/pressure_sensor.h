#pragma once

namespace sim {

class Kr21Simulator;

// A pressure cell in front of the board: a straight line from its signal at
// one pressure to its signal at another, in whatever pressure unit the board
// is calibrated in. The default is the default board's sensor, 0.5 mV at 0
// and 8.5 mV at 100 (kPa). offsetMv shifts the whole line, as a cell's
// zero offset does (0 on the default sensor).
struct PressureSensor {
    double lowPressure = 0.0;
    double lowMillivolts = 0.5;
    double highPressure = 100.0;
    double highMillivolts = 8.5;
    double offsetMv = 0.0;

    // The signal at this pressure, the line extended beyond its two points.
    // A sensor whose two pressures are equal gives its low signal.
    double millivoltsFor(double pressure) const;
};

// Puts a reference on the simulated board's input, as an operator would with
// a pressure calibrator or a Pt100 simulator: a temperature (°C) as a Pt100,
// a pressure through the board's pressure sensor.
void applyReference(Kr21Simulator &simulator, double reference, bool temperature);

} // namespace sim
