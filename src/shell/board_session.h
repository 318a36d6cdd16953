#pragma once

struct AppContext;

// The way into the board's configuration mode that write all, apply
// parameters, the DAC calibration and the calibration-mode switch share.
namespace session {

// "POWER_OFF!", a pause, EnterConfig, "激活板卡。" when announce is set, and
// a second pause (none when afterEnterMs is 0).
void enterConfig(AppContext &ctx, int afterPowerOffMs, int afterEnterMs, bool announce = true);

// The link test (Board::linkTest). When the board is silent: the message box, "DAC自动校准"
// back to the button face, the progress bar at 0, and false.
bool boardAnswers(AppContext &ctx);

} // namespace session
