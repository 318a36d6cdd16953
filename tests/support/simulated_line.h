#pragma once

// Simulated stations of a production line for the tests: each station's
// tool an in-process simulator (sim::makeStationSimulator) made on the
// station's own thread, in virtual time, its references put on its input
// by the simulator; a reference source that counts what it was asked.

#include "model/production/line_runner.h"
#include "model/production/reference_source.h"
#include "sim/kr21_simulator.h"
#include "sim/line_station.h"
#include "sim/pressure_sensor.h"
#include "sim/simulated_link.h"
#include "tool_link/port_catalog.h"
#include "tool_link/wait_service.h"

#include <array>
#include <functional>
#include <memory>

namespace testline {

using namespace model::production;

inline constexpr int kMaxStations = 8;

// The simulator's references, counted.
class CountingSource : public ReferenceSource {
public:
    void set(const ReferenceSetting &setting, Done done) override
    {
        settings << setting;
        done({true, setting.value, model::Verification::Source::Simulator, {}});
    }
    QString kind() const override { return QStringLiteral("simulator"); }
    QString describe() const override { return kind(); }
    QList<ReferenceSetting> settings;
};

// The simulated tools of the stations, each made on its station's thread
// and kept here for the checks after the run.
struct SimulatedLine {
    std::array<std::unique_ptr<sim::Kr21Simulator>, kMaxStations> sims;
    std::array<core::VirtualWaitService *, kMaxStations> waits{};
    // Each station's hook on its simulator, installed as it is made.
    std::array<sim::RequestHook, kMaxStations> requestHooks;
    // Anything else a station's simulator should be, as it is made.
    std::array<std::function<void(sim::Kr21Simulator &)>, kMaxStations> prepare;

    StationHooks hooks()
    {
        StationHooks h;
        h.makeWait = [this](int station) {
            auto wait = std::make_unique<core::VirtualWaitService>();
            waits[std::size_t(station)] = wait.get();
            return std::unique_ptr<core::WaitService>(std::move(wait));
        };
        h.preparePorts = [this](core::PortCatalog &ports, int station) {
            const std::size_t i = std::size_t(station);
            sims[i] = sim::makeStationSimulator(station);
            if (requestHooks[i])
                sims[i]->setRequestHook(requestHooks[i]);
            if (prepare[i])
                prepare[i](*sims[i]);
            ports.addSpecialEntry(QStringLiteral("SIM%1").arg(station), [this, i](const QString &entry) {
                auto link = std::make_unique<sim::SimulatedLink>(*sims[i]);
                link->setPortName(entry);
                link->setClock(waits[i]);
                return std::unique_ptr<core::SerialLink>(std::move(link));
            });
        };
        h.applyReference = [this](int station, const ReferenceSetting &setting) {
            sim::applyReference(*sims[std::size_t(station)], setting.value, setting.temperature);
        };
        return h;
    }

    static QList<StationSpec> stations(int count)
    {
        QList<StationSpec> list;
        for (int i = 0; i < count; ++i)
            list << StationSpec{QStringLiteral("A%1").arg(i + 1), QStringLiteral("SIM%1").arg(i), QString()};
        return list;
    }
};

} // namespace testline
