/*
 * Signs a record for one reviewer by checking the meaning, that the bench has users, and the
 * reviewer's name, password and role, then loading the record and appending a "review" event
 * through the store. Each check that fails returns at once with problem set, and the outcome keeps
 * a refusal (Refused) apart from a store or user-list failure (NotSaved).
 */
#include "records/review.h"

#include "records/record_store.h"
#include "records/tr.h"

namespace records {

ReviewOutcome signRecord(RecordStore &store, Users &users, const ReviewRequest &request, QString *problem)
{
    if (request.meaning != QLatin1String("reviewed") && request.meaning != QLatin1String("approved")) {
        *problem = Tr::tr("签名的含义只能是 reviewed（已审核）或 approved（已批准）。");
        return ReviewOutcome::Refused;
    }
    QString error;
    const bool haveUsers = users.signInRequired(&error);
    // signInRequired reports failure through error rather than its return value, so a failed read
    // of the users is NotSaved, not Refused.
    if (!error.isEmpty()) {
        *problem = error;
        return ReviewOutcome::NotSaved;
    }
    if (!haveUsers) {
        *problem = Tr::tr("此工作台没有用户：审核和批准需要先添加用户。");
        return ReviewOutcome::Refused;
    }
    const std::optional<User> reviewer = users.signIn(request.name, request.password, Role::Reviewer, problem);
    if (!reviewer)
        return ReviewOutcome::Refused;
    bool notFound = false;
    const std::optional<Record> record = store.continueRecord(request.recordUuid, &error, &notFound);
    if (!record) {
        *problem = error;
        // notFound keeps a missing record (Refused) apart from a store that could not read it
        // (NotSaved).
        return notFound ? ReviewOutcome::Refused : ReviewOutcome::NotSaved;
    }
    const bool approval = request.meaning == QLatin1String("approved");
    // The header's operator name is trimmed, so stray spaces around it do not hide a
    // self-approval.
    const bool self = record->header.operatorName.trimmed() == reviewer->name;
    if (approval && self && !request.allowSelfApproval) {
        *problem = Tr::tr("%1 执行了这次校准，不能批准自己的记录。").arg(reviewer->name);
        return ReviewOutcome::Refused;
    }
    Event review;
    review.kind = QString::fromLatin1(kind::Review);
    review.data = {{QStringLiteral("meaning"), request.meaning},
                   {QStringLiteral("by"), reviewer->name},
                   {QStringLiteral("printedName"), reviewer->name},
                   {QStringLiteral("role"), roleKey(reviewer->role)}};
    if (approval && self)
        review.data.insert(QStringLiteral("selfApproval"), true);
    // A signature counts once it is in the bench's database.
    if (!store.append(record->uuid, review) || store.unsaved() > 0) {
        *problem = store.lastError();
        return ReviewOutcome::NotSaved;
    }
    // problem is cleared only when the signature is saved.
    problem->clear();
    return ReviewOutcome::Signed;
}

} // namespace records
