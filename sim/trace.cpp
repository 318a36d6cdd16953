/*
 * Keeps the ordered log of decoded requests and their replies, timed by a clock started at
 * construction. append() stores each entry and passes it to an optional listener. The query
 * helpers filter request texts by prefix.
 */
#include "sim/trace.h"

namespace sim {

QString TraceEntry::toLine() const
{
    // A silent request shows "(none)" in place of the reply payload.
    QString line = QStringLiteral("%1 key=%2 off=%3 > %4 < %5")
                       .arg(timeMs)
                       .arg(key)
                       .arg(offset)
                       .arg(request, reply ? *reply : QStringLiteral("(none)"));
    if (!faults.isEmpty())
        line += QStringLiteral(" [") + faults.join(QLatin1Char(',')) + QLatin1Char(']');
    return line;
}

Trace::Trace()
{
    clock_.start();
}

void Trace::append(TraceEntry entry)
{
    entries_.append(std::move(entry));
    // The listener gets the stored entry, after it is already in the list.
    if (listener_)
        listener_(entries_.last());
}

QStringList Trace::requests(const QString &prefix) const
{
    QStringList out;
    for (const TraceEntry &e : entries_) {
        if (e.request.startsWith(prefix))
            out << e.request;
    }
    return out;
}

QList<std::optional<QString>> Trace::replies() const
{
    QList<std::optional<QString>> out;
    for (const TraceEntry &e : entries_)
        out << e.reply;
    return out;
}

int Trace::count(const QString &prefix) const
{
    int n = 0;
    for (const TraceEntry &e : entries_) {
        if (e.request.startsWith(prefix))
            ++n;
    }
    return n;
}

} // namespace sim
