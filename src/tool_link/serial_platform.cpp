#include "tool_link/serial_platform.h"

#include <QFile>
#include <QSerialPortInfo>

namespace core {

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace serialplatform {

namespace {
#ifdef Q_OS_WIN
constexpr int kHighestComPort = 255;
#endif
} // namespace

#ifdef Q_OS_WIN

QStringList systemPorts()
{
    // The tool's adapters come and go under any number; discovery probes
    // them all rather than trusting the system's list.
    QStringList list;
    list.reserve(kHighestComPort);
    for (int n = 1; n <= kHighestComPort; ++n)
        list.append(QString::number(n));
    return list;
}

QString deviceForEntry(const QString &entry)
{
    // The port number is the number at the start of the entry.
    qsizetype digits = 0;
    while (digits < entry.size() && entry.at(digits).isDigit() && entry.at(digits).unicode() < 0x80)
        ++digits;
    if (digits == 0)
        return entry;
    return QStringLiteral("COM") + QString::number(entry.left(digits).toInt());
}

SerialLink::OpenError classifyOpenError(QSerialPort::SerialPortError error, const QString &)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return SerialLink::OpenError::NotFound;
    case QSerialPort::PermissionError: // access denied: another program has the port
    case QSerialPort::OpenError:
        return SerialLink::OpenError::Busy;
    default:
        return SerialLink::OpenError::Other;
    }
}

#else

QStringList systemPorts()
{
    QStringList list;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports) {
        const QString device = info.systemLocation();
        if (!device.isEmpty() && !list.contains(device))
            list.append(device);
    }
    return list;
}

QString deviceForEntry(const QString &entry)
{
    return entry;
}

SerialLink::OpenError classifyOpenError(QSerialPort::SerialPortError error, const QString &device)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return SerialLink::OpenError::NotFound;
    case QSerialPort::PermissionError: {
        // The port reports a held lock the same way as missing rights; the
        // file's own access bits tell them apart.
        const QString location = device.startsWith(QLatin1Char('/')) ? device : QStringLiteral("/dev/") + device;
        const QByteArray path = QFile::encodeName(location);
        return ::access(path.constData(), R_OK | W_OK) == 0 ? SerialLink::OpenError::Busy
                                                            : SerialLink::OpenError::PermissionDenied;
    }
    case QSerialPort::OpenError:
        return SerialLink::OpenError::Busy;
    default:
        return SerialLink::OpenError::Other;
    }
}

#endif

} // namespace serialplatform

} // namespace core
