#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace core {

// One serial connection to the KR21 tool, always 38400 baud, no parity,
// 8 data bits, 1 stop bit. The exchange (ToolExchange) talks only to this
// interface: one implementation sits on QSerialPort, another connects
// straight to the in-process simulator.
class SerialLink : public QObject {
    Q_OBJECT
public:
    enum class OpenError { None, NotFound, PermissionDenied, Busy, Other };

    using QObject::QObject;
    ~SerialLink() override = default;

    virtual QString portName() const = 0;

    // Opens the port at 38400,n,8,1. Opening an open port is a no-op.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Why the last open() failed.
    virtual OpenError lastOpenError() const = 0;

    // Queues the bytes for sending. False when the port refused them.
    virtual bool write(const QByteArray &bytes) = 0;
    // Bytes received and not yet taken.
    virtual qint64 bytesWaiting() const = 0;
    // Takes every waiting byte at once.
    virtual QByteArray takeAll() = 0;
    // Bytes queued and not yet on the wire.
    virtual qint64 pendingOutput() const = 0;
    // The port's latency as the trace shows it once open ("1 ms (低延迟)"):
    // the USB adapter's latency timer and whether the driver was asked for
    // low latency. Empty when nothing is known (a pseudo-terminal, the
    // simulator).
    virtual QString latencyText() const { return {}; }

signals:
    // New bytes can be taken. May be emitted from inside write().
    void dataArrived();
    // Some queued output went out; pendingOutput() may have reached 0.
    void outputDrained();
    // The port failed while open (adapter unplugged). The link has closed
    // itself; the next open() tries again.
    void portLost();
};

} // namespace core
