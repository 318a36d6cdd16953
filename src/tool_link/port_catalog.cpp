#include "tool_link/port_catalog.h"

#include "tool_link/qt_serial_link.h"

#include <QCollator>
#include <QFile>
#include <QSerialPortInfo>

#include <algorithm>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {
#ifdef Q_OS_WIN
constexpr int kHighestComPort = 255;
#endif
} // namespace

void PortCatalog::addSpecialEntry(const QString &entry, LinkFactory factory)
{
    for (auto &special : special_) {
        if (special.first == entry) {
            special.second = std::move(factory);
            return;
        }
    }
    special_.emplace_back(entry, std::move(factory));
}

QStringList PortCatalog::entries() const
{
    QStringList list = includeSystemPorts_ ? systemPorts() : QStringList();
    for (const QString &device : extraPorts_) {
        if (!device.isEmpty() && !list.contains(device))
            list.append(device);
    }
    for (const auto &special : special_) {
        if (!list.contains(special.first))
            list.append(special.first);
    }
    return list;
}

std::unique_ptr<SerialLink> PortCatalog::createLink(const QString &entry) const
{
    for (const auto &special : special_) {
        if (special.first == entry && special.second) {
            if (std::unique_ptr<SerialLink> link = special.second(entry))
                return link;
        }
    }
    return std::make_unique<QtSerialLink>(deviceForEntry(entry));
}

bool PortCatalog::canOpen(const QString &entry) const
{
    const std::unique_ptr<SerialLink> link = createLink(entry);
    if (!link->open())
        return false;
    link->close();
    return true;
}

void PortCatalog::sortNaturally(QStringList &names)
{
    // The C locale ignores numeric mode, so the collator gets a real one.
    QCollator collator{QLocale(QLocale::English, QLocale::UnitedStates)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
}

#ifdef Q_OS_WIN

QStringList PortCatalog::systemPorts()
{
    // The tool's adapters come and go under any number; discovery probes
    // them all rather than trusting the system's list.
    QStringList list;
    list.reserve(kHighestComPort);
    for (int n = 1; n <= kHighestComPort; ++n)
        list.append(QString::number(n));
    return list;
}

QString PortCatalog::deviceForEntry(const QString &entry)
{
    // The port number is the number at the start of the entry.
    qsizetype digits = 0;
    while (digits < entry.size() && entry.at(digits).isDigit()
           && entry.at(digits).unicode() < 0x80)
        ++digits;
    if (digits == 0)
        return entry;
    return QStringLiteral("COM") + QString::number(entry.left(digits).toInt());
}

SerialLink::OpenError PortCatalog::classifyOpenError(QSerialPort::SerialPortError error,
                                                     const QString &)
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

QStringList PortCatalog::systemPorts()
{
    QStringList list;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports) {
        const QString device = info.systemLocation();
        if (!device.isEmpty() && !list.contains(device))
            list.append(device);
    }
    sortNaturally(list);
    return list;
}

QString PortCatalog::deviceForEntry(const QString &entry)
{
    return entry;
}

SerialLink::OpenError PortCatalog::classifyOpenError(QSerialPort::SerialPortError error,
                                                     const QString &device)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return SerialLink::OpenError::NotFound;
    case QSerialPort::PermissionError: {
        // The port reports a held lock the same way as missing rights; the
        // file's own access bits tell them apart.
        const QString location =
            device.startsWith(QLatin1Char('/')) ? device : QStringLiteral("/dev/") + device;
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
