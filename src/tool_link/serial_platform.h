#pragma once

#include "tool_link/serial_link.h"

#include <QSerialPort>
#include <QString>
#include <QStringList>

// Everything about serial ports that differs between Windows and other
// systems; the only place with "#ifdef Q_OS_WIN" in the tool link.
namespace core::serialplatform {

// The machine's own candidates: on Windows the port numbers "1" … "255"
// (port "COMn"); elsewhere the machine's serial devices by path.
QStringList systemPorts();
// Whether systemPorts() wants sorting by the numbers in the names.
#ifdef Q_OS_WIN
inline constexpr bool kNaturalOrder = false;
#else
inline constexpr bool kNaturalOrder = true;
#endif

// The device an entry names: "3" -> "COM3" on Windows; elsewhere the entry.
QString deviceForEntry(const QString &entry);

// Why a port did not open, in the link's terms. device is consulted to tell
// a refused permission from a port that another program holds.
SerialLink::OpenError classifyOpenError(QSerialPort::SerialPortError error, const QString &device);

} // namespace core::serialplatform
