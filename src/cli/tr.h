#pragma once

#include "text/translated.h"

namespace cli {

// The texts of this floor, translated where they are made (text/translated.h).
class Tr {
    VM8KP_DECLARE_TR_FUNCTIONS(cli)
};

} // namespace cli
