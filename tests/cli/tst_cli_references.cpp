// vm8kp-cli's register of reference standards: add, list, retire and what
// add refuses; verify naming its references (and the tool's ammeter), the
// lock-out of a reference past its due date and an administrator's
// override; the bench's conditions; records list --reference for a recall.

#include "support/cli_process.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Run = CliRun;

// Tests vm8kp-cli's register of reference standards and the way verify uses it, each test in a
// fresh home made by init. add registers a reference as operator "li" with a fixed model, accuracy
// and certificate. isoDay gives dates relative to today, so due dates stay in the future or in the
// past whenever the test runs. verificationOf takes the data of the verification event out of a
// "records show" JSON. The tests then check list, retire and the audit trail, along with the
// references, environment and overrides that verify writes into its record. Refused input ends in
// exit 2, and an overdue or retired reference stops verify with exit 1. passwordFile writes the
// password and a newline with owner-only permissions, and returns an empty path if the file cannot
// be opened.
QString passwordFile(const QString &dir, const QString &name, const QByteArray &password)
{
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    f.write(password + '\n');
    f.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

QString isoDay(int daysFromToday)
{
    // For example, isoDay(-1) is yesterday and isoDay(60) sixty days ahead, both in ISO form with
    // no time part.
    return QDate::currentDate().addDays(daysFromToday).toString(Qt::ISODate);
}

// The data of the record's "verification" event; empty when it has none.
QJsonObject verificationOf(const QJsonObject &record)
{
    // Returns the data of the first event whose kind is "verification".
    for (const QJsonValue &event : record.value(QStringLiteral("events")).toArray()) {
        if (event.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("verification"))
            return event.toObject().value(QStringLiteral("data")).toObject();
    }
    return {};
}

} // namespace

class TestCliReferences : public QObject {
    Q_OBJECT
private slots:
    void init();
    void addListRecalibrateRetire();
    void addRefusesBadInput_data();
    void addRefusesBadInput();
    void verifyNamesItsReferencesAndTheAmmeter();
    void verifyRefusesBadConditionsAndUnknownReferences_data();
    void verifyRefusesBadConditionsAndUnknownReferences();
    void overdueReferenceStopsTheRunBeforeAnythingIsMeasured();
    void administratorOverridesAndItIsRecorded();
    void recallListsTheRecordsThatNamedAReference();

private:
    Run runCli(const QStringList &args) { return runCliIn(home_->path(), args); }
    // Registers a reference by the operator "li" (a bench without users).
    void add(const QString &serial, const QString &due, const QStringList &more = {});
    QString uuidOf(const Run &r) const { return r.err.section(QStringLiteral("校准记录 "), 1).section('\n', 0, 0); }

    // Replaced by init for each test, so no registered reference, user or record carries over.
    std::unique_ptr<QTemporaryDir> home_;
};

void TestCliReferences::init()
{
    // Checked per test, so a missing binary fails each test at once rather than at its first run.
    QVERIFY2(!cliPath().isEmpty(), "vm8kp-cli is not built beside this test");
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
}

void TestCliReferences::add(const QString &serial, const QString &due, const QStringList &more)
{
    // The calibration date is 300 days ago, so due must come later than that, since add refuses a
    // calibration after the due date. The certificate is CERT-<serial>; for example, add("S-1",
    // isoDay(60)) registers CERT-S-1.
    const Run r = runCli(QStringList{"references", "add", "--serial", serial, "--model", "MC6", "--accuracy",
                                     "0.01%+0.002;k=2", "--certificate", "CERT-" + serial, "--calibrated", isoDay(-300),
                                     "--due", due, "--operator", "li"}
                         + more);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
}

void TestCliReferences::addListRecalibrateRetire()
{
    add(QStringLiteral("S-1"), isoDay(60), {"--maker", "Beamex", "--range", "0..100 mV", "--traceability", "NIM"});
    add(QStringLiteral("S-2"), isoDay(-1), {"--kind", "pressure", "--unit", "kPa"});

    Run r = runCli({"--json", "references", "list"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QJsonArray list = r.json().value(QStringLiteral("references")).toArray();
    QCOMPARE(list.size(), 2);
    QJsonObject s1 = list.at(0).toObject();
    QCOMPARE(s1.value(QStringLiteral("serial")).toString(), QStringLiteral("S-1"));
    // S-1 was added without --kind or --unit, and its kind and unit are both listed as mV.
    QCOMPARE(s1.value(QStringLiteral("kind")).toString(), QStringLiteral("mV"));
    QCOMPARE(s1.value(QStringLiteral("unit")).toString(), QStringLiteral("mV"));
    QCOMPARE(s1.value(QStringLiteral("accuracy")).toString(), QStringLiteral("0.01%+0.002;k=2"));
    QCOMPARE(s1.value(QStringLiteral("maker")).toString(), QStringLiteral("Beamex"));
    QCOMPARE(s1.value(QStringLiteral("due")).toString(), isoDay(60));
    QCOMPARE(s1.value(QStringLiteral("changedBy")).toString(), QStringLiteral("li"));
    // S-2's due date was yesterday, so it is listed as overdue.
    QCOMPARE(list.at(1).toObject().value(QStringLiteral("overdue")).toBool(), true);

    // A new certificate for S-2: its recalibration.
    r = runCli({"--json", "references", "add", "--serial", "S-2", "--model", "MC6", "--kind", "pressure", "--unit",
                "kPa", "--accuracy", "0.02%", "--certificate", "CERT-NEW", "--due", isoDay(365), "--operator", "li"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.json().value(QStringLiteral("change")).toString(), QStringLiteral("recalibrated"));

    // The first retire succeeds; retiring it again, or retiring a serial never registered, is
    // refused with exit 2.
    r = runCli({"references", "retire", "S-1", "--reason", "dropped on the floor", "--operator", "li"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    r = runCli({"references", "retire", "S-1", "--reason", "again", "--operator", "li"});
    QCOMPARE(r.exitCode, 2);
    r = runCli({"references", "retire", "S-9", "--reason", "never there", "--operator", "li"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("S-9 未登记")), qPrintable(r.err));

    r = runCli({"references", "list"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Without --all, retired references are hidden: a heading line plus S-2 as tab-separated
    // serial, kind and model, with the new certificate.
    QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2); // the head and S-2
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("S-2\tpressure\tMC6")), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(1).contains(QStringLiteral("CERT-NEW")), qPrintable(lines.at(1)));
    r = runCli({"references", "list", "--all"});
    lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // With --all the retired S-1 comes back, carrying the reason it was retired for.
    QVERIFY2(lines.at(1).contains(QStringLiteral("已停用：dropped on the floor")), qPrintable(lines.at(1)));

    // Each change in the audit trail, by its hand, the old certificate kept.
    r = runCli({"--json", "records", "audit"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonArray changes = r.json().value(QStringLiteral("changes")).toArray();
    // Exactly four changes: the two adds, the recalibration and the one successful retire, so the
    // refused retires left no entry. Index 2 is the recalibration, with the old value holding
    // CERT-S-2 and the new one CERT-NEW.
    QCOMPARE(changes.size(), 4);
    const QJsonObject recalibration = changes.at(2).toObject();
    QCOMPARE(recalibration.value(QStringLiteral("setting")).toString(), QStringLiteral("references/S-2"));
    QCOMPARE(recalibration.value(QStringLiteral("operator")).toString(), QStringLiteral("li"));
    QVERIFY(recalibration.value(QStringLiteral("old")).toString().contains(QStringLiteral("CERT-S-2")));
    QVERIFY(recalibration.value(QStringLiteral("new")).toString().contains(QStringLiteral("CERT-NEW")));
}

void TestCliReferences::addRefusesBadInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("problem");
    // A valid add; each row changes one option and expects stderr to contain the problem string.
    const QStringList good{"--serial",    "S-1",   "--model",  "MC6",        "--accuracy",
                           "0.01%+0.002", "--due", isoDay(30), "--operator", "li"};
    // Replaces the value after an option, or appends the option and value when absent. For
    // example, with("--due", "2026-13-01") finds "--due" at index 6 and replaces index 7.
    auto with = [&good](const QString &option, const QString &value) {
        QStringList args = good;
        const qsizetype at = args.indexOf(option);
        if (at >= 0)
            args[at + 1] = value;
        else
            args << option << value;
        return args;
    };
    // Removes the option and its value; every option passed here is in good, so the index is
    // always found.
    auto without = [&good](const QString &option) {
        QStringList args = good;
        const qsizetype at = args.indexOf(option);
        args.remove(at, 2);
        return args;
    };
    QTest::newRow("accuracy not a number") << with("--accuracy", "good") << "--accuracy";
    QTest::newRow("accuracy negative") << with("--accuracy", "-0.01%") << "--accuracy";
    QTest::newRow("accuracy k zero") << with("--accuracy", "0.01%;k=0") << "k";
    QTest::newRow("due no date") << with("--due", "2026-13-01") << "--due";
    QTest::newRow("due with time") << with("--due", "2026-01-01T00:00") << "--due";
    QTest::newRow("calibrated no date") << with("--calibrated", "yesterday") << "--calibrated";
    // The due date is isoDay(30), so a calibration date of isoDay(31) lies after it.
    QTest::newRow("calibrated after due") << with("--calibrated", isoDay(31)) << "晚于有效期";
    QTest::newRow("unknown kind") << with("--kind", "volts") << "--kind";
    QTest::newRow("pressure without unit") << with("--kind", "pressure") << "--unit";
    QTest::newRow("no serial") << without("--serial") << "--serial";
    QTest::newRow("no due") << without("--due") << "--due";
    QTest::newRow("no accuracy") << without("--accuracy") << "--accuracy";
    QTest::newRow("control in model") << with("--model", "MC6\x1b[2J") << "控制字符";
    QTest::newRow("nobody named") << without("--operator") << "--operator";
    // --reason belongs to retire and --reference to verify; add must refuse both rather than
    // ignore them.
    QTest::newRow("retire's reason") << with("--reason", "why") << "--reason";
    QTest::newRow("an option of verify") << with("--reference", "S-1") << "--reference";
}

// Nothing is stored when add is refused.
void TestCliReferences::addRefusesBadInput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, problem);
    const Run r = runCli(QStringList{"--json", "references", "add"} + args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(problem), qPrintable(r.err));
    // toBool(true) makes a missing "ok" key fail this comparison, so the key must be present and
    // false.
    QCOMPARE(r.json().value(QStringLiteral("ok")).toBool(true), false);
    const Run list = runCli({"--json", "references", "list", "--all"});
    QVERIFY2(list.exitCode == 0, qPrintable(list.err));
    // Neither the register, retired entries included, nor the audit trail may hold anything after
    // a refused add.
    QCOMPARE(list.json().value(QStringLiteral("references")).toArray().size(), 0);
    QCOMPARE(runCli({"--json", "records", "audit"}).json().value(QStringLiteral("changes")).toArray().size(), 0);
}

void TestCliReferences::verifyNamesItsReferencesAndTheAmmeter()
{
    add(QStringLiteral("S-1"), isoDay(30));
    const Run r = runCli({"--simulator", "--json", "verify", "--nominal", "--as", "found", "--points", "50",
                          "--reference", "S-1", "--temperature", "21.5", "--humidity", "40"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QString uuid = r.json().value(QStringLiteral("record")).toString();
    QVERIFY2(!uuid.isEmpty(), qPrintable(r.out));
    const QJsonObject record = runCli({"--json", "records", "show", uuid}).json();
    const QJsonObject run = verificationOf(record);
    const QJsonArray refs = run.value(QStringLiteral("references")).toArray();
    // Two entries: S-1 as the input reference and, since no current reference is registered, the
    // tool's own ammeter as the second.
    QCOMPARE(refs.size(), 2);
    const QJsonObject input = refs.at(0).toObject();
    QCOMPARE(input.value(QStringLiteral("serial")).toString(), QStringLiteral("S-1"));
    QCOMPARE(input.value(QStringLiteral("certificate")).toString(), QStringLiteral("CERT-S-1"));
    QCOMPARE(input.value(QStringLiteral("due")).toString(), isoDay(30));
    QVERIFY(!input.contains(QStringLiteral("overrideBy")));
    const QJsonObject ammeter = refs.at(1).toObject();
    QCOMPARE(ammeter.value(QStringLiteral("kind")).toString(), QStringLiteral("current"));
    QCOMPARE(ammeter.value(QStringLiteral("serial")).toString(), QStringLiteral("KR21V1.04"));
    QCOMPARE(ammeter.value(QStringLiteral("accuracy")).toString(), QStringLiteral("0.01%+0.0015"));
    QCOMPARE(ammeter.value(QStringLiteral("unit")).toString(), QStringLiteral("mA"));
    // Typed conditions are kept as numbers, with humidity "40" stored as 40.0, and marked with
    // source "typed".
    QCOMPARE(run.value(QStringLiteral("environment")).toObject(),
             (QJsonObject{{"source", "typed"}, {"temperature", 21.5}, {"humidity", 40.0}}));

    // A registered current reference takes the ammeter's place; the
    // bench's conditions, confirmed today, stand in for typed ones.
    add(QStringLiteral("A-1"), isoDay(30), {"--kind", "current"});
    {
        // QSettings writes its changes when it is destroyed at the end of this scope, so the file
        // is complete before the next CLI run reads it.
        QSettings settings(home_->filePath(QStringLiteral("config/vm8kp/vm8kp.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("environment/temperature"), 23);
        settings.setValue(QStringLiteral("environment/confirmedAt"), isoDay(0));
    }
    const Run second = runCli(
        {"--simulator", "--json", "verify", "--nominal", "--points", "50", "--reference", "S-1", "--reference", "A-1"});
    QVERIFY2(second.exitCode == 0, qPrintable(second.err));
    const QJsonObject secondRun = verificationOf(
        runCli({"--json", "records", "show", second.json().value(QStringLiteral("record")).toString()}).json());
    QStringList serials;
    for (const QJsonValue &v : secondRun.value(QStringLiteral("references")).toArray())
        serials << v.toObject().value(QStringLiteral("serial")).toString();
    // A registered current reference replaces the ammeter, so only the two named serials remain,
    // in the order given.
    QCOMPARE(serials, (QStringList{"S-1", "A-1"}));
    QCOMPARE(secondRun.value(QStringLiteral("environment")).toObject(),
             (QJsonObject{{"source", "bench"}, {"temperature", 23.0}}));
}

void TestCliReferences::verifyRefusesBadConditionsAndUnknownReferences_data()
{
    // Temperatures of 120 and -41, and humidity of 101 and -1, are refused. So are an unregistered
    // serial, the same serial named twice, and an override on a bench that has no users.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("problem");
    QTest::newRow("temperature too hot") << QStringList{"--temperature", "120"} << "--temperature";
    QTest::newRow("temperature too cold") << QStringList{"--temperature", "-41"} << "--temperature";
    QTest::newRow("temperature no number") << QStringList{"--temperature", "warm"} << "--temperature";
    QTest::newRow("humidity above 100") << QStringList{"--humidity", "101"} << "--humidity";
    QTest::newRow("humidity negative") << QStringList{"--humidity", "-1"} << "--humidity";
    QTest::newRow("not registered") << QStringList{"--reference", "NOPE"} << "参考标准 NOPE 未登记。";
    QTest::newRow("named twice") << QStringList{"--reference", "S-1", "--reference", "S-1"} << "两次";
    QTest::newRow("override without users")
        << QStringList{"--reference", "S-1", "--override-overdue", "urgent"} << "只有管理员";
}

// Refused before the tool is looked for: exit 2, no record begun.
void TestCliReferences::verifyRefusesBadConditionsAndUnknownReferences()
{
    QFETCH(QStringList, args);
    QFETCH(QString, problem);
    // S-1 is registered, so in each row only the added arguments can cause the refusal.
    add(QStringLiteral("S-1"), isoDay(30));
    const Run r = runCli(QStringList{"--simulator", "verify", "--nominal", "--points", "50"} + args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(problem), qPrintable(r.err));
    // The record marker must not appear on stderr, showing that no calibration record was begun.
    QVERIFY2(!r.err.contains(QStringLiteral("校准记录")), qPrintable(r.err));
}

void TestCliReferences::overdueReferenceStopsTheRunBeforeAnythingIsMeasured()
{
    add(QStringLiteral("S-1"), isoDay(30));
    add(QStringLiteral("OLD"), isoDay(-1));
    // OLD is overdue and S-1 is retired, so each serial meets one of the two ways a reference is
    // locked out.
    QVERIFY(runCli({"references", "retire", "S-1", "--reason", "broken", "--operator", "li"}).exitCode == 0);
    for (const QString &serial : {QStringLiteral("OLD"), QStringLiteral("S-1")}) {
        const Run r = runCli({"--simulator", "--json", "verify", "--nominal", "--as", "found", "--reference", serial});
        // Exit 1, not the usage code 2. The message names the due date for OLD, or the retirement
        // reason for S-1, and the JSON holds no record key.
        QCOMPARE(r.exitCode, 1);
        const QString expected = serial == QLatin1String("OLD")
                                     ? QStringLiteral("参考标准 OLD 已过校准有效期（%1），不能用于校验。")
                                           .arg(isoDay(-1))
                                     : QStringLiteral("参考标准 S-1 已停用（broken），不能用于校验。");
        QVERIFY2(r.err.contains(expected), qPrintable(r.err));
        QCOMPARE(r.json().value(QStringLiteral("exit")).toInt(), 1);
        QVERIFY(!r.json().contains(QStringLiteral("record")));
    }
    // No calibration record was begun, none holds a verification.
    const Run list = runCli({"--json", "records", "list"});
    // A total of 0 shows that neither refused run left a record behind.
    QCOMPARE(list.json().value(QStringLiteral("total")).toInt(), 0);
}

void TestCliReferences::administratorOverridesAndItIsRecorded()
{
    add(QStringLiteral("OLD"), isoDay(-1));
    const QString rootPw = passwordFile(home_->path(), QStringLiteral("root.pw"), "root-secret");
    const QString alicePw = passwordFile(home_->path(), QStringLiteral("alice.pw"), "alice-secret");
    // The first user is added with no operator; alice is then added by root, who proves who he is
    // with his password file.
    Run r = runCli({"users", "add", "root", "--role", "administrator", "--new-password-file", rootPw});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    r = runCli({"users", "add", "alice", "--role", "operator", "--new-password-file", alicePw, "--operator", "root",
                "--password-file", rootPw});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));

    // Once the bench has users, only an administrator changes the register.
    r = runCli({"references", "retire", "OLD", "--reason", "old", "--operator", "alice", "--password-file", alicePw});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("administrator")), qPrintable(r.err));

    const QStringList verify{"--simulator", "--json",      "verify", "--nominal",          "--points",
                             "50",          "--reference", "OLD",    "--override-overdue", "only one at hand"};
    // The override needs an administrator: alice is refused with exit 2, and root's run goes
    // ahead.
    r = runCli(verify + QStringList{"--operator", "alice", "--password-file", alicePw});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("administrator")), qPrintable(r.err));

    r = runCli(verify + QStringList{"--operator", "root", "--password-file", rootPw});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonObject run = verificationOf(
        runCli({"--json", "records", "show", r.json().value(QStringLiteral("record")).toString()}).json());
    // The overdue reference is kept in the record together with who overrode it and why.
    const QJsonObject old = run.value(QStringLiteral("references")).toArray().at(0).toObject();
    QCOMPARE(old.value(QStringLiteral("serial")).toString(), QStringLiteral("OLD"));
    QCOMPARE(old.value(QStringLiteral("overrideBy")).toString(), QStringLiteral("root"));
    QCOMPARE(old.value(QStringLiteral("overrideReason")).toString(), QStringLiteral("only one at hand"));

    const QJsonArray changes = runCli({"--json", "records", "audit"}).json().value(QStringLiteral("changes")).toArray();
    QVERIFY(!changes.isEmpty());
    const QJsonObject last = changes.last().toObject();
    // The override is also the last entry in the audit trail, under a setting of its own for that
    // reference.
    QCOMPARE(last.value(QStringLiteral("setting")).toString(), QStringLiteral("references/OLD/overdue-override"));
    QCOMPARE(last.value(QStringLiteral("operator")).toString(), QStringLiteral("root"));
    QCOMPARE(last.value(QStringLiteral("reason")).toString(), QStringLiteral("only one at hand"));
}

void TestCliReferences::recallListsTheRecordsThatNamedAReference()
{
    add(QStringLiteral("S-1"), isoDay(30));
    add(QStringLiteral("S-2"), isoDay(30));
    QStringList uuids;
    for (const QString &serial : {QStringLiteral("S-1"), QStringLiteral("S-2")}) {
        // Two records, each naming one reference, so a list filtered by reference must keep them
        // apart.
        const Run r = runCli({"--simulator", "--json", "verify", "--nominal", "--points", "50", "--reference", serial});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        uuids << r.json().value(QStringLiteral("record")).toString();
    }
    Run r = runCli({"--json", "records", "list", "--reference", "S-1"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonArray rows = r.json().value(QStringLiteral("records")).toArray();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).toObject().value(QStringLiteral("uuid")).toString(), uuids.at(0));
    r = runCli({"records", "list", "--reference", "S-2"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The text form must hold S-2's record and not S-1's.
    QVERIFY2(r.out.contains(uuids.at(1)) && !r.out.contains(uuids.at(0)), qPrintable(r.out));
    // An empty reference value is a usage error, exit 2, rather than a filter that matches
    // nothing.
    r = runCli({"records", "list", "--reference", ""});
    QCOMPARE(r.exitCode, 2);
}

QTEST_GUILESS_MAIN(TestCliReferences)
#include "tst_cli_references.moc"
