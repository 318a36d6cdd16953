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

    // The item's link in its record's hash chain (see chain.h), as the
    // bench's database holds it; empty until the bench's database has
    // written the item, and for records made before chaining.
    struct Link {
        QString benchId;
        QByteArray publicKey;    // of benchId, sent to the server with a header
        QByteArray text;         // the canonical bytes
        QByteArray previousHash; // of the link before (empty for a header)
        QByteArray hash;
        QByteArray signature;
        QString dataText; // an event's data exactly as stored
    } link;
};

} // namespace records::detail
