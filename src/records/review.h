#pragma once

#include "records/users.h"

#include <QByteArray>
#include <QString>

namespace records {

class RecordStore;

// A reviewer's electronic signature on a record: who, when (the store's
// time of the event), and what it means ("reviewed" or "approved").
struct ReviewRequest {
    QString recordUuid;
    QString meaning;                // "reviewed" or "approved"
    QString name;                   // the reviewer, signing in for this signature
    QByteArray password;            // asked again for every signature
    bool allowSelfApproval = false; // the bench setting records/allowSelfApproval
};

enum class ReviewOutcome {
    Signed,   // the "review" event is in the bench's database
    Refused,  // wrong name or password, role, meaning, self-approval, no such record
    NotSaved, // the store could not take it
};

// Signs the record with a "review" event appended through the store (the
// record is not changed). Only reviewers and administrators sign; the one
// who performed a calibration does not approve it unless the bench allows
// it, and then the event says "selfApproval". problem says why when not
// signed.
ReviewOutcome signRecord(RecordStore &store, Users &users, const ReviewRequest &request, QString *problem);

} // namespace records
