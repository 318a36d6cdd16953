// The tool's command catalogue: what each command text does and answers.

#include "sim/kr21_simulator.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace sim {

namespace {

// Fixed reply payloads: ERR CMD for an unknown command, ERR PARAM for a malformed one-wire
// command, ERR VAL for a meter value that writePoint rejects.
const QString kOk = QStringLiteral("OK");
const QString kBadCommand = QStringLiteral("ERR CMD");
const QString kBadParameter = QStringLiteral("ERR PARAM");
const QString kBadValue = QStringLiteral("ERR VAL");

// Decimal field of at most three digits (0..999); -1 when absent or longer.
int field(const QRegularExpressionMatch &m, int group)
{
    const QString t = m.captured(group);
    if (t.isEmpty() || t.size() > 3)
        return -1;
    return t.toInt();
}

// Maps a meter-point command name to the meter it addresses (true: ammeter) and to which of its
// four points.
struct MeterCommand {
    const char *name;
    bool ammeter;
    MeterPoint point;
};

constexpr std::array<MeterCommand, 8> kPointCommands{{
    {"A_ADL", true, MeterPoint::ADL},
    {"A_ADH", true, MeterPoint::ADH},
    {"A_DSL", true, MeterPoint::DSL},
    {"A_DSH", true, MeterPoint::DSH},
    {"V_ADL", false, MeterPoint::ADL},
    {"V_ADH", false, MeterPoint::ADH},
    {"V_DSL", false, MeterPoint::DSL},
    {"V_DSH", false, MeterPoint::DSH},
}};

} // namespace

// Turns a decoded command text into its reply payload. Exact names are tested first, then the
// OWIR/OWIW prefixes, then the meter table; anything left answers ERR CMD.
QString Kr21Simulator::run(const QString &command)
{
    if (command == QLatin1String("VER"))
        return QStringLiteral("KR21V1.04");
    if (command == QLatin1String("POWER_OFF!")) {
        // Power-off reloads board RAM from flash, so parameter writes that were not saved are
        // lost.
        board_.powerCycle();
        return kOk;
    }
    if (command == QLatin1String("AVS_MA0"))
        return kOk;
    if (command.startsWith(QLatin1String("OWIR")))
        return runOneWireRead(command);
    if (command.startsWith(QLatin1String("OWIW")))
        return runOneWireWrite(command);
    if (const std::optional<QString> reply = runMeter(command))
        return *reply;
    return kBadCommand;
}

QString Kr21Simulator::runOneWireRead(const QString &command)
{
    // N is the offset of the last byte, not a count: OWIRA=8N=3 reads addresses 8..11 and answers
    // their decimal values separated by spaces.
    static const QRegularExpression re(QStringLiteral("^OWIRA=(\\d+)N=(\\d+)$"));
    const QRegularExpressionMatch m = re.match(command);
    if (!m.hasMatch())
        return kBadParameter;
    const int address = field(m, 1);
    const int last = field(m, 2);
    // A read may not run past address 0xFF; at address 250, N may be at most 5.
    if (address < 0 || last < 0 || address + last > 0xFF)
        return kBadParameter;
    const QByteArray bytes = board_.read(address, last + 1);
    QStringList numbers;
    for (char b : bytes)
        numbers << QString::number(quint8(b));
    return numbers.join(QLatin1Char(' '));
}

QString Kr21Simulator::runOneWireWrite(const QString &command)
{
    static const QRegularExpression re(
        QStringLiteral("^OWIWA=(\\d+)N=(\\d+)(?:D=(\\d+))?(?:E=(\\d+))?(?:F=(\\d+))?(?:G=(\\d+))?$"));
    const QRegularExpressionMatch m = re.match(command);
    if (!m.hasMatch())
        return kBadParameter;
    const int address = field(m, 1);
    const int last = field(m, 2);
    if (address < 0 || last < 0 || last > 3 || address + last > 0xFF)
        return kBadParameter;
    QByteArray data;
    // Groups 3..6 are D..G, and byte k is required exactly when k <= N. So OWIWA=16N=1D=5E=7
    // writes two bytes, while adding F= or leaving out E= is rejected.
    for (int group = 3; group <= 6; ++group) {
        const bool wanted = group - 3 <= last;
        if (m.captured(group).isEmpty() == wanted)
            return kBadParameter; // missing byte, or one more than announced
        if (!wanted)
            continue;
        const int value = field(m, group);
        if (value < 0 || value > 0xFF)
            return kBadParameter;
        data.append(char(value));
    }
    // The stuck address is set before every write, so switching the FlashDropsWrite fault takes
    // effect at the next write; -1 turns it off.
    board_.setStuckFlashByte(faults_.isOn(Fault::FlashDropsWrite) ? faults_.settings().flashDropAddress : -1);
    // Only a write that the board decodes as the save command sets savedBoard_.
    if (board_.write(address, data) == Vm8kpBoard::Command::SaveParameters)
        savedBoard_ = true;
    return kOk;
}

std::optional<QString> Kr21Simulator::runMeter(const QString &command)
{
    // Table first: the bare name reads a point, and W_<name>=<value> writes it. The '=' check
    // keeps for example W_A_ADLX from matching A_ADL.
    for (const MeterCommand &c : kPointCommands) {
        TwoPointMeter &meter = c.ammeter ? meters_.ammeter() : meters_.voltmeter();
        const QLatin1String name(c.name);
        if (command == name)
            return meter.pointText(c.point);
        if (command.startsWith(QLatin1String("W_")) && command.mid(2).startsWith(name)
            && command.mid(2 + name.size()).startsWith(QLatin1Char('='))) {
            const std::optional<QString> stored = meter.writePoint(c.point, command.mid(3 + name.size()));
            return stored ? *stored : kBadValue;
        }
    }
    // Live readings: the ammeter reports the board's loop current, the voltmeter the meters'
    // supply voltage.
    if (command == QLatin1String("A_ADP"))
        return meters_.ammeter().displayText(loopCurrentMa());
    if (command == QLatin1String("A_ADC"))
        return meters_.ammeter().adcText(loopCurrentMa());
    if (command == QLatin1String("V_ADP"))
        return meters_.voltmeter().displayText(meters_.supplyVolts());
    if (command == QLatin1String("V_ADC"))
        return meters_.voltmeter().adcText(meters_.supplyVolts());
    if (command == QLatin1String("A_V_SAVE!")) {
        meters_.save();
        savedMeters_ = true;
        return QStringLiteral("SAVE OK");
    }
    return std::nullopt;
}

} // namespace sim
