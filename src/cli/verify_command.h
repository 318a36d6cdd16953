#pragma once

#include "model/verification.h"

#include <QString>

#include <optional>

// What vm8kp-cli verify needs besides the model: the terminal it may ask on
// and the table it prints.

// Whether standard input is a terminal (somebody who can answer).
bool inputIsTerminal();

// Asks on the terminal what the reference instrument shows; an empty line
// takes the nominal value, "q" or the end of input cancels.
std::optional<double> askReference(const model::Verification::Prompt &p);

// The run as a table, one line a point, the verdict below.
QString verificationTable(const model::Verification::Result &r);
