#pragma once

#include "model/production/line_runner.h"

#include <QList>

#include <memory>

namespace ui {

// A line of simulated stations ("A1", "A2", …), each with a simulated KR21
// tool and board of its own (sim::makeStationSimulator: a different board
// ID, calibration, sensor offset, noise and drift per station). Each tool is
// made on its station's thread, when the station prepares its ports, and
// lives as long as the station's links; the simulator's reference puts each
// shared reference on the input of every waiting station's own tool.
class SimulatedLine {
public:
    // lineTiming: the tools answer at the pace of the real wire, in the
    // station's own clock (off: at once, as tests in virtual time want).
    explicit SimulatedLine(int count, bool lineTiming = true);

    int count() const { return count_; }
    QList<model::production::StationSpec> stations() const;
    // Adds the simulated ports and the reference on the inputs to hooks
    // (the station's clock made by hooks.makeWait, real time if none).
    void addTo(model::production::StationHooks &hooks) const;

private:
    struct Shared;
    int count_;
    bool lineTiming_;
    std::shared_ptr<Shared> shared_;
};

} // namespace ui
