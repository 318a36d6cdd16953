#pragma once

#include "sim/reply_plan.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>

namespace sim {

// Carries the tool's replies over a 38400 baud 8N1 line (10 bits a byte,
// about 0.26 ms), or instantly.
//
// Wire timing: the PC's request occupies the line for its wire time
// (pendingOutput() counts down, outputDrained() at the end); the reply starts
// a turnaround (about 1 ms) later, plus any slow-reply delay, and its bytes
// come out at line pace, handed over in chunks of whatever arrived since the
// last chunk, about every millisecond. A reply that is still on the line
// when the next request goes out arrives all the same, as on a real line.
//
// No timing: the reply's first chunk is handed over at once (inside the
// caller's write), after the slow-reply delay if there is one. Further
// chunks of a split reply (and the reply after stray bytes) come one by one:
// in pull mode each only after the consumer took the previous one
// (chunkTaken()), otherwise forcedGapMs apart.
//
// Chunks that a split or stray fault forces apart are never merged, in
// either mode.
class LinePacer : public QObject {
    Q_OBJECT
public:
    enum class Timing { Off, Wire };

    static constexpr double kByteNs = 1e9 * 10.0 / 38400.0;

    explicit LinePacer(QObject *parent = nullptr);

    void setTiming(Timing timing) { timing_ = timing; }
    Timing timing() const { return timing_; }
    void setPullChunks(bool pull) { pull_ = pull; }
    void setTurnaroundMs(double ms) { turnaroundNs_ = qint64(ms * 1e6); }
    void setForcedGapMs(int ms) { forcedGapMs_ = ms; }

    // The PC handed this many bytes to the line just now.
    void requestSent(int bytes);
    // Schedules a reply to the last request.
    void submit(const ReplyPlan &plan);
    // The consumer took everything handed over so far.
    void chunkTaken();
    // Forgets everything still to be delivered.
    void clear();

    // Request bytes still on their way to the tool.
    qint64 pendingOutput() const;
    bool hasUndelivered() const { return !queue_.empty(); }

signals:
    void chunkReady(const QByteArray &chunk);
    void outputDrained();

private:
    struct Segment {
        QByteArray bytes;
        qint64 startNs;     // when its first byte starts arriving
        double byteNs;      // 0: all at once
        bool afterTake;     // pull mode: only after the previous chunk was taken
        int delivered = 0;
    };

    void pump();
    void scheduleNext();
    int dueBytes(const Segment &s, qint64 now) const;
    qint64 now() const { return clock_.nsecsElapsed(); }

    Timing timing_ = Timing::Off;
    bool pull_ = true;
    qint64 turnaroundNs_ = 1'000'000;
    int forcedGapMs_ = 2;

    QElapsedTimer clock_;
    qint64 txEndNs_ = 0;
    qint64 rxFreeNs_ = 0;
    std::deque<Segment> queue_;
    bool awaitingTake_ = false;
    QTimer pumpTimer_;
    QTimer drainTimer_;
};

} // namespace sim
