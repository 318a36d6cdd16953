#include "calibration/live_measurement.h"


#include "ui_transmitter_page.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "calibration/live_derivation.h"
#include "shell/app_context.h"
#include "shell/board_session.h"
#include "shell/button_colour.h"
#include "text/number_text.h"
#include "tool_link/wait_service.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

constexpr int kRawAddress = 101;
constexpr int kCalibratedAddress = 105;
constexpr int kNormalisedAddress = 97;
constexpr int kHardwareBlock = 8; // gain, rate, current source, reference

constexpr int kAfterPowerOffMs = 100;
constexpr int kAfterEnterConfigMs = 35;

using boardtext::kErr;
using boardtext::kFloatReadFailed;
const QString kNoAmpReading = QStringLiteral("-------");

} // namespace

LiveMeasurement::LiveMeasurement(AppContext &ctx, QObject *parent) : QObject(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("liveMeasurement"));
    Ui::TransmitterPage &ui = *ctx_.transmitterUi;
    ctx_.onClick(ui.Command_jz_en, [this] { toggle(); });
    ctx_.timerAdc->setTick([this] { return tick(); });
    connect(ui.Text_adc, &QLineEdit::textChanged, this, [this] {
        // Inside a tick this is part of the tick; typed by the operator it
        // may read the board, and so runs as an operation of its own.
        if (ctx_.guard->busy())
            updateDerived();
        else
            ctx_.guard->run([this] { updateDerived(); });
    });
}

bool LiveMeasurement::isOn() const
{
    return ctx_.timerAdc->isEnabled();
}

void LiveMeasurement::toggle()
{
    if (isOn())
        switchOff();
    else
        switchOn();
}

void LiveMeasurement::endSilently()
{
    ctx_.timerAdc->stop();
    setButtonFace(ctx_.transmitterUi->Command_jz_en);
    ctx_.timerAmp->start();
}

void LiveMeasurement::switchOff()
{
    endSilently();
    ctx_.board->LeaveConfig();
    ctx_.transmitterUi->Frame9->setEnabled(false);
}

void LiveMeasurement::switchOn()
{
    Ui::TransmitterPage &ui = *ctx_.transmitterUi;

    const bool entered = session::enterConfig(ctx_, kAfterPowerOffMs, kAfterEnterConfigMs);
    if (!session::boardAnswers(ctx_))
        return;
    // Without configuration mode the collects would write into a board
    // that does not take them.
    if (!entered) {
        session::stop(ctx_, boardtext::kWriteFailed);
        return;
    }

    ctx_.timerAmp->stop();
    ui.Text_AMP->setText(kNoAmpReading);
    setButtonGreen(ui.Command_jz_en);
    ctx_.timerAdc->start();
    ui.Frame9->setEnabled(true);
}

bool LiveMeasurement::tick()
{
    Ui::TransmitterPage &ui = *ctx_.transmitterUi;
    Board &board = *ctx_.board;
    // A failed read ("ERR") is shown as it is; the next tick tries again.
    const QString raw = board.drfloat(kRawAddress);
    ui.Text_adc->setText(numtext::formatTextWithPattern(raw, QStringLiteral("0")));
    const QString calibrated = board.drfloat(kCalibratedAddress);
    ui.Text_dsp->setText(numtext::formatTextWithPattern(calibrated, ui.ComboBox_fdp->currentText()));
    const QString normalised = board.drfloat(kNormalisedAddress);
    ui.Text_gyh->setText(numtext::formatTextWithPattern(normalised, QStringLiteral("0.0")));
    return raw != kFloatReadFailed || calibrated != kFloatReadFailed || normalised != kFloatReadFailed;
}

void LiveMeasurement::updateDerived()
{
    Ui::TransmitterPage &ui = *ctx_.transmitterUi;

    if (ui.ComboBox_vref->currentText().isEmpty() || ui.ComboBox_pga->currentText().isEmpty()) {
        // The hardware codes were never read: fetch them, and let the hidden
        // boxes select the gain and reference entries.
        Board &board = *ctx_.board;
        if (board.blockRead(kHardwareBlock) == kErr) {
            ctx_.showStatus(boardtext::kReadFailed);
            return;
        }
        QLineEdit *boxes[] = {ui.Text_pga, ui.Text_odr, ui.Text_si, ui.Text_vref};
        for (int i = 0; i < 4; ++i) {
            boxes[i]->setText(QString::number(board.image().byte(kHardwareBlock + i)));
            boxes[i]->repaint();
        }
    }

    const auto derived = live::derive(numtext::leadingNumber(ui.Text_adc->text()),
                                      ui.ComboBox_pga->currentText(), ui.ComboBox_vref->currentText());
    if (!derived)
        return; // no usable gain or reference: nothing to divide by
    ui.Text_mv->setText(derived->millivoltText);
    ui.ProgressBar_MV->setValue(derived->barValue);
    ui.Lable_bfb->setText(derived->percentText);
}
