#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <type_traits>

namespace model {

class OperationRunner;

// A periodic reader's timer (the meters, the live values) that keeps the
// program's rules: enabled and period are set apart (a timer enabled with
// no period never fires), ticks never run inside another handler, and a
// tick that fell due meanwhile runs once after it ends.
//
// A tick reports whether the tool answered. Waiting out a silent tool takes
// hundreds of milliseconds a tick, so after a tick in which nothing
// answered the timer tries only every kSilentRetryMs, until the tool
// answers again and the timer goes back to its period.
class ReaderTimer : public QObject {
    Q_OBJECT
public:
    static constexpr int kSilentRetryMs = 2000;

    explicit ReaderTimer(OperationRunner &runner, QObject *parent = nullptr);

    // tick returns bool (whether the tool answered) or nothing (it always
    // counts as answered).
    template <class Tick>
    void setTick(Tick tick)
    {
        if constexpr (std::is_same_v<std::invoke_result_t<Tick &>, bool>) {
            tick_ = std::move(tick);
        } else {
            tick_ = [tick = std::move(tick)]() mutable {
                tick();
                return true;
            };
        }
    }
    // The reader's own period.
    void setInterval(int ms);
    int interval() const { return interval_; }
    // What the timer waits between ticks now: the period, or the silent
    // retry while the tool does not answer.
    int currentPeriod() const;
    bool isBackingOff() const { return silent_; }
    void setEnabled(bool on);
    void start() { setEnabled(true); }
    void stop() { setEnabled(false); }
    bool isEnabled() const { return enabled_; }

    // Runs one tick now, as the timer would (for tests and the deferred tick).
    void fire();

signals:
    void ticked();
    void enabledChanged(bool on);

private:
    void restart();
    void onTimeout();
    void onIdle();

    OperationRunner &runner_;
    QTimer timer_;
    std::function<bool()> tick_;
    int interval_ = 0;
    bool enabled_ = false;
    bool pending_ = false;
    bool latePosted_ = false;
    bool silent_ = false;
};

} // namespace model
