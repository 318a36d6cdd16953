#include "cli/cli_operator.h"

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

CliOperator::CliOperator(std::FILE *err) : err_(err), terminal_(isatty(fileno(err)) != 0) {}

void CliOperator::writeLine(const QString &text)
{
    finishProgress();
    lastLine_ = text;
    std::fprintf(err_, "%s\n", text.toLocal8Bit().constData());
    std::fflush(err_);
}

void CliOperator::showStatus(const QString &text)
{
    // A status that repeats (every live read says "读取正常。") says nothing new.
    if (quiet_ || text.isEmpty() || text == lastStatus_ || text == lastLine_)
        return;
    lastStatus_ = text;
    writeLine(text);
}

void CliOperator::showProgress(int value, int maximum)
{
    if (!terminal_ || quiet_)
        return;
    if (value <= 0 || maximum <= 0) {
        finishProgress();
        return;
    }
    constexpr int kWidth = 30;
    const int filled = value * kWidth / maximum;
    std::fprintf(err_, "\r[%s%s] %3d%%", QByteArray(filled, '#').constData(),
                 QByteArray(kWidth - filled, ' ').constData(), value * 100 / maximum);
    std::fflush(err_);
    barShown_ = true;
}

void CliOperator::finishProgress()
{
    if (!barShown_)
        return;
    std::fprintf(err_, "\r%*s\r", 40, "");
    barShown_ = false;
}

void CliOperator::message(const QString &text)
{
    messages_ << text;
    // An operation that stops shows its reason as status and as message:
    // one line says it.
    if (text == lastLine_)
        return;
    writeLine(text);
}

bool CliOperator::ask(const QString &question)
{
    writeLine(question + QStringLiteral(" (no)"));
    return false;
}

int CliOperator::choose(const QString &question, const QStringList &answers)
{
    writeLine(question + QStringLiteral(" (%1)").arg(answers.value(0)));
    return 0;
}

bool CliOperator::keepWaiting(const QString &text, int elapsedMs, int limitMs)
{
    Q_UNUSED(elapsedMs);
    Q_UNUSED(limitMs);
    // Once a wait: the live readings' own texts come between the steps.
    if (!waitShown_ && !quiet_)
        writeLine(text);
    waitShown_ = true;
    return true;
}
