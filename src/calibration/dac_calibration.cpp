#include "calibration/dac_calibration.h"

#include "ui_raw_memory_page.h"
#include "ui_transmitter_page.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "calibration/dac_fit.h"
#include "calibration/live_measurement.h"
#include "shell/app_context.h"
#include "shell/board_session.h"
#include "shell/button_colour.h"
#include "text/number_text.h"
#include "tool_link/tool_exchange.h"
#include "tool_link/wait_service.h"

#include <QProgressBar>

namespace {

using boardtext::kOk;
using boardtext::kErr;
const QString kNothingWritten = QStringLiteral("本次校准已停止，未写入任何数据。");

// Pauses between the steps into configuration mode.
constexpr int kAfterPowerOffMs = 100;
constexpr int kAfterEnterConfigMs = 35;
constexpr int kViewAfterPowerOffMs = 70;

constexpr int kBslAddress = 12;
constexpr int kBshAddress = 14;

QString fitFailure(const dacfit::Result &fit, const QString &i1, const QString &i2)
{
    switch (fit.outcome) {
    case dacfit::Outcome::FirstReadingNoNumber:
        return QStringLiteral("调试器电流表读数无效：写入DAC值%1后读到“%2”。").arg(dacfit::kFirstCode).arg(i1)
            + kNothingWritten;
    case dacfit::Outcome::SecondReadingNoNumber:
        return QStringLiteral("调试器电流表读数无效：写入DAC值%1后读到“%2”。").arg(dacfit::kSecondCode).arg(i2)
            + kNothingWritten;
    case dacfit::Outcome::EqualReadings:
        return QStringLiteral("调试器电流表两次读数相同（%1 mA 和 %2 mA），电流不随DAC值变化，无法计算校准值。")
                   .arg(i1, i2)
            + kNothingWritten;
    case dacfit::Outcome::CodeOutOfRange:
        return QStringLiteral("计算出的DAC值超出范围：BSL=%1，BSH=%2（允许-32768至32767）。调试器电流表读数为 %3 mA 和 %4 mA。")
                   .arg(fit.bsl)
                   .arg(fit.bsh)
                   .arg(i1, i2)
            + kNothingWritten;
    case dacfit::Outcome::Ok:
        break;
    }
    return {};
}

} // namespace

DacCalibration::DacCalibration(AppContext &context, QObject *parent) : QObject(parent), ctx(context)
{
    setObjectName(QStringLiteral("dacCalibration"));
    Ui::TransmitterPage &ui = *ctx.transmitterUi;
    ctx.onClick(ui.Command_dac_jz, [this] { calibrate(); });
    ctx.onClick(ui.Command_adacl, [this] { outputLow(); });
    ctx.onClick(ui.Command_adach, [this] { outputHigh(); });
    Ui::RawMemoryPage &raw = *ctx.rawUi;
    ctx.onClick(raw.Command_dac, [this] { dacMode(); });
    ctx.onClick(raw.Command_l, [this] { writeLowCode(); });
    ctx.onClick(raw.Command_h, [this] { writeHighCode(); });
}

void DacCalibration::calibrate()
{
    Ui::TransmitterPage &ui = *ctx.transmitterUi;
    Board &board = *ctx.board;

    // The codes are computed for the targets and saved at once: without a
    // target there is nothing to calibrate for, and a board's good codes
    // must not be replaced by codes for 0 mA.
    const auto targetL = numtext::leadingNumberIfAny(ui.Text_dbsl->text());
    const auto targetH = numtext::leadingNumberIfAny(ui.Text_dbsh->text());
    if (!targetL || !targetH) {
        ctx.showMessage(QStringLiteral("%1中没有目标电流数值，请填写后再校准（单位mA）。本次操作将停止执行。")
                            .arg(targetL ? QStringLiteral("电流H") : QStringLiteral("电流L")));
        return;
    }

    // 1. Calibration mode ends here, without a word to the board.
    if (ctx.live)
        ctx.live->endSilently();

    // 2.-3. Into configuration mode.
    board.powerOffCommand();
    ctx.progress->setValue(20);
    ctx.wait->sleepMs(kAfterPowerOffMs);
    board.EnterConfig();
    ctx.showStatus(boardtext::kBoardActivated);
    ctx.wait->sleepMs(kAfterEnterConfigMs);

    // 4. Link test.
    if (!session::boardAnswers(ctx))
        return;

    // 5.-6.
    ctx.progress->setMaximum(100);
    setButtonGreen(ui.Command_dac_jz);
    ctx.showStatus(QStringLiteral("读取数据。"));
    board.DacMode();

    // 7.-8. First code and its current.
    ctx.showStatus(QStringLiteral("写入零位DAC值。"));
    ctx.progress->setValue(50);
    board.writeDacCode(dacfit::kFirstCode);
    ctx.wait->sleepMs(kFirstSettleMs);
    const QString i1 = readAmmeter();

    // 9.-10. Second code and its current.
    ctx.progress->setValue(80);
    ctx.showStatus(QStringLiteral("写入满度DAC值。"));
    board.writeDacCode(dacfit::kSecondCode);
    ctx.wait->sleepMs(kSecondSettleMs);
    const QString i2 = readAmmeter();

    // 11.-12. The line and the two codes.
    ctx.progress->setValue(100);
    ctx.showStatus(QStringLiteral("计算校准值。"));
    const dacfit::Result fit = dacfit::fit(i1, i2, *targetL, *targetH);
    if (!fit.ok()) {
        ctx.showMessage(fitFailure(fit, i1, i2));
        stopFailed();
        return;
    }
    ui.Text_ADACH->setText(QString::number(fit.bsh));
    ui.Text_ADACL->setText(QString::number(fit.bsl));

    // 13.-16. The codes go to the board twice; a failed write leaves them in
    // their fields for write all.
    ctx.progress->setValue(0);
    if (!writeCodes(qint16(fit.bsl), qint16(fit.bsh)))
        return;
    setButtonGreen(ui.Command_dac_jz);
    ctx.showStatus(QStringLiteral("当前板卡DAC基准电流校准成功。"));
    if (!writeCodes(qint16(fit.bsl), qint16(fit.bsh)))
        return;

    // 17.
    board.SaveParameters();
    ui.Frame9->setEnabled(false);
}

bool DacCalibration::writeCodes(qint16 bsl, qint16 bsh)
{
    return ctx.board->wr_int(bsl, kBslAddress) == kOk && ctx.board->wr_int(bsh, kBshAddress) == kOk;
}

QString DacCalibration::readAmmeter()
{
    const QString reading = numtext::formatTextWithPattern(
        ctx.exchange->Comm_Send(QStringLiteral("A_ADP"), kAmmeterTimeoutMs), QStringLiteral("0.000"));
    ctx.transmitterUi->Text_AMP->setText(reading);
    ctx.transmitterUi->Text_AMP->repaint();
    return reading;
}

void DacCalibration::stopFailed()
{
    setButtonFace(ctx.transmitterUi->Command_dac_jz);
    ctx.progress->setValue(0);
}

void DacCalibration::outputLow()
{
    outputView(ctx.transmitterUi->Text_ADACL->text());
}

void DacCalibration::outputHigh()
{
    outputView(ctx.transmitterUi->Text_ADACH->text());
}

void DacCalibration::outputView(const QString &codeText)
{
    Board &board = *ctx.board;
    board.powerOffCommand();
    ctx.wait->sleepMs(kViewAfterPowerOffMs);
    board.EnterConfig();
    board.DacMode();
    board.writeDacCode(numtext::leadingNumber(codeText));
}

void DacCalibration::dacMode()
{
    ctx.board->DacMode();
}

void DacCalibration::writeLowCode()
{
    ctx.board->writeDacCode(numtext::leadingNumber(ctx.rawUi->Text_dacL->text()));
}

void DacCalibration::writeHighCode()
{
    ctx.board->writeDacCode(numtext::leadingNumber(ctx.rawUi->Text_dacH->text()));
}
