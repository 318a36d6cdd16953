/*
 * Parses SCPI-style command lines for the simulated reference source. receive splits incoming
 * bytes at CR or LF, limits line length and hands each line to handleLine. handleLine normalises
 * the header, then handles common commands, error queries, measure queries and source settings in
 * turn. Failures go to a bounded error queue. A setting updates the stored pressure or temperature
 * and passes the value to the apply callback.
 */
#include "sim/reference_source_sim.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <utility>

namespace sim {

namespace {

// SCPI headers match in their short form (the upper-case part) or in full.
bool headerIs(const QString &given, const QString &shortForm, const QString &longForm)
{
    // The comparison is exact; it works because handleLine has already upper-cased the header, and
    // a partial form such as "SOU" matches neither.
    return given == shortForm || given == longForm;
}

// "SOUR:PRES", "SOURCE:PRESSURE", with an optional leading colon.
bool pathIs(const QStringList &parts, const QString &shortA, const QString &longA, const QString &shortB,
            const QString &longB)
{
    // The path must have exactly two levels, so "SOUR:PRES:LEV" does not match.
    return parts.size() == 2 && headerIs(parts[0], shortA, longA) && headerIs(parts[1], shortB, longB);
}

QString number(double v)
{
    // Twelve significant digits in 'g' form: 12.5 gives "12.5" and 1e6 gives "1000000".
    return QString::number(v, 'g', 12);
}

} // namespace

ReferenceSourceSim::ReferenceSourceSim(Apply apply) : apply_(std::move(apply)) {}

void ReferenceSourceSim::pushError(int code, const QString &text)
{
    // Once the queue is full, the oldest error is dropped so that the newest errors are kept.
    if (errors_.size() >= kMaxErrors)
        errors_.removeFirst();
    errors_.append(QStringLiteral("%1,\"%2\"").arg(code).arg(text));
}

std::optional<QString> ReferenceSourceSim::handleLine(const QString &rawLine)
{
    const QString line = rawLine.trimmed();
    if (line.isEmpty())
        return std::nullopt;
    // The header ends at the first whitespace; for "sour:pres 12.5" the header is "SOUR:PRES" and
    // the argument is "12.5".
    const qsizetype space = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
    QString header = (space < 0 ? line : line.left(space)).toUpper();
    const QString argument = space < 0 ? QString() : line.mid(space + 1).trimmed();
    // The '?' is stripped first and the leading colon second, so ":MEAS:PRES?" becomes "MEAS:PRES"
    // as a query.
    const bool query = header.endsWith(QLatin1Char('?'));
    if (query)
        header.chop(1);
    if (header.startsWith(QLatin1Char(':')))
        header.remove(0, 1);

    // Any other star command, or a known one in the wrong form (for example "*IDN" without '?'),
    // is error -113.
    if (header.startsWith(QLatin1Char('*'))) {
        if (header == QLatin1String("*IDN") && query && argument.isEmpty())
            return QStringLiteral("VM8KP-SIM,REFSRC,0,1.0");
        if (header == QLatin1String("*CLS") && !query && argument.isEmpty()) {
            errors_.clear();
            return std::nullopt;
        }
        if (header == QLatin1String("*RST") && !query && argument.isEmpty()) {
            // Only the pressure is passed to apply_; the temperature is forgotten here but not
            // sent on.
            pressure_ = kStartPressure;
            temperature_.reset();
            if (apply_)
                apply_(pressure_, false);
            return std::nullopt;
        }
        pushError(-113, QStringLiteral("Undefined header"));
        return std::nullopt;
    }

    const QStringList parts = header.split(QLatin1Char(':'));
    // The flags are worked out independently and combined below; headers with more or fewer than
    // two parts set none of them.
    const bool source = parts.size() == 2 && headerIs(parts[0], QStringLiteral("SOUR"), QStringLiteral("SOURCE"));
    const bool measure = parts.size() == 2 && headerIs(parts[0], QStringLiteral("MEAS"), QStringLiteral("MEASURE"));
    const bool pressure = parts.size() == 2 && headerIs(parts[1], QStringLiteral("PRES"), QStringLiteral("PRESSURE"));
    const bool temperature = parts.size() == 2
                             && headerIs(parts[1], QStringLiteral("TEMP"), QStringLiteral("TEMPERATURE"));

    if (pathIs(parts, QStringLiteral("SYST"), QStringLiteral("SYSTEM"), QStringLiteral("ERR"), QStringLiteral("ERROR"))
        && query && argument.isEmpty()) {
        if (errors_.isEmpty())
            return QStringLiteral("0,\"No error\"");
        return errors_.takeFirst();
    }
    // MEAS only takes queries without an argument, so "MEAS:PRES 5" falls through to -113.
    if (measure && query && argument.isEmpty() && (pressure || temperature)) {
        if (pressure)
            return number(pressure_);
        // A temperature that was never set is answered with SCPI's not-a-number value.
        return temperature_ ? number(*temperature_) : QStringLiteral("9.91E+37");
    }
    if (source && (pressure || temperature)) {
        if (query) {
            if (!argument.isEmpty()) {
                pushError(-108, QStringLiteral("Parameter not allowed"));
                return std::nullopt;
            }
            if (pressure)
                return number(pressure_);
            return temperature_ ? number(*temperature_) : QStringLiteral("9.91E+37");
        }
        if (argument.isEmpty()) {
            pushError(-109, QStringLiteral("Missing parameter"));
            return std::nullopt;
        }
        bool ok = false;
        const double v = argument.toDouble(&ok); // C locale: "12.5", "1.25e1"
        if (!ok || !std::isfinite(v)) {
            pushError(-104, QStringLiteral("Data type error"));
            return std::nullopt;
        }
        // Both limits are inclusive, so 850 °C is accepted and 900 °C gives -222 with nothing
        // changed.
        const bool inRange = temperature ? v >= -200.0 && v <= 850.0 : std::abs(v) <= 1e6;
        if (!inRange) {
            pushError(-222, QStringLiteral("Data out of range"));
            return std::nullopt;
        }
        if (temperature)
            temperature_ = v;
        else
            pressure_ = v;
        // apply receives the value just stored, together with which input it is for.
        if (apply_)
            apply_(v, temperature);
        return std::nullopt;
    }
    pushError(-113, QStringLiteral("Undefined header"));
    return std::nullopt;
}

QByteArray ReferenceSourceSim::receive(const QByteArray &bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        // With "\r\n" an empty line falls between CR and LF; handleLine returns nothing for it, so
        // no extra answer is sent.
        if (c == '\n' || c == '\r') {
            // The end of an overlong line only ends the discarding; none of that line is run.
            if (overlong_) {
                overlong_ = false;
                pending_.clear();
                continue;
            }
            const QByteArray line = std::exchange(pending_, {});
            // Latin-1 is used in both directions, so each byte maps to exactly one character.
            if (const std::optional<QString> answer = handleLine(QString::fromLatin1(line)))
                out += answer->toLatin1() + '\n';
            continue;
        }
        if (overlong_)
            continue;
        // At 256 buffered characters, the next one marks the line overlong; the error is raised
        // once, and every byte until the line's end is skipped.
        if (pending_.size() >= kMaxLine) {
            overlong_ = true;
            pending_.clear();
            pushError(-223, QStringLiteral("Too much data"));
            continue;
        }
        pending_.append(c);
    }
    return out;
}

} // namespace sim
