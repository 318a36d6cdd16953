#include "tool_link/wait_service.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace core {

void WaitService::sleepMs(int ms)
{
    if (ms <= 0)
        return;
    const qint64 deadline = nowMs() + ms;
    while (nowMs() < deadline)
        waitUntil(deadline);
    // The pause asked for, not the time it took: an overshoot is latency
    // that the benchmark must see, not part of its bound.
    slept_ += ms;
}

RealWaitService::RealWaitService(QObject *parent) : WaitService(parent)
{
    clock_.start();
}

qint64 RealWaitService::nowMs() const
{
    return clock_.elapsed();
}

bool RealWaitService::waitUntil(qint64 deadlineMs)
{
    if (!woken_) {
        const qint64 remaining = deadlineMs - nowMs();
        if (remaining > 0) {
            QEventLoop loop;
            QTimer timer;
            timer.setSingleShot(true);
            timer.setTimerType(Qt::PreciseTimer);
            QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            // Longer waits return early and are resumed by the caller's loop.
            timer.start(int(std::min<qint64>(remaining, std::numeric_limits<int>::max())));
            QEventLoop *outer = loop_;
            loop_ = &loop;
            loop.exec();
            loop_ = outer;
        }
    }
    const bool woken = woken_;
    woken_ = false;
    return woken;
}

void RealWaitService::callAt(qint64 atMs, QObject *context, std::function<void()> action)
{
    const qint64 delay = std::clamp<qint64>(atMs - nowMs(), 0, std::numeric_limits<int>::max());
    QTimer::singleShot(int(delay), Qt::PreciseTimer, context, std::move(action));
}

void RealWaitService::wake()
{
    woken_ = true;
    if (loop_)
        loop_->quit();
}

bool VirtualWaitService::waitUntil(qint64 deadlineMs)
{
    if (!woken_)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (!woken_ && !calls_.empty() && calls_.begin()->first <= deadlineMs) {
        auto due = calls_.extract(calls_.begin());
        now_ = std::max(now_, due.key());
        if (due.mapped().context)
            due.mapped().action();
        // What the call posted (a queued signal) happens at the same moment.
        if (!woken_)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    if (!woken_ && now_ < deadlineMs)
        now_ = deadlineMs;
    const bool woken = woken_;
    woken_ = false;
    return woken;
}

void VirtualWaitService::callAt(qint64 atMs, QObject *context, std::function<void()> action)
{
    calls_.emplace(atMs, Call{context, std::move(action)});
}

} // namespace core
