#include "model/live/live_measurement.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "board/parameter_table.h"
#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "model/link/session.h"
#include "model/live/live_derivation.h"
#include "model/live/live_stability.h"
#include "model/state/control_names.h"
#include "text/number_text.h"
#include "tool_link/wait_service.h"

namespace model {

namespace {

constexpr int kLiveAfterPowerOffMs = 100;

using core::boardtext::kErr;
using core::boardtext::kFloatReadFailed;
const QString kNoPercent = QStringLiteral("0%");

int liveAddress(const char *name)
{
    return core::params::field(name).address;
}

QString livePattern(const char *name)
{
    return QString::fromLatin1(core::params::field(name).pattern);
}

} // namespace

LiveMeasurement::LiveMeasurement(BoardModel &m, QObject *parent) : QObject(parent), m_(m)
{
    m_.calibration().timer().setTick([this] { return tick(); });
    m_.form().onChange(parameterKey("live_adc"), [this] {
        if (clearing_)
            return;
        // Inside a tick this is part of the tick; typed by the operator it
        // may read the board, and so runs as an operation of its own.
        if (m_.runner().busy())
            updateDerived();
        else
            m_.runner().run([this] { updateDerived(); });
    });
}

bool LiveMeasurement::isOn() const
{
    return m_.calibration().isOn();
}

void LiveMeasurement::toggle()
{
    if (m_.calibration().isLive())
        switchOff();
    else
        switchOn();
}

void LiveMeasurement::endSilently()
{
    m_.calibration().switchOff();
    m_.ammeterTimer().start();
}

void LiveMeasurement::switchOff()
{
    endSilently();
    m_.board().LeaveConfig();
    m_.form().setEnabled(key(Element::NormalisationFrame), false);
}

void LiveMeasurement::switchOn()
{
    const bool entered = session::enterConfig(m_, kLiveAfterPowerOffMs, session::kAfterEnterConfigMs);
    if (!session::boardAnswers(m_))
        return;
    // Without configuration mode the collects would write into a board
    // that does not take them.
    if (!entered) {
        session::stop(m_, core::boardtext::writeFailed());
        return;
    }
    m_.ammeterTimer().stop();
    m_.form().setText(key(Element::LoopCurrent), session::kNoAmpReading);
    m_.calibration().switchOn();
    m_.form().setEnabled(key(Element::NormalisationFrame), true);
}

bool LiveMeasurement::tick()
{
    core::Board &board = m_.board();
    FormState &form = m_.form();
    // A failed read ("ERR") is shown as it is; the next tick tries again.
    const QString raw = board.drfloat(liveAddress("live_adc"));
    form.setText(parameterKey("live_adc"), core::numtext::formatTextWithPattern(raw, livePattern("live_adc")));
    // The calibrated value shows with the factory decimal list's item.
    const QString calibrated = board.drfloat(liveAddress("live_calibrated"));
    form.setText(
        parameterKey("live_calibrated"),
        core::numtext::formatTextWithPattern(calibrated, form.currentText(parameterListKey("factory_decimals"))));
    const QString normalised = board.drfloat(liveAddress("live_normalised"));
    form.setText(parameterKey("live_normalised"),
                 core::numtext::formatTextWithPattern(normalised, livePattern("live_normalised")));

    last_ = shownReading(raw, calibrated, normalised);
    // The light judges the reading first: whoever is told of it sees the
    // light as it is after it.
    LiveStability &stability = m_.stability();
    stability.onReading(last_);
    last_.stable = stability.isStable();
    last_.spread = stability.light().spread();
    emit readingTaken(last_);
    return raw != kFloatReadFailed || calibrated != kFloatReadFailed || normalised != kFloatReadFailed;
}

LiveReading LiveMeasurement::shownReading(const QString &raw, const QString &calibrated,
                                          const QString &normalised) const
{
    const FormState &form = m_.form();
    LiveReading r;
    r.timeMs = m_.wait().nowMs();
    r.raw = core::numtext::parseNumber(raw);
    r.calibrated = core::numtext::parseNumber(calibrated);
    r.normalised = core::numtext::parseNumber(normalised);
    r.shown = {form.text(parameterKey("live_adc")),        form.text(parameterKey("live_calibrated")),
               form.text(parameterKey("live_normalised")), form.text(key(Element::Millivolts)),
               form.text(key(Element::PercentLabel)),      form.text(key(Element::LoopCurrent))};
    // The derived values as shown: the raw value's change derived them
    // within this tick, or they still hold from a tick with the same value.
    r.millivolts = core::numtext::leadingNumberIfAny(r.shown.millivolts);
    r.percent = core::numtext::leadingNumberIfAny(r.shown.percent);
    r.loopCurrent = core::numtext::leadingNumberIfAny(r.shown.loopCurrent);
    r.unit = form.currentText(parameterListKey("cal_unit"));
    return r;
}

void LiveMeasurement::clearRaw()
{
    clearing_ = true;
    m_.form().setText(parameterKey("live_adc"), QString());
    clearing_ = false;
}

void LiveMeasurement::clearValues()
{
    FormState &form = m_.form();
    for (const QString &shown :
         {parameterKey("live_calibrated"), parameterKey("live_normalised"), key(Element::Millivolts)})
        form.setText(shown, QString());
    form.setValue(key(Element::PercentBar), 0);
    form.setText(key(Element::PercentLabel), kNoPercent);
    clearRaw();
    last_ = {};
}

void LiveMeasurement::updateDerived()
{
    FormState &form = m_.form();
    const QString gainList = parameterListKey("adc_gain");
    const QString vrefList = parameterListKey("adc_reference");

    if (form.currentText(vrefList).isEmpty() || form.currentText(gainList).isEmpty()) {
        // The hardware codes were never read: fetch them, and let the hidden
        // boxes select the gain and reference entries.
        core::Board &board = m_.board();
        if (board.blockRead(core::params::kHardwareBlock) == kErr) {
            m_.status(core::boardtext::readFailed());
            return;
        }
        for (const char *name : core::params::applyOrder()) {
            const core::params::Field &field = core::params::field(name);
            form.setText(core::params::stateKey(field), QString::number(board.image().byte(field.address)));
        }
    }

    const auto derived = live::derive(core::numtext::leadingNumber(form.text(parameterKey("live_adc"))),
                                      form.currentText(gainList), form.currentText(vrefList));
    if (!derived)
        return; // no usable gain or reference: nothing to divide by
    form.setText(key(Element::Millivolts), derived->millivoltText);
    form.setValue(key(Element::PercentBar), derived->barValue);
    form.setText(key(Element::PercentLabel), derived->percentText);
}

} // namespace model
