/*
 * Builds the simulated tools of a production line, each station's board ID, sensor offset, noise
 * and drift derived from its index alone, and offers each as a port entry. stationProfile computes
 * the numbers and makeStationSimulator turns them into a configured simulator.
 * SimulatedStations::prepare stores that simulator under the mutex and registers a link factory
 * for it. applyReference looks the stored simulator up under the same mutex and puts a reference
 * on its input.
 */
#include "sim/line_station.h"

#include "sim/pressure_sensor.h"
#include "sim/simulated_link.h"
#include "tool_link/port_catalog.h"

#include <algorithm>

namespace sim {

namespace {

// The pressure every simulated station starts at (the default board's
// 4.5 mV on its own sensor).
constexpr double kStartPressure = 50.0;

} // namespace

StationProfile stationProfile(int index)
{
    StationProfile p;
    if (index <= 0)
        return p;
    // The index is capped at 1000000 so the sum stays well inside qint32; for example, index 3
    // gives board 100004.
    p.boardId = qint32(100001 + std::min(index, 1000000));
    const int k = index - 1;
    // Offsets of 1.5..6 µV either way (at most 0.075 % of the 8 mV span),
    // noise of 0.1..0.3 µV (a fifth of the default settling band at most),
    // drifts of 0.1..0.3 µV a minute either way.
    const double offsetSign = index % 2 == 1 ? 1.0 : -1.0;
    // Worked values: index 1 (k 0) gives offset +0.0015, noise 0.0001, drift +0.0002; index 2 (k
    // 1) gives offset -0.003, noise 0.0002, drift -0.0003. Offsets repeat every 4 indexes and
    // noise every 3.
    const double driftSign = (index / 2) % 2 == 0 ? 1.0 : -1.0;
    p.offsetMv = offsetSign * 0.0015 * (1 + k % 4);
    p.noiseMv = 0.0001 * (1 + k % 3);
    p.driftMvPerMin = driftSign * 0.0001 * (1 + (k + 1) % 3);
    return p;
}

std::unique_ptr<Kr21Simulator> makeStationSimulator(int index)
{
    index = std::max(index, 0);
    auto simulator = std::make_unique<Kr21Simulator>();
    const StationProfile profile = stationProfile(index);
    if (index > 0)
        simulator->swapBoard(Vm8kpBoard::another(profile.boardId, 1 + (index - 1) % 8));
    Vm8kpBoard &board = simulator->board();
    // The sensor is taken as a copy, so changing its offset has no effect until it is written back
    // below.
    PressureSensor sensor = board.pressureSensor();
    sensor.offsetMv = profile.offsetMv;
    board.setPressureSensor(sensor);
    board.setInputPressure(kStartPressure);
    // The seed differs for every index, which is what makes each station's noise repeat from run
    // to run.
    const auto seed = quint32(0x5eed0000u + quint32(index));
    board.setInputNoise(profile.noiseMv, seed);
    board.setInputDrift(profile.driftMvPerMin);
    // Index 0 keeps the simulator's own default seed, so it behaves like a simulator started on
    // its own.
    if (index > 0)
        simulator->setRandomSeed(seed);
    return simulator;
}

void SimulatedStations::prepare(core::PortCatalog &ports, int index, const QString &entry, bool lineTiming)
{
    // sims_ has the size fixed by the constructor; an index outside it is ignored.
    if (index < 0 || std::size_t(index) >= sims_.size())
        return;
    auto made = makeStationSimulator(index);
    Kr21Simulator *simulator = made.get();
    {
        // Only the store is locked; sims_ keeps ownership and the factory below captures the raw
        // pointer.
        QMutexLocker lock(&mutex_);
        sims_[std::size_t(index)] = std::move(made);
    }
    // Each time the entry is opened, the factory makes a new SimulatedLink on the same simulator.
    ports.addSpecialEntry(entry, [simulator, lineTiming](const QString &name) {
        auto link = std::make_unique<SimulatedLink>(*simulator);
        link->setPortName(name);
        link->setLineTiming(lineTiming);
        return std::unique_ptr<core::SerialLink>(std::move(link));
    });
}

void SimulatedStations::applyReference(int index, double value, bool temperature)
{
    Kr21Simulator *simulator = nullptr;
    {
        QMutexLocker lock(&mutex_);
        // The lookup is locked, but the reference is applied after the lock is released.
        if (index >= 0 && std::size_t(index) < sims_.size())
            simulator = sims_[std::size_t(index)].get();
    }
    // Before prepare has made this station's tool, the slot is empty and nothing happens.
    if (simulator)
        sim::applyReference(*simulator, value, temperature);
}

} // namespace sim
