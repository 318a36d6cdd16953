#pragma once

#include "records/record_types.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace records {

class RecordStore;

// ---- The audit trail of the bench's configuration ----------------------------

// One setting as it was and as it is now. A secret (the access code) keeps
// neither value: its change is recorded as "changed" only.
struct SettingChange {
    QString setting; // the settings key, e.g. "verification/points"
    QString oldValue;
    QString newValue;
    bool secret = false;
};

// The setting keys the audit trail names (the settings file's own keys).
namespace setting {
inline constexpr char VerificationPoints[] = "verification/points";
inline constexpr char ValueTolerance[] = "verification/valueTolerance";
inline constexpr char CurrentTolerance[] = "verification/currentTolerance";
// How a verification judges its points and in which order it measures them.
inline constexpr char ValueToleranceKind[] = "verification/valueToleranceKind";
inline constexpr char CurrentToleranceKind[] = "verification/currentToleranceKind";
inline constexpr char ValueToleranceLower[] = "verification/valueToleranceLower";
inline constexpr char ValueToleranceUpper[] = "verification/valueToleranceUpper";
inline constexpr char CurrentToleranceLower[] = "verification/currentToleranceLower";
inline constexpr char CurrentToleranceUpper[] = "verification/currentToleranceUpper";
inline constexpr char DecisionRule[] = "verification/decisionRule";
inline constexpr char Procedure[] = "verification/procedure";
inline constexpr char RecordsUrl[] = "records/databaseUrl";
inline constexpr char Operator[] = "records/operator";
inline constexpr char AccessCode[] = "meters/accessCode";
} // namespace setting

// Records a change of the bench's configuration: a configuration record
// (product type kConfigurationProduct, no board) by this operator with one
// "configuration-changed" event per setting that really changed and an
// "ended" event. Settings whose old and new values are equal are left out;
// when none is left, nothing is written and the result is empty with no
// error. Returns the record's uuid; empty with error saying why when the
// store refuses. reason may be empty.
QString recordConfigurationChange(RecordStore &store, const QString &operatorName, const QString &reason,
                                  const QList<SettingChange> &changes, QString *error = nullptr);

// Settings changed outside the program (a settings file edited by hand):
// each of these settings whose value differs from the newest value the
// audit trail holds for it is recorded as a change, with the reason
// "changed outside the program". A setting the trail has never seen is
// recorded when it holds a value. Returns the uuid of the record made,
// empty when nothing changed or the store refused (error says why).
QString recordSettingsDrift(RecordStore &store, const QSettings &settings, const QString &operatorName,
                            QString *error = nullptr);

// One change as the audit trail lists it.
struct AuditEntry {
    QString recordUuid;
    QDateTime at;
    QString operatorName;
    QString hostName;
    QString setting;
    QString oldValue;
    QString newValue;
    bool secret = false; // old and new are not kept, only that it changed
    QString reason;
};

// The configuration changes from (inclusive) to (exclusive), oldest first;
// invalid bounds: no bound. Empty with error set when the store could not
// answer.
QList<AuditEntry> auditTrail(RecordStore &store, const QDateTime &from, const QDateTime &to, QString *error = nullptr);

// ---- Corrections that carry data ----------------------------------------------

// A value a correction puts right: the field, its value in the corrected
// record and the value it should have had.
struct FieldChange {
    QString field;
    QJsonValue oldValue;
    QJsonValue newValue;
};

// The fields a correction may set:
//   operatorName, boardId, productType, toolVersion   the record's header
//   verification.SEQ.N.reference                      the reference of point N (from 1)
//   verification.SEQ.N.measuredValue                  ... its measured value
//   verification.SEQ.N.measuredCurrent                ... and its measured loop current
// where SEQ is the verification event's number in the record (records show).
QStringList correctableFields();

// "FIELD=VALUE" read against the record it corrects; nothing, with problem
// naming the allowed fields or what is wrong, when it cannot be set.
std::optional<FieldChange> correctionChange(const Record &record, const QString &assignment, QString *problem);

} // namespace records
