/*
 * Translates faults to and from their command-line names through one table, and keeps the set of
 * switched-on faults, which emits changed only when a fault's state really flips.
 */
#include "sim/faults.h"

#include <array>
#include <utility>

namespace sim {

namespace {

constexpr std::array<std::pair<Fault, const char *>, 9> kNames{{
    {Fault::NoReply, "no-reply"},
    {Fault::WrongCheck, "wrong-check"},
    {Fault::Malformed, "malformed"},
    {Fault::BoardAbsent, "board-absent"},
    {Fault::SlowReply, "slow"},
    {Fault::StrayBytes, "stray"},
    {Fault::SplitReply, "split"},
    {Fault::PortGone, "port-gone"},
    {Fault::FlashDropsWrite, "flash-drop"},
}};

} // namespace

QString faultName(Fault fault)
{
    for (const auto &[f, name] : kNames) {
        if (f == fault)
            return QString::fromLatin1(name);
    }
    // A fault missing from the table gets an empty name.
    return {};
}

std::optional<Fault> faultFromName(const QString &name)
{
    // Matching ignores case and surrounding spaces, so " Slow " finds SlowReply.
    const QString wanted = name.trimmed().toLower();
    for (const auto &[f, n] : kNames) {
        if (wanted == QLatin1String(n))
            return f;
    }
    return std::nullopt;
}

QStringList allFaultNames()
{
    QStringList names;
    for (const auto &entry : kNames)
        names << QString::fromLatin1(entry.second);
    return names;
}

void FaultSwitches::set(Fault fault, bool on)
{
    // Setting a fault to the state it already has emits nothing.
    if (isOn(fault) == on)
        return;
    if (on)
        on_.insert(fault);
    else
        on_.erase(fault);
    emit changed(fault, on);
}

void FaultSwitches::clearAll()
{
    // Iterates over a copy because set erases from on_ while the loop runs.
    const std::set<Fault> was = on_;
    for (Fault f : was)
        set(f, false);
}

} // namespace sim
