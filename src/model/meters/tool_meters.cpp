#include "model/meters/tool_meters.h"

#include "board/board_texts.h"
#include "model/board_model.h"
#include "model/state/control_names.h"
#include "text/number_text.h"
#include "tool_link/tool_exchange.h"
#include "tool_link/wait_service.h"

namespace model {

namespace {

// The tool answers its meter commands within these times (milliseconds).
// The ammeter's zero point is read with a shorter one, as it always was.
constexpr int kReadZeroAmmeterMs = 300;
constexpr int kMeterCommandMs = 400;
// The voltmeter's live ADC is slower to settle than the ammeter's.
constexpr int kVoltmeterTickMs = 500;
// The tool writes its flash after "A_V_SAVE!"; give it that long.
constexpr int kAfterSaveMs = 50;

// The page these readers belong to; their ADC readings only matter there.
constexpr int kMeterTab = 0;

using core::boardtext::kErr;
const QString kSaveCommand = QStringLiteral("A_V_SAVE!");
const QString kLiveCurrentPattern = QStringLiteral("0.000");

QString meterPrefix(ToolMeters::Meter meter)
{
    return meter == ToolMeters::Meter::Ammeter ? QStringLiteral("A_") : QStringLiteral("V_");
}

} // namespace

ToolMeters::ToolMeters(BoardModel &m) : m_(m)
{
    m_.ammeterTimer().setObjectName(QStringLiteral("Timer_amp"));
    m_.voltmeterTimer().setObjectName(QStringLiteral("Timer_VOT"));
    m_.ammeterTimer().setTick([this] { return ammeterTick(); });
    m_.voltmeterTimer().setTick([this] { return voltmeterTick(); });
}

QString ToolMeters::fieldKey(Meter meter, const QString &what)
{
    // ammeter_adl … voltmeter_adp (see Element)
    return (meter == Meter::Ammeter ? QStringLiteral("ammeter_") : QStringLiteral("voltmeter_")) + what.toLower();
}

QString ToolMeters::pointName(Point point)
{
    switch (point) {
    case Point::ADL:
        return QStringLiteral("ADL");
    case Point::ADH:
        return QStringLiteral("ADH");
    case Point::DSL:
        return QStringLiteral("DSL");
    case Point::DSH:
        return QStringLiteral("DSH");
    }
    return {};
}

QString ToolMeters::writeCommand(Meter meter, Point point, const QString &text)
{
    // The field's text goes out as it stands: the tool judges it.
    return QStringLiteral("W_") + meterPrefix(meter) + pointName(point) + QLatin1Char('=') + text;
}

void ToolMeters::exchangeInto(const QString &key, const QString &command, int timeoutMs)
{
    // Whatever comes back, "Err" included, is what the operator sees.
    m_.form().setText(key, m_.exchange().Comm_Send(command, timeoutMs));
}

bool ToolMeters::onMeterPage() const
{
    return m_.form().index(key(Element::Pages)) == kMeterTab;
}

void ToolMeters::readAmmeter()
{
    const Meter a = Meter::Ammeter;
    exchangeInto(fieldKey(a, QStringLiteral("ADL")), QStringLiteral("A_ADL"), kReadZeroAmmeterMs);
    exchangeInto(fieldKey(a, QStringLiteral("ADH")), QStringLiteral("A_ADH"), kMeterCommandMs);
    exchangeInto(fieldKey(a, QStringLiteral("DSL")), QStringLiteral("A_DSL"), kMeterCommandMs);
    exchangeInto(fieldKey(a, QStringLiteral("DSH")), QStringLiteral("A_DSH"), kMeterCommandMs);
    exchangeInto(fieldKey(a, QStringLiteral("ADP")), QStringLiteral("A_ADP"), kMeterCommandMs);
    m_.ammeterTimer().setInterval(kAmmeterPeriodMs);
    m_.ammeterTimer().start();
}

void ToolMeters::readVoltmeter()
{
    const Meter v = Meter::Voltmeter;
    for (const char *point : {"ADL", "ADH", "DSL", "DSH", "ADP"}) {
        const QString name = QString::fromLatin1(point);
        exchangeInto(fieldKey(v, name), QStringLiteral("V_") + name, kMeterCommandMs);
    }
    m_.voltmeterTimer().setInterval(kVoltmeterPeriodMs);
    m_.voltmeterTimer().start();
}

void ToolMeters::writeAll(Meter meter)
{
    // Every write is sent whatever the one before answered; the save
    // follows all the same, as the tool keeps what it did accept.
    for (Point p : {Point::ADL, Point::ADH, Point::DSL, Point::DSH})
        writePoint(meter, p);
    m_.status(m_.exchange().Comm_Send(kSaveCommand, kMeterCommandMs));
    m_.wait().sleepMs(kAfterSaveMs);
}

void ToolMeters::writePoint(Meter meter, Point point)
{
    const QString key = fieldKey(meter, pointName(point));
    exchangeInto(key, writeCommand(meter, point, m_.form().text(key)), kMeterCommandMs);
}

void ToolMeters::collect(Meter meter, Point point)
{
    exchangeInto(fieldKey(meter, pointName(point)), meterPrefix(meter) + QStringLiteral("ADC"), kMeterCommandMs);
}

QString ToolMeters::readLoopCurrent()
{
    return m_.exchange().Comm_Send(QStringLiteral("A_ADP"), kMeterCommandMs);
}

bool ToolMeters::ammeterTick()
{
    const Meter a = Meter::Ammeter;
    bool answered = false;
    if (onMeterPage()) {
        const QString adc = fieldKey(a, QStringLiteral("ADC"));
        exchangeInto(adc, QStringLiteral("A_ADC"), kMeterCommandMs);
        answered = m_.form().text(adc) != kErr;
    }
    // The loop current is wanted on every page: the transmitter page's
    // large display follows it.
    const QString reply = readLoopCurrent();
    const QString shown = core::numtext::formatTextWithPattern(reply, kLiveCurrentPattern);
    m_.form().setText(fieldKey(a, QStringLiteral("ADP")), shown);
    m_.form().setText(key(Element::LoopCurrent), shown);
    return answered || reply != kErr;
}

bool ToolMeters::voltmeterTick()
{
    if (!onMeterPage())
        return true; // nothing asked, nothing failed
    const QString adc = fieldKey(Meter::Voltmeter, QStringLiteral("ADC"));
    exchangeInto(adc, QStringLiteral("V_ADC"), kVoltmeterTickMs);
    return m_.form().text(adc) != kErr;
}

} // namespace model
