#pragma once

#include "model/link/reader_timer.h"

#include <QObject>

namespace model {

class FormState;
class OperationRunner;

// Calibration mode, the one place that knows whether it is on. On, the
// board is in its configuration mode and the live values are read twice a
// second (the timer Timer_adc) in place of the tool-ammeter display; the
// collect buttons act only then. "校准使能" shows green while it is on.
//
// The live readings may pause while the mode stays on: apply parameters
// holds them for its writes, a collect for the board's computation, and a
// failed apply leaves them paused until the operator switches again.
class CalibrationMode : public QObject {
    Q_OBJECT
public:
    static constexpr int kLiveIntervalMs = 500;

    CalibrationMode(FormState &form, OperationRunner &runner, QObject *parent = nullptr);

    // The operator's mode.
    bool isOn() const { return on_; }
    // Whether the live values are being read (on and not paused).
    bool isLive() const { return timer_.isEnabled(); }

    void switchOn();  // the mode and its live readings start
    void switchOff(); // both end

    // The live readings alone, for the operations that hold them.
    void pauseReadings() { timer_.stop(); }
    void resumeReadings() { timer_.start(); }

    ReaderTimer &timer() { return timer_; }

signals:
    void changed(bool on);

private:
    void set(bool on);

    FormState &form_;
    ReaderTimer timer_;
    bool on_ = false;
};

} // namespace model
