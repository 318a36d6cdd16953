#pragma once

#include "model/verification/reference_standard.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace records {

class RecordStore;

// The settings of the references and the bench's conditions (the bench's
// settings file).
namespace setting {
// The serials of the references chosen for the last verification, "S1,S2".
inline constexpr char VerificationReferences[] = "verification/references";
// The tool's ammeter's accuracy, "P%+F" in mA; without a k it is rectangular.
inline constexpr char AmmeterAccuracy[] = "references/ammeterAccuracy";
inline constexpr char DefaultAmmeterAccuracy[] = "0.01%+0.0015";
// The bench's temperature (°C) and humidity (%RH) as the operator
// confirmed them, and when (ISO 8601 date or date and time).
inline constexpr char EnvironmentTemperature[] = "environment/temperature";
inline constexpr char EnvironmentHumidity[] = "environment/humidity";
inline constexpr char EnvironmentConfirmedAt[] = "environment/confirmedAt";
} // namespace setting

// One reference standard of the register as it stands now.
struct RegisteredReference {
    model::verify::ReferenceStandard standard;
    bool retired = false;
    QString retiredReason;
    QDateTime changedAt; // its newest change (UTC)
    QString changedBy;   // ... by whom
};

// What adding a reference did to the register.
enum class ReferenceChange {
    Added,        // a serial not registered before
    Recalibrated, // its certificate, dates or accuracy changed
    Updated,      // only what describes it changed, or a retired one came back
    Unchanged,    // it was registered just so: nothing recorded
};
// "added", "recalibrated", "updated", "unchanged".
QString referenceChangeKey(ReferenceChange change);

// An administrator lets references past their due date be used for one run.
struct OverdueOverride {
    QString by; // the signed-in administrator
    QString reason;
};

// The references a verification is to be measured with, or why it must
// not start.
struct ReferenceResolution {
    enum class Outcome {
        Ready,      // references holds them, in the order named
        Invalid,    // a serial not registered, named twice, or empty (wrong usage)
        Refused,    // retired, or past its due date without an override
        Unreadable, // the register could not be read
    };
    Outcome outcome = Outcome::Ready;
    QList<model::verify::ReferenceStandard> references;
    QString problem; // the words for the operator, one refusal a line
    bool ready() const { return outcome == Outcome::Ready; }
};

// The bench's register of reference standards, kept in the records
// database beside the users. A change is a new row holding the reference
// as it stands after it, with who made it, when, the account and the host:
// rows are never changed or removed, so the certificate a reference had on
// any day can be told afterwards. Every change is also an audit event of
// the bench's configuration (audit.h), by the same hand.
//
// Only a hand that may change the bench's configuration changes the
// register: an administrator once the bench has users; callers check.
class References {
public:
    // The bench's database (StoreConfig::localPath or its default).
    explicit References(const QString &databasePath);
    ~References();
    References(const References &) = delete;
    References &operator=(const References &) = delete;

    // The references in service, or all with the retired ones, by serial;
    // nullopt (and error says why) when the database cannot be read.
    std::optional<QList<RegisteredReference>> list(bool withRetired = false, QString *error = nullptr);
    // The reference of this serial, retired or not; nothing when it is
    // not registered (error says why when the register could not be read,
    // or its row could not be understood).
    std::optional<RegisteredReference> find(const QString &serial, QString *error = nullptr);

    // Registers a reference, or for a serial already registered records
    // its recalibration (or new description) and puts a retired one back
    // into service. The previous row stays, and the audit event keeps the
    // old values too. Nothing, with error saying why, when the reference is
    // refused (referenceProblem), the database cannot be written, or the
    // audit event could not be kept (the register has changed then).
    std::optional<ReferenceChange> add(const model::verify::ReferenceStandard &reference, const QString &by,
                                       RecordStore &audit, QString *error);
    // Takes a reference out of service for reason. False, with error, for
    // a serial that is not registered or already retired, an empty reason,
    // or a database that cannot be written.
    bool retire(const QString &serial, const QString &reason, const QString &by, RecordStore &audit, QString *error);

    // The references named for a verification on the day today, as the
    // register holds them. A retired one is refused; one past its due date
    // is refused unless override says who lets it be used and why (it then
    // carries overrideBy and overrideReason). Nothing is written.
    ReferenceResolution resolveForVerification(const QStringList &serials, const QDate &today,
                                               const std::optional<OverdueOverride> &override = std::nullopt);

    // Why the register cannot take this reference; empty when it can: a
    // serial (at most 64 characters) and a model, no control characters
    // in any text, a valid due date, a calibration date not after it, a
    // unit.
    static QString referenceProblem(const model::verify::ReferenceStandard &reference);
    // The unit of a kind's accuracy when none is given: "mV", "Ω", "mA";
    // empty for a pressure, whose unit must be said.
    static QString defaultUnit(model::verify::ReferenceKind kind);

private:
    bool open(QString *error);
    bool writeChange(const RegisteredReference &entry, const QString &change, const QString &reason, const QString &by,
                     QString *error);

    QString path_;
    QString connection_;
    bool open_ = false;
};

// ---- The tool's own ammeter ---------------------------------------------------

// The ammeter's accuracy from the setting references/ammeterAccuracy (its
// default when not set); nothing, and problem says why, when the setting
// cannot be read.
std::optional<model::verify::Accuracy> ammeterAccuracy(const QSettings &settings, QString *problem);
// The tool's ammeter as a reference of kind "current" in mA: identified by
// the tool's version text (what the tool answers on connection).
// calibratedOn: the meter's last calibration, when known.
model::verify::ReferenceStandard toolAmmeter(const QString &toolVersion, const model::verify::Accuracy &accuracy,
                                             const QDate &calibratedOn = QDate());
// The references with the tool's ammeter added, unless one of them already
// measures the current.
QList<model::verify::ReferenceStandard> withToolAmmeter(QList<model::verify::ReferenceStandard> references,
                                                        const model::verify::ReferenceStandard &ammeter);

// Records that an administrator let references past their due date be used
// (each reference carrying overrideBy): one configuration record by the
// administrator, an event per such reference with its due date and the
// reason. Returns its uuid; empty when no reference was overridden, or
// the store refused (error says why).
QString recordOverdueOverrides(RecordStore &audit, const QList<model::verify::ReferenceStandard> &references,
                               QString *error = nullptr);

// The references a verification's plan carries, as the CLI and the window
// start one: those resolved for it, with the tool's ammeter (named by
// toolVersion, of the accuracy set) unless one of them measures the
// current; an administrator's override is on the audit trail before the
// run. Nothing, and error says why, when the override could not be
// recorded: the run must not start then.
std::optional<QList<model::verify::ReferenceStandard>>
planReferences(const QList<model::verify::ReferenceStandard> &resolved, const QString &toolVersion,
               const model::verify::Accuracy &ammeterAccuracy, RecordStore &audit, QString *error);

// ---- A verification started on the bench ---------------------------------------

// What a verification started in the window measures with: the references
// chosen last (setting verification/references, "S1,S2"), as the register
// in the bench's database (the setting records/localPath, or its default)
// holds them on the day today, then the tool's ammeter named by the tool's
// version text; and the bench's conditions (benchEnvironment). problem says
// why the run must not start: a chosen reference not registered, retired
// or past its due date (no override here), the register unreadable, the
// ammeter's accuracy setting unreadable. Nothing is written.
struct BenchVerificationSetup {
    QList<model::verify::ReferenceStandard> references;
    model::verify::Environment environment;
    QString problem;
};
BenchVerificationSetup benchVerificationSetup(const QSettings &settings, const QString &toolVersion,
                                              const QDate &today);

// ---- The bench's conditions -------------------------------------------------

enum class Condition { Temperature, Humidity };
// A typed temperature (°C, −40..100) or humidity (%RH, 0..100); nothing,
// and problem says why, for anything else.
std::optional<double> parseCondition(Condition which, const QString &text, QString *problem);
// The conditions the bench's settings hold, when the operator confirmed
// them on the day today (source "bench"); empty otherwise. A value that
// is no number in its range is left out.
model::verify::Environment benchEnvironment(const QSettings &settings, const QDate &today);
// The conditions of one run: typed ones (source "typed") when either was
// typed, else the bench's.
model::verify::Environment runEnvironment(const std::optional<double> &temperature,
                                          const std::optional<double> &humidity, const QSettings &settings,
                                          const QDate &today);

} // namespace records
