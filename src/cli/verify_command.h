#pragma once

#include "model/verification/verification.h"

#include <QString>

class QCommandLineOption;
class QCommandLineParser;

#include <optional>

// What vm8kp-cli verify needs besides the model: the terminal it may ask on
// and the table it prints.

// Whether standard input is a terminal (somebody who can answer).
bool inputIsTerminal();

// Asks on the terminal what the reference instrument shows. "n" takes the
// nominal value, recorded as not measured; an empty line asks again; "q"
// or the end of input cancels.
std::optional<model::Verification::Reference> askReference(const model::Verification::Prompt &p);
// --nominal on a terminal: waits until the operator has set the point's
// nominal value (Enter), which is recorded as not measured; "q" or the end
// of input cancels.
std::optional<model::Verification::Reference> waitForNominalReference(const model::Verification::Prompt &p);
// --references on a terminal: waits until the operator has set the point
// (Enter); false when "q" or the end of input cancels.
bool waitForGivenReference(const model::Verification::Prompt &p, double reference);

// The run as a table, one line a point, the verdict below.
QString verificationTable(const model::Verification::Result &r);

// verify's options that choose the order of the points (--procedure), the
// decision rule (--decision-rule) and the tolerances (--tolerance-kind,
// --value-tolerance, --current-tolerance: one magnitude in the kind's unit,
// "LOWER,UPPER" when asymmetric), put over the bench's settings in plan.
// --tolerance-kind needs both magnitudes (their unit changes with the
// kind); a magnitude alone keeps the settings' kind. Empty when they are
// fine, else the problem (a usage error).
struct JudgementOptions {
    const QCommandLineOption &procedure;
    const QCommandLineOption &decisionRule;
    const QCommandLineOption &toleranceKind;
    const QCommandLineOption &valueTolerance;
    const QCommandLineOption &currentTolerance;
};
QString judgementFromOptions(const QCommandLineParser &parser, const JudgementOptions &options,
                             model::Verification::Plan &plan);
