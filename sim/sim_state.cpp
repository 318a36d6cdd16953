/*
 * Saves and restores the simulator's power-off state as a JSON object. The object holds the
 * board's flash as a hex string and the ammeter and voltmeter saved points as four-number arrays.
 * load() checks every field before touching the simulator, so a bad file leaves it unchanged.
 * save() writes through QSaveFile, which replaces the target only on commit.
 */
#include "sim/sim_state.h"

#include "sim/kr21_simulator.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace sim::state {

namespace {

QJsonArray pointsToJson(const TwoPointMeter::Points &p)
{
    // The order adl, adh, dsl, dsh must match what pointsFromJson reads back.
    return {p.adl, p.adh, p.dsl, p.dsh};
}

bool pointsFromJson(const QJsonValue &v, TwoPointMeter::Points *p)
{
    const QJsonArray a = v.toArray();
    if (a.size() != 4)
        return false;
    // Each element must already be a JSON number; a string such as "1.0" is rejected, not
    // converted.
    for (const QJsonValue &x : a) {
        if (!x.isDouble())
            return false;
    }
    *p = {a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble()};
    return true;
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool load(Kr21Simulator &sim, const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.errorString());
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject())
        return fail(error, parseError.errorString());
    const QJsonObject o = doc.object();
    // fromHex skips invalid characters, so a malformed string shows up as a wrong length; a
    // missing key gives an empty array and fails the size check too.
    const QByteArray flash = QByteArray::fromHex(o.value(QLatin1String("flash")).toString().toLatin1());
    if (flash.size() != Vm8kpBoard::kSize)
        return fail(error, QStringLiteral("flash must hold 256 bytes"));
    TwoPointMeter::Points ammeter;
    TwoPointMeter::Points voltmeter;
    if (!pointsFromJson(o.value(QLatin1String("ammeter")), &ammeter)
        || !pointsFromJson(o.value(QLatin1String("voltmeter")), &voltmeter))
        return fail(error, QStringLiteral("meter points must be four numbers each"));

    // Everything has been validated above; only from here on is the simulator changed, and each
    // meter gets both its saved and its working points.
    sim.board().loadFlash(flash);
    sim.meters().ammeter().setSavedPoints(ammeter);
    sim.meters().ammeter().setPoints(ammeter);
    sim.meters().voltmeter().setSavedPoints(voltmeter);
    sim.meters().voltmeter().setPoints(voltmeter);
    return true;
}

bool save(const Kr21Simulator &sim, const QString &path, QString *error)
{
    QJsonObject o;
    o.insert(QLatin1String("flash"), QString::fromLatin1(sim.board().flashImage().toHex()));
    const ToolMeters &meters = sim.meters();
    o.insert(QLatin1String("ammeter"), pointsToJson(meters.ammeter().savedPoints()));
    o.insert(QLatin1String("voltmeter"), pointsToJson(meters.voltmeter().savedPoints()));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    file.write(QJsonDocument(o).toJson(QJsonDocument::Indented));
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}

} // namespace sim::state
