#pragma once

#include "tool_link/serial_link.h"

#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace core {

// The ports that discovery tries, in list order, and the links behind them.
// Everything that differs between Windows and other systems lives here.
//
// Entries, in order:
//  - on Windows the port numbers "1" … "255" (port "COMn");
//    elsewhere the machine's serial devices by path ("/dev/ttyS0",
//    "/dev/ttyUSB0" …), in natural order (ttyUSB2 before ttyUSB10);
//  - the extra devices the operator named (a pseudo-terminal of kr21-sim,
//    an adapter the system does not list), in the order given;
//  - special entries such as "SIM", whose links the shell supplies.
class PortCatalog {
public:
    using LinkFactory = std::function<std::unique_ptr<SerialLink>(const QString &entry)>;

    void setExtraPorts(const QStringList &devices) { extraPorts_ = devices; }
    // Off for tests and for a bench that must see only the simulator.
    void setIncludeSystemPorts(bool on) { includeSystemPorts_ = on; }
    const QStringList &extraPorts() const { return extraPorts_; }

    // Lists entry after the ports; createLink(entry) asks factory for its link.
    // A second call for the same entry replaces the factory.
    void addSpecialEntry(const QString &entry, LinkFactory factory);

    // Every entry discovery should try, without duplicates.
    QStringList entries() const;

    // A closed link for the entry: the special entry's own link, else the
    // serial port the entry names. Never null.
    std::unique_ptr<SerialLink> createLink(const QString &entry) const;

    // Whether the entry's port can be opened now (it is closed again).
    bool canOpen(const QString &entry) const;

    // The machine's own candidates (first group above).
    static QStringList systemPorts();
    // The device an entry names: "3" -> "COM3" on Windows; elsewhere the
    // entry itself.
    static QString deviceForEntry(const QString &entry);
    // Sorts device names so that embedded numbers compare by value.
    static void sortNaturally(QStringList &names);

    // Why a port did not open, in the link's terms. device is consulted to
    // tell a refused permission from a port that another program holds.
    static SerialLink::OpenError classifyOpenError(QSerialPort::SerialPortError error, const QString &device);
    // The operator lacks the right to open serial ports (on Linux: is not in
    // the "dialout" group); worth telling, as no retry will help.
    static bool isPermissionProblem(SerialLink::OpenError error)
    {
        return error == SerialLink::OpenError::PermissionDenied;
    }

private:
    QStringList extraPorts_;
    bool includeSystemPorts_ = true;
    std::vector<std::pair<QString, LinkFactory>> special_;
};

} // namespace core
