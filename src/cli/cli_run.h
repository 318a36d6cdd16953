#pragma once

#include "records/record_store.h"

#include <QString>
#include <QStringList>

#include <cstdio>

class QSettings;

namespace cli {

// "run FILE --station S [--station S ...]": the production procedure on
// every station at once (see model::production::LineRunner).
struct RunCommand {
    QStringList args; // after "run": the procedure file
    bool json = false;
    QStringList stations;    // --station, in order
    bool simulator = false;  // each station an in-process simulated tool of its own
    bool nominal = false;    // --nominal
    QString referenceSource; // --reference-source: "serial", "operator", "nominal"; empty: from the others
    QString operatorName;    // who works, as signed in (or --operator / the setting)
    QString operatorRole;
    records::StoreConfig storeConfig; // where each station's store keeps the records
    QString language;                 // "zh", "en": the documents' language
    int forwardWaitS = 0;
};

// Checks the procedure whole and the stations first (2, nothing sent),
// then the records (3 when the store cannot keep them, nothing sent), and
// runs every station's board. Returns the line's exit status: 0 every board
// passed, 1 some board failed, 3 some board could not be completed.
// store is the bench's store of this run, for its refusal and the
// documents.
// summaryPrinted: with json, whether the run's own summary document went
// out; error: what stopped it before it began.
int runLineCommand(const RunCommand &command, const QSettings &settings, records::RecordStore &store,
                   bool *summaryPrinted = nullptr, QString *error = nullptr, std::FILE *out = stdout,
                   std::FILE *err = stderr);

} // namespace cli
