#pragma once

#include "tool_link/serial_link.h"

#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <optional>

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

// The latency of an open port: whether the driver took the request for low
// latency (Linux: ASYNC_LOW_LATENCY), and the USB adapter's latency timer
// (how long it holds received bytes before it sends them on), when known.
struct PortLatency {
    bool lowLatency = false;
    std::optional<int> timerMs;
};
// Asks the driver of the open port for low latency and reads the adapter's
// latency timer. A port that has neither (a pseudo-terminal, a built-in
// port) is no error: it just says nothing.
PortLatency askLowLatency(qintptr handle, const QString &device);
// The latency timer of a tty device ("/dev/ttyUSB0") in milliseconds, from
// sysfs under ttyClass: <name>/device/latency_timer or the same one level
// up. Nothing when neither exists or holds no number.
std::optional<int> latencyTimerMs(const QString &device, const QString &ttyClass = QStringLiteral("/sys/class/tty"));
// "1 ms (低延迟)", "16 ms", "低延迟"; empty when nothing is known.
QString latencyText(const PortLatency &latency);

} // namespace core::serialplatform
