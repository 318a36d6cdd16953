/*
 * Reads one line from standard input under a byte limit, optionally with the terminal's echo
 * turned off. readLine creates a HiddenTyping only when hiding is asked for and stdin is a
 * terminal, so echo is off before the prompt is written and comes back when the optional is
 * destroyed on return. On POSIX, the saved terminal settings and the terminalChanged flag are
 * file-scope state shared with a signal handler, which restores the settings before the signal's
 * default action ends the process.
 */
#include "ui/window/console_input.h"

#include <QtGlobal>

#include <csignal>
#include <cstdio>
#include <optional>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Switches the terminal's echo off for its lifetime. Only this class knows
// the platform.
class HiddenTyping {
public:
    HiddenTyping();
    ~HiddenTyping();
    HiddenTyping(const HiddenTyping &) = delete;
    HiddenTyping &operator=(const HiddenTyping &) = delete;

private:
#ifdef Q_OS_WIN
    HANDLE input_ = INVALID_HANDLE_VALUE;
    DWORD savedMode_ = 0;
    bool active_ = false;
#endif
};

#ifdef Q_OS_WIN

HiddenTyping::HiddenTyping()
{
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    // GetConsoleMode fails when stdin is no console; active_ then stays false and the destructor
    // changes nothing.
    if (input_ != INVALID_HANDLE_VALUE && GetConsoleMode(input_, &savedMode_))
        active_ = SetConsoleMode(input_, savedMode_ & ~DWORD(ENABLE_ECHO_INPUT)) != 0;
}

HiddenTyping::~HiddenTyping()
{
    if (!active_)
        return;
    SetConsoleMode(input_, savedMode_);
    // The console did not echo the Enter key either.
    std::fputc('\n', stderr);
}

#else

// What the terminal was before the echo went off, for the signal handler.
struct termios savedTerminal;
volatile std::sig_atomic_t terminalChanged = 0;

// Puts the saved settings back, then restores the default action and raises the signal again, so
// the process still ends as that signal would have ended it.
extern "C" void restoreTerminalAndDie(int signalNumber)
{
    if (terminalChanged)
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

HiddenTyping::HiddenTyping()
{
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        return;
    // Handlers go in before echo is switched off; a signal arriving in between finds
    // terminalChanged still 0 and leaves the terminal alone.
    for (int s : kEndingSignals)
        std::signal(s, restoreTerminalAndDie);
    struct termios hidden = savedTerminal;
    hidden.c_lflag &= ~tcflag_t(ECHO);
    // The Enter key still moves on to the next line.
    hidden.c_lflag |= ECHONL;
    // Anything typed ahead was shown already; it is not taken as the code.
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden) == 0)
        terminalChanged = 1;
}

HiddenTyping::~HiddenTyping()
{
    if (terminalChanged) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        terminalChanged = 0;
    }
    for (int s : kEndingSignals)
        std::signal(s, SIG_DFL);
}

#endif

} // namespace

namespace ui::console {

bool stdinIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

ReadResult readLine(qsizetype maxBytes, bool hideTyping, const char *prompt)
{
    std::optional<HiddenTyping> hidden;
    if (hideTyping && stdinIsTerminal())
        hidden.emplace();
    if (prompt) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
    }

    ReadResult result;
    bool tooLong = false;
    bool sawAnything = false;
    for (;;) {
        const int c = std::getc(stdin);
        if (c == EOF) {
            if (std::ferror(stdin)) {
                result.status = ReadStatus::Error;
                // A read error drops any partial line already stored.
                result.line.clear();
                return result;
            }
            break;
        }
        sawAnything = true;
        if (c == '\n')
            break;
        // Keeps up to maxBytes + 1 bytes so a CR before the LF can still be chopped: with maxBytes
        // 4, "abcd\r\n" stores "abcd\r", chops to "abcd" and passes, while "abcde\n" stores five
        // bytes and gives TooLong. Bytes past that are still read to the line end but dropped.
        if (result.line.size() < maxBytes + 1)
            result.line.append(char(c));
        else
            tooLong = true;
    }
    if (result.line.endsWith('\r'))
        result.line.chop(1);
    if (tooLong || result.line.size() > maxBytes) {
        result.status = ReadStatus::TooLong;
        result.line.clear();
    } else {
        // A lone "\n" is a Line with empty text; EndOfInput only when the input ended before any
        // byte.
        result.status = sawAnything ? ReadStatus::Line : ReadStatus::EndOfInput;
    }
    return result;
}

} // namespace ui::console
