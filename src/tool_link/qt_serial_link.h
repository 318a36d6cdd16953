#pragma once

#include "tool_link/serial_link.h"

#include <QSerialPort>

namespace core {

// A real serial port, always at 38400,n,8,1 without flow control. An error
// that takes the device away (adapter unplugged) closes the port and is
// reported once through portLost(); open() may then be tried again.
class QtSerialLink : public SerialLink {
    Q_OBJECT
public:
    // device: "COM3" on Windows, a device path such as "/dev/ttyUSB0" elsewhere.
    explicit QtSerialLink(const QString &device, QObject *parent = nullptr);
    ~QtSerialLink() override;

    QString portName() const override { return device_; }

    bool open() override;
    void close() override;
    bool isOpen() const override;
    OpenError lastOpenError() const override { return openError_; }
    // The system's own words for the last open failure or port loss.
    QString lastErrorText() const { return errorText_; }

    bool write(const QByteArray &bytes) override;
    qint64 bytesWaiting() const override;
    QByteArray takeAll() override;
    qint64 pendingOutput() const override;
    QString latencyText() const override { return latencyText_; }

private:
    void onError(QSerialPort::SerialPortError error);

    QString device_;
    QSerialPort port_;
    OpenError openError_ = OpenError::None;
    QString errorText_;
    QString latencyText_;
};

} // namespace core
