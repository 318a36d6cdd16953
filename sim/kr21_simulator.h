#pragma once

#include "sim/faults.h"
#include "sim/meters.h"
#include "sim/reply_plan.h"
#include "sim/request_framer.h"
#include "sim/trace.h"
#include "sim/vm8kp_board.h"

#include <QHash>
#include <QObject>
#include <QRandomGenerator>

#include <utility>

namespace sim {

// The KR21 tool with a VM-8KP board behind it, as bytes in and bytes out.
//
// receive() takes whatever bytes the PC sent (a request may come in pieces),
// and for every request completed by them decodes it, runs it and returns
// how the tool answers: the reply frame scrambled with the offset agreed for
// the request's key (or a fixed or random one), shaped by the fault switches
// and the request hook. The line itself (timing, chunks, unplugging) is the
// business of SimulatedLink or of kr21-sim.
//
// Commands: "VER", "POWER_OFF!", "AVS_MA0", "OWIRA=<a>N=<n>",
// "OWIWA=<a>N=<n>D=..[E=..F=..G=..]", the meter readings "A_ADL" … "V_ADC",
// the meter writes "W_A_ADL=<text>" … "W_V_DSH=<text>" and "A_V_SAVE!".
// Anything else answers "ERR CMD"; a one-wire command with bad numbers
// "ERR PARAM"; a meter write without a number "ERR VAL".
class Kr21Simulator : public QObject {
    Q_OBJECT
public:
    enum class OffsetMode { Agreed, Fixed, Random };

    explicit Kr21Simulator(QObject *parent = nullptr);

    Vm8kpBoard &board() { return board_; }
    const Vm8kpBoard &board() const { return board_; }
    // Another board behind the tool, as when the operator changes boards
    // on a tool that stays connected (or one plugged in again); returns the
    // board that was there.
    Vm8kpBoard swapBoard(Vm8kpBoard board)
    {
        std::swap(board_, board);
        return board;
    }
    ToolMeters &meters() { return meters_; }
    const ToolMeters &meters() const { return meters_; }
    FaultSwitches &faults() { return faults_; }
    const FaultSwitches &faults() const { return faults_; }
    Trace &trace() { return trace_; }
    const Trace &trace() const { return trace_; }

    // Agreed: the offset table entry of the request's key (the real tool).
    // Fixed: always fixedOffset (0..9). Random: 0..9 drawn per reply.
    void setOffsetMode(OffsetMode mode, int fixedOffset = 0);
    OffsetMode offsetMode() const { return offsetMode_; }
    void setRandomSeed(quint32 seed) { random_.seed(seed); }

    // See RequestHook in faults.h. An empty function removes the hook.
    void setRequestHook(RequestHook hook);

    // The tool's receiver.
    QList<ReplyPlan> receive(const QByteArray &bytes);

    // Runs one command text as the tool would and returns its reply payload,
    // without framing, faults, hook or trace.
    QString execute(const QString &command) { return run(command); }

    // What the tool's ammeter has in series: the board's loop current, or
    // nothing when the board is absent.
    double loopCurrentMa() const;

    qint64 droppedBytes() const { return framer_.droppedBytes(); }

signals:
    // SaveParameters stored the board's RAM in its flash.
    void boardSaved();
    // "A_V_SAVE!" stored the meter points.
    void meterPointsSaved();

private:
    ReplyPlan answer(const RequestFramer::Frame &frame);
    int replyOffset(int key);
    // The command catalogue (tool_commands.cpp).
    QString run(const QString &command);
    QString runOneWireRead(const QString &command);
    QString runOneWireWrite(const QString &command);
    std::optional<QString> runMeter(const QString &command);

    Vm8kpBoard board_;
    ToolMeters meters_;
    FaultSwitches faults_;
    Trace trace_;
    RequestFramer framer_;

    OffsetMode offsetMode_ = OffsetMode::Agreed;
    int fixedOffset_ = 0;
    QRandomGenerator random_{1};

    RequestHook hook_;
    int requestCount_ = 0;
    QHash<QString, int> keywordCounts_;

    // Set by run() for the signals after the trace entry is written.
    bool savedBoard_ = false;
    bool savedMeters_ = false;
};

// "OWIW", "OWIR", "W_A_ADL", "VER" …: what a request is counted by.
QString requestKeyword(const QString &command);

} // namespace sim
