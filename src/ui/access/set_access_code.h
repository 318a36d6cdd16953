#pragma once

class QSettings;

// `vm8kp --set-access-code`: replaces the access code of the tool-meter
// frames. The new code comes from standard input, never from the command
// line, where the process list and the shell's history would show it. On a
// terminal it is asked for twice without being shown; from a pipe or a file
// the first line is taken. A code that could not be typed into the skin
// list exactly (empty, blanks around it, control characters, a skin's name)
// is refused and nothing is written.
namespace ui::set_access_code {

enum ExitCode {
    kStored = 0,
    kRefused = 1,
    kWrongUsage = 2,
};

// Reads, checks and stores the code in settings; tells stdout where it went,
// stderr why not. Returns kStored or kRefused.
int fromStandardInput(QSettings &settings);

} // namespace ui::set_access_code
