#include "calibration/dac_calibration.h"

#include "ui_raw_memory_page.h"
#include "ui_transmitter_page.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "calibration/dac_fit.h"
#include "calibration/live_measurement.h"
#include "board/parameter_table.h"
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

    // The codes are computed for the targets and saved at once: the targets
    // must convert as write all would store them, and a board's good codes
    // must never be replaced by codes for a target that was mistyped.
    QStringList refusals;
    const auto targetL = targetCurrent(QStringLiteral("Text_dbsl"), ui.Text_dbsl->text(), refusals);
    const auto targetH = targetCurrent(QStringLiteral("Text_dbsh"), ui.Text_dbsh->text(), refusals);
    if (!refusals.isEmpty()) {
        session::refuse(ctx, refusals);
        return;
    }

    // Calibration mode ends here, without a word to the board.
    if (ctx.live)
        ctx.live->endSilently();

    board.powerOffCommand();
    ctx.progress->setValue(20);
    ctx.wait->sleepMs(kAfterPowerOffMs);
    const bool entered = board.EnterConfig();
    ctx.showStatus(boardtext::kBoardActivated);
    ctx.wait->sleepMs(kAfterEnterConfigMs);

    if (!session::boardAnswers(ctx))
        return;
    if (!entered) {
        fail(boardtext::kWriteFailed);
        return;
    }

    // Green from here while it runs; only success leaves it green.
    ctx.progress->setMaximum(100);
    setButtonGreen(ui.Command_dac_jz);
    ctx.showStatus(QStringLiteral("读取数据。"));
    if (!board.DacMode()) {
        fail(boardtext::kWriteFailed);
        return;
    }

    // The loop current at two codes gives the board's line. A code the
    // board did not take would make its reading meaningless.
    ctx.showStatus(QStringLiteral("写入零位DAC值。"));
    ctx.progress->setValue(50);
    if (board.writeDacCode(dacfit::kFirstCode) != kOk) {
        fail(boardtext::kWriteFailed);
        return;
    }
    ctx.wait->sleepMs(kFirstSettleMs);
    const QString i1 = readAmmeter();

    ctx.progress->setValue(80);
    ctx.showStatus(QStringLiteral("写入满度DAC值。"));
    if (board.writeDacCode(dacfit::kSecondCode) != kOk) {
        fail(boardtext::kWriteFailed);
        return;
    }
    ctx.wait->sleepMs(kSecondSettleMs);
    const QString i2 = readAmmeter();

    ctx.progress->setValue(100);
    ctx.showStatus(QStringLiteral("计算校准值。"));
    const dacfit::Result fit = dacfit::fit(i1, i2, *targetL, *targetH);
    if (!fit.ok()) {
        fail(fitFailure(fit, i1, i2));
        return;
    }
    ui.Text_ADACH->setText(QString::number(fit.bsh));
    ui.Text_ADACL->setText(QString::number(fit.bsl));

    // The codes go to the board twice, then the board saves them. A failed
    // write leaves them in their fields for write all.
    ctx.progress->setValue(0);
    if (!writeCodes(qint16(fit.bsl), qint16(fit.bsh)) || !writeCodes(qint16(fit.bsl), qint16(fit.bsh))
        || !board.SaveParameters()) {
        fail(boardtext::kWriteFailed);
        return;
    }
    setButtonGreen(ui.Command_dac_jz);
    ctx.showStatus(QStringLiteral("当前板卡DAC基准电流校准成功。"));
    ui.Frame9->setEnabled(false);
}

std::optional<double> DacCalibration::targetCurrent(const QString &key, const QString &text, QStringList &refusals)
{
    // The same rule as write all, which keeps the target in thousandths of
    // a milliampere; the fit itself takes the number as typed.
    const params::Field *field = params::find(key);
    const params::Conversion c = params::valueFromText(*field, text);
    if (!c.ok()) {
        refusals << params::refusalMessage(*field, text, c.problem);
        return std::nullopt;
    }
    return numtext::parseNumber(text);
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

void DacCalibration::fail(const QString &message)
{
    // A calibration that did not finish must not look finished.
    setButtonFace(ctx.transmitterUi->Command_dac_jz);
    session::stop(ctx, message);
}

void DacCalibration::outputLow()
{
    outputView(QStringLiteral("BSL"), ctx.transmitterUi->Text_ADACL->text());
}

void DacCalibration::outputHigh()
{
    outputView(QStringLiteral("BSH"), ctx.transmitterUi->Text_ADACH->text());
}

std::optional<double> DacCalibration::dacCode(const QString &name, const QString &text)
{
    const params::Conversion c = params::dacCodeFromText(text);
    if (!c.ok()) {
        session::refuse(ctx, {params::refusalMessage(name, text, c.problem,
                                                     QStringLiteral("%1 ~ %2").arg(params::kDacCodeMin).arg(params::kDacCodeMax))});
        return std::nullopt;
    }
    return double(c.value->integer);
}

void DacCalibration::outputView(const QString &name, const QString &codeText)
{
    const auto code = dacCode(name, codeText);
    if (!code)
        return;
    Board &board = *ctx.board;
    board.powerOffCommand();
    ctx.wait->sleepMs(kViewAfterPowerOffMs);
    // Each step needs the one before; the loop shows the code only if all took.
    if (!board.EnterConfig() || !board.DacMode() || board.writeDacCode(*code) != kOk)
        session::stop(ctx, boardtext::kWriteFailed);
}

void DacCalibration::dacMode()
{
    ctx.board->DacMode();
}

void DacCalibration::writeLowCode()
{
    writeCode(ctx.rawUi->Text_dacL->text());
}

void DacCalibration::writeHighCode()
{
    writeCode(ctx.rawUi->Text_dacH->text());
}

void DacCalibration::writeCode(const QString &text)
{
    if (const auto code = dacCode(QStringLiteral("DAC"), text))
        ctx.board->writeDacCode(*code);
}
