#include "sim/line_pacer.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
// Timers fire on whole milliseconds: a byte due within half a millisecond
// counts as arrived, so the last chunk of a reply is neither held back a
// whole millisecond nor handed over much early.
constexpr qint64 kToleranceNs = 500'000;
// Between chunks of a reply, a consumer sees what arrived about every 1 ms.
constexpr qint64 kChunkPeriodNs = 1'000'000;
} // namespace

LinePacer::LinePacer(QObject *parent) : QObject(parent)
{
    clock_.start();
    for (QTimer *t : {&pumpTimer_, &drainTimer_}) {
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
    }
    connect(&pumpTimer_, &QTimer::timeout, this, &LinePacer::pump);
    connect(&drainTimer_, &QTimer::timeout, this, &LinePacer::outputDrained);
}

void LinePacer::requestSent(int bytes)
{
    const qint64 t = now();
    if (timing_ == Timing::Off) {
        txEndNs_ = t;
        emit outputDrained();
        return;
    }
    txEndNs_ = std::max(t, txEndNs_) + qint64(std::ceil(bytes * kByteNs));
    drainTimer_.start(int(std::lround(double(txEndNs_ - t) / 1e6)));
}

void LinePacer::submit(const ReplyPlan &plan)
{
    if (plan.silent())
        return;
    const QList<QByteArray> chunks = plan.chunks();
    const qint64 delayNs = qint64(plan.extraDelayMs) * 1'000'000;
    const qint64 gapNs = qint64(forcedGapMs_) * 1'000'000;

    if (timing_ == Timing::Wire) {
        qint64 t = std::max(txEndNs_ + turnaroundNs_, rxFreeNs_);
        if (!plan.strayBefore.isEmpty()) {
            queue_.push_back({plan.strayBefore, t, kByteNs, false});
            t += qint64(std::ceil(plan.strayBefore.size() * kByteNs));
        }
        t += delayNs;
        for (int i = 0; i < chunks.size(); ++i) {
            if (i > 0)
                t += gapNs;
            queue_.push_back({chunks[i], t, kByteNs, false});
            t += qint64(std::ceil(chunks[i].size() * kByteNs));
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
    awaitingTake_ = false;
    pumpTimer_.stop();
    rxFreeNs_ = 0;
}

qint64 LinePacer::pendingOutput() const
{
    if (timing_ == Timing::Off)
        return 0;
    // Consistent with the drain timer, which fires on the nearest millisecond.
    const qint64 left = txEndNs_ - now() - kToleranceNs;
    return left > 0 ? qint64(std::ceil(double(left) / kByteNs)) : 0;
}

int LinePacer::dueBytes(const Segment &s, qint64 t) const
{
    const qint64 elapsed = t + kToleranceNs - s.startNs;
    if (s.byteNs <= 0)
        return t >= s.startNs ? int(s.bytes.size()) : 0;
    if (elapsed <= 0)
        return 0;
    return std::min(int(s.bytes.size()), int(double(elapsed) / s.byteNs));
}

void LinePacer::pump()
{
    const qint64 t = now();
    QByteArray out;
    while (!queue_.empty()) {
        Segment &s = queue_.front();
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
    scheduleNext();
    if (!out.isEmpty())
        emit chunkReady(out);
}

void LinePacer::scheduleNext()
{
    if (queue_.empty()) {
        pumpTimer_.stop();
        return;
    }
    const Segment &s = queue_.front();
    if (s.delivered == 0 && s.afterTake && awaitingTake_) {
        pumpTimer_.stop();
        return;
    }
    const qint64 t = now();
    qint64 at = s.startNs;
    if (s.byteNs > 0) {
        const qint64 nextByte = s.startNs + qint64((s.delivered + 1) * s.byteNs);
        const qint64 end = s.startNs + qint64(s.bytes.size() * s.byteNs);
        at = std::min(end, std::max(nextByte, t + kChunkPeriodNs));
    }
    const qint64 waitNs = at - t;
    pumpTimer_.start(waitNs <= 0 ? 0 : int(std::lround(double(waitNs) / 1e6)));
}

} // namespace sim
