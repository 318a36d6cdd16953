/*
 * Gathers what Qt's serial port list and udev's by-id and by-path link folders say about each
 * port, and turns it into the stable identity described in the header. The link folders are read
 * into maps keyed by canonical device path, so a port named through a link and one named directly
 * find the same names. portsNow() and identityOfDevice() reread the folders and the port list on
 * every call.
 */
#include "tool_link/port_identity.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace core::portid {

namespace {

const QString kByIdFolder = QStringLiteral("/dev/serial/by-id");
const QString kByPathFolder = QStringLiteral("/dev/serial/by-path");

QString hex4(quint16 value)
{
    // Zero-padded lower-case hex: a vendor id of 0x403 becomes "0403".
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

// The device's own path, through any links ("/dev/serial/by-id/x" ->
// "/dev/ttyUSB0"); the path itself when it does not exist.
QString canonical(const QString &device)
{
    const QString path = QFileInfo(device).canonicalFilePath();
    return path.isEmpty() ? device : path;
}

PortFacts factsOf(const QSerialPortInfo &info, const QMap<QString, QString> &byPath, const QMap<QString, QString> &byId)
{
    PortFacts f;
    f.device = info.systemLocation();
    f.description = info.description();
    f.usb = info.hasVendorIdentifier() && info.hasProductIdentifier();
    f.vendorId = info.vendorIdentifier();
    f.productId = info.productIdentifier();
    f.serialNumber = info.serialNumber();
    // Looking up by the canonical path matches the link maps, whose keys are canonical targets.
    const QString key = canonical(f.device);
    f.byPathName = byPath.value(key);
    f.byIdName = byId.value(key);
    return f;
}

} // namespace

QString identityOf(const PortFacts &facts)
{
    const QString serial = facts.serialNumber.trimmed();
    // A serial number made only of spaces counts as none and falls through to the location-based
    // identities.
    if (facts.usb && !serial.isEmpty())
        return QStringLiteral("usb:%1:%2:%3").arg(hex4(facts.vendorId), hex4(facts.productId), serial);
    // Two adapters of one kind without serial numbers share a by-id name;
    // the socket each is plugged into tells them apart.
    if (!facts.byPathName.isEmpty() && facts.byPathName.contains(QLatin1String("usb")))
        return QStringLiteral("usb-path:") + facts.byPathName;
    // Reached only when there is no USB serial number and no by-path name containing "usb".
    if (!facts.byIdName.isEmpty())
        return QStringLiteral("by-id:") + facts.byIdName;
    return {};
}

QMap<QString, QString> linksIn(const QString &folder)
{
    QMap<QString, QString> links;
    const QDir dir(folder);
    if (!dir.exists())
        return links;
    // Entries come in name order, so when several links point to one device, the alphabetically
    // first keeps the slot and the contains check skips the rest.
    const QFileInfoList entries = dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (!entry.isSymLink())
            continue;
        // A dangling link has no canonical path and is dropped.
        const QString target = entry.canonicalFilePath();
        if (!target.isEmpty() && !links.contains(target))
            links.insert(target, entry.fileName());
    }
    return links;
}

QList<Port> portsNow(const QStringList &alsoDevices)
{
    const QMap<QString, QString> byPath = linksIn(kByPathFolder);
    const QMap<QString, QString> byId = linksIn(kByIdFolder);
    QList<Port> ports;
    QStringList seen;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const PortFacts facts = factsOf(info, byPath, byId);
        // Comparing canonical paths keeps a device that is listed twice, or under two names, to a
        // single entry.
        if (facts.device.isEmpty() || seen.contains(canonical(facts.device)))
            continue;
        seen << canonical(facts.device);
        ports.append({facts.device, identityOf(facts), facts.description});
    }
    for (const QString &device : alsoDevices) {
        // An extra device is added only when its path exists and it is not already a listed port;
        // it gets no description.
        if (device.isEmpty() || seen.contains(canonical(device)) || !QFileInfo::exists(device))
            continue;
        seen << canonical(device);
        ports.append({device, identityOfDevice(device), QString()});
    }
    return ports;
}

QString identityOfDevice(const QString &device)
{
    const QString target = canonical(device);
    const QMap<QString, QString> byPath = linksIn(kByPathFolder);
    const QMap<QString, QString> byId = linksIn(kByIdFolder);
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        // A device the system lists gets its full facts, including USB ids and serial number.
        if (canonical(info.systemLocation()) == target)
            return identityOf(factsOf(info, byPath, byId));
    }
    // Otherwise only the link names are known; usb stays false, so the result can only be
    // usb-path, by-id or empty.
    PortFacts facts;
    facts.device = device;
    facts.byPathName = byPath.value(target);
    facts.byIdName = byId.value(target);
    return identityOf(facts);
}

} // namespace core::portid
