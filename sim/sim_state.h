#pragma once

#include <QString>

namespace sim {

class Kr21Simulator;

// What survives switching the tool off: the board's flash and the meter
// points saved with "A_V_SAVE!". Kept as a small JSON file.
namespace state {

// Loads a state file into the simulator (board RAM reloads from the flash,
// the meters start from their saved points). False, with the reason, when
// the file cannot be read or makes no sense; the simulator is then unchanged.
bool load(Kr21Simulator &sim, const QString &path, QString *error = nullptr);
// Writes the state file whole (through a temporary file, so a crash never
// leaves half a file).
bool save(const Kr21Simulator &sim, const QString &path, QString *error = nullptr);

} // namespace state
} // namespace sim
