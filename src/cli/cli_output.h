#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdio>

// What the commands of vm8kp-cli write: their results on out, their
// messages on err, each line in the local encoding and flushed at once, so
// that a script reading both sees them in order.
namespace cli {

// text as it is, in the local encoding.
void print(std::FILE *f, const QString &text);
// A JSON document on one line.
void printJson(std::FILE *f, const QJsonObject &object);
// "vm8kp-cli: PROBLEM" on a line of its own.
void printError(std::FILE *err, const QString &problem);
// printError, then returns exit (see cli_exit.h).
int fail(std::FILE *err, int exit, const QString &problem);
// "vm8kp-cli: PROBLEM", a blank line and the command's usage text; returns
// the exit status of wrong usage.
int usageError(std::FILE *err, const QString &problem, const char *usageText);

} // namespace cli
