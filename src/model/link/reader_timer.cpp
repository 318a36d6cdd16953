#include "model/link/reader_timer.h"

#include "model/link/operation_runner.h"

#include <algorithm>

namespace model {

ReaderTimer::ReaderTimer(OperationRunner &runner, QObject *parent) : QObject(parent), runner_(runner)
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ReaderTimer::onTimeout);
    connect(&runner_, &OperationRunner::becameIdle, this, &ReaderTimer::onIdle);
}

void ReaderTimer::setInterval(int ms)
{
    interval_ = ms;
    restart();
}

int ReaderTimer::currentPeriod() const
{
    return silent_ ? std::max(interval_, kSilentRetryMs) : interval_;
}

void ReaderTimer::setEnabled(bool on)
{
    const bool was = enabled_;
    enabled_ = on;
    if (!on) {
        pending_ = false;
        // A reader started again tries at its own pace first.
        silent_ = false;
    }
    restart();
    if (was != on)
        emit enabledChanged(on);
}

void ReaderTimer::restart()
{
    if (enabled_ && interval_ > 0)
        timer_.start(currentPeriod());
    else
        timer_.stop();
}

void ReaderTimer::onTimeout()
{
    if (runner_.busy()) {
        pending_ = true;
        return;
    }
    fire();
}

void ReaderTimer::onIdle()
{
    if (!pending_ || latePosted_)
        return;
    latePosted_ = true;
    // Let the handler's own caller finish before the late tick runs.
    QTimer::singleShot(0, this, [this] {
        latePosted_ = false;
        // Busy again (a held click started an operation): the next idle
        // runs it.
        if (!pending_ || runner_.busy())
            return;
        pending_ = false;
        if (enabled_ && interval_ > 0)
            fire();
    });
}

void ReaderTimer::fire()
{
    if (!tick_)
        return;
    bool answered = true;
    const bool ran = runner_.runTick([this, &answered] {
        answered = tick_();
        emit ticked();
    });
    if (!ran || !enabled_)
        return;
    if (!answered) {
        // Periods that ran out while this tick waited for the silent tool
        // would only wait for it once more.
        pending_ = false;
    }
    if (silent_ == !answered)
        return;
    silent_ = !answered;
    restart();
}

} // namespace model
