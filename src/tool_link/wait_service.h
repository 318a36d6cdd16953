#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

class QEventLoop;

namespace core {

// The one clock and waiting service. Every fixed pause and every reply
// deadline goes through it, so tests can run waits in virtual time and the
// benchmark can measure them. Waiting never burns CPU and, in the real
// service, keeps the window painting (the shell's OperationGuard decides
// what the operator's input does meanwhile).
class WaitService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WaitService() override = default;

    // Monotonic milliseconds.
    virtual qint64 nowMs() const = 0;

    // Waits until wake() is called or nowMs() reaches deadlineMs, whichever
    // comes first. A wake() that came before the call (and after the last
    // wait returned) makes it return at once. Returns true when woken.
    virtual bool waitUntil(qint64 deadlineMs) = 0;

    // A fixed pause; wakes do not shorten it.
    void sleepMs(int ms);

    // Runs action once the clock has reached atMs: from the event loop in
    // real time, from inside the wait that passes that moment in virtual
    // time. Nothing runs once context is deleted. This is how a simulated
    // line keeps the same time as the exchange that waits for it.
    virtual void callAt(qint64 atMs, QObject *context, std::function<void()> action) = 0;

    // Total of the pauses asked of sleepMs() since construction (for the
    // benchmark and tests).
    qint64 sleptMs() const { return slept_; }

public slots:
    virtual void wake() = 0;

private:
    qint64 slept_ = 0;
};

// Real time, waiting in a nested event loop.
class RealWaitService : public WaitService {
    Q_OBJECT
public:
    explicit RealWaitService(QObject *parent = nullptr);
    qint64 nowMs() const override;
    bool waitUntil(qint64 deadlineMs) override;
    void callAt(qint64 atMs, QObject *context, std::function<void()> action) override;
    void wake() override;

private:
    QElapsedTimer clock_;
    bool woken_ = false;
    QEventLoop *loop_ = nullptr;
};

// Virtual time for tests: a wait first lets pending events run once, then
// runs the calls due by its deadline in order, the clock standing at each
// call's moment; if nothing woke it, the clock jumps straight to the
// deadline.
class VirtualWaitService : public WaitService {
    Q_OBJECT
public:
    using WaitService::WaitService;
    qint64 nowMs() const override { return now_; }
    bool waitUntil(qint64 deadlineMs) override;
    void callAt(qint64 atMs, QObject *context, std::function<void()> action) override;
    void wake() override { woken_ = true; }
    void advance(qint64 ms) { now_ += ms; }

private:
    struct Call {
        QPointer<QObject> context;
        std::function<void()> action;
    };

    qint64 now_ = 0;
    bool woken_ = false;
    // By moment; calls of the same moment in the order they were made.
    std::multimap<qint64, Call> calls_;
};

} // namespace core
