#pragma once

#include "model/verification/verification.h"

#include <QString>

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
