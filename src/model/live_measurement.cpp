#include "model/live_measurement.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "board/parameter_table.h"
#include "model/board_model.h"
#include "model/calibration_mode.h"
#include "model/control_names.h"
#include "model/live_derivation.h"
#include "model/session.h"
#include "text/number_text.h"

namespace model {

namespace {

constexpr int kAfterPowerOffMs = 100;
constexpr int kAfterEnterConfigMs = 35;

using boardtext::kErr;
using boardtext::kFloatReadFailed;
const QString kNoAmpReading = QStringLiteral("-------");
const QString kNoPercent = QStringLiteral("0%");

int liveAddress(const char *key)
{
    return params::find(QString::fromLatin1(key))->address;
}

QString livePattern(const char *key)
{
    return QString::fromLatin1(params::find(QString::fromLatin1(key))->pattern);
}

} // namespace

LiveMeasurement::LiveMeasurement(BoardModel &m, QObject *parent) : QObject(parent), m_(m)
{
    m_.calibration().timer().setTick([this] { return tick(); });
    m_.form().onChange(ctl::kLiveRaw, [this] {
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
    m_.form().setEnabled(ctl::kNormalisationFrame, false);
}

void LiveMeasurement::switchOn()
{
    const bool entered = session::enterConfig(m_, kAfterPowerOffMs, kAfterEnterConfigMs);
    if (!session::boardAnswers(m_))
        return;
    // Without configuration mode the collects would write into a board
    // that does not take them.
    if (!entered) {
        session::stop(m_, boardtext::writeFailed());
        return;
    }
    m_.ammeterTimer().stop();
    m_.form().setText(ctl::kLoopCurrent, kNoAmpReading);
    m_.calibration().switchOn();
    m_.form().setEnabled(ctl::kNormalisationFrame, true);
}

bool LiveMeasurement::tick()
{
    Board &board = m_.board();
    FormState &form = m_.form();
    // A failed read ("ERR") is shown as it is; the next tick tries again.
    const QString raw = board.drfloat(liveAddress(ctl::kLiveRaw));
    form.setText(ctl::kLiveRaw, numtext::formatTextWithPattern(raw, livePattern(ctl::kLiveRaw)));
    // The calibrated value shows with the factory decimal list's item.
    const QString calibrated = board.drfloat(liveAddress(ctl::kLiveCalibrated));
    form.setText(ctl::kLiveCalibrated,
                 numtext::formatTextWithPattern(calibrated, form.currentText(QStringLiteral("ComboBox_fdp"))));
    const QString normalised = board.drfloat(liveAddress(ctl::kLiveNormalised));
    form.setText(ctl::kLiveNormalised,
                 numtext::formatTextWithPattern(normalised, livePattern(ctl::kLiveNormalised)));

    last_ = {numtext::parseNumber(raw), numtext::parseNumber(calibrated), numtext::parseNumber(normalised)};
    emit readingTaken(last_);
    return raw != kFloatReadFailed || calibrated != kFloatReadFailed || normalised != kFloatReadFailed;
}

void LiveMeasurement::clearRaw()
{
    clearing_ = true;
    m_.form().setText(ctl::kLiveRaw, QString());
    clearing_ = false;
}

void LiveMeasurement::clearValues()
{
    FormState &form = m_.form();
    for (const char *key : {ctl::kLiveCalibrated, ctl::kLiveNormalised, ctl::kMillivolts})
        form.setText(QString::fromLatin1(key), QString());
    form.setValue(ctl::kPercentBar, 0);
    form.setText(ctl::kPercentLabel, kNoPercent);
    clearRaw();
    last_ = {};
}

void LiveMeasurement::updateDerived()
{
    FormState &form = m_.form();
    const QString gainList = QStringLiteral("ComboBox_pga");
    const QString vrefList = QStringLiteral("ComboBox_vref");

    if (form.currentText(vrefList).isEmpty() || form.currentText(gainList).isEmpty()) {
        // The hardware codes were never read: fetch them, and let the hidden
        // boxes select the gain and reference entries.
        Board &board = m_.board();
        if (board.blockRead(params::kHardwareBlock) == kErr) {
            m_.status(boardtext::readFailed());
            return;
        }
        for (const char *key : params::applyOrder()) {
            const params::Field &field = *params::find(QString::fromLatin1(key));
            form.setText(QString::fromLatin1(key), QString::number(board.image().byte(field.address)));
        }
    }

    const auto derived = live::derive(numtext::leadingNumber(form.text(ctl::kLiveRaw)),
                                      form.currentText(gainList), form.currentText(vrefList));
    if (!derived)
        return; // no usable gain or reference: nothing to divide by
    form.setText(ctl::kMillivolts, derived->millivoltText);
    form.setValue(ctl::kPercentBar, derived->barValue);
    form.setText(ctl::kPercentLabel, derived->percentText);
}

} // namespace model
