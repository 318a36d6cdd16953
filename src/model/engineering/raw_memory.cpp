/*
 * Serves the engineer's memory page. readAll enters config mode, zeroes the mailbox bytes in the
 * board image and reads every block up to kLastBlockAddress with progress. It then shows the
 * memory grid. readSingle checks the address and count fields and puts the board's reply into the
 * data field. activate and deactivate enter and leave config mode.
 */
#include "model/engineering/raw_memory.h"
#include "model/tr.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "board/parameter_table.h"
#include "model/board_model.h"
#include "model/link/session.h"
#include "model/state/control_names.h"
#include "tool_link/wait_service.h"

namespace model {

namespace {
using core::boardtext::kErr;
// Passed to session::enterConfig as its wait after power-off.
constexpr int kRawMemoryAfterPowerOffMs = 70;
} // namespace

RawMemory::RawMemory(BoardModel &m) : m_(m) {}

void RawMemory::enterConfig()
{
    session::enterConfig(m_, kRawMemoryAfterPowerOffMs, 0, false);
}

bool RawMemory::readAll()
{
    enterConfig();
    // The command word is an action, not memory content worth showing.
    core::BoardImage &image = m_.board().image();
    for (int i = 0; i < core::params::kMailboxBytes; ++i)
        image.setByte(core::params::kMailbox + i, 0);
    m_.progress().setMaximum(kProgressMaximum);
    // On failure the grid is not refreshed and the progress keeps its last value.
    if (!session::readBlocks(m_, session::blocksUpTo(kLastBlockAddress), true)) {
        m_.status(core::boardtext::readFailed());
        return false;
    }
    m_.showMemory();
    m_.progress().setValue(0);
    return true;
}

void RawMemory::readSingle()
{
    FormState &form = m_.form();
    // Both fields are 16-bit numbers, read by the same rule as every field
    // that goes to the board; the command carries their last two
    // hexadecimal digits.
    const QString range = QStringLiteral("-32768 ~ 32767");
    const QString addressText = form.text(key(Element::RawAddress));
    const QString countText = form.text(key(Element::RawCount));
    // Both values must lie in -32768..32767. Both are checked before refusing, so text such as
    // "70000" in each field yields two messages at once.
    const core::params::Conversion address = core::params::integerFromText(addressText, -32768, 32767);
    const core::params::Conversion count = core::params::integerFromText(countText, -32768, 32767);
    QStringList refusals;
    if (!address.ok())
        refusals << core::params::refusalMessage(model::Tr::tr("地址"), addressText, address.problem, range);
    if (!count.ok())
        refusals << core::params::refusalMessage(model::Tr::tr("数量"), countText, count.problem, range);
    if (!refusals.isEmpty()) {
        session::refuse(m_, refusals);
        return;
    }
    // The board's reply text replaces the data field as it comes, whatever it holds.
    form.setText(key(Element::RawData), m_.board().VM8KP_RD(int(address.value->integer), int(count.value->integer)));
}

void RawMemory::activate()
{
    enterConfig();
}

void RawMemory::deactivate()
{
    m_.board().LeaveConfig();
}

} // namespace model
