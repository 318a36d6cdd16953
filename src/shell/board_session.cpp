/*
 * Gives the shared way into configuration mode and the common way an operation ends. enterConfig
 * powers off, pauses, then enters. boardAnswers hands a failed link test to stop. refuse joins
 * field refusals, one per line, into a single stop.
 */
#include "shell/board_session.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "shell/app_context.h"
#include "shell/button_colour.h"
#include "tool_link/wait_service.h"

#include "ui_transmitter_page.h"

#include <QProgressBar>

namespace session {

bool enterConfig(AppContext &ctx, int afterPowerOffMs, int afterEnterMs, bool announce)
{
    ctx.board->powerOffCommand();
    ctx.wait->sleepMs(afterPowerOffMs);
    // The answer is only kept: the announcement and the second pause follow whether or not the
    // board took EnterConfig.
    const bool entered = ctx.board->EnterConfig();
    if (announce)
        ctx.showStatus(boardtext::kBoardActivated);
    if (afterEnterMs > 0)
        ctx.wait->sleepMs(afterEnterMs);
    return entered;
}

bool boardAnswers(AppContext &ctx)
{
    if (ctx.board->linkTest())
        return true;
    stop(ctx, boardtext::kBoardSilent);
    setButtonFace(ctx.transmitterUi->Command_dac_jz);
    return false;
}

void stop(AppContext &ctx, const QString &message)
{
    // The status line gets the text on one line, while the message box keeps the line breaks that
    // refuse puts between fields.
    ctx.showStatus(QString(message).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    ctx.progress->setValue(0);
    ctx.showMessage(message);
}

void refuse(AppContext &ctx, const QStringList &refusals)
{
    stop(ctx, refusals.join(QLatin1Char('\n')));
}

} // namespace session
