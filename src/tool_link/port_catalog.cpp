/*
 * Builds the ordered, duplicate-free list of ports that discovery tries, and makes the link for
 * each entry. entries() joins the system ports, the operator's extra devices and the special
 * entries, in that order. createLink() prefers a special entry's factory and otherwise makes a
 * QtSerialLink on the device that the platform maps the entry to.
 */
#include "tool_link/port_catalog.h"

#include "tool_link/qt_serial_link.h"

#include "tool_link/serial_platform.h"

#include <QCollator>

#include <algorithm>

namespace core {

void PortCatalog::addSpecialEntry(const QString &entry, LinkFactory factory)
{
    // A repeated name replaces its factory in place, so its position in entries() stays where its
    // first call put it.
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
    // A special name that is already listed as a port is not listed twice; createLink still tries
    // its factory first.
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
            // A null factory, or one that returns null, falls through to the serial port the entry
            // names, so the result is never null.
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
    // stable_sort keeps the list's own order for names that the collator ranks equal.
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
}

QStringList PortCatalog::systemPorts()
{
    QStringList list = serialplatform::systemPorts();
    if (serialplatform::kNaturalOrder)
        sortNaturally(list);
    return list;
}

QString PortCatalog::deviceForEntry(const QString &entry)
{
    return serialplatform::deviceForEntry(entry);
}

SerialLink::OpenError PortCatalog::classifyOpenError(QSerialPort::SerialPortError error, const QString &device)
{
    return serialplatform::classifyOpenError(error, device);
}

} // namespace core
