#pragma once

#include "model/production/line_runner.h"
#include "tool_link/port_identity.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace model::production {

// A station as the settings name it (array "stations"): its name, the
// stable identity of its tool's port (core::portid), and optionally a
// port path for a port without one (or as a fallback before the identity
// is known).
struct ConfiguredStation {
    QString name;
    QString identity;
    QString port;
};

QList<ConfiguredStation> configuredStations(const QSettings &settings);
void storeStations(QSettings &settings, const QList<ConfiguredStation> &stations);

// What a configured station is now: the port its identity is found on,
// or nothing (not connected).
std::optional<QString> portOf(const ConfiguredStation &station, const QList<core::portid::Port> &ports);

// The stations a run is given: each item is a configured station's name
// (its port found now by its identity, so an adapter plugged in again
// elsewhere keeps its station) or a port path (a configured station's
// port takes that station's name). An item twice, two items on one port,
// a name that is neither, a station not connected: each is one problem,
// and nothing comes back unless there is none.
std::optional<QList<StationSpec>> resolveStations(const QStringList &given, const QSettings &settings,
                                                  QStringList *problems);
// The same against the ports given (tests; the CLI's listing).
std::optional<QList<StationSpec>> resolveStations(const QStringList &given, const QList<ConfiguredStation> &configured,
                                                  const QList<core::portid::Port> &ports, QStringList *problems);

} // namespace model::production
