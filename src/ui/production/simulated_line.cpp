/*
 * Makes a line of simulated stations and threads them into the line's hooks: each wrapped hook
 * first calls the hook it replaces, then adds the simulated part. makeWait records each station's
 * clock, preparePorts builds the station's simulator and registers a "SIM" port entry that opens
 * links to it, and applyReference puts a shared reference on that simulator's input. The three
 * lambdas share one Shared block by shared_ptr, where per-station clocks and weak simulator
 * handles sit behind a mutex. A station's clock is picked up only if makeWait ran for it before
 * preparePorts.
 */
#include "ui/production/simulated_line.h"

#include "sim/kr21_simulator.h"
#include "sim/line_station.h"
#include "sim/pressure_sensor.h"
#include "sim/simulated_link.h"
#include "tool_link/port_catalog.h"
#include "tool_link/wait_service.h"

#include <QMutex>
#include <QMutexLocker>

#include <vector>

namespace ui {

namespace {

// The entry name both in every station spec and in the catalog, so opening a station's port
// reaches its simulator.
const QString kSimulatedEntry = QStringLiteral("SIM");

// Holds its tool until the link itself is gone: the base classes end in
// the reverse order, so the link never outlives its simulator.
struct SimulatorHold {
    std::shared_ptr<sim::Kr21Simulator> simulator;
};

// SimulatorHold is the first base, so it is built before the link and destroyed after it; private,
// so users see only the SimulatedLink.
class StationSimLink : private SimulatorHold, public sim::SimulatedLink {
public:
    explicit StationSimLink(std::shared_ptr<sim::Kr21Simulator> simulator)
        : SimulatorHold{std::move(simulator)},
          sim::SimulatedLink(*SimulatorHold::simulator)
    {
    }
};

} // namespace

struct SimulatedLine::Shared {
    QMutex mutex;
    // Each station's tool and clock, set and used on its own thread; the
    // line's slots only keep them apart.
    std::vector<std::weak_ptr<sim::Kr21Simulator>> simulators;
    std::vector<core::WaitService *> clocks;
};

// A negative count is clamped to zero, giving a line with no stations.
SimulatedLine::SimulatedLine(int count, bool lineTiming)
    : count_(qMax(0, count)),
      lineTiming_(lineTiming),
      shared_(std::make_shared<Shared>())
{
    // One slot per station index; each hook ignores station numbers outside 0..count-1.
    shared_->simulators.resize(count_);
    shared_->clocks.resize(count_, nullptr);
}

QList<model::production::StationSpec> SimulatedLine::stations() const
{
    QList<model::production::StationSpec> list;
    // For count 2 this gives A1 with sim:1 and A2 with sim:2, both on the SIM entry.
    for (int i = 0; i < count_; ++i)
        list << model::production::StationSpec{QStringLiteral("A%1").arg(i + 1), kSimulatedEntry,
                                               QStringLiteral("sim:%1").arg(i + 1)};
    return list;
}

void SimulatedLine::addTo(model::production::StationHooks &hooks) const
{
    // Copied into locals so the lambdas capture values and not this; they run on station threads
    // and do not depend on the SimulatedLine staying alive.
    std::shared_ptr<Shared> shared = shared_;
    const int count = count_;
    const bool timing = lineTiming_;

    auto makeWait = hooks.makeWait;
    hooks.makeWait = [shared, count, makeWait](int station) -> std::unique_ptr<core::WaitService> {
        std::unique_ptr<core::WaitService> wait = makeWait ? makeWait(station)
                                                           : std::make_unique<core::RealWaitService>();
        if (station >= 0 && station < count) {
            QMutexLocker lock(&shared->mutex);
            // Only a raw pointer is kept; the returned wait service is owned by the caller.
            shared->clocks[station] = wait.get();
        }
        return wait;
    };

    auto preparePorts = hooks.preparePorts;
    hooks.preparePorts = [shared, count, timing, preparePorts](core::PortCatalog &ports, int station) {
        if (preparePorts)
            preparePorts(ports, station);
        if (station < 0 || station >= count)
            return;
        // Made shared so the entry's factory and each link it opens keep the simulator alive,
        // while the Shared slot only watches it.
        std::shared_ptr<sim::Kr21Simulator> simulator(sim::makeStationSimulator(station).release());
        core::WaitService *clock = nullptr;
        {
            QMutexLocker lock(&shared->mutex);
            shared->simulators[station] = simulator;
            // Null when makeWait has not run for this station; the links then keep their own
            // clock.
            clock = shared->clocks[station];
        }
        ports.addSpecialEntry(kSimulatedEntry,
                              [simulator, clock, timing](const QString &entry) -> std::unique_ptr<core::SerialLink> {
                                  auto link = std::make_unique<StationSimLink>(simulator);
                                  link->setPortName(entry);
                                  if (clock)
                                      link->setClock(clock);
                                  link->setLineTiming(timing);
                                  return link;
                              });
    };

    auto applyReference = hooks.applyReference;
    hooks.applyReference = [shared, count, applyReference](int station, const model::production::ReferenceSetting &s) {
        if (applyReference)
            applyReference(station, s);
        if (station < 0 || station >= count)
            return;
        std::shared_ptr<sim::Kr21Simulator> simulator;
        {
            QMutexLocker lock(&shared->mutex);
            // The weak handle lets a station whose simulator is already gone receive no reference
            // instead of a dangling one.
            simulator = shared->simulators[station].lock();
        }
        if (simulator)
            sim::applyReference(*simulator, s.value, s.temperature);
    };
}

} // namespace ui
