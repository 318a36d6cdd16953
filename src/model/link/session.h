#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace model {

class BoardModel;

// The way into the board's configuration mode that the operations share,
// and the way an operation stops when it cannot go on.
namespace session {

// The pause after EnterConfig before the next command, the same for every
// operation (the pause after "POWER_OFF!" is each operation's own).
inline constexpr int kAfterEnterConfigMs = 35;
// What the large current display shows while no reading comes.
inline const QString kNoAmpReading = QStringLiteral("-------");

// "POWER_OFF!", a pause, EnterConfig, "激活板卡。" when announce is set, and
// a second pause (none when afterEnterMs is 0). True when the board took
// EnterConfig ("OK"). Callers run the link test before they look at the
// result, so that a silent board is reported as such.
bool enterConfig(BoardModel &m, int afterPowerOffMs, int afterEnterMs, bool announce = true);

// Block reads of four bytes at each address, in order, into the image;
// with showProgress the progress bar shows each address read. False at the
// first read that did not bring four bytes (nothing more is read).
bool readBlocks(BoardModel &m, const std::vector<int> &addresses, bool showProgress);
// The addresses of the blocks of four from 0 up to and including last.
std::vector<int> blocksUpTo(int last);

// The link test (Board::linkTest). When the board is silent: stop() with
// "无法读取板卡数据，…" (and consequence, when given, on a line of its
// own), "DAC自动校准" back to the button face, and false.
bool boardAnswers(BoardModel &m, const QString &consequence = QString());

// Ends an operation that could not go on: the same text in the status line
// (so nothing that looked like progress, such as "激活板卡。", stays there),
// the progress bar back at 0, and the message.
void stop(BoardModel &m, const QString &message);

// The refusal of fields whose texts do not convert: one message naming each,
// through stop(). Nothing has been sent when it is called.
void refuse(BoardModel &m, const QStringList &refusals);

} // namespace session
} // namespace model
