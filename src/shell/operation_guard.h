#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

// One operation at a time. While an operation runs (a click handler, a
// timer tick) the window keeps painting, shows a wait cursor and drops the
// operator's clicks and keys aimed at it; message boxes, being windows of
// their own, still take input. Timers driven through GuardedTimer do not
// tick inside an operation; a tick that fell due runs once afterwards.
class OperationGuard : public QObject {
    Q_OBJECT
public:
    explicit OperationGuard(QObject *parent = nullptr);
    ~OperationGuard() override;

    // The window whose input is dropped while busy (may be null in tests).
    void setWindow(QWidget *window);

    bool busy() const { return depth_ > 0; }
    void begin();
    void end();

    // Runs fn as one operation. A call while busy is dropped (returns false):
    // handlers never nest.
    bool run(const std::function<void()> &fn);

signals:
    // The last operation ended.
    void becameIdle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int depth_ = 0;
    QPointer<QWidget> window_;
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
class GuardedTimer : public QObject {
    Q_OBJECT
public:
    GuardedTimer(OperationGuard &guard, QObject *parent = nullptr);

    void setTick(std::function<void()> tick) { tick_ = std::move(tick); }
    void setInterval(int ms);
    int interval() const { return interval_; }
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
    std::function<void()> tick_;
    int interval_ = 0;
    bool enabled_ = false;
    bool pending_ = false;
};
