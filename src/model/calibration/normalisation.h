#pragma once

#include "model/live/live_stability.h"

#include <QString>

namespace model {

class BoardModel;

// The normalisation pair of the frame "归一化校准": "采集L"/"采集H" store the
// board's present raw ADC value as the zero or full-scale collected value
// and write all four values of the frame, in calibration mode only.
class Normalisation {
public:
    explicit Normalisation(BoardModel &m);

    // True when the board took all four values and computed.
    bool collectLow();  // "采集L" -> norm_collected_zero
    bool collectHigh(); // "采集H" -> norm_collected_full

private:
    bool collect(const QString &target);
    bool collectSteps(const QString &target, LiveStability::Consent &consent, LiveStability::Collected &collected);

    BoardModel &m_;
};

} // namespace model
