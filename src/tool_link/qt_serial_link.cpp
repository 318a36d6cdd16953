#include "tool_link/qt_serial_link.h"

#include "tool_link/serial_platform.h"

#include <QLoggingCategory>

namespace core {

namespace {
Q_LOGGING_CATEGORY(lcLinkPort, "vm8kp.link", QtInfoMsg)
}

QtSerialLink::QtSerialLink(const QString &device, QObject *parent) : SerialLink(parent), device_(device)
{
    port_.setPortName(device_);
    connect(&port_, &QSerialPort::readyRead, this, &SerialLink::dataArrived);
    connect(&port_, &QSerialPort::bytesWritten, this, &SerialLink::outputDrained);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialLink::onError);
}

QtSerialLink::~QtSerialLink()
{
    // Closing here, while this object is whole, keeps close-time signals of
    // the port away from a half-destroyed link.
    port_.disconnect(this);
    port_.close();
}

bool QtSerialLink::open()
{
    if (port_.isOpen())
        return true;
    port_.clearError();
    port_.setBaudRate(QSerialPort::Baud38400);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (port_.open(QIODevice::ReadWrite)) {
        openError_ = OpenError::None;
        errorText_.clear();
        // A USB adapter holds received bytes up to its latency timer (16 ms
        // by default) before it hands them on; every exchange waits that
        // long for its reply unless the driver is asked for low latency.
        const serialplatform::PortLatency latency = serialplatform::askLowLatency(port_.handle(), device_);
        latencyText_ = serialplatform::latencyText(latency);
        qCDebug(lcLinkPort).noquote() << "opened" << device_ << "latency:" << latencyText_;
        return true;
    }
    openError_ = serialplatform::classifyOpenError(port_.error(), device_);
    errorText_ = port_.errorString();
    qCDebug(lcLinkPort).noquote() << "cannot open" << device_ << ":" << errorText_;
    return false;
}

void QtSerialLink::close()
{
    if (port_.isOpen())
        port_.close();
}

bool QtSerialLink::isOpen() const
{
    return port_.isOpen();
}

bool QtSerialLink::write(const QByteArray &bytes)
{
    if (!port_.isOpen())
        return false;
    return port_.write(bytes) == bytes.size();
}

qint64 QtSerialLink::bytesWaiting() const
{
    return port_.isOpen() ? port_.bytesAvailable() : 0;
}

QByteArray QtSerialLink::takeAll()
{
    return port_.isOpen() ? port_.readAll() : QByteArray();
}

qint64 QtSerialLink::pendingOutput() const
{
    return port_.isOpen() ? port_.bytesToWrite() : 0;
}

void QtSerialLink::onError(QSerialPort::SerialPortError error)
{
    // Only a vanished device ends the connection; other errors surface as
    // a failed write, a stalled output or a reply that never comes.
    if (error != QSerialPort::ResourceError || !port_.isOpen())
        return;
    errorText_ = port_.errorString();
    qCWarning(lcLinkPort).noquote() << "port" << device_ << "lost:" << errorText_;
    port_.close();
    emit portLost();
}

} // namespace core
