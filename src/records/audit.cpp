/*
 * Writes and reads the configuration audit trail kept in a RecordStore. recordConfigurationChange
 * turns the changed settings into one record: a header, one ConfigurationChanged event per change,
 * and an Ended event. auditTrail pages through the configuration records in a time window and
 * flattens their change events, oldest first. recordSettingsDrift compares the current settings
 * with the last value the trail holds for each tracked key and records any difference.
 * correctionChange checks a FIELD=VALUE correction against a record and returns the old and new
 * value, or a refusal text.
 */
#include "records/audit.h"

#include "records/record_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>

#include <algorithm>
#include <cmath>

namespace records {

QString recordConfigurationChange(RecordStore &store, const QString &operatorName, const QString &reason,
                                  const QList<SettingChange> &changes, QString *error)
{
    if (error)
        error->clear();
    QList<Event> events;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const SettingChange &c : changes) {
        // An unchanged plain setting is skipped, but a secret one is recorded whenever it is
        // passed. If nothing is left, no record is started and the empty string is returned.
        if (!c.secret && c.oldValue == c.newValue)
            continue;
        Event e;
        e.kind = QString::fromLatin1(kind::ConfigurationChanged);
        // Every event of the record, the Ended one included, carries the same timestamp.
        e.at = now;
        e.data.insert(QStringLiteral("setting"), c.setting);
        // A secret's value, old or new, never goes into a record.
        if (c.secret) {
            e.data.insert(QStringLiteral("changed"), true);
        } else {
            e.data.insert(QStringLiteral("old"), c.oldValue);
            e.data.insert(QStringLiteral("new"), c.newValue);
        }
        e.data.insert(QStringLiteral("reason"), reason.trimmed());
        events << e;
    }
    if (events.isEmpty())
        return QString();

    RecordHeader header;
    header.productType = QString::fromLatin1(kConfigurationProduct);
    header.hostName = QSysInfo::machineHostName();
    header.operatorName = operatorName.trimmed();
    header.startedAt = now;
    const QString uuid = store.beginRecord(header);
    // An empty uuid means the record could not be started.
    if (uuid.isEmpty()) {
        if (error)
            *error = store.lastError();
        return QString();
    }
    bool stored = true;
    // append is called before stored is tested, so every event is still tried after a failure. The
    // uuid is returned even when some appends failed, with error set.
    for (const Event &e : std::as_const(events))
        stored = store.append(uuid, e) && stored;
    Event ended;
    ended.kind = QString::fromLatin1(kind::Ended);
    ended.at = now;
    ended.data = {{QStringLiteral("reason"), QString::fromLatin1(kConfigurationProduct)}};
    stored = store.append(uuid, ended) && stored;
    if (!stored && error)
        *error = store.lastError();
    return uuid;
}

QList<AuditEntry> auditTrail(RecordStore &store, const QDateTime &from, const QDateTime &to, QString *error)
{
    if (error)
        error->clear();
    Filter filter;
    filter.configuration = true;
    filter.from = from;
    filter.to = to;
    QStringList uuids;
    // Fetches 1000 summaries per page. Example: with 2500 matches the offsets are 0, 1000 and
    // 2000, and the loop ends at 2500. An error on a page that still carries rows does not stop
    // the loop.
    for (int offset = 0;;) {
        const Page page = store.list(filter, offset, 1000);
        if (!page.error.isEmpty() && page.rows.isEmpty()) {
            if (error)
                *error = page.error;
            return {};
        }
        for (const Summary &s : page.rows)
            uuids << s.uuid;
        offset += int(page.rows.size());
        if (page.rows.isEmpty() || offset >= page.total)
            break;
    }
    QList<AuditEntry> entries;
    // The list is newest first; the trail reads oldest first.
    std::reverse(uuids.begin(), uuids.end());
    for (const QString &uuid : std::as_const(uuids)) {
        QString problem;
        const std::optional<Record> r = store.record(uuid, &problem);
        // One unreadable record makes the whole trail fail with an empty list.
        if (!r) {
            if (error)
                *error = problem.isEmpty() ? QStringLiteral("The record %1 could not be read.").arg(uuid) : problem;
            return {};
        }
        for (const Event &e : r->events) {
            if (e.kind != QLatin1String(kind::ConfigurationChanged))
                continue;
            AuditEntry a;
            a.recordUuid = r->uuid;
            a.at = e.at;
            a.operatorName = r->header.operatorName;
            a.hostName = r->header.hostName;
            a.setting = e.data.value(QStringLiteral("setting")).toString();
            // For a secret entry only the "changed" flag is stored, so its old and new values read
            // as empty strings.
            a.secret = e.data.value(QStringLiteral("changed")).toBool();
            a.oldValue = e.data.value(QStringLiteral("old")).toString();
            a.newValue = e.data.value(QStringLiteral("new")).toString();
            a.reason = e.data.value(QStringLiteral("reason")).toString();
            entries << a;
        }
    }
    return entries;
}

// Records a change for each tracked setting whose current value differs from what the trail knows.
// A failed trail read records nothing and returns the empty string.
QString recordSettingsDrift(RecordStore &store, const QSettings &settings, const QString &operatorName, QString *error)
{
    if (error)
        error->clear();
    QString problem;
    const QList<AuditEntry> trail = auditTrail(store, QDateTime(), QDateTime(), &problem);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return QString();
    }
    QList<SettingChange> changes;
    for (const char *key : {setting::RecordsUrl, setting::VerificationPoints, setting::ValueTolerance,
                            setting::CurrentTolerance, setting::ValueToleranceKind, setting::CurrentToleranceKind,
                            setting::ValueToleranceLower, setting::ValueToleranceUpper, setting::CurrentToleranceLower,
                            setting::CurrentToleranceUpper, setting::DecisionRule, setting::Procedure}) {
        const QString name = QString::fromLatin1(key);
        const QVariant stored = settings.value(name);
        // A list kept as "0,25,50" may come back as a string list.
        QString now = stored.typeId() == QMetaType::QStringList ? stored.toStringList().join(QLatin1Char(','))
                                                                : stored.toString();
        // A password has no place in the settings, and none in the records.
        static const QRegularExpression password(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://[^:@/]*):[^@/]*@"));
        if (name == QLatin1String(setting::RecordsUrl))
            now.replace(password, QStringLiteral("\\1:(password)@"));
        // The trail is oldest first, so the last match is the value most recently recorded.
        std::optional<QString> known;
        for (const AuditEntry &a : trail) {
            if (a.setting == name)
                known = a.newValue;
        }
        // A known value counts as changed when it differs. A setting that was never recorded
        // counts only if it is now non-empty.
        if (known ? *known != now : !now.isEmpty())
            changes << SettingChange{name, known.value_or(QString()), now, false};
    }
    if (changes.isEmpty())
        return QString();
    return recordConfigurationChange(store, operatorName, QStringLiteral("changed outside the program"), changes,
                                     error);
}

// ---- Corrections ----------------------------------------------------------------

namespace {

// The record header fields that headerValue can read and correctionChange can correct.
const QStringList kHeaderFields = {QStringLiteral("operatorName"), QStringLiteral("boardId"),
                                   QStringLiteral("productType"), QStringLiteral("toolVersion")};

QString headerValue(const RecordHeader &h, const QString &field)
{
    if (field == QLatin1String("operatorName"))
        return h.operatorName;
    if (field == QLatin1String("boardId"))
        return h.boardId;
    if (field == QLatin1String("productType"))
        return h.productType;
    // Every field that is not named above falls through to toolVersion; correctionChange only
    // passes names from kHeaderFields.
    return h.toolVersion;
}

} // namespace

QStringList correctableFields()
{
    return kHeaderFields
           + QStringList{QStringLiteral("verification.SEQ.N.reference"),
                         QStringLiteral("verification.SEQ.N.measuredValue"),
                         QStringLiteral("verification.SEQ.N.measuredCurrent")};
}

std::optional<FieldChange> correctionChange(const Record &record, const QString &assignment, QString *problem)
{
    const auto refuse = [problem](const QString &text) -> std::optional<FieldChange> {
        *problem = text;
        return std::nullopt;
    };
    // -1 means there is no '=', and 0 means the field name is empty; both are refused.
    const qsizetype eq = assignment.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return refuse(QStringLiteral("--set takes FIELD=VALUE, not \"%1\"").arg(printable(assignment)));
    const QString field = assignment.left(eq);
    const QString value = assignment.mid(eq + 1);
    const QString allowed = QStringLiteral("the fields that can be corrected are %1")
                                .arg(correctableFields().join(QStringLiteral(", ")));

    if (kHeaderFields.contains(field)) {
        if (value.trimmed().isEmpty())
            return refuse(QStringLiteral("--set %1 needs a value").arg(field));
        // Every header field's value is checked with operatorNameProblem.
        if (const QString bad = operatorNameProblem(value); !bad.isEmpty())
            return refuse(QStringLiteral("--set %1: %2").arg(field, bad));
        const QString old = headerValue(record.header, field);
        // A value equal to the stored one is refused, so a correction always changes something.
        if (old == value.trimmed())
            return refuse(QStringLiteral("--set %1: the record already holds \"%2\"").arg(field, printable(old)));
        return FieldChange{field, old, value.trimmed()};
    }

    // The sequence number has 1 to 9 digits and the point number 1 to 5, neither with a leading
    // zero, so toInt always fits. Example: "verification.3.2.reference" gives seq 3, point 2, key
    // reference.
    static const QRegularExpression pointField(QStringLiteral(
        "^verification\\.([1-9]\\d{0,8})\\.([1-9]\\d{0,4})\\.(reference|measuredValue|measuredCurrent)$"));
    const QRegularExpressionMatch m = pointField.match(field);
    if (!m.hasMatch())
        return refuse(QStringLiteral("\"%1\" cannot be corrected; %2").arg(printable(field), allowed));
    const int seq = m.captured(1).toInt();
    const int point = m.captured(2).toInt();
    const QString key = m.captured(3);
    const auto event = std::find_if(record.events.cbegin(), record.events.cend(),
                                    [seq](const Event &e) { return e.seq == seq; });
    if (event == record.events.cend() || event->kind != QLatin1String(kind::Verification))
        return refuse(QStringLiteral("--set %1: event %2 of the record is no verification").arg(field).arg(seq));
    const QJsonArray points = event->data.value(QStringLiteral("points")).toArray();
    // Points are numbered from 1; point 1 is index 0.
    if (point > points.size())
        return refuse(QStringLiteral("--set %1: the verification has %2 points").arg(field).arg(points.size()));
    const QJsonObject p = points.at(point - 1).toObject();
    if (!p.contains(key))
        return refuse(
            QStringLiteral("--set %1: point %2 of the verification has no %3").arg(field).arg(point).arg(key));
    bool ok = false;
    // The new value must be a finite number, and the old one is the point's value as it stands.
    const double number = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return refuse(QStringLiteral("--set %1: \"%2\" is no number").arg(field, printable(value)));
    return FieldChange{field, p.value(key), number};
}

} // namespace records
