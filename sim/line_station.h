#pragma once

#include "sim/kr21_simulator.h"

#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace core {
class PortCatalog;
}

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

// The simulated tools of a line run in one process, one a station. A
// station makes its tool on its own thread when it prepares its ports (its
// link lives there); the line's references reach the tool from that thread
// too.
class SimulatedStations {
public:
    explicit SimulatedStations(int count) : sims_(std::size_t(qMax(count, 0))) {}

    // Makes station index's tool (makeStationSimulator) and offers it in
    // ports as entry, paced like the real wire when lineTiming.
    void prepare(core::PortCatalog &ports, int index, const QString &entry, bool lineTiming = true);
    // Puts a reference (in the calibration unit, or °C for a Pt100) on the
    // input of station index's tool, once it is made.
    void applyReference(int index, double value, bool temperature);

private:
    QMutex mutex_;
    std::vector<std::unique_ptr<Kr21Simulator>> sims_;
};

} // namespace sim
