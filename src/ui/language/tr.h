#pragma once

#include "text/translated.h"

namespace ui {

// The texts the window sets from code, translated where they are made
// (text/translated.h); the forms' texts have their own retranslateUi.
class Tr {
    VM8KP_DECLARE_TR_FUNCTIONS(ui)
};

} // namespace ui
