#pragma once

#include "sim/reply_plan.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <deque>

namespace core {
class WaitService;
} // namespace core

namespace sim {

// Carries the PC's requests to the tool and the tool's replies back over a
// 38400 baud 8N1 line (10 bits a byte, about 0.26 ms), or instantly.
//
// Wire timing: a request occupies the line for its wire time
// (pendingOutput() counts down, outputDrained() at the end) and reaches the
// tool (requestArrived()) when its last byte has arrived; the reply starts a
// turnaround (about 1 ms) later, plus any slow-reply delay, and its bytes
// come out at line pace, handed over in chunks of whatever arrived since the
// last chunk, about every millisecond. No byte is handed over before it has
// fully arrived, and the last byte of a reply is handed over the moment it
// has. A reply that is still on the line when the next request goes out
// arrives all the same, as on a real line.
//
// No timing: a request reaches the tool at once, inside send(), and the
// reply's first chunk is handed over at once too (inside send()), after the
// slow-reply delay if there is one. Further chunks of a split reply (and the
// reply after stray bytes) come one by one: in pull mode each only after the
// consumer took the previous one (chunkTaken()), otherwise forcedGapMs
// apart.
//
// Chunks that a split or stray fault forces apart are never merged, in
// either mode.
//
// The line runs in real time unless it is given a clock (setClock()): then
// it keeps the time of that wait service, virtual time in tests, so that a
// slow reply arrives at its moment in the time the exchange waits in.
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
    // The clock to keep; null: real time. Forgets whatever is on the line.
    void setClock(core::WaitService *clock);

    // The PC handed these bytes to the line just now.
    void send(const QByteArray &bytes);
    // Schedules a reply to the request last arrived (call it from
    // requestArrived()).
    void submit(const ReplyPlan &plan);
    // The consumer took everything handed over so far.
    void chunkTaken();
    // Forgets everything still to be delivered, in both directions.
    void clear();
    // Forgets reply chunks that are due but held back until the consumer
    // takes the previous chunk; chunks still on their way stay.
    void dropHeldBack();

    // Request bytes still on their way to the tool.
    qint64 pendingOutput() const;
    bool hasUndelivered() const { return !queue_.empty(); }

signals:
    // A request has completely reached the tool.
    void requestArrived(const QByteArray &bytes);
    void chunkReady(const QByteArray &chunk);
    void outputDrained();

private:
    struct Segment {
        QByteArray bytes;
        qint64 startNs; // when its first byte starts arriving
        double byteNs;  // 0: all at once
        bool afterTake; // pull mode: only after the previous chunk was taken
        int delivered = 0;
    };
    struct Outgoing {
        QByteArray bytes;
        qint64 arrivesNs; // when its last byte has reached the tool
    };
    enum Alarm { Pump, Drain, Arrival, kAlarms };

    void pump();
    void deliverRequests();
    void scheduleNext();
    int dueBytes(const Segment &s, qint64 now) const;
    static qint64 byteDueNs(const Segment &s, int count);
    qint64 now() const;

    // One-shot alarms on the line's clock. An exact alarm fires neither
    // early nor late by more than the system's sleep resolution; the others
    // never early but up to a millisecond late (timers count whole
    // milliseconds).
    void arm(Alarm alarm, qint64 atNs, bool exact = false);
    void disarm(Alarm alarm);
    void ring(Alarm alarm);
    void onTimer(Alarm alarm);

    Timing timing_ = Timing::Off;
    bool pull_ = true;
    qint64 turnaroundNs_ = 1'000'000;
    int forcedGapMs_ = 2;

    QPointer<core::WaitService> clock_;
    QElapsedTimer realClock_;
    qint64 txEndNs_ = 0;
    qint64 arrivedNs_ = 0;
    qint64 rxFreeNs_ = 0;
    std::deque<Outgoing> outgoing_;
    std::deque<Segment> queue_;
    bool awaitingTake_ = false;

    std::array<QTimer, kAlarms> timers_;
    std::array<qint64, kAlarms> alarmAtNs_{};
    std::array<bool, kAlarms> exact_{};
    // Bumped on every arm and disarm: a call on the clock that was
    // overtaken finds another generation and does nothing.
    std::array<quint64, kAlarms> generation_{};
};

} // namespace sim
