/*
 * Turns the stations a run is given into station specs, and reads and writes the configured
 * stations kept in a QSettings array. configuredStations and storeStations handle the array.
 * portOf finds a configured station's current port in a list of ports. The settings overload of
 * resolveStations gathers the paths worth probing, asks core::portid for the ports present now,
 * and hands both to the list overload, which checks each item in turn. Port paths are compared by
 * canonical path throughout, so a link and its target count as one port.
 */
#include "model/production/stations.h"
#include "model/tr.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace model::production {

namespace {

// The settings array's name: its entries sit under stations/1/ to stations/N/, with stations/size
// holding N.
const QString kArray = QStringLiteral("stations");

// The device's own path, through any links; the path itself when it does
// not exist.
QString canonical(const QString &device)
{
    // canonicalFilePath resolves links and comes back empty for a path that does not exist, hence
    // the fallback to the text as given.
    const QString path = QFileInfo(device).canonicalFilePath();
    return path.isEmpty() ? device : path;
}

const core::portid::Port *findDevice(const QString &device, const QList<core::portid::Port> &ports)
{
    // A port matches by its exact device text or else by canonical path, so a by-id link finds the
    // device it points to; paths that do not exist compare as raw text. The result points into
    // ports and is valid only while that list lives.
    const QString target = canonical(device);
    for (const core::portid::Port &port : ports) {
        if (port.device == device || canonical(port.device) == target)
            return &port;
    }
    return nullptr;
}

QString shown(const ConfiguredStation &station)
{
    // What a problem message calls a configured station: its identity, or its port when it has
    // none.
    return station.identity.isEmpty() ? station.port : station.identity;
}

} // namespace

QList<ConfiguredStation> configuredStations(const QSettings &settings)
{
    // QSettings' array layout, read without beginReadArray() (which wants
    // the settings writable).
    QList<ConfiguredStation> out;
    // A missing size reads as 0, which gives an empty list.
    const int size = settings.value(kArray + QStringLiteral("/size")).toInt();
    // Stored indices start at 1 (the writer's setArrayIndex(0) lands under stations/1/); each
    // value is trimmed, and a missing port reads back as an empty string.
    for (int i = 1; i <= size; ++i) {
        const QString prefix = QStringLiteral("%1/%2/").arg(kArray).arg(i);
        out.append({settings.value(prefix + QStringLiteral("name")).toString().trimmed(),
                    settings.value(prefix + QStringLiteral("identity")).toString().trimmed(),
                    settings.value(prefix + QStringLiteral("port")).toString().trimmed()});
    }
    return out;
}

void storeStations(QSettings &settings, const QList<ConfiguredStation> &stations)
{
    // The old array is cleared first, so a shorter list leaves no stale entries of a longer one
    // behind.
    settings.remove(kArray);
    settings.beginWriteArray(kArray, int(stations.size()));
    for (int i = 0; i < stations.size(); ++i) {
        settings.setArrayIndex(i);
        const ConfiguredStation &s = stations.at(i);
        settings.setValue(QStringLiteral("name"), s.name);
        settings.setValue(QStringLiteral("identity"), s.identity);
        // An empty port is left out; configuredStations reads the missing key back as an empty
        // string.
        if (!s.port.isEmpty())
            settings.setValue(QStringLiteral("port"), s.port);
    }
    settings.endArray();
}

std::optional<QString> portOf(const ConfiguredStation &station, const QList<core::portid::Port> &ports)
{
    // By its identity only, when it has one: the path it was once on may
    // now hold another station's tool.
    if (!station.identity.isEmpty()) {
        for (const core::portid::Port &port : ports) {
            // Gives the device path the port list holds, not any path stored with the station.
            if (port.identity == station.identity)
                return port.device;
        }
        return std::nullopt;
    }
    // Without an identity, the stored path must be among the ports (directly or through a link);
    // it comes back as stored, not canonicalised.
    if (!station.port.isEmpty() && findDevice(station.port, ports))
        return station.port;
    return std::nullopt;
}

std::optional<QList<StationSpec>> resolveStations(const QStringList &given, const QSettings &settings,
                                                  QStringList *problems)
{
    const QList<ConfiguredStation> configured = configuredStations(settings);
    // Paths the system does not list (pseudo-terminals, by-id links) are
    // ports too when they exist.
    // Only what is written as a path: a station's name is never taken for
    // a file of the current folder.
    QStringList also;
    for (const QString &item : given) {
        if (item.contains(QLatin1Char('/')))
            also << item;
    }
    // Every configured station's port path is added too, so a station on a link or pseudo-terminal
    // can be found by its stored path.
    for (const ConfiguredStation &s : configured)
        also << s.port;
    return resolveStations(given, configured, core::portid::portsNow(also), problems);
}

std::optional<QList<StationSpec>> resolveStations(const QStringList &given, const QList<ConfiguredStation> &configured,
                                                  const QList<core::portid::Port> &ports, QStringList *problems)
{
    // Every item is checked even after a problem, so one call reports all of them. specs and
    // devices grow in step, so entry i of one matches entry i of the other.
    QStringList found;
    QList<StationSpec> specs;
    QStringList devices; // canonical, one per spec
    if (given.isEmpty())
        found << model::Tr::tr("没有给出工作站：请给出设置中的站名或端口。");

    for (int i = 0; i < given.size(); ++i) {
        const QString item = given.at(i).trimmed();
        if (item.isEmpty()) {
            found << model::Tr::tr("工作站名称为空。");
            continue;
        }
        // Compares the untrimmed text: for given ["a", "a"], item 1 finds index 0 and is reported.
        // " a" and "a" pass here and, once resolved, meet the same-port check below.
        if (given.indexOf(given.at(i)) < i) {
            found << model::Tr::tr("工作站 %1 给出了不止一次。").arg(item);
            continue;
        }
        QList<ConfiguredStation> named;
        for (const ConfiguredStation &s : configured) {
            if (s.name == item)
                named << s;
        }
        StationSpec spec;
        // Two configured entries with this name make it ambiguous; a configured name is never also
        // tried as a port path.
        if (named.size() > 1) {
            found << model::Tr::tr("设置中有 %1 个名为 %2 的工作站，无法确定用哪一个。").arg(named.size()).arg(item);
            continue;
        }
        if (named.size() == 1) {
            const ConfiguredStation &s = named.first();
            if (s.identity.isEmpty() && s.port.isEmpty()) {
                found << model::Tr::tr("工作站 %1 在设置中既没有端口标识也没有端口。").arg(item);
                continue;
            }
            const std::optional<QString> port = portOf(s, ports);
            if (!port) {
                found << model::Tr::tr("工作站 %1（%2）未连接。").arg(item, shown(s));
                continue;
            }
            spec = {s.name, *port, s.identity};
        } else {
            // An item that matches no configured name must be a port that is present now.
            const core::portid::Port *port = findDevice(item, ports);
            if (!port) {
                found << model::Tr::tr("%1 既不是设置中的工作站，也不是现有的端口。").arg(item);
                continue;
            }
            // A path relative to the working folder goes to the port as an
            // absolute one: the serial port takes a name without a leading
            // slash for one under /dev.
            const QString path = item.contains(QLatin1Char('/')) && QDir::isRelativePath(item)
                                     ? QFileInfo(item).absoluteFilePath()
                                     : item;
            // The item itself is the name until a configured station claims the port.
            spec = {item, path, port->identity};
            // A configured station's tool keeps its station's name.
            for (const ConfiguredStation &s : configured) {
                // As in portOf, the identity decides when the configured station has one, and its
                // stored path counts only when it has none. An empty port identity never matches,
                // because the configured identity must be non-empty.
                const bool byIdentity = !s.identity.isEmpty() && s.identity == port->identity;
                const bool byPort = s.identity.isEmpty() && !s.port.isEmpty() && canonical(s.port) == canonical(item);
                // Configured entries without a name are skipped, and the first match gives the
                // name.
                if (!s.name.isEmpty() && (byIdentity || byPort)) {
                    spec.name = s.name;
                    break;
                }
            }
        }
        // Two specs on one canonical device are one problem. Station A on /dev/ttyUSB0, given
        // alongside /dev/ttyUSB0, is reported with the first spec's name and then this item.
        const QString device = canonical(spec.port);
        if (const qsizetype other = devices.indexOf(device); other >= 0) {
            found << model::Tr::tr("%1 和 %2 是同一个端口（%3）。").arg(specs.at(other).name, item, spec.port);
            continue;
        }
        // Items on different ports can still end up under one name, for example two ports that
        // each take the name of a configured station called the same.
        if (const auto same = std::find_if(specs.cbegin(), specs.cend(),
                                           [&spec](const StationSpec &s) { return s.name == spec.name; });
            same != specs.cend()) {
            found << model::Tr::tr("工作站 %1 给出了不止一次。").arg(spec.name);
            continue;
        }
        devices << device;
        specs << spec;
    }
    // When a list is passed it is always overwritten, and it is left empty on success.
    if (problems)
        *problems = found;
    // All or nothing: a single problem withholds every spec.
    if (!found.isEmpty())
        return std::nullopt;
    return specs;
}

} // namespace model::production
