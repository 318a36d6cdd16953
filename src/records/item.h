#pragma once

#include "records/record_types.h"

namespace records::detail {

// One thing handed to the store: a record's header (seq 0) or one of its
// events (seq 1, 2, ...).
struct Item {
    QString recordUuid;
    int seq = 0;
    RecordHeader header; // when seq is 0
    Event event;         // when seq > 0
};

} // namespace records::detail
