#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

class QSettings;

namespace cli {

// "procedure example [-o FILE]" and "procedure check FILE": the production
// line's procedure file; "stations": the stations the settings name and the
// ports they are on now.
struct ProcedureCommand {
    QStringList args; // the command and what follows it ("procedure", "check", FILE)
    bool json = false;
    QString output;    // -o
    QStringList given; // the options given, by name ("o", "json", ...)
};

// procedure: 0 written / valid; 2 wrong usage or a procedure with problems
// (every one named); 3 the file could not be written.
// stations: 0 (a station not connected is shown as such).
int runProcedureCommand(const ProcedureCommand &command, std::FILE *out = stdout, std::FILE *err = stderr);
int runStationsCommand(const ProcedureCommand &command, const QSettings &settings, std::FILE *out = stdout,
                       std::FILE *err = stderr);

} // namespace cli
