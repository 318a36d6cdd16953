#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

// A serial port's stable identity: what stays the same when an adapter is
// unplugged and plugged in again, while its device name ("/dev/ttyUSB3")
// may change. In order of preference:
//  - "usb:VID:PID:SERIAL": a USB adapter with a serial number of its own
//    (VID and PID as four lower-case hex digits), wherever it is plugged;
//  - "usb-path:LOCATION": a USB adapter without one, by the socket it is
//    plugged into (udev's /dev/serial/by-path/ name);
//  - "by-id:NAME": udev's /dev/serial/by-id/ name.
// A port with none of these (a built-in port, a pseudo-terminal) has no
// identity: it is known by its device name only.
namespace core::portid {

// What the system says of one port.
struct PortFacts {
    QString device; // the system location, "/dev/ttyUSB0", "COM3"
    QString description;
    bool usb = false; // vendor and product known
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString serialNumber;
    QString byPathName; // the name of its link in /dev/serial/by-path/, if any
    QString byIdName;   // the name of its link in /dev/serial/by-id/, if any
};

// The identity these facts give; empty when none.
QString identityOf(const PortFacts &facts);

// The links in a folder of udev's (by-id, by-path), by the canonical path
// of the device each points to: device -> link name. Nothing when the
// folder does not exist.
QMap<QString, QString> linksIn(const QString &folder);

// One port as found now.
struct Port {
    QString device;
    QString identity; // empty when it has none
    QString description;
};

// The machine's serial ports now, with their identities. A device named
// here that the system does not list (a pseudo-terminal) is added with the
// identity it has, if any.
QList<Port> portsNow(const QStringList &alsoDevices = {});

// The identity of the port a device path names, now; empty when none.
QString identityOfDevice(const QString &device);

} // namespace core::portid
