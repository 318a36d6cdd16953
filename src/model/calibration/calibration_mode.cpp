/*
 * Keeps calibration mode's on/off state, starting or stopping the live-value timer with it and
 * signalling changed() only when the state actually flips.
 */
#include "model/calibration/calibration_mode.h"

#include "model/state/control_names.h"
#include "model/state/form_state.h"

namespace model {

CalibrationMode::CalibrationMode(FormState &form, OperationRunner &runner, QObject *parent)
    : QObject(parent),
      form_(form),
      timer_(runner)
{
    timer_.setObjectName(QStringLiteral("Timer_adc"));
    timer_.setInterval(kLiveIntervalMs);
}

void CalibrationMode::switchOn()
{
    timer_.start();
    set(true);
}

void CalibrationMode::switchOff()
{
    timer_.stop();
    set(false);
}

void CalibrationMode::set(bool on)
{
    // The switch is recoloured on every call, even a repeated one; only a real change reaches
    // listeners.
    form_.setGreen(key(Action::CalibrationSwitch), on);
    if (on_ == on)
        return;
    on_ = on;
    emit changed(on);
}

} // namespace model
