/*
 * Wires the meter page's buttons to exchanges with the tool and drives the two periodic readers.
 * Each handler sends one or more commands through the shared ToolExchange and puts each reply,
 * "Err" included, into a line edit; fields() picks a meter's six edits and Fields::point picks one
 * calibration edit from them. The read buttons fill a meter's four calibration points and loop
 * value, then start that meter's timer. Each timer tick polls the live values and reports whether
 * any exchange answered.
 */
#include "tool_meters/tool_meters_page.h"

#include "ui_meter_page.h"
#include "ui_transmitter_page.h"

#include "board/board_texts.h"
#include "shell/app_context.h"
#include "text/number_text.h"
#include "tool_link/tool_exchange.h"
#include "tool_link/wait_service.h"

#include <QLineEdit>
#include <QTabWidget>

namespace {

// The tool answers its meter commands within these times (milliseconds).
// The ammeter's zero point is read with a shorter one, as it always was.
constexpr int kReadZeroAmmeterMs = 300;
// The time-out for every meter command except the ammeter's zero-point read and the voltmeter
// tick.
constexpr int kMeterCommandMs = 400;
// The voltmeter's live ADC is slower to settle than the ammeter's.
constexpr int kVoltmeterTickMs = 500;
// The tool writes its flash after "A_V_SAVE!"; give it that long.
constexpr int kAfterSaveMs = 50;

// The intervals set on the timers when a read button starts them.
constexpr int kAmmeterPeriodMs = 300;
constexpr int kVoltmeterPeriodMs = 200;

// The page these readers belong to; their ADC readings only matter there.
constexpr int kMeterTab = 0;

using boardtext::kErr;
// Sent once after all four points are written.
const QString kSaveCommand = QStringLiteral("A_V_SAVE!");
// The live loop current is formatted with this pattern before it is shown.
const QString kLiveCurrentPattern = QStringLiteral("0.000");

// Ammeter gives "A_"; any other value gives "V_".
QString meterPrefix(ToolMetersPage::Meter meter)
{
    return meter == ToolMetersPage::Meter::Ammeter ? QStringLiteral("A_") : QStringLiteral("V_");
}

} // namespace

// The tick functions are handed over here, but the timers only start when readAmmeter or
// readVoltmeter runs.
ToolMetersPage::ToolMetersPage(AppContext &ctx, QObject *parent) : QObject(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("toolMetersPage"));
    connectControls();
    ctx_.timerAmp->setTick([this] { return ammeterTick(); });
    ctx_.timerVot->setTick([this] { return voltmeterTick(); });
}

void ToolMetersPage::connectControls()
{
    Ui::MeterPage &ui = *ctx_.meterUi;
    ctx_.onClick(ui.Command_A_READ, [this] { readAmmeter(); });
    ctx_.onClick(ui.Command_V_READ, [this] { readVoltmeter(); });
    ctx_.onClick(ui.Command_A_WRITE, [this] { writeAll(Meter::Ammeter); });
    ctx_.onClick(ui.Command_V_WRITE, [this] { writeAll(Meter::Voltmeter); });

    ctx_.onClick(ui.Command_CJ_A_ADL, [this] { collect(Meter::Ammeter, Point::ADL); });
    ctx_.onClick(ui.Command_CJ_A_ADH, [this] { collect(Meter::Ammeter, Point::ADH); });
    ctx_.onClick(ui.Command_CJ_V_ADL, [this] { collect(Meter::Voltmeter, Point::ADL); });
    ctx_.onClick(ui.Command_CJ_V_ADH, [this] { collect(Meter::Voltmeter, Point::ADH); });

    ctx_.onClick(ui.Command_WR_A_ADL, [this] { writePoint(Meter::Ammeter, Point::ADL); });
    ctx_.onClick(ui.Command_WR_A_ADH, [this] { writePoint(Meter::Ammeter, Point::ADH); });
    ctx_.onClick(ui.Command_WR_A_DSL, [this] { writePoint(Meter::Ammeter, Point::DSL); });
    ctx_.onClick(ui.Command_WR_A_DSH, [this] { writePoint(Meter::Ammeter, Point::DSH); });
    ctx_.onClick(ui.Command_WR_V_ADL, [this] { writePoint(Meter::Voltmeter, Point::ADL); });
    ctx_.onClick(ui.Command_WR_V_ADH, [this] { writePoint(Meter::Voltmeter, Point::ADH); });
    ctx_.onClick(ui.Command_WR_V_DSL, [this] { writePoint(Meter::Voltmeter, Point::DSL); });
    ctx_.onClick(ui.Command_WR_V_DSH, [this] { writePoint(Meter::Voltmeter, Point::DSH); });
}

// An out-of-range value gives an empty name.
QString ToolMetersPage::pointName(Point point)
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

// For example, Voltmeter, DSH and the text "1.25" give "W_V_DSH=1.25".
QString ToolMetersPage::writeCommand(Meter meter, Point point, const QString &text)
{
    // The field's text goes out as it stands: the tool judges it.
    return QStringLiteral("W_") + meterPrefix(meter) + pointName(point) + QLatin1Char('=') + text;
}

QLineEdit *ToolMetersPage::Fields::point(Point p) const
{
    switch (p) {
    case Point::ADL:
        return adl;
    case Point::ADH:
        return adh;
    case Point::DSL:
        return dsl;
    case Point::DSH:
        return dsh;
    }
    return nullptr;
}

// The values are positional, so their order must follow the member order of Fields.
ToolMetersPage::Fields ToolMetersPage::fields(Meter meter) const
{
    Ui::MeterPage &ui = *ctx_.meterUi;
    if (meter == Meter::Ammeter)
        return {ui.Text_A_ADC, ui.Text_A_ADL, ui.Text_A_ADH, ui.Text_A_DSL, ui.Text_A_DSH, ui.Text_A_ADP};
    return {ui.Text_V_ADC, ui.Text_V_ADL, ui.Text_V_ADH, ui.Text_V_DSL, ui.Text_V_DSH, ui.Text_V_ADP};
}

void ToolMetersPage::exchangeInto(QLineEdit *field, const QString &command, int timeoutMs)
{
    // Whatever comes back, "Err" included, is what the operator sees.
    field->setText(ctx_.exchange->Comm_Send(command, timeoutMs));
}

// The five exchanges run one after another, each waiting for its reply or time-out. The timer
// starts even when some of them gave "Err".
void ToolMetersPage::readAmmeter()
{
    const Fields f = fields(Meter::Ammeter);
    exchangeInto(f.adl, QStringLiteral("A_ADL"), kReadZeroAmmeterMs);
    exchangeInto(f.adh, QStringLiteral("A_ADH"), kMeterCommandMs);
    exchangeInto(f.dsl, QStringLiteral("A_DSL"), kMeterCommandMs);
    exchangeInto(f.dsh, QStringLiteral("A_DSH"), kMeterCommandMs);
    exchangeInto(f.adp, QStringLiteral("A_ADP"), kMeterCommandMs);
    ctx_.timerAmp->setInterval(kAmmeterPeriodMs);
    ctx_.timerAmp->start();
}

void ToolMetersPage::readVoltmeter()
{
    const Fields f = fields(Meter::Voltmeter);
    exchangeInto(f.adl, QStringLiteral("V_ADL"), kMeterCommandMs);
    exchangeInto(f.adh, QStringLiteral("V_ADH"), kMeterCommandMs);
    exchangeInto(f.dsl, QStringLiteral("V_DSL"), kMeterCommandMs);
    exchangeInto(f.dsh, QStringLiteral("V_DSH"), kMeterCommandMs);
    exchangeInto(f.adp, QStringLiteral("V_ADP"), kMeterCommandMs);
    ctx_.timerVot->setInterval(kVoltmeterPeriodMs);
    ctx_.timerVot->start();
}

// The status panel shows the save command's reply. The pause after it goes through sleepMs, so no
// wake can shorten it.
void ToolMetersPage::writeAll(Meter meter)
{
    // Every write is sent whatever the one before answered; the save
    // follows all the same, as the tool keeps what it did accept.
    for (Point p : {Point::ADL, Point::ADH, Point::DSL, Point::DSH})
        writePoint(meter, p);
    ctx_.showStatus(ctx_.exchange->Comm_Send(kSaveCommand, kMeterCommandMs));
    ctx_.wait->sleepMs(kAfterSaveMs);
}

// The field's current text is sent, and the reply then replaces that text.
void ToolMetersPage::writePoint(Meter meter, Point point)
{
    QLineEdit *field = fields(meter).point(point);
    exchangeInto(field, writeCommand(meter, point, field->text()), kMeterCommandMs);
}

// The ADL and ADH buttons of one meter send the same ADC command. Only the field that receives the
// reply differs.
void ToolMetersPage::collect(Meter meter, Point point)
{
    exchangeInto(fields(meter).point(point), QStringLiteral("%1ADC").arg(meterPrefix(meter)), kMeterCommandMs);
}

// The ADC is polled only while the meter tab is showing; the loop current is polled on every tab.
// The result is true if either exchange answered. For example, on another tab a loop-current "Err"
// gives false.
bool ToolMetersPage::ammeterTick()
{
    const Fields f = fields(Meter::Ammeter);
    bool answered = false;
    if (ctx_.tabs->currentIndex() == kMeterTab) {
        exchangeInto(f.adc, QStringLiteral("A_ADC"), kMeterCommandMs);
        answered = f.adc->text() != kErr;
    }
    // The loop current is wanted on every page: the calibration page's
    // large display follows it.
    const QString reply = ctx_.exchange->Comm_Send(QStringLiteral("A_ADP"), kMeterCommandMs);
    // The formatted value is copied to the transmitter page's display.
    f.adp->setText(numtext::formatTextWithPattern(reply, kLiveCurrentPattern));
    ctx_.transmitterUi->Text_AMP->setText(f.adp->text());
    return answered || reply != kErr;
}

// On another tab no exchange is made and the tick still counts as answered. On the meter tab it
// uses the longer voltmeter time-out.
bool ToolMetersPage::voltmeterTick()
{
    if (ctx_.tabs->currentIndex() != kMeterTab)
        return true; // nothing asked, nothing failed
    QLineEdit *adc = fields(Meter::Voltmeter).adc;
    exchangeInto(adc, QStringLiteral("V_ADC"), kVoltmeterTickMs);
    return adc->text() != kErr;
}
