#include "shell/board_session.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "shell/app_context.h"
#include "shell/button_colour.h"
#include "tool_link/wait_service.h"

#include "ui_transmitter_page.h"

#include <QProgressBar>

namespace session {

void enterConfig(AppContext &ctx, int afterPowerOffMs, int afterEnterMs, bool announce)
{
    ctx.board->powerOffCommand();
    ctx.wait->sleepMs(afterPowerOffMs);
    ctx.board->EnterConfig();
    if (announce)
        ctx.showStatus(boardtext::kBoardActivated);
    if (afterEnterMs > 0)
        ctx.wait->sleepMs(afterEnterMs);
}

bool boardAnswers(AppContext &ctx)
{
    if (ctx.board->linkTest())
        return true;
    ctx.showMessage(boardtext::kBoardSilent);
    setButtonFace(ctx.transmitterUi->Command_dac_jz);
    ctx.progress->setValue(0);
    return false;
}

} // namespace session
