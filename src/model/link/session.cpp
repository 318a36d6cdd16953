/*
 * Shared steps of board operations: entering configuration mode with timed pauses, reading
 * four-byte blocks into the board's image, probing the link, and ending a failed operation.
 * boardAnswers and refuse both end through stop, so their failures leave the status line, progress
 * bar and warning in the same shape.
 */
#include "model/link/session.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "board/parameter_table.h"
#include "model/board_model.h"
#include "model/state/control_names.h"
#include "text/translated.h"
#include "tool_link/wait_service.h"

namespace model::session {

bool enterConfig(BoardModel &m, int afterPowerOffMs, int afterEnterMs, bool announce)
{
    m.board().powerOffCommand();
    m.wait().sleepMs(afterPowerOffMs);
    // The result of EnterConfig is only returned, never acted on here, so the caller can run its
    // link test first and report a silent board before a refused EnterConfig.
    const bool entered = m.board().EnterConfig();
    if (announce)
        m.status(core::boardtext::boardActivated());
    // A value of 0 or below skips the second pause.
    if (afterEnterMs > 0)
        m.wait().sleepMs(afterEnterMs);
    return entered;
}

bool readBlocks(BoardModel &m, const std::vector<int> &addresses, bool showProgress)
{
    for (int address : addresses) {
        // A reply that does not carry four bytes counts as no reply.
        if (m.board().blockRead(address) == core::boardtext::kErr)
            return false;
        // The bar's value is the address itself, not a count of blocks read.
        if (showProgress)
            m.progress().setValue(address);
    }
    return true;
}

std::vector<int> blocksUpTo(int last)
{
    std::vector<int> blocks;
    // With a block size of 4 and last 10 this gives 0, 4, 8. last is included only when it falls
    // on a block boundary, and a negative last gives an empty list.
    for (int address = 0; address <= last; address += core::params::kReadBlockBytes)
        blocks.push_back(address);
    return blocks;
}

bool boardAnswers(BoardModel &m, const QString &consequence)
{
    if (m.board().linkTest())
        return true;
    m.form().setGreen(key(Action::DacCalibrate), false);
    // With an empty consequence the silent-board text stands alone. Otherwise the two are joined
    // by a newline, which stop() turns into a space for the status line.
    stop(m, consequence.isEmpty()
                ? core::boardtext::boardSilent()
                : core::trtext::Translated::join({core::boardtext::boardSilent(), consequence}, QStringLiteral("\n")));
    return false;
}

void stop(BoardModel &m, const QString &message)
{
    // The status line gets the message on one line, each newline becoming a space, while the
    // warning keeps the line breaks.
    m.status(core::trtext::Translated::join(message.split(QLatin1Char('\n')), QStringLiteral(" ")));
    m.progress().setValue(0);
    m.warning(message);
}

void refuse(BoardModel &m, const QStringList &refusals)
{
    stop(m, refusals.join(QLatin1Char('\n')));
}

} // namespace model::session
