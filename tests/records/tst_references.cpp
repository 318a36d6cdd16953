// The bench's register of reference standards: a round trip, a
// recalibration that keeps the old certificate, retiring, what it refuses,
// which references a verification may use, the tool's ammeter, the bench's
// conditions, the records a recall finds, and the register added to a
// database of the version before.

#include "records/audit.h"
#include "records/record_store.h"
#include "records/references.h"
#include "records/schema.h"
#include "records/sql_util.h"
#include "records/users.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace records;
using model::verify::Accuracy;
using model::verify::ReferenceKind;
using model::verify::ReferenceStandard;

namespace {

// Opens a private SQLite connection to the file, runs one statement and returns the first column
// of its first row. It returns an invalid QVariant when the statement fails or yields no row, and
// then puts the driver's error text into error if one is given. The tests use it to read and write
// tables directly, outside References and RecordStore.
QVariant rawValue(const QString &path, const QString &sql, QString *error = nullptr)
{
    const QString name = QStringLiteral("raw-references");
    QVariant value;
    {
        // The connection name is fixed, so the connection must be removed before the next call can
        // add it again.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        if (q.exec(sql) && q.next())
            value = q.value(0);
        else if (error)
            *error = q.lastError().text();
        // The handle lives in its own block so it is destroyed before removeDatabase. Qt expects
        // no handle to a connection to remain when it is removed.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

// Builds a valid millivolt reference that passes every check add makes. It was calibrated a month
// before today and is due eleven months after it, so it is in service whatever day the test runs.
// Tests copy it and change one field at a time.
ReferenceStandard calibrator(const QString &serial = QStringLiteral("S-100"))
{
    ReferenceStandard r;
    r.serial = serial;
    r.model = QStringLiteral("MC6");
    r.maker = QStringLiteral("Beamex");
    r.kind = ReferenceKind::Millivolt;
    r.range = QStringLiteral("0..100 mV");
    r.unit = QStringLiteral("mV");
    // The result of parse is dereferenced unchecked, so this text must stay parseable. It carries
    // a coverage factor k=2, unlike the rectangular default used for the tool's ammeter.
    r.accuracy = *Accuracy::parse(QStringLiteral("0.01%+0.002;k=2"));
    r.certificate = QStringLiteral("CNAS-2026-0001");
    r.calibratedOn = QDate::currentDate().addMonths(-1);
    r.due = QDate::currentDate().addMonths(11);
    r.traceability = QStringLiteral("NIM");
    return r;
}

} // namespace

// init runs before every test function and before every data row. Each case therefore starts with
// an empty database in a new temporary directory, and no case sees another's references, records
// or audit entries.
class TestReferences : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Replacing the pointer deletes the previous directory together with the database and key
        // files in it.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        path_ = dir_->filePath(QStringLiteral("records.sqlite"));
    }

    void roundTripRecalibrationAndRetire();
    void refusesBadReferences_data();
    void refusesBadReferences();
    void resolvesForVerification_data();
    void resolvesForVerification();
    void toolAmmeterUnlessACurrentReferenceIsNamed();
    void conditions_data();
    void conditions();
    void listFindsTheRecordsThatNamedAReference_data();
    void listFindsTheRecordsThatNamedAReference();
    void migratesFromTheVersionBefore();

private:
    // The record store and the register share one database file, and the key file sits beside it.
    // The retry interval is ten minutes.
    StoreConfig config() const
    {
        StoreConfig c;
        c.localPath = path_;
        c.keyPath = path_ + QStringLiteral(".key");
        c.retryIntervalMs = 600000;
        return c;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

void TestReferences::roundTripRecalibrationAndRetire()
{
    RecordStore store(config());
    References references(path_);
    QString error;
    const ReferenceStandard first = calibrator();
    // find returns the stored standard together with who last changed it. Comparing the JSON
    // checks every field at once.
    QCOMPARE(references.add(first, QStringLiteral("admin"), store, &error), ReferenceChange::Added);
    auto found = references.find(QStringLiteral("S-100"), &error);
    QVERIFY2(found, qPrintable(error));
    QCOMPARE(found->standard.toJson(), first.toJson());
    QCOMPARE(found->changedBy, QStringLiteral("admin"));
    QVERIFY(!found->retired);

    // The same again changes nothing and records nothing.
    QCOMPARE(references.add(first, QStringLiteral("admin"), store, &error), ReferenceChange::Unchanged);

    // A new certificate: a recalibration; the old one stays in the row
    // before and in the audit trail.
    ReferenceStandard second = first;
    // The certificate changes, and with it the dates and accuracy of the new calibration. add
    // classes this as Recalibrated rather than Updated.
    second.certificate = QStringLiteral("CNAS-2027-0002");
    second.calibratedOn = QDate::currentDate();
    second.due = QDate::currentDate().addYears(1);
    second.accuracy = *Accuracy::parse(QStringLiteral("0.005%+0.001;k=2"));
    QCOMPARE(references.add(second, QStringLiteral("admin"), store, &error), ReferenceChange::Recalibrated);
    QCOMPARE(references.find(QStringLiteral("S-100"))->standard.toJson(), second.toJson());
    // Only the model changes and the certificate stays the same, so add reports Updated. The
    // change row for this keeps the current certificate number.
    ReferenceStandard renamed = second;
    renamed.model = QStringLiteral("MC6-R");
    QCOMPARE(references.add(renamed, QStringLiteral("admin"), store, &error), ReferenceChange::Updated);

    // The result of add also works as a truth value: true when the reference is stored, false when
    // it is refused. The refusal tests rely on this.
    QVERIFY2(references.add(calibrator(QStringLiteral("S-200")), QStringLiteral("admin"), store, &error),
             qPrintable(error));
    QVERIFY2(
        references.retire(QStringLiteral("S-200"), QStringLiteral("dropped"), QStringLiteral("boss"), store, &error),
        qPrintable(error));
    // A second retire of the same serial is refused. The message carries the already-retired
    // fragment, and an unregistered serial gets the not-registered fragment.
    QVERIFY(
        !references.retire(QStringLiteral("S-200"), QStringLiteral("again"), QStringLiteral("boss"), store, &error));
    QVERIFY2(error.contains(QStringLiteral("已停用")), qPrintable(error));
    QVERIFY(!references.retire(QStringLiteral("S-300"), QStringLiteral("x"), QStringLiteral("boss"), store, &error));
    QVERIFY2(error.contains(QStringLiteral("未登记")), qPrintable(error));
    // A reason made only of spaces counts as no reason, so the retirement is refused.
    QVERIFY(!references.retire(QStringLiteral("S-100"), QStringLiteral("  "), QStringLiteral("boss"), store, &error));

    // list(false) leaves out retired references. list(true) includes them, and S-200 comes second
    // there, still showing the reason and the operator who retired it.
    const auto inService = references.list(false, &error);
    QVERIFY(inService);
    QCOMPARE(inService->size(), 1);
    QCOMPARE(inService->first().standard.serial, QStringLiteral("S-100"));
    const auto all = references.list(true, &error);
    QVERIFY(all);
    QCOMPARE(all->size(), 2);
    QVERIFY(all->at(1).retired);
    QCOMPARE(all->at(1).retiredReason, QStringLiteral("dropped"));
    QCOMPARE(all->at(1).changedBy, QStringLiteral("boss"));

    // Every change a row, never rewritten.
    QCOMPARE(rawValue(path_, QStringLiteral("SELECT group_concat(serial || ':' || change || ':' || certificate, ',') "
                                            "FROM reference_changes"))
                 .toString(),
             QStringLiteral("S-100:added:CNAS-2026-0001,S-100:recalibrated:CNAS-2027-0002,"
                            "S-100:updated:CNAS-2027-0002,S-200:added:CNAS-2026-0001,S-200:retired:CNAS-2026-0001"));
    // The register's change table refuses UPDATE and DELETE at the database itself. The refusal
    // holds even against a connection that bypasses References.
    for (const char *sql : {"UPDATE reference_changes SET due = '2099-01-01'", "DELETE FROM reference_changes"}) {
        QString refused;
        rawValue(path_, QString::fromLatin1(sql), &refused);
        QVERIFY2(refused.contains(QStringLiteral("append-only")), sql);
    }

    // The audit trail: one change a configuration record, by its hand, the
    // old values kept.
    const QList<AuditEntry> trail = auditTrail(store, {}, {}, &error);
    // The trail has five entries, one for each change row above. The unchanged add wrote none. The
    // second entry is the recalibration, and its old and new values are the full standard as JSON,
    // so the replaced certificate stays readable.
    QCOMPARE(trail.size(), 5);
    QCOMPARE(trail[1].setting, QStringLiteral("references/S-100"));
    QCOMPARE(trail[1].operatorName, QStringLiteral("admin"));
    QCOMPARE(trail[1].reason, QStringLiteral("recalibrated"));
    QCOMPARE(QJsonDocument::fromJson(trail[1].oldValue.toUtf8()).object().value(QStringLiteral("certificate")),
             QJsonValue(QStringLiteral("CNAS-2026-0001")));
    QCOMPARE(QJsonDocument::fromJson(trail[1].newValue.toUtf8()).object().value(QStringLiteral("certificate")),
             QJsonValue(QStringLiteral("CNAS-2027-0002")));
    // The fifth entry is the retirement. Its operator is the retiring user and its reason is the
    // retire reason, and the new value has retired set to true.
    QCOMPARE(trail[4].operatorName, QStringLiteral("boss"));
    QCOMPARE(trail[4].reason, QStringLiteral("dropped"));
    QVERIFY(QJsonDocument::fromJson(trail[4].newValue.toUtf8()).object().value(QStringLiteral("retired")).toBool());

    // A retired reference comes back into service when it is added again.
    QCOMPARE(references.add(calibrator(QStringLiteral("S-200")), QStringLiteral("admin"), store, &error),
             ReferenceChange::Updated);
    QVERIFY(!references.find(QStringLiteral("S-200"))->retired);
}

// Each row changes one field of an otherwise valid reference. problem is a fragment that the
// refusal message must contain.
void TestReferences::refusesBadReferences_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem");
    QTest::newRow("no serial") << "serial"
                               << "  "
                               << "编号不能为空";
    // 65 characters, one more than the length the message names as the limit.
    QTest::newRow("serial too long") << "serial" << QString(65, QLatin1Char('x')) << "最多 64";
    QTest::newRow("no model") << "model"
                              << ""
                              << "需要型号";
    // An ESC terminal sequence in the model and a right-to-left override (U+202E) in the
    // certificate are both refused under the same control-character fragment.
    QTest::newRow("control in model") << "model"
                                      << "MC6\x1b[2J"
                                      << "控制字符";
    QTest::newRow("bidi in certificate") << "certificate" << QStringLiteral("A\u202eB") << "控制字符";
    QTest::newRow("no unit") << "unit"
                             << ""
                             << "单位";
    // An empty text parses to an invalid QDate, so the reference has no due date.
    QTest::newRow("no due date") << "due"
                                 << ""
                                 << "有效期";
    // A calibration date far in the future lies after the due date, which calibrator sets eleven
    // months ahead.
    QTest::newRow("calibrated after due") << "calibratedOn"
                                          << "2099-01-01"
                                          << "晚于有效期";
}

// Nothing of a refused reference is stored or audited.
void TestReferences::refusesBadReferences()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, problem);
    ReferenceStandard r = calibrator();
    // Any field not named here falls through to calibratedOn.
    if (field == QLatin1String("serial"))
        r.serial = value;
    else if (field == QLatin1String("model"))
        r.model = value;
    else if (field == QLatin1String("certificate"))
        r.certificate = value;
    else if (field == QLatin1String("unit"))
        r.unit = value;
    else if (field == QLatin1String("due"))
        r.due = QDate::fromString(value, Qt::ISODate);
    else
        r.calibratedOn = QDate::fromString(value, Qt::ISODate);
    RecordStore store(config());
    References references(path_);
    QString error;
    QVERIFY(!references.add(r, QStringLiteral("admin"), store, &error));
    QVERIFY2(error.contains(problem), qPrintable(error));
    // A refusal leaves the register empty and writes no audit entry.
    QCOMPARE(references.list(true)->size(), 0);
    QCOMPARE(auditTrail(store, {}, {}).size(), 0);
}

// outcome is held as an int so the column needs no metatype for the enum. problem is a fragment of
// the message, and an empty string matches any message, including an empty one.
void TestReferences::resolvesForVerification_data()
{
    QTest::addColumn<QStringList>("serials");
    QTest::addColumn<bool>("override");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("problem");
    using O = ReferenceResolution::Outcome;
    // Yesterday's date in ISO form, as it appears in the full overdue message checked by that row.
    const QString overdueDue = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    QTest::newRow("none") << QStringList{} << false << int(O::Ready) << "";
    QTest::newRow("in service") << QStringList{"GOOD", "AMP"} << false << int(O::Ready) << "";
    // A reference due today still counts as Ready, so the due date itself is inside the valid
    // period.
    QTest::newRow("due today is still good") << QStringList{"TODAY"} << false << int(O::Ready) << "";
    QTest::newRow("not registered") << QStringList{"GOOD", "NOPE"} << false << int(O::Invalid) << "NOPE 未登记";
    // " GOOD" is trimmed before comparison, so it names GOOD a second time.
    QTest::newRow("named twice") << QStringList{"GOOD", " GOOD"} << false << int(O::Invalid) << "指定了两次";
    QTest::newRow("overdue") << QStringList{"GOOD", "OLD"} << false << int(O::Refused)
                             << QStringLiteral("参考标准 OLD 已过校准有效期（%1），不能用于校验。").arg(overdueDue);
    // The override lets an overdue reference through but cannot bring back a retired one: GONE
    // stays Refused with or without it.
    QTest::newRow("overdue, overridden") << QStringList{"OLD"} << true << int(O::Ready) << "";
    QTest::newRow("retired") << QStringList{"GONE"} << false << int(O::Refused) << "GONE 已停用（broken）";
    QTest::newRow("retired, overridden") << QStringList{"GONE"} << true << int(O::Refused) << "已停用";
}

void TestReferences::resolvesForVerification()
{
    QFETCH(QStringList, serials);
    QFETCH(bool, override);
    QFETCH(int, outcome);
    QFETCH(QString, problem);
    RecordStore store(config());
    References references(path_);
    QString error;
    const QDate today = QDate::currentDate();
    ReferenceStandard good = calibrator(QStringLiteral("GOOD"));
    ReferenceStandard amp = calibrator(QStringLiteral("AMP"));
    amp.kind = ReferenceKind::Current;
    amp.unit = QStringLiteral("mA");
    ReferenceStandard dueToday = calibrator(QStringLiteral("TODAY"));
    dueToday.due = today;
    ReferenceStandard old = calibrator(QStringLiteral("OLD"));
    old.calibratedOn = today.addYears(-1);
    old.due = today.addDays(-1);
    // Registers five references in service, then retires GONE with the reason "broken", which the
    // retired row expects in its message.
    for (const ReferenceStandard &r : {good, amp, dueToday, old, calibrator(QStringLiteral("GONE"))})
        QVERIFY2(references.add(r, QStringLiteral("admin"), store, &error), qPrintable(error));
    QVERIFY(
        references.retire(QStringLiteral("GONE"), QStringLiteral("broken"), QStringLiteral("admin"), store, &error));

    // The override is passed only on the overridden rows. Everywhere else it is nullopt.
    const ReferenceResolution resolved = references.resolveForVerification(
        serials, today,
        override ? std::optional<OverdueOverride>(OverdueOverride{QStringLiteral("boss"), QStringLiteral("urgent")})
                 : std::nullopt);
    QCOMPARE(int(resolved.outcome), outcome);
    QVERIFY2(resolved.problem.contains(problem), qPrintable(resolved.problem));
    // A result that is not ready carries no references, so a caller cannot use a partial list.
    if (!resolved.ready()) {
        QVERIFY(resolved.references.isEmpty());
        return;
    }
    // Resolved references come back in the order they were named, with the serials trimmed, one
    // for each serial.
    QCOMPARE(resolved.references.size(), serials.size());
    for (int i = 0; i < serials.size(); ++i) {
        const ReferenceStandard &r = resolved.references[i];
        QCOMPARE(r.serial, serials[i].trimmed());
        QCOMPARE(r.certificate, QStringLiteral("CNAS-2026-0001"));
        // Only a reference past its due date carries the override.
        const bool overdue = r.serial == QLatin1String("OLD");
        QCOMPARE(r.overrideBy, overdue ? QStringLiteral("boss") : QString());
        QCOMPARE(r.overrideReason, overdue ? QStringLiteral("urgent") : QString());
        // overrideBy appears in the JSON only on the overdue reference that carries it.
        QVERIFY(!r.toJson().contains(QStringLiteral("overrideBy")) || overdue);
    }
    // The override goes on the audit trail, by the administrator.
    const QString uuid = recordOverdueOverrides(store, resolved.references, &error);
    QCOMPARE(uuid.isEmpty(), !override);
    if (override) {
        const QList<AuditEntry> trail = auditTrail(store, {}, {});
        QCOMPARE(trail.last().setting, QStringLiteral("references/OLD/overdue-override"));
        QCOMPARE(trail.last().operatorName, QStringLiteral("boss"));
        QCOMPARE(trail.last().reason, QStringLiteral("urgent"));
        // The entry's new value includes the due date that was overridden.
        QVERIFY(trail.last().newValue.contains(old.due.toString(Qt::ISODate)));
    }
}

void TestReferences::toolAmmeterUnlessACurrentReferenceIsNamed()
{
    // The settings file starts empty, so the first call returns the built-in default accuracy.
    QSettings settings(dir_->filePath(QStringLiteral("bench.conf")), QSettings::IniFormat);
    QString problem;
    const std::optional<Accuracy> standard = ammeterAccuracy(settings, &problem);
    QVERIFY(standard);
    QCOMPARE(standard->text(), QStringLiteral("0.01%+0.0015"));
    // The default has no coverage factor k, so it is treated as rectangular.
    QVERIFY(!standard->k); // rectangular
    settings.setValue(QLatin1String(setting::AmmeterAccuracy), QStringLiteral("0.02%+0.003;k=2"));
    QCOMPARE(ammeterAccuracy(settings, &problem)->text(), QStringLiteral("0.02%+0.003;k=2"));
    settings.setValue(QLatin1String(setting::AmmeterAccuracy), QStringLiteral("good"));
    // Text that does not parse gives nullopt, and the problem names the settings key so the user
    // can find it.
    QVERIFY(!ammeterAccuracy(settings, &problem));
    QVERIFY2(problem.contains(QLatin1String(setting::AmmeterAccuracy)), qPrintable(problem));

    // toolAmmeter builds a current reference in mA from the given serial and accuracy. Its JSON
    // must read back through fromJson.
    const ReferenceStandard ammeter = toolAmmeter(QStringLiteral("KR21V1.04"), *standard);
    QCOMPARE(ammeter.serial, QStringLiteral("KR21V1.04"));
    QCOMPARE(ammeter.kind, ReferenceKind::Current);
    QCOMPARE(ammeter.unit, QStringLiteral("mA"));
    QVERIFY(ReferenceStandard::fromJson(ammeter.toJson()));

    const ReferenceStandard input = calibrator();
    ReferenceStandard current = calibrator(QStringLiteral("AMP"));
    current.kind = ReferenceKind::Current;
    // withToolAmmeter appends the tool's ammeter to the list, even an empty one, unless the list
    // already has a Current reference. In that case the list is returned unchanged, here of size
    // two with AMP last.
    QCOMPARE(withToolAmmeter({}, ammeter).size(), 1);
    const auto withInput = withToolAmmeter({input}, ammeter);
    QCOMPARE(withInput.size(), 2);
    QCOMPARE(withInput.last().serial, ammeter.serial);
    const auto withCurrent = withToolAmmeter({input, current}, ammeter);
    QCOMPARE(withCurrent.size(), 2);
    QCOMPARE(withCurrent.last().serial, QStringLiteral("AMP"));
}

void TestReferences::conditions_data()
{
    // A token mapped to a date in the test, where "this morning" means today at 08:00, or the text
    // written as is.
    QTest::addColumn<QString>("confirmedAt"); // "today", "yesterday", an ISO text, or empty
    QTest::addColumn<QString>("temperature");
    QTest::addColumn<QString>("humidity");
    QTest::addColumn<QJsonObject>("expected");
    QTest::newRow("confirmed today") << "today"
                                     << "21.5"
                                     << "45"
                                     << QJsonObject{{"source", "bench"}, {"temperature", 21.5}, {"humidity", 45.0}};
    // A date-time on today also counts as confirmed today. With no humidity stored, that key is
    // absent from the JSON.
    QTest::newRow("confirmed this morning") << "this morning"
                                            << "20"
                                            << "" << QJsonObject{{"source", "bench"}, {"temperature", 20.0}};
    // Conditions confirmed before today are not used: the source is empty and no values are given.
    QTest::newRow("confirmed yesterday") << "yesterday"
                                         << "21.5"
                                         << "45" << QJsonObject{{"source", ""}};
    QTest::newRow("never confirmed") << ""
                                     << "21.5"
                                     << "45" << QJsonObject{{"source", ""}};
    // A temperature of 150 is dropped as out of range, while the humidity is still given under the
    // bench source.
    QTest::newRow("out of range left out") << "today"
                                           << "150"
                                           << "45" << QJsonObject{{"source", "bench"}, {"humidity", 45.0}};
    // With neither value a number, the source is empty even though the conditions were confirmed
    // today.
    QTest::newRow("no number") << "today"
                               << "warm"
                               << "wet" << QJsonObject{{"source", ""}};
}

void TestReferences::conditions()
{
    QFETCH(QString, confirmedAt);
    QFETCH(QString, temperature);
    QFETCH(QString, humidity);
    QFETCH(QJsonObject, expected);
    QSettings settings(dir_->filePath(QStringLiteral("bench.conf")), QSettings::IniFormat);
    const QDate today = QDate::currentDate();
    QString confirmed = confirmedAt;
    if (confirmedAt == QLatin1String("today"))
        confirmed = today.toString(Qt::ISODate);
    else if (confirmedAt == QLatin1String("yesterday"))
        confirmed = today.addDays(-1).toString(Qt::ISODate);
    else if (confirmedAt == QLatin1String("this morning"))
        confirmed = QDateTime(today, QTime(8, 0)).toString(Qt::ISODate);
    // For "never confirmed" an empty text is stored under the confirmation key.
    settings.setValue(QLatin1String(setting::EnvironmentConfirmedAt), confirmed);
    settings.setValue(QLatin1String(setting::EnvironmentTemperature), temperature);
    // Humidity is written only when given, so the key is missing rather than empty.
    if (!humidity.isEmpty())
        settings.setValue(QLatin1String(setting::EnvironmentHumidity), humidity);
    QCOMPARE(benchEnvironment(settings, today).toJson(), expected);
    // Typed values win over the bench's, whatever it holds.
    QCOMPARE(runEnvironment(19.0, std::nullopt, settings, today).toJson(),
             (QJsonObject{{"source", "typed"}, {"temperature", 19.0}}));
    // With nothing typed, the run's conditions are exactly the bench's.
    QCOMPARE(runEnvironment(std::nullopt, std::nullopt, settings, today).toJson(), expected);
}

// Expected boards are listed newest first. The runs below start a minute apart in list order, so
// the later entries come first.
void TestReferences::listFindsTheRecordsThatNamedAReference_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("failedOnly");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("S1") << "S1" << false << QStringList{"started only", "failed with S1", "passed with S1 and S2"};
    // With the Fail verdict filter only the failed verification remains. The started-only record
    // is dropped from that result.
    QTest::newRow("S1, verdict fail") << "S1" << true << QStringList{"failed with S1"};
    QTest::newRow("S2") << "S2" << false << QStringList{"passed with S1 and S2"};
    QTest::newRow("a serial nobody used") << "S9" << false << QStringList{};
    // "S" is a prefix of S1 and S2 but matches neither: serials must match exactly.
    QTest::newRow("a prefix is no serial") << "S" << false << QStringList{};
}

// records list --reference: the records whose verification named the
// serial, whatever else the data holds.
void TestReferences::listFindsTheRecordsThatNamedAReference()
{
    QFETCH(QString, serial);
    QFETCH(bool, failedOnly);
    QFETCH(QStringList, found);
    RecordStore store(config());
    // Builds a references array of objects with a serial and a kind, the shape the filter matches.
    const auto refs = [](const QStringList &serials) {
        QJsonArray list;
        for (const QString &s : serials)
            list.append(QJsonObject{{QStringLiteral("serial"), s}, {QStringLiteral("kind"), QStringLiteral("mV")}});
        return list;
    };
    struct Run {
        QString board;
        QString kind;
        QJsonObject data;
    };
    // Five runs are not expected in any result: one names only S3, one is a collect event, one has
    // references as a plain text, one has an array of bare values, and one has no references at
    // all.
    const QList<Run> runs{
        {QStringLiteral("passed with S1 and S2"), QLatin1String(kind::Verification),
         QJsonObject{{"as", "left"}, {"passed", true}, {"references", refs({"S1", "S2"})}}},
        {QStringLiteral("failed with S1"), QLatin1String(kind::Verification),
         QJsonObject{{"as", "left"}, {"passed", false}, {"references", refs({"S1"})}}},
        {QStringLiteral("started only"), QLatin1String(kind::OperationStarted),
         QJsonObject{{"operation", "verification"}, {"references", refs({"S1"})}}},
        {QStringLiteral("other reference"), QLatin1String(kind::Verification),
         QJsonObject{{"as", "left"}, {"passed", true}, {"references", refs({"S3"})}}},
        {QStringLiteral("not a verification"), QLatin1String(kind::Collect), QJsonObject{{"references", refs({"S1"})}}},
        {QStringLiteral("references no list"), QLatin1String(kind::Verification),
         QJsonObject{{"as", "left"}, {"passed", true}, {"references", "S1"}}},
        {QStringLiteral("references of texts"), QLatin1String(kind::Verification),
         QJsonObject{{"as", "left"}, {"passed", true}, {"references", QJsonArray{"S1", 1}}}},
        {QStringLiteral("older record"), QLatin1String(kind::Verification),
         QJsonObject{{"as", "left"}, {"passed", true}}},
    };
    // Start times begin a day ago and step forward by a minute. Each run is strictly newer than
    // the one before, which fixes the expected order.
    QDateTime started = QDateTime::currentDateTimeUtc().addDays(-1);
    for (const Run &run : runs) {
        RecordHeader h;
        h.boardId = run.board;
        h.operatorName = QStringLiteral("li");
        // The assignment advances started and gives the new value to the header in one step.
        h.startedAt = started = started.addSecs(60);
        const QString uuid = store.beginRecord(h);
        Event e;
        e.kind = run.kind;
        e.data = run.data;
        QVERIFY(store.append(uuid, e));
    }
    Filter filter;
    filter.referenceSerial = serial;
    if (failedOnly)
        filter.verdict = Verdict::Fail;
    // One page of up to 100 rows holds all eight runs.
    const Page page = store.list(filter, 0, 100);
    QCOMPARE(page.error, QString());
    QStringList boards;
    for (const Summary &s : page.rows)
        boards << s.header.boardId;
    QCOMPARE(boards, found); // newest first
    // total counts every match of the filter, not only the rows on this page.
    QCOMPARE(page.total, found.size());
}

// A bench database of the version before gets the register; what it held
// stays.
void TestReferences::migratesFromTheVersionBefore()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old-bench"));
        db.setDatabaseName(path_);
        QVERIFY(db.open());
        QString error;
        // The full migration script from version 0 is run only up to the fifth schema_version
        // insert. This leaves a database of the earlier version, without the register's tables.
        const QStringList all = detail::migrationStatements(detail::Dialect::Sqlite, 0, QStringLiteral("old"));
        int versions = 0;
        for (const QString &statement : all) {
            QVERIFY2(detail::execute(db, statement, &error), qPrintable(error));
            if (statement.startsWith(QStringLiteral("INSERT INTO schema_version")) && ++versions == 5)
                break;
        }
        // An administrator added under the old schema must still be there after the upgrade.
        QVERIFY2(detail::execute(db,
                                 QStringLiteral("INSERT INTO user_changes (name, change, role, at_ms, by_name, "
                                                "os_user, host_name) VALUES ('alice', 'added', 'administrator', 0, "
                                                "'alice', 'u', 'h')"),
                                 &error),
                 qPrintable(error));
        db.close();
    }
    // The connection is removed only after its handle has gone out of scope with the block.
    QSqlDatabase::removeDatabase(QStringLiteral("old-bench"));
    // Checks that the database really stopped at version 5 before References touches it.
    QCOMPARE(rawValue(path_, QStringLiteral("SELECT max(version) FROM schema_version")).toInt(), 5);

    References references(path_);
    QString error;
    // By the time list returns, the database has been brought to the current schema version. The
    // new register starts empty.
    const auto none = references.list(true, &error);
    QVERIFY2(none && none->isEmpty(), qPrintable(error));
    QCOMPARE(rawValue(path_, QStringLiteral("SELECT max(version) FROM schema_version")).toInt(),
             detail::kSchemaVersion);
    QCOMPARE(rawValue(path_, QStringLiteral("SELECT count(*) FROM reference_changes")).toInt(), 0);
    Users users(path_);
    // The administrator row written before the upgrade is still recognised.
    QVERIFY(users.hasAdministrator());
    RecordStore store(config());
    // The administrator from before the upgrade can register a reference in the new register.
    QVERIFY2(references.add(calibrator(), QStringLiteral("alice"), store, &error), qPrintable(error));
    QCOMPARE(references.list(false)->size(), 1);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestReferences)
#include "tst_references.moc"
