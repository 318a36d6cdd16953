#pragma once

#include "model/live/live_stability.h"

#include <QString>

namespace model {

class BoardModel;

// The linearisation points of step 7.1: the number of points, the standard
// values spread over the calibration range (moved onto the Pt100 10 Ω grid
// for the temperature type), the output range following the calibration
// range, the Pt100 tooltips, and collecting a point in calibration mode.
class LinearisationPoints {
public:
    static constexpr int kPoints = 5;
    static constexpr int kPauseAfterCollectMs = 300;

    explicit LinearisationPoints(BoardModel &m);

    // The point-count list's selection and "均分点": row enabling and the division.
    void pointCountChosen();
    // The calibration range changed: division, output range, Pt100.
    void rangeChanged();
    // "采集1" … "采集5" (index 0..4); true when the board took the point.
    bool collect(int index);
    // The tooltip of standard field index for the temperature type.
    void updateTooltip(int index);

    static QString standardKey(int index);
    static QString collectedKey(int index);
    static QString collectButton(int index);

private:
    bool collectSteps(int index, LiveStability::Consent &consent, LiveStability::Collected &collected);
    void enableRows(int n);
    void divideEvenly(int n);
    void moveOntoPt100Grid(int n);
    bool temperatureType() const;

    BoardModel &m_;
    bool correctingCount_ = false;
};

} // namespace model
