#pragma once

#include <QByteArray>

// Lines typed or piped into the program's console tasks (setting the access
// code). The one place that knows how a terminal is told not to show what
// is typed.
namespace ui::console {

// True when standard input is a terminal (someone typing), false for a pipe
// or a file.
bool stdinIsTerminal();

enum class ReadStatus {
    Line,       // a line, without its line end (LF or CR LF)
    EndOfInput, // nothing before the end of the input
    TooLong,    // the line was longer than allowed; read to its end and dropped
    Error,
};

struct ReadResult {
    ReadStatus status = ReadStatus::Error;
    QByteArray line;
};

// One line of standard input, at most maxBytes long. With hideTyping and a
// terminal on standard input, what is typed is not shown; the terminal is
// put back as it was afterwards, also when the program is interrupted. A
// prompt goes to stderr only once the terminal has stopped showing typing,
// so that nothing typed in answer to it can show.
ReadResult readLine(qsizetype maxBytes, bool hideTyping, const char *prompt = nullptr);

} // namespace ui::console
