#pragma once

#include "records/references.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <optional>

class QSettings;

namespace records {
class RecordStore;
}

namespace cli {

// "references add|list|retire": the bench's register of reference standards.
struct ReferencesCommand {
    QStringList args; // after "references"
    bool json = false;
    bool all = false; // --all: list the retired ones too
    QString serial;
    QString model;
    QString maker;
    QString kind;
    QString range;
    QString unit;
    QString accuracy;
    QString certificate;
    QString calibrated;
    QString due;
    QString traceability;
    QString reason;
    // Which options were given at all: "serial", "model", "maker", "kind",
    // "range", "unit", "accuracy", "certificate", "calibrated", "due",
    // "traceability", "reason", "all".
    QStringList given;
};

// Who changes the register and where its audit events go, asked only once
// the command is known to be well formed.
struct ReferencesHands {
    // The name of who changes it (a signed-in administrator, or on a bench
    // without users the operator named); nothing when refused, and problem
    // says why.
    std::function<std::optional<QString>(QString *problem)> whoChanges;
    // The store that keeps the audit event; null, and problem says why,
    // when it cannot keep one now.
    std::function<records::RecordStore *(QString *problem)> audit;
};

// 0 done; 2 wrong usage or refused (a serial not registered, already
// retired, bad input: nothing changed); 3 the register or the audit could
// not be read or written. With json a failure prints
// {"ok":false,"exit":N,"error":"..."}.
int runReferencesCommand(const ReferencesCommand &command, records::References &references,
                         const ReferencesHands &hands, std::FILE *out = stdout, std::FILE *err = stderr);

// A date as the register takes it: exactly YYYY-MM-DD.
std::optional<QDate> parseReferenceDate(const QString &text);

// What verify takes about its references and the bench's conditions.
struct VerifyReferenceOptions {
    QStringList serials;                   // --reference SERIAL ...
    std::optional<QString> overrideReason; // --override-overdue REASON
    std::optional<QString> temperature;    // --temperature C
    std::optional<QString> humidity;       // --humidity PCT
};

// verify's references and conditions, checked before the tool is looked
// for. exit is 0 when the run may go on; else the run stops with it and
// problem says why (2: bad input, a serial not registered, an override on
// a bench without an administrator; 1: a reference retired or past its due
// date; 3: the register or a setting could not be read).
struct VerifyReferences {
    int exit = 0;
    QString problem;
    QList<model::verify::ReferenceStandard> references; // as registered, without the tool's ammeter
    model::verify::Accuracy ammeterAccuracy;
    model::verify::Environment environment;
    bool overrideNeeded = false; // some reference is past its due date and an override was asked for
};
VerifyReferences checkVerifyReferences(const VerifyReferenceOptions &options, const QSettings &settings,
                                       records::References &references, const QDate &today, bool benchHasUsers);
// Once the administrator has signed in: the references with the override
// applied to those past their due date.
VerifyReferences overrideVerifyReferences(const VerifyReferenceOptions &options, VerifyReferences checked,
                                          records::References &references, const QDate &today,
                                          const QString &administrator);

} // namespace cli
