#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class QEvent;
class QWidget;

// One handler at a time, of two kinds, while the window keeps painting:
//
// - An operation the operator started (a click handler): the controls that
//   start operations are disabled meanwhile and the wait cursor shows, so a
//   second click is visibly refused; typing into fields and choosing list
//   items go on. Afterwards every such control has the enabled state that
//   the operation itself left it in.
// - A periodic reading (a timer tick): no cursor, nothing disabled; the
//   operator's keys and clicks aimed at the window are held and delivered,
//   in their order, as soon as the tick has ended.
//
// Message boxes, being windows of their own, always take input, and so do
// the unguarded controls ("关闭软件"). Handlers never nest. Timers driven
// through GuardedTimer do not tick inside an operation; a tick that fell
// due runs once afterwards.
class OperationGuard : public QObject {
    Q_OBJECT
public:
    explicit OperationGuard(QObject *parent = nullptr);
    ~OperationGuard() override;

    // The window whose input is held during a tick (may be null in tests:
    // then every widget's is).
    void setWindow(QWidget *window);
    // A control that starts operations: disabled while one runs.
    void addOperationControl(QWidget *control);
    // A control whose input is never held nor refused.
    void addUnguardedControl(QWidget *control);

    bool busy() const { return operations_ + ticks_ > 0; }
    bool inOperation() const { return operations_ > 0; }
    bool inTick() const { return ticks_ > 0; }

    // An operation, by hand (see OperationScope).
    void begin();
    void end();

    // Runs fn as one operation. A call while busy is refused (returns
    // false): handlers never nest.
    bool run(const std::function<void()> &fn);
    // Runs fn as one periodic reading; refused like run() while busy.
    bool runTick(const std::function<void()> &fn);

    // Input events held for delivery after the running tick.
    int heldInputCount() const { return int(held_.size()); }

signals:
    // The last handler ended.
    void becameIdle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Kind { Operation, Tick };

    struct HeldInput {
        QPointer<QObject> target;
        std::unique_ptr<QEvent> event;
    };

    void enter(Kind kind);
    void leave(Kind kind);
    void updateFilter();
    void disableControls();
    void restoreControls();
    bool isOperationControl(const QWidget *widget) const;
    bool isUnguarded(const QWidget *widget) const;
    bool holdsInputFor(const QObject *target) const;
    void scheduleDelivery();
    void deliverHeld();

    int operations_ = 0;
    int ticks_ = 0;
    QPointer<QWidget> window_;
    std::vector<QPointer<QWidget>> operationControls_;
    std::vector<QPointer<QWidget>> unguarded_;
    bool filterInstalled_ = false;
    bool cursorSet_ = false;

    // Where keyboard focus was when the operation began, and where disabling
    // the controls moved it.
    QPointer<QWidget> focusBefore_;
    QPointer<QWidget> focusMovedTo_;

    std::deque<HeldInput> held_;
    bool deliveryScheduled_ = false;
    // > 0 while a held event is being delivered again (it and the copies
    // Qt makes for its parents pass); saved across handlers it starts.
    int replaying_ = 0;
    std::vector<int> replayingOuter_;
};

// RAII form of begin()/end(), for code that is already inside a handler.
class OperationScope {
public:
    explicit OperationScope(OperationGuard &guard) : guard_(guard) { guard_.begin(); }
    ~OperationScope() { guard_.end(); }
    OperationScope(const OperationScope &) = delete;
    OperationScope &operator=(const OperationScope &) = delete;

private:
    OperationGuard &guard_;
};

// A window timer that keeps the system's rules: enabled and period are set
// apart (a timer enabled with no period never fires), ticks never run
// inside an operation, and a tick that fell due meanwhile runs once after
// the operation ends.
//
// A reader's tick reports whether the tool answered. Waiting out a silent
// tool takes hundreds of milliseconds a tick, so after a tick in which
// nothing answered the timer tries only every kSilentRetryMs, until the
// tool answers again and the timer goes back to its period.
class GuardedTimer : public QObject {
    Q_OBJECT
public:
    static constexpr int kSilentRetryMs = 2000;

    GuardedTimer(OperationGuard &guard, QObject *parent = nullptr);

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
    // The documented period.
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

private:
    void restart();
    void onTimeout();
    void onIdle();

    OperationGuard &guard_;
    QTimer timer_;
    std::function<bool()> tick_;
    int interval_ = 0;
    bool enabled_ = false;
    bool pending_ = false;
    bool latePosted_ = false;
    bool silent_ = false;
};
