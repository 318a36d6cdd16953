#pragma once

#include <QString>
#include <QStringList>

struct AppContext;

// The way into the board's configuration mode that write all, apply
// parameters, the DAC calibration and the calibration-mode switch share, and
// the way an operation stops when it cannot go on.
namespace session {

// "POWER_OFF!", a pause, EnterConfig, "激活板卡。" when announce is set, and
// a second pause (none when afterEnterMs is 0). True when the board took
// EnterConfig ("OK"). Callers run the link test before they look at the
// result, so that a silent board is reported as such.
bool enterConfig(AppContext &ctx, int afterPowerOffMs, int afterEnterMs, bool announce = true);

// The link test (Board::linkTest). When the board is silent: the message box, "DAC自动校准"
// back to the button face, the progress bar at 0, and false.
bool boardAnswers(AppContext &ctx);

// Ends an operation that could not go on: the message box, the same text in
// the status line (so nothing that looked like progress, such as "激活板卡。",
// stays there) and the progress bar back at 0.
void stop(AppContext &ctx, const QString &message);

// The refusal of fields whose texts do not convert: one message naming each,
// through stop(). Nothing has been sent when it is called.
void refuse(AppContext &ctx, const QStringList &refusals);

} // namespace session
