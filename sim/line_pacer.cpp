/*
 * Paces the bytes between the PC and the simulated tool. send() times a request's transmission and
 * emits requestArrived once it has arrived. submit() lays a reply plan out as segments on a time
 * line, and pump() releases each segment's bytes as they fall due, emitting chunkReady. With
 * Timing::Wire each byte takes kByteNs; with Off everything is due at once, and pull mode holds
 * later chunks until chunkTaken(). The Pump, Drain and Arrival alarms run on QTimers or on the
 * clock set by setClock(). A generation count per alarm makes any superseded callback do nothing.
 */
#include "sim/line_pacer.h"

#include "tool_link/wait_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace sim {

namespace {
constexpr qint64 kMsNs = 1'000'000;
// Between chunks of a reply, a consumer sees what arrived about every 1 ms.
constexpr qint64 kChunkPeriodNs = kMsNs;

qint64 ceilMs(qint64 ns)
{
    // Rounds up so an alarm never fires before its moment: 1 ns gives 1 ms, and 2'000'000 ns gives
    // 2 ms.
    return ns <= 0 ? 0 : (ns + kMsNs - 1) / kMsNs;
}
} // namespace

LinePacer::LinePacer(QObject *parent) : QObject(parent)
{
    realClock_.start();
    for (int a = 0; a < kAlarms; ++a) {
        timers_[a].setSingleShot(true);
        timers_[a].setTimerType(Qt::PreciseTimer);
        connect(&timers_[a], &QTimer::timeout, this, [this, a] { onTimer(Alarm(a)); });
    }
}

void LinePacer::setClock(core::WaitService *clock)
{
    clear();
    clock_ = clock;
}

qint64 LinePacer::now() const
{
    return clock_ ? clock_->nowMs() * kMsNs : realClock_.nsecsElapsed();
}

void LinePacer::send(const QByteArray &bytes)
{
    const qint64 t = now();
    // With timing off, the request has drained and arrived the moment it is sent.
    if (timing_ == Timing::Off) {
        txEndNs_ = arrivedNs_ = t;
        emit outputDrained();
        emit requestArrived(bytes);
        return;
    }
    // A request queues behind any request still on the line: one that is busy until T ends 3 bytes
    // later at T + ceil(3 × kByteNs).
    txEndNs_ = std::max(t, txEndNs_) + qint64(std::ceil(double(bytes.size()) * kByteNs));
    outgoing_.push_back({bytes, txEndNs_});
    arm(Drain, txEndNs_);
    // Only the head of outgoing_ holds the Arrival alarm; deliverRequests() re-arms it for the
    // next request.
    if (outgoing_.size() == 1)
        arm(Arrival, txEndNs_);
}

void LinePacer::deliverRequests()
{
    const qint64 t = now();
    while (!outgoing_.empty() && outgoing_.front().arrivesNs <= t) {
        const Outgoing request = outgoing_.front();
        outgoing_.pop_front();
        // The reply is timed from the moment the request arrived, not from
        // the moment this alarm got its turn.
        arrivedNs_ = request.arrivesNs;
        emit requestArrived(request.bytes);
    }
    if (!outgoing_.empty())
        arm(Arrival, outgoing_.front().arrivesNs);
}

void LinePacer::submit(const ReplyPlan &plan)
{
    if (plan.silent())
        return;
    const QList<QByteArray> chunks = plan.chunks();
    const qint64 delayNs = qint64(plan.extraDelayMs) * kMsNs;
    const qint64 gapNs = qint64(forcedGapMs_) * kMsNs;

    if (timing_ == Timing::Wire) {
        // A reply starts one turnaround after its request arrived, but never before the previous
        // reply has left the line.
        qint64 t = std::max(arrivedNs_ + turnaroundNs_, rxFreeNs_);
        if (!plan.strayBefore.isEmpty()) {
            queue_.push_back({plan.strayBefore, t, kByteNs, false});
            t += qint64(std::ceil(double(plan.strayBefore.size()) * kByteNs));
        }
        t += delayNs;
        for (int i = 0; i < chunks.size(); ++i) {
            if (i > 0)
                t += gapNs;
            queue_.push_back({chunks[i], t, kByteNs, false});
            t += qint64(std::ceil(double(chunks[i].size()) * kByteNs));
        }
        rxFreeNs_ = t;
    } else {
        qint64 t = now();
        bool first = true;
        if (!plan.strayBefore.isEmpty()) {
            queue_.push_back({plan.strayBefore, t, 0, false});
            first = false;
        }
        t += delayNs;
        for (const QByteArray &chunk : chunks) {
            // With timing off, gaps separate chunks only without pull mode. In pull mode, each
            // chunk after the first waits for a take instead.
            if (!first && !pull_)
                t += gapNs;
            queue_.push_back({chunk, t, 0, pull_ && !first});
            first = false;
        }
    }
    pump();
}

void LinePacer::chunkTaken()
{
    if (!awaitingTake_)
        return;
    awaitingTake_ = false;
    // Never from inside the consumer's take: the next chunk is a new arrival.
    if (!queue_.empty())
        QMetaObject::invokeMethod(this, &LinePacer::pump, Qt::QueuedConnection);
}

void LinePacer::clear()
{
    queue_.clear();
    outgoing_.clear();
    awaitingTake_ = false;
    for (int a = 0; a < kAlarms; ++a)
        disarm(Alarm(a));
    txEndNs_ = 0;
    rxFreeNs_ = 0;
}

void LinePacer::dropHeldBack()
{
    const qint64 t = now();
    // Drops segments that are due but not yet started, such as ones held for a take. Segments
    // already partly delivered stay.
    std::erase_if(queue_, [t](const Segment &s) { return s.delivered == 0 && s.startNs <= t; });
    awaitingTake_ = false;
    scheduleNext();
}

qint64 LinePacer::pendingOutput() const
{
    if (timing_ == Timing::Off)
        return 0;
    const qint64 left = txEndNs_ - now();
    // The remaining transmission time, converted back to bytes and rounded up.
    return left > 0 ? qint64(std::ceil(double(left) / kByteNs)) : 0;
}

qint64 LinePacer::byteDueNs(const Segment &s, int count)
{
    return s.startNs + qint64(std::ceil(double(count) * s.byteNs));
}

int LinePacer::dueBytes(const Segment &s, qint64 t) const
{
    const int size = int(s.bytes.size());
    if (s.byteNs <= 0)
        return t >= s.startNs ? size : 0;
    if (t <= s.startNs)
        return 0;
    // A byte has arrived once its stop bit has; the estimate is settled
    // on the same rounding that byteDueNs() uses.
    int n = int(std::min(double(size), double(t - s.startNs) / s.byteNs));
    while (n < size && byteDueNs(s, n + 1) <= t)
        ++n;
    while (n > 0 && byteDueNs(s, n) > t)
        --n;
    return n;
}

void LinePacer::pump()
{
    const qint64 t = now();
    QByteArray out;
    while (!queue_.empty()) {
        Segment &s = queue_.front();
        // A segment that has not started never joins bytes already gathered, so each chunkReady
        // carries bytes of one segment.
        if (s.delivered == 0 && (!out.isEmpty() || (s.afterTake && awaitingTake_)))
            break;
        const int due = dueBytes(s, t);
        if (due > s.delivered) {
            out += s.bytes.mid(s.delivered, due - s.delivered);
            s.delivered = due;
        }
        if (s.delivered < s.bytes.size())
            break;
        queue_.pop_front();
    }
    if (!out.isEmpty() && timing_ == Timing::Off && pull_)
        awaitingTake_ = true;
    // Scheduled before the emit, so a consumer reacting to the chunk finds the alarm already
    // settled.
    scheduleNext();
    if (!out.isEmpty())
        emit chunkReady(out);
}

void LinePacer::scheduleNext()
{
    if (queue_.empty()) {
        disarm(Pump);
        return;
    }
    const Segment &s = queue_.front();
    if (s.delivered == 0 && s.afterTake && awaitingTake_) {
        disarm(Pump);
        return;
    }
    if (s.byteNs <= 0) {
        arm(Pump, s.startNs);
        return;
    }
    // The next pump comes when the next byte is due, but no sooner than 1 ms from now, so long
    // replies arrive in batches of about a millisecond.
    const qint64 nextChunk = std::max(byteDueNs(s, s.delivered + 1), now() + kChunkPeriodNs);
    const qint64 end = byteDueNs(s, int(s.bytes.size()));
    // The consumer finishes a reply on its last byte: that one comes the
    // moment it has arrived, the chunks before it about every millisecond.
    if (end <= nextChunk)
        arm(Pump, end, true);
    else
        arm(Pump, nextChunk);
}

void LinePacer::arm(Alarm alarm, qint64 atNs, bool exact)
{
    // Bumping the generation invalidates any callback still pending from an earlier arming of this
    // alarm.
    const quint64 generation = ++generation_[alarm];
    alarmAtNs_[alarm] = atNs;
    exact_[alarm] = exact;
    if (clock_) {
        // The clock works in whole milliseconds, so the moment is rounded up to the next one.
        clock_->callAt(ceilMs(atNs), this, [this, alarm, generation] {
            if (generation_[alarm] == generation)
                ring(alarm);
        });
        return;
    }
    const qint64 waitNs = atNs - now();
    // Never early: an exact alarm's timer wakes up to a millisecond before
    // its moment, and the rest is slept off when it does.
    timers_[alarm].start(int(exact ? std::max<qint64>(0, waitNs / kMsNs) : ceilMs(waitNs)));
}

void LinePacer::disarm(Alarm alarm)
{
    ++generation_[alarm];
    timers_[alarm].stop();
}

void LinePacer::onTimer(Alarm alarm)
{
    const qint64 left = alarmAtNs_[alarm] - now();
    if (left > 0) {
        // A timer that woke early waits again for the rest. Only an exact alarm with less than 1
        // ms left sleeps instead.
        if (!exact_[alarm] || left >= kMsNs) {
            timers_[alarm].start(int(exact_[alarm] ? left / kMsNs : ceilMs(left)));
            return;
        }
        // Less than a millisecond, which no timer can wait: a short sleep
        // that keeps no core busy.
        std::this_thread::sleep_for(std::chrono::nanoseconds(left));
    }
    ring(alarm);
}

void LinePacer::ring(Alarm alarm)
{
    // Disarmed before the handler runs, so the handler may arm the same alarm again.
    disarm(alarm);
    switch (alarm) {
    case Pump:
        pump();
        break;
    case Drain:
        emit outputDrained();
        break;
    case Arrival:
        deliverRequests();
        break;
    case kAlarms:
        break;
    }
}

} // namespace sim
