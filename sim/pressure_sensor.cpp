/*
 * Maps a pressure to the sensor's millivolts along a straight line, and routes an operator's
 * reference to the simulated board's pressure or temperature input.
 */
#include "sim/pressure_sensor.h"

#include "sim/kr21_simulator.h"

namespace sim {

double PressureSensor::millivoltsFor(double pressure) const
{
    if (highPressure == lowPressure)
        return lowMillivolts + offsetMv;
    // The default sensor at 50 gives 0.5 + 50 * 8 / 100 = 4.5 mV.
    return offsetMv + lowMillivolts
           + (pressure - lowPressure) * (highMillivolts - lowMillivolts) / (highPressure - lowPressure);
}

void applyReference(Kr21Simulator &simulator, double reference, bool temperature)
{
    Vm8kpBoard &board = simulator.board();
    if (temperature)
        board.setInputTemperature(reference);
    else
        board.setInputPressure(reference);
}

} // namespace sim
