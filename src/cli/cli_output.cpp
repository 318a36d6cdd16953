/*
 * Every write goes through one helper that puts the bytes out and flushes at once. Text is
 * converted to the local 8-bit encoding, JSON goes out as one compact line, and errors carry the
 * program's name before the exit status is handed back.
 */
#include "cli/cli_output.h"

#include "cli/cli_exit.h"

#include <QByteArray>
#include <QJsonDocument>

namespace cli {

namespace {

void write(std::FILE *f, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
    std::fflush(f);
}

} // namespace

void print(std::FILE *f, const QString &text)
{
    write(f, text.toLocal8Bit());
}

void printJson(std::FILE *f, const QJsonObject &object)
{
    write(f, QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

void printError(std::FILE *err, const QString &problem)
{
    print(err, QStringLiteral("vm8kp-cli: %1\n").arg(problem));
}

int fail(std::FILE *err, int exit, const QString &problem)
{
    printError(err, problem);
    return exit;
}

int usageError(std::FILE *err, const QString &problem, const char *usageText)
{
    print(err, QStringLiteral("vm8kp-cli: %1\n\n").arg(problem) + QString::fromLatin1(usageText));
    return kExitUsage;
}

} // namespace cli
