/*
 * Runs the raw memory page's four buttons. Read all enters config mode, reads every four-byte
 * block up to kLastBlockAddress into the board image and shows the image in the grid. Single read
 * checks two 16-bit numbers and shows the board's reply text. Activate and deactivate only enter
 * or leave config mode, and read all does not leave it.
 */
#include "raw_memory/raw_memory_page.h"

#include "ui_raw_memory_page.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "board/parameter_table.h"
#include "raw_memory/memory_grid.h"
#include "shell/board_session.h"
#include "shell/app_context.h"
#include "text/number_text.h"
#include "tool_link/wait_service.h"

#include <QProgressBar>

namespace {

using boardtext::kErr;
constexpr int kAfterPowerOffMs = 70;
constexpr int kMailboxAddress = 0xF0;

} // namespace

RawMemoryPage::RawMemoryPage(AppContext &context, QObject *parent) : QObject(parent), ctx(context)
{
    setObjectName(QStringLiteral("rawMemoryPage"));
    Ui::RawMemoryPage &ui = *ctx.rawUi;
    ctx.onClick(ui.Command_rd_ram_all, [this] { readAll(); });
    ctx.onClick(ui.Command_rd, [this] { readSingle(); });
    ctx.onClick(ui.Command_jh, [this] { activate(); });
    ctx.onClick(ui.Command_js, [this] { deactivate(); });
}

// Power off, wait 70 ms, then EnterConfig; no reply is checked.
void RawMemoryPage::enterConfig()
{
    ctx.board->powerOffCommand();
    ctx.wait->sleepMs(kAfterPowerOffMs);
    ctx.board->EnterConfig();
}

void RawMemoryPage::readAll()
{
    enterConfig();
    // The command word is an action, not memory content worth showing.
    BoardImage &image = ctx.board->image();
    for (int i = 0; i < 4; ++i)
        image.setByte(kMailboxAddress + i, 0);
    ctx.progress->setMaximum(kProgressMaximum);
    // The bar shows each block's start address. On a failed block the read stops with the grid
    // unchanged and the bar left where it was.
    for (int address = 0; address <= kLastBlockAddress; address += 4) {
        if (ctx.board->blockRead(address) == kErr) {
            ctx.showStatus(boardtext::kReadFailed);
            return;
        }
        ctx.progress->setValue(address);
    }
    fillMemoryGrid(ctx.rawUi->MSFlexGrid2, image);
    ctx.progress->setValue(0);
}

void RawMemoryPage::readSingle()
{
    Ui::RawMemoryPage &ui = *ctx.rawUi;
    // Both fields are 16-bit numbers, read by the same rule as every field
    // that goes to the board; the command carries their last two
    // hexadecimal digits.
    const QString range = QStringLiteral("-32768 ~ 32767");
    // Both numbers are checked before the board is asked, so one message can name both refusals.
    const params::Conversion address = params::integerFromText(ui.Text_ad->text(), -32768, 32767);
    const params::Conversion count = params::integerFromText(ui.Text_num->text(), -32768, 32767);
    QStringList refusals;
    if (!address.ok())
        refusals << params::refusalMessage(QStringLiteral("地址"), ui.Text_ad->text(), address.problem, range);
    if (!count.ok())
        refusals << params::refusalMessage(QStringLiteral("数量"), ui.Text_num->text(), count.problem, range);
    if (!refusals.isEmpty()) {
        session::refuse(ctx, refusals);
        return;
    }
    ui.Text_data->setText(ctx.board->VM8KP_RD(int(address.value->integer), int(count.value->integer)));
}

void RawMemoryPage::activate()
{
    enterConfig();
}

void RawMemoryPage::deactivate()
{
    ctx.board->LeaveConfig();
}
