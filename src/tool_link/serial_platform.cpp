#include "tool_link/serial_platform.h"

#include "tool_link/tr.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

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

std::optional<int> latencyTimerMs(const QString &device, const QString &ttyClass)
{
    // The device's own name: "/dev/serial/by-id/x" is a link to "/dev/ttyUSB0".
    const QString real = QFileInfo(device).canonicalFilePath();
    const QString name = QFileInfo(real.isEmpty() ? device : real).fileName();
    if (name.isEmpty())
        return std::nullopt;
    const QString base = ttyClass + QLatin1Char('/') + name + QStringLiteral("/device/");
    for (const QString &path : {base + QStringLiteral("latency_timer"), base + QStringLiteral("../latency_timer")}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const int ms = file.read(16).trimmed().toInt(&ok);
        if (ok && ms >= 0 && ms <= 255)
            return ms;
    }
    return std::nullopt;
}

PortLatency askLowLatency(qintptr handle, const QString &device)
{
    PortLatency latency;
#ifdef Q_OS_LINUX
    // The driver may refuse (a pseudo-terminal has no serial settings at
    // all): the port works the same, only slower to hand on a reply.
    serial_struct serial{};
    const int fd = int(handle);
    if (fd >= 0 && ::ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        if ((serial.flags & ASYNC_LOW_LATENCY) == 0) {
            serial.flags |= ASYNC_LOW_LATENCY;
            if (::ioctl(fd, TIOCSSERIAL, &serial) == 0 && ::ioctl(fd, TIOCGSERIAL, &serial) != 0)
                serial.flags &= ~ASYNC_LOW_LATENCY;
        }
        latency.lowLatency = (serial.flags & ASYNC_LOW_LATENCY) != 0;
    }
    latency.timerMs = latencyTimerMs(device);
#else
    Q_UNUSED(handle);
    Q_UNUSED(device);
#endif
    return latency;
}

QString latencyText(const PortLatency &latency)
{
    const QString low = tool_link::Tr::tr("低延迟");
    if (latency.timerMs) {
        const QString ms = QStringLiteral("%1 ms").arg(*latency.timerMs);
        return latency.lowLatency ? QStringLiteral("%1 (%2)").arg(ms, low) : ms;
    }
    return latency.lowLatency ? low : QString();
}

} // namespace serialplatform

} // namespace core
