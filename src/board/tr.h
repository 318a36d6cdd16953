#pragma once

#include "text/translated.h"

namespace core::board {

// The texts of this floor, translated where they are made (text/translated.h).
class Tr {
    VM8KP_DECLARE_TR_FUNCTIONS(board)
};

} // namespace core::board
