#pragma once

#include "sim/kr21_simulator.h"

#include <QtGlobal>

#include <memory>

namespace sim {

// One simulated station of a production line: which board sits on its tool
// and how the sensor in front of it differs from the others'.
struct StationProfile {
    qint32 boardId = 100001;
    double offsetMv = 0;      // the pressure cell's zero offset
    double noiseMv = 0;       // the front end's noise (standard deviation)
    double driftMvPerMin = 0; // the front end's drift
};

// The profile of station index (0, 1, 2 …): index 0 is the default board
// with a perfect sensor (the simulator as it starts on its own); every
// other index has a board ID of its own (100001 + index), and an offset,
// noise and drift of its own, small enough that a calibrated board passes
// its verification and its readings settle. The same index always gives
// the same profile. A negative index counts as 0.
StationProfile stationProfile(int index);

// The simulated KR21 tool of station index, with its board at 50 kPa: the
// default board for index 0, else another unit (Vm8kpBoard::another) with
// the profile's ID, a calibration of its own and the profile's sensor. The
// noise is seeded from the index, so a run repeats reading for reading.
std::unique_ptr<Kr21Simulator> makeStationSimulator(int index);

} // namespace sim
