/*
 * Keeps the bench's register of reference standards in the SQLite table reference_changes: every
 * change appends a row, and a serial's newest row is its current state. add() and retire() check
 * their input, open the connection lazily, refuse a newer schema, and read the current row through
 * find() under a write lock. They then append a row and commit, and only after the commit write a
 * configuration-change record to the given RecordStore. resolveForVerification() turns serials
 * into usable standards, refusing retired or overdue ones unless an override is given.
 * planReferences() and benchVerificationSetup() add the tool's ammeter when no current standard is
 * named. The rest reads the bench's temperature and humidity, honouring only a confirmation made
 * today.
 */
#include "records/references.h"

#include "records/audit.h"
#include "records/connections.h"
#include "records/record_store.h"
#include "records/schema.h"
#include "records/sql_util.h"
#include "records/tr.h"
#include "records/users.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace records {

using namespace detail;
using model::verify::Accuracy;
using model::verify::ReferenceKind;
using model::verify::ReferenceStandard;

namespace {

// Passed to openBenchSqlite as the register connection's busy timeout.
constexpr int kRegisterBusyTimeoutMs = 2000;
// Both limits count QString::size units; referenceProblem() applies them to the standard's texts
// and retire() applies the text limit to its reason.
constexpr int kMaxSerialLength = 64;
constexpr int kMaxTextLength = 200;

// The change value that marks a row as a retirement: writeChange() stores it and readRegister()
// compares against it.
const QString kRetired = QStringLiteral("retired");

QString nextRegisterConnection()
{
    // A process-wide atomic counter gives each References its own connection name (the first is
    // "-1"), so two registers never share a Qt database connection.
    static std::atomic<int> counter{0};
    return QStringLiteral("vm8kp-references-%1").arg(++counter);
}

bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        // The same character classes operatorNameProblem() refuses: controls, line and paragraph
        // separators, format characters and the C1 range.
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph || category == QChar::Other_Format
            || (c.unicode() >= 0x80 && c.unicode() <= 0x9f))
            return true;
    }
    return false;
}

QString registerDate(const QDate &d)
{
    // An invalid date gives an empty text, which dateOrNull() turns into SQL NULL.
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

QVariant dateOrNull(const QString &text)
{
    // A null QVariant of type QString binds as NULL rather than '', so calibrated_on and due are
    // NULL when the date is invalid.
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// The register's row as the audit trail keeps it: the reference and, once
// retired, that and why.
QString auditText(const RegisteredReference &entry)
{
    // Compact JSON of the standard; the retired flag and reason are added only for a retired
    // entry, so an active entry's text is just the standard's JSON.
    QJsonObject json = entry.standard.toJson();
    if (entry.retired) {
        json.insert(QStringLiteral("retired"), true);
        json.insert(QStringLiteral("retiredReason"), entry.retiredReason);
    }
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

QString auditSetting(const QString &serial)
{
    // Example: serial "R1" gives "references/R1"; recordOverdueOverrides() appends
    // "/overdue-override" to it.
    return QStringLiteral("references/") + serial;
}

// The values a certificate states: a change of one is a recalibration.
bool sameCalibration(const ReferenceStandard &a, const ReferenceStandard &b)
{
    // The serial is not compared, because both sides come from the same serial; a difference here
    // makes add() report Recalibrated.
    return a.certificate == b.certificate && a.calibratedOn == b.calibratedOn && a.due == b.due
           && a.accuracy == b.accuracy;
}

bool sameDescription(const ReferenceStandard &a, const ReferenceStandard &b)
{
    return a.model == b.model && a.maker == b.maker && a.kind == b.kind && a.range == b.range && a.unit == b.unit
           && a.traceability == b.traceability;
}

// A register row that a newer program or a hand wrote and this program
// cannot read as a reference.
QString unreadableRow(const QString &serial)
{
    // find() returns this as its error when the newest row of the asked serial could not be
    // parsed.
    return Tr::tr("参考标准 %1 的登记内容无法读取。").arg(serial);
}

struct RegisterRow {
    // When the kind or accuracy column cannot be parsed, readable is false and the entry keeps the
    // default kind or accuracy for that field.
    RegisteredReference entry;
    bool readable = true;
};

} // namespace

QString referenceChangeKey(ReferenceChange change)
{
    // The returned key is both the change column's value and the reason add() gives the audit
    // record; Unchanged shares the final return.
    switch (change) {
    case ReferenceChange::Added:
        return QStringLiteral("added");
    case ReferenceChange::Recalibrated:
        return QStringLiteral("recalibrated");
    case ReferenceChange::Updated:
        return QStringLiteral("updated");
    case ReferenceChange::Unchanged:
        break;
    }
    return QStringLiteral("unchanged");
}

// Nothing is opened here; every method calls open() first, so a register that is never used never
// touches the file.
References::References(const QString &databasePath) : path_(databasePath), connection_(nextRegisterConnection()) {}

References::~References()
{
    // The connection is dropped only when open() succeeded, since only then does it exist.
    if (open_)
        dropConnection(connection_);
}

bool References::open(QString *error)
{
    // open() can be called again safely; after a failure open_ stays false, so the next call tries
    // once more.
    if (open_)
        return true;
    if (!openBenchSqlite(connection_, path_, kRegisterBusyTimeoutMs, error))
        return false;
    open_ = true;
    return true;
}

namespace {

// The newest row of every serial, by serial.
std::optional<QList<RegisterRow>> readRegister(const QSqlDatabase &db, QString *error)
{
    // The subquery takes the highest id of each serial as its newest row, and the rows come sorted
    // by serial. A row with an unknown kind or accuracy is kept, marked unreadable, instead of
    // failing the whole read.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral(
            "SELECT serial, change, model, maker, kind, range_text, unit, accuracy, certificate, calibrated_on, due, "
            "traceability, reason, at_ms, by_name FROM reference_changes "
            "WHERE id IN (SELECT max(id) FROM reference_changes GROUP BY serial) ORDER BY serial"))) {
        *error = sqlError(q);
        return std::nullopt;
    }
    QList<RegisterRow> rows;
    while (q.next()) {
        RegisterRow row;
        RegisteredReference &e = row.entry;
        ReferenceStandard &r = e.standard;
        r.serial = q.value(0).toString();
        r.model = q.value(2).toString();
        r.maker = q.value(3).toString();
        const auto kind = model::verify::referenceKindFromKey(q.value(4).toString());
        r.range = q.value(5).toString();
        r.unit = q.value(6).toString();
        const auto accuracy = Accuracy::parse(q.value(7).toString());
        r.certificate = q.value(8).toString();
        r.calibratedOn = QDate::fromString(q.value(9).toString(), Qt::ISODate);
        r.due = QDate::fromString(q.value(10).toString(), Qt::ISODate);
        r.traceability = q.value(11).toString();
        // A serial counts as retired only while its newest row is a retirement; a later add() row
        // makes it active again. The reason column is read only for retirement rows.
        e.retired = q.value(1).toString() == kRetired;
        if (e.retired)
            e.retiredReason = q.value(12).toString();
        // at_ms holds milliseconds since the epoch, read back as a UTC time.
        e.changedAt = QDateTime::fromMSecsSinceEpoch(q.value(13).toLongLong(), QTimeZone::utc());
        e.changedBy = q.value(14).toString();
        row.readable = kind && accuracy;
        if (kind)
            r.kind = *kind;
        if (accuracy)
            r.accuracy = *accuracy;
        rows << row;
    }
    // An error while stepping through the rows discards what was read, so no partial register is
    // returned as if it were whole.
    if (q.lastError().isValid()) {
        *error = sqlError(q);
        return std::nullopt;
    }
    return rows;
}

} // namespace

// Unreadable rows are dropped without an error here, and retired ones are dropped unless
// withRetired is set.
std::optional<QList<RegisteredReference>> References::list(bool withRetired, QString *error)
{
    QString problem;
    if (!open(&problem)) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    const auto rows = readRegister(QSqlDatabase::database(connection_, false), &problem);
    if (!rows) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    QList<RegisteredReference> found;
    for (const RegisterRow &row : *rows) {
        // A row this program cannot understand is not offered for use.
        if (row.readable && (withRetired || !row.entry.retired))
            found << row.entry;
    }
    return found;
}

// nullopt with *error untouched means the serial is not registered; nullopt with *error set means
// the read failed or the row is unreadable. add() and retire() clear *error first so they can tell
// the two apart.
std::optional<RegisteredReference> References::find(const QString &serial, QString *error)
{
    QString problem;
    if (!open(&problem)) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    const auto rows = readRegister(QSqlDatabase::database(connection_, false), &problem);
    if (!rows) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    for (const RegisterRow &row : *rows) {
        // Only the argument is trimmed here; stored serials are already trimmed because add()
        // trims before writing.
        if (row.entry.standard.serial != serial.trimmed())
            continue;
        if (!row.readable) {
            if (error)
                *error = unreadableRow(row.entry.standard.serial);
            return std::nullopt;
        }
        return row.entry;
    }
    return std::nullopt;
}

QString References::defaultUnit(ReferenceKind kind)
{
    // Pressure has no default unit and gives an empty text.
    switch (kind) {
    case ReferenceKind::Millivolt:
        return QStringLiteral("mV");
    case ReferenceKind::Ohm:
        return QStringLiteral("Ω");
    case ReferenceKind::Current:
        return QStringLiteral("mA");
    case ReferenceKind::Pressure:
        break;
    }
    return QString();
}

QString References::referenceProblem(const ReferenceStandard &r)
{
    // Returns the first problem found, in this order: serial, model, the texts' characters and
    // lengths, unit, due date, date order, accuracy. The calibration date may be missing, but the
    // due date may not.
    const QString serial = r.serial.trimmed();
    if (serial.isEmpty())
        return Tr::tr("参考标准的编号不能为空。");
    if (serial.size() > kMaxSerialLength)
        return Tr::tr("参考标准的编号最多 %1 个字符。").arg(kMaxSerialLength);
    if (r.model.trimmed().isEmpty())
        return Tr::tr("参考标准 %1 需要型号。").arg(serial);
    const QList<std::pair<QString, QString>> texts{
        {Tr::tr("编号"), r.serial},       {Tr::tr("型号"), r.model}, {Tr::tr("制造商"), r.maker},
        {Tr::tr("量程"), r.range},        {Tr::tr("单位"), r.unit},  {Tr::tr("证书编号"), r.certificate},
        {Tr::tr("溯源"), r.traceability},
    };
    for (const auto &[label, text] : texts) {
        if (hasControlCharacters(text))
            return Tr::tr("参考标准的%1中不能有控制字符。").arg(label);
        if (text.size() > kMaxTextLength)
            return Tr::tr("参考标准的%1最多 %2 个字符。").arg(label).arg(kMaxTextLength);
    }
    if (r.unit.trimmed().isEmpty())
        return Tr::tr("参考标准 %1 需要准确度的单位。").arg(serial);
    if (!r.due.isValid())
        return Tr::tr("参考标准 %1 需要校准有效期。").arg(serial);
    if (r.calibratedOn.isValid() && r.calibratedOn > r.due)
        return Tr::tr("参考标准 %1 的校准日期（%2）晚于有效期（%3）。")
            .arg(serial, registerDate(r.calibratedOn), registerDate(r.due));
    // Both accuracy terms must be finite and not negative: a NaN or -0.1 is refused.
    if (!std::isfinite(r.accuracy.percentOfReading) || !std::isfinite(r.accuracy.fixed)
        || r.accuracy.percentOfReading < 0 || r.accuracy.fixed < 0)
        return Tr::tr("参考标准 %1 的准确度无效。").arg(serial);
    return QString();
}

// Appends one row inside the transaction its caller opened. The kind and accuracy go in as their
// text forms, which readRegister() parses back. The time is now in milliseconds, and the operator
// name is trimmed.
bool References::writeChange(const RegisteredReference &entry, const QString &change, const QString &reason,
                             const QString &by, QString *error)
{
    const ReferenceStandard &r = entry.standard;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral(
        "INSERT INTO reference_changes (serial, change, model, maker, kind, range_text, unit, accuracy, certificate, "
        "calibrated_on, due, traceability, reason, at_ms, by_name, os_user, host_name) VALUES (:serial, :change, "
        ":model, :maker, :kind, :range, :unit, :accuracy, :certificate, :calibrated, :due, :traceability, :reason, "
        ":at, :by, :os, :host)"));
    // Empty texts as '' (the columns are NOT NULL); a null QString binds as NULL.
    auto text = [](const QString &t) { return QVariant(t.isNull() ? QStringLiteral("") : t); };
    q.bindValue(QStringLiteral(":serial"), r.serial);
    q.bindValue(QStringLiteral(":change"), change);
    q.bindValue(QStringLiteral(":model"), text(r.model));
    q.bindValue(QStringLiteral(":maker"), text(r.maker));
    q.bindValue(QStringLiteral(":kind"), model::verify::referenceKindKey(r.kind));
    q.bindValue(QStringLiteral(":range"), text(r.range));
    q.bindValue(QStringLiteral(":unit"), text(r.unit));
    q.bindValue(QStringLiteral(":accuracy"), r.accuracy.text());
    q.bindValue(QStringLiteral(":certificate"), text(r.certificate));
    q.bindValue(QStringLiteral(":calibrated"), dateOrNull(registerDate(r.calibratedOn)));
    q.bindValue(QStringLiteral(":due"), dateOrNull(registerDate(r.due)));
    q.bindValue(QStringLiteral(":traceability"), text(r.traceability));
    q.bindValue(QStringLiteral(":reason"), text(reason));
    // The row's time is when it was written, not any date on the certificate.
    q.bindValue(QStringLiteral(":at"), QDateTime::currentMSecsSinceEpoch());
    q.bindValue(QStringLiteral(":by"), by.trimmed());
    q.bindValue(QStringLiteral(":os"), osUserName());
    q.bindValue(QStringLiteral(":host"), QSysInfo::machineHostName());
    if (!q.exec()) {
        *error = sqlError(q);
        return false;
    }
    return true;
}

std::optional<ReferenceChange> References::add(const ReferenceStandard &given, const QString &by, RecordStore &audit,
                                               QString *error)
{
    // Working on a copy: the serial is trimmed before it is checked, looked up and stored.
    ReferenceStandard reference = given;
    reference.serial = reference.serial.trimmed();
    // What the register keeps is the certificate's word, never a run's.
    reference.overrideBy.clear();
    reference.overrideReason.clear();
    if (const QString problem = referenceProblem(reference); !problem.isEmpty()) {
        *error = problem;
        return std::nullopt;
    }
    if (const QString problem = operatorNameProblem(by); !problem.isEmpty()) {
        *error = problem;
        return std::nullopt;
    }
    if (!open(error))
        return std::nullopt;
    const QSqlDatabase db = QSqlDatabase::database(connection_, false);
    // A database made by a newer program is refused before the write lock is taken.
    if (const SchemaCheck schema = readSchemaVersion(db, Dialect::Sqlite); schema.newer()) {
        *error = newerSchemaMessage(path_, schema.version);
        return std::nullopt;
    }
    // The check and the change in one write transaction: two programs
    // registering one serial at once see each other's row.
    if (!execute(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return std::nullopt;
    // ROLLBACK's own failure is ignored so that *error keeps the first problem; returning nullopt
    // lets every failure path write return rollback().
    auto rollback = [&db]() -> std::optional<ReferenceChange> {
        QString ignored;
        execute(db, QStringLiteral("ROLLBACK"), &ignored);
        return std::nullopt;
    };
    // Unlike list() and find(), add() writes *error without a null check, so a caller must pass
    // one.
    error->clear();
    const std::optional<RegisteredReference> existing = find(reference.serial, error);
    if (!error->isEmpty())
        return rollback();
    // Example: a changed due date gives Recalibrated even if the maker changed too; the same
    // certificate values with a new maker, or a retired entry, give Updated, which makes the entry
    // active again; otherwise Unchanged.
    ReferenceChange change = ReferenceChange::Added;
    if (existing) {
        const ReferenceStandard &old = existing->standard;
        if (!sameCalibration(old, reference))
            change = ReferenceChange::Recalibrated;
        else if (!sameDescription(old, reference) || existing->retired)
            change = ReferenceChange::Updated;
        else
            change = ReferenceChange::Unchanged;
    }
    // An unchanged entry writes no row and no audit record, and ends the transaction without an
    // error.
    if (change == ReferenceChange::Unchanged) {
        QString ignored;
        execute(db, QStringLiteral("ROLLBACK"), &ignored);
        return change;
    }
    RegisteredReference entry;
    entry.standard = reference;
    const QString key = referenceChangeKey(change);
    if (!writeChange(entry, key, QString(), by, error))
        return rollback();
    if (!execute(db, QStringLiteral("COMMIT"), error))
        return rollback();

    // The audit record comes after the COMMIT: if it fails, the register change stands and the
    // message says so. For a new serial the old text is empty.
    const QString uuid = recordConfigurationChange(
        audit, by, key,
        {SettingChange{auditSetting(reference.serial), existing ? auditText(*existing) : QString(), auditText(entry),
                       false}},
        error);
    if (uuid.isEmpty() || !error->isEmpty()) {
        *error = Tr::tr("参考标准 %1 已登记，但配置变更记录未能保存：%2").arg(reference.serial, *error);
        return std::nullopt;
    }
    return change;
}

bool References::retire(const QString &rawSerial, const QString &reason, const QString &by, RecordStore &audit,
                        QString *error)
{
    const QString serial = rawSerial.trimmed();
    // The reason must be non-empty once trimmed; its characters and length are checked on the text
    // as given, and it is stored trimmed.
    if (reason.trimmed().isEmpty()) {
        *error = Tr::tr("停用参考标准需要说明原因。");
        return false;
    }
    if (hasControlCharacters(reason) || reason.size() > kMaxTextLength) {
        *error = Tr::tr("停用原因中不能有控制字符，最多 %1 个字符。").arg(kMaxTextLength);
        return false;
    }
    if (const QString problem = operatorNameProblem(by); !problem.isEmpty()) {
        *error = problem;
        return false;
    }
    if (!open(error))
        return false;
    const QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (const SchemaCheck schema = readSchemaVersion(db, Dialect::Sqlite); schema.newer()) {
        *error = newerSchemaMessage(path_, schema.version);
        return false;
    }
    if (!execute(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    auto rollback = [&db] {
        QString ignored;
        execute(db, QStringLiteral("ROLLBACK"), &ignored);
        return false;
    };
    error->clear();
    const std::optional<RegisteredReference> existing = find(serial, error);
    if (!error->isEmpty())
        return rollback();
    if (!existing) {
        *error = Tr::tr("参考标准 %1 未登记。").arg(serial);
        return rollback();
    }
    // Retiring a serial twice is refused rather than writing a second retirement row.
    if (existing->retired) {
        *error = Tr::tr("参考标准 %1 已停用。").arg(serial);
        return rollback();
    }
    // The retirement row copies the current standard, so readRegister() still shows the retired
    // entry's description and certificate.
    RegisteredReference entry = *existing;
    entry.retired = true;
    entry.retiredReason = reason.trimmed();
    // The COMMIT is tried only when the insert succeeded; either failure rolls back the whole
    // transaction.
    if (!writeChange(entry, kRetired, entry.retiredReason, by, error) || !execute(db, QStringLiteral("COMMIT"), error))
        return rollback();

    const QString uuid = recordConfigurationChange(
        audit, by, entry.retiredReason,
        {SettingChange{auditSetting(serial), auditText(*existing), auditText(entry), false}}, error);
    if (uuid.isEmpty() || !error->isEmpty()) {
        *error = Tr::tr("参考标准 %1 已停用，但配置变更记录未能保存：%2").arg(serial, *error);
        return false;
    }
    return true;
}

ReferenceResolution References::resolveForVerification(const QStringList &serials, const QDate &today,
                                                       const std::optional<OverdueOverride> &override)
{
    ReferenceResolution resolution;
    // stop() empties the references, so a resolution that is not ready never carries a partial
    // list.
    auto stop = [&resolution](ReferenceResolution::Outcome outcome, const QString &problem) {
        resolution.outcome = outcome;
        resolution.problem = problem;
        resolution.references.clear();
        return resolution;
    };
    // An override with a blank reason is refused at once, even when no standard turns out to be
    // overdue.
    if (override && override->reason.trimmed().isEmpty())
        return stop(ReferenceResolution::Outcome::Invalid, Tr::tr("越过校准有效期使用参考标准需要说明原因。"));
    QStringList seen;
    QStringList refusals;
    for (const QString &raw : serials) {
        const QString serial = raw.trimmed();
        if (serial.isEmpty())
            return stop(ReferenceResolution::Outcome::Invalid, Tr::tr("参考标准的编号不能为空。"));
        // Serials are compared after trimming, so " A" and "A" count as the same serial given
        // twice.
        if (seen.contains(serial))
            return stop(ReferenceResolution::Outcome::Invalid, Tr::tr("参考标准 %1 指定了两次。").arg(serial));
        seen << serial;
        QString error;
        const std::optional<RegisteredReference> found = find(serial, &error);
        // An empty serial, a duplicate, an unreadable row or an unregistered serial stops at the
        // first one found. Retired and overdue standards are instead collected so all refusals
        // show together.
        if (!error.isEmpty())
            return stop(ReferenceResolution::Outcome::Unreadable, error);
        if (!found)
            return stop(ReferenceResolution::Outcome::Invalid, Tr::tr("参考标准 %1 未登记。").arg(serial));
        ReferenceStandard r = found->standard;
        if (found->retired) {
            refusals << Tr::tr("参考标准 %1 已停用（%2），不能用于校验。").arg(serial, found->retiredReason);
            continue;
        }
        // With an override, an overdue standard is kept and stamped with who allowed it and why;
        // recordOverdueOverrides() later writes that stamp to the audit record.
        if (r.overdue(today)) {
            if (!override) {
                refusals << Tr::tr("参考标准 %1 已过校准有效期（%2），不能用于校验。").arg(serial, registerDate(r.due));
                continue;
            }
            r.overrideBy = override->by.trimmed();
            r.overrideReason = override->reason.trimmed();
        }
        resolution.references << r;
    }
    // Example: serials A retired and B overdue, with no override, give Refused with two lines, one
    // per standard.
    if (!refusals.isEmpty())
        return stop(ReferenceResolution::Outcome::Refused, refusals.join(QLatin1Char('\n')));
    return resolution;
}

// ---- The tool's own ammeter ---------------------------------------------------

std::optional<Accuracy> ammeterAccuracy(const QSettings &settings, QString *problem)
{
    // The default text applies when the setting is absent; a text that does not parse gives
    // nullopt, and *problem names the setting and the parser's reason.
    const QString text = settings
                             .value(QLatin1String(setting::AmmeterAccuracy),
                                    QLatin1String(setting::DefaultAmmeterAccuracy))
                             .toString();
    QString why;
    const std::optional<Accuracy> accuracy = Accuracy::parse(text, &why);
    if (!accuracy && problem)
        *problem = Tr::tr("设置 %1 无效：%2").arg(QLatin1String(setting::AmmeterAccuracy), why);
    return accuracy;
}

ReferenceStandard toolAmmeter(const QString &toolVersion, const Accuracy &accuracy, const QDate &calibratedOn)
{
    ReferenceStandard r;
    // The tool names itself only by its version text.
    r.serial = toolVersion.trimmed().isEmpty() ? QStringLiteral("KR21") : toolVersion.trimmed();
    r.model = QStringLiteral("KR21");
    r.kind = ReferenceKind::Current;
    r.unit = QStringLiteral("mA");
    r.accuracy = accuracy;
    r.calibratedOn = calibratedOn;
    return r;
}

QList<ReferenceStandard> withToolAmmeter(QList<ReferenceStandard> references, const ReferenceStandard &ammeter)
{
    // The ammeter is appended only when no current standard is in the list, so a current standard
    // the operator named takes its place.
    const bool currentNamed = std::any_of(references.cbegin(), references.cend(),
                                          [](const ReferenceStandard &r) { return r.kind == ReferenceKind::Current; });
    if (!currentNamed)
        references << ammeter;
    return references;
}

QString recordOverdueOverrides(RecordStore &audit, const QList<ReferenceStandard> &references, QString *error)
{
    if (error)
        error->clear();
    // All overridden standards go into one configuration-change record. by and reason come from
    // the last one stamped; resolveForVerification() stamps them all from one override.
    QList<SettingChange> changes;
    QString by;
    QString reason;
    for (const ReferenceStandard &r : references) {
        if (r.overrideBy.isEmpty())
            continue;
        by = r.overrideBy;
        reason = r.overrideReason;
        changes << SettingChange{auditSetting(r.serial) + QStringLiteral("/overdue-override"), QString(),
                                 QStringLiteral("used past its due date %1").arg(registerDate(r.due)), false};
    }
    // Without an overridden standard nothing is written and the result is an empty uuid.
    if (changes.isEmpty())
        return QString();
    return recordConfigurationChange(audit, by, reason, changes, error);
}

std::optional<QList<ReferenceStandard>> planReferences(const QList<ReferenceStandard> &resolved,
                                                       const QString &toolVersion, const Accuracy &ammeterAccuracy,
                                                       RecordStore &audit, QString *error)
{
    const QList<ReferenceStandard> references = withToolAmmeter(resolved, toolAmmeter(toolVersion, ammeterAccuracy));
    QString problem;
    // The uuid is not used; only the problem text decides, and a failure to record the override
    // gives no plan.
    recordOverdueOverrides(audit, references, &problem);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    return references;
}

// ---- A verification started on the bench ---------------------------------------

BenchVerificationSetup benchVerificationSetup(const QSettings &settings, const QString &toolVersion, const QDate &today)
{
    BenchVerificationSetup setup;
    const QVariant chosen = settings.value(QLatin1String(setting::VerificationReferences));
    // The setting may hold a string list or a comma-separated text; each serial is trimmed, and
    // empty ones are removed.
    QStringList serials = chosen.typeId() == QMetaType::QStringList
                              ? chosen.toStringList()
                              : chosen.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString &s : serials)
        s = s.trimmed();
    serials.removeAll(QString());
    const std::optional<Accuracy> accuracy = ammeterAccuracy(settings, &setup.problem);
    // An unreadable ammeter accuracy ends the setup with its problem and no references.
    if (!accuracy)
        return setup;
    QList<ReferenceStandard> references;
    if (!serials.isEmpty()) {
        const QString path = StoreConfig::fromSettings(settings).localPath;
        // The register lives in the store's bench database, or the default path when none is set.
        References bench(path.isEmpty() ? StoreConfig::defaultLocalPath() : path);
        // No override is passed, so an overdue standard is refused here.
        const ReferenceResolution resolved = bench.resolveForVerification(serials, today);
        if (!resolved.ready()) {
            setup.problem = resolved.problem;
            return setup;
        }
        references = resolved.references;
    }
    setup.references = withToolAmmeter(references, toolAmmeter(toolVersion, *accuracy));
    setup.environment = benchEnvironment(settings, today);
    return setup;
}

// ---- The bench's conditions -------------------------------------------------

std::optional<double> parseCondition(Condition which, const QString &text, QString *problem)
{
    const bool temperature = which == Condition::Temperature;
    const double low = temperature ? -40 : 0;
    const double high = 100;
    bool ok = false;
    // Bounds are inclusive: temperature from -40 to 100, humidity from 0 to 100; " 23.5 " passes
    // after trimming. A NaN passes both comparisons, so only the isfinite check refuses it.
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < low || value > high) {
        if (problem)
            *problem = temperature ? Tr::tr("温度须为 -40 ~ 100 °C 的数值：%1").arg(text)
                                   : Tr::tr("湿度须为 0 ~ 100 %RH 的数值：%1").arg(text);
        return std::nullopt;
    }
    return value;
}

model::verify::Environment benchEnvironment(const QSettings &settings, const QDate &today)
{
    model::verify::Environment environment;
    const QString confirmed = settings.value(QLatin1String(setting::EnvironmentConfirmedAt)).toString().trimmed();
    // The confirmation may be a plain date or a timestamp; a timestamp counts on its local date.
    QDate day = QDate::fromString(confirmed, Qt::ISODate);
    if (!day.isValid()) {
        const QDateTime moment = QDateTime::fromString(confirmed, Qt::ISODateWithMs);
        if (moment.isValid())
            day = moment.toLocalTime().date();
    }
    // What the operator confirmed on another day says nothing about today.
    if (!day.isValid() || day != today)
        return environment;
    auto value = [&settings](Condition which, const char *key) -> std::optional<double> {
        const QVariant v = settings.value(QLatin1String(key));
        if (!v.isValid())
            return std::nullopt;
        // A missing or out-of-range value is simply absent, with no problem reported.
        return parseCondition(which, v.toString(), nullptr);
    };
    environment.temperature = value(Condition::Temperature, setting::EnvironmentTemperature);
    environment.humidity = value(Condition::Humidity, setting::EnvironmentHumidity);
    // The source is set only when at least one value was taken.
    if (!environment.empty())
        environment.source = QStringLiteral("bench");
    return environment;
}

model::verify::Environment runEnvironment(const std::optional<double> &temperature,
                                          const std::optional<double> &humidity, const QSettings &settings,
                                          const QDate &today)
{
    // Typed values replace the bench's wholly: with only one typed, the other stays absent instead
    // of being taken from the settings.
    if (!temperature && !humidity)
        return benchEnvironment(settings, today);
    model::verify::Environment environment;
    environment.temperature = temperature;
    environment.humidity = humidity;
    environment.source = QStringLiteral("typed");
    return environment;
}

} // namespace records
