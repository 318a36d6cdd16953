#pragma once

#include "text/translated.h"

namespace core::tool_link {

// The texts of this floor, translated where they are made (text/translated.h).
class Tr {
    VM8KP_DECLARE_TR_FUNCTIONS(tool_link)
};

} // namespace core::tool_link
