#pragma once

#include "sim/faults.h"
#include "sim/line_pacer.h"
#include "tool_link/serial_link.h"

namespace sim {

class Kr21Simulator;

// A serial link wired straight to an in-process simulator.
//
// Line timing off (the default, for tests): the reply is in the receive
// buffer before write() returns (dataArrived is emitted inside write());
// a split reply's further chunks each arrive after the previous one was
// taken, through the event loop; a slow reply arrives after its delay.
// pendingOutput() is always 0. A new request drops the chunks of an earlier
// reply that were held back for the consumer's take (they would have been
// drained), not a slow reply still on its way.
//
// Line timing on: request and reply take their 38400 baud wire time, the
// tool gets the request when its last byte has arrived, the reply starts
// about 1 ms later, and arrives in chunks about every millisecond (see
// LinePacer). pendingOutput() counts the request bytes still on the wire.
//
// The line keeps real time unless setClock() gives it the wait service of
// the exchange (virtual time in tests).
//
// The PortGone fault closes an open link at once and emits portLost; until
// it is cleared, open() fails (NotFound) and write() fails.
class SimulatedLink : public core::SerialLink {
    Q_OBJECT
public:
    explicit SimulatedLink(Kr21Simulator &simulator, QObject *parent = nullptr);

    Kr21Simulator &simulator() { return sim_; }

    QString portName() const override { return name_; }
    void setPortName(const QString &name) { name_ = name; }

    bool open() override;
    void close() override;
    bool isOpen() const override { return open_; }
    OpenError lastOpenError() const override { return openError_; }

    bool write(const QByteArray &bytes) override;
    qint64 bytesWaiting() const override { return rx_.size(); }
    QByteArray takeAll() override;
    qint64 pendingOutput() const override { return pacer_.pendingOutput(); }

    void setLineTiming(bool on);
    bool lineTiming() const { return pacer_.timing() == LinePacer::Timing::Wire; }
    void setTurnaroundMs(double ms) { pacer_.setTurnaroundMs(ms); }
    // Forgets whatever is on the line.
    void setClock(core::WaitService *clock) { pacer_.setClock(clock); }

    // Bytes land in the receive buffer now, as noise on an idle line would
    // (for example stale bytes waiting before an exchange).
    void injectReceived(const QByteArray &bytes);

private:
    void onRequestArrived(const QByteArray &bytes);
    void onChunk(const QByteArray &chunk);
    void onFaultChanged(Fault fault, bool on);

    Kr21Simulator &sim_;
    LinePacer pacer_;
    QByteArray rx_;
    QString name_ = QStringLiteral("KR21-SIM");
    bool open_ = false;
    OpenError openError_ = OpenError::None;
};

} // namespace sim
