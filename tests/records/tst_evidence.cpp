// The records as evidence: the audit trail of the bench's configuration,
// corrections that carry the values they put right, text made safe for a
// terminal, and files only their owner can read.

#include "records/audit.h"
#include "records/private_files.h"
#include "records/record_keeper.h"
#include "records/record_store.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace records;

namespace {

// The permission bits of a file as stat gives them; -1 when there is none.
int modeOf(const QString &path)
{
#ifdef Q_OS_UNIX
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type, so 0600 compares directly. A missing file gives -1, which never equals 0600.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
#else
    Q_UNUSED(path);
    return -1;
#endif
}

#ifdef Q_OS_UNIX
// The widest umask there is, so that nothing here depends on the caller's.
struct OpenUmask {
    // umask(0) returns the earlier mask, which is stored and put back by the destructor. With no
    // mask at all, a narrow mode seen in a test can only have come from the code under test. The
    // umask is process-wide while this object lives.
    mode_t before = ::umask(0);
    ~OpenUmask() { ::umask(before); }
};
#endif

// A verification recorded as left that passed, with the given points. Its seq is left unset; once
// appended first, the correction tests refer to it as event 1.
Event verification(const QJsonArray &points)
{
    Event e;
    e.kind = QString::fromLatin1(kind::Verification);
    e.data = {{QStringLiteral("as"), QStringLiteral("left")},
              {QStringLiteral("passed"), true},
              {QStringLiteral("points"), points}};
    return e;
}

QJsonArray twoPoints()
{
    // Two points: 0% with reference 0.0 measured 0.01, and 100% with reference 20.0 measured
    // 19.98. Corrections number them 1 and 2.
    return {QJsonObject{{QStringLiteral("percent"), 0},
                        {QStringLiteral("reference"), 0.0},
                        {QStringLiteral("measuredValue"), 0.01}},
            QJsonObject{{QStringLiteral("percent"), 100},
                        {QStringLiteral("reference"), 20.0},
                        {QStringLiteral("measuredValue"), 19.98}}};
}

} // namespace

class TestEvidence : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void settingChangesAreAudited_data();
    void settingChangesAreAudited();
    void unchangedSettingsWriteNothing();
    void configurationRecordsStayOutOfTheHistory();
    void settingsEditedByHandAreNoticedOnce();

    void correctionChanges_data();
    void correctionChanges();
    void correctionCarriesItsValuesAndMarksTheOriginal();

    void printable_data();
    void printable();

    void storeFilesArePrivate();
    void existingFilesAreNarrowed();
    void settingsFileIsPrivate();

private:
    // Only the database path is set, with no key path.
    StoreConfig config() const
    {
        StoreConfig c;
        c.localPath = dir_->filePath(QStringLiteral("records.sqlite"));
        return c;
    }
    QString beginCalibration(RecordStore &store);

    // Each test function gets a fresh temporary directory from init, deleted in cleanup, so no
    // test sees another's database or settings files.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestEvidence::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    // If the directory cannot be made, the test fails here before its body runs.
    QVERIFY(dir_->isValid());
}

void TestEvidence::cleanup()
{
    dir_.reset();
}

// Makes a calibration of board 100001, VM-8KP, tool KR21V1.04 by operator 李四. It holds the
// two-point verification, then an Ended event. The old values in correctionChanges_data are
// exactly these.
QString TestEvidence::beginCalibration(RecordStore &store)
{
    RecordHeader h;
    h.boardId = QStringLiteral("100001");
    h.productType = QStringLiteral("VM-8KP");
    h.toolVersion = QStringLiteral("KR21V1.04");
    h.operatorName = QStringLiteral("李四");
    const QString uuid = store.beginRecord(h);
    store.append(uuid, verification(twoPoints()));
    Event ended;
    ended.kind = QString::fromLatin1(kind::Ended);
    store.append(uuid, ended);
    return uuid;
}

void TestEvidence::settingChangesAreAudited_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("oldValue");
    QTest::addColumn<QString>("newValue");
    QTest::addColumn<bool>("secret");

    // Each row gives a setting key, its value before and after, and whether it is secret. An empty
    // old value stands for a setting that had none.
    QTest::newRow("verification points") << setting::VerificationPoints << "0,25,50,75,100"
                                         << "0,50,100" << false;
    QTest::newRow("value tolerance") << setting::ValueTolerance << "0.2"
                                     << "0.5" << false;
    QTest::newRow("current tolerance") << setting::CurrentTolerance << ""
                                       << "0.1" << false;
    QTest::newRow("records URL") << setting::RecordsUrl << ""
                                 << "postgresql://bench@db/records" << false;
    QTest::newRow("operator") << setting::Operator << "李四"
                              << "王五" << false;
    QTest::newRow("access code: only that it changed") << setting::AccessCode << "Old 1"
                                                       << "New 2" << true;
}

void TestEvidence::settingChangesAreAudited()
{
    QFETCH(QString, setting);
    QFETCH(QString, oldValue);
    QFETCH(QString, newValue);
    QFETCH(bool, secret);

    RecordStore store(config());
    QString error;
    // Taken a second early, so the entry's time still falls at or after before even if the clock's
    // reading is coarse.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // recordConfigurationChange writes one record for the listed changes, with an operator and a
    // reason. It returns the record's uuid, or an empty uuid with error set.
    const QString uuid = recordConfigurationChange(store, QStringLiteral("张三"), QStringLiteral("新标准源"),
                                                   {{setting, oldValue, newValue, secret}}, &error);
    QVERIFY2(!uuid.isEmpty(), qPrintable(error));

    // Null QDateTimes leave both ends of the range open, so every audit entry comes back.
    const QList<AuditEntry> trail = auditTrail(store, QDateTime(), QDateTime(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(trail.size(), 1);
    const AuditEntry &a = trail.first();
    QCOMPARE(a.recordUuid, uuid);
    QCOMPARE(a.operatorName, QStringLiteral("张三"));
    QCOMPARE(a.setting, setting);
    QCOMPARE(a.reason, QStringLiteral("新标准源"));
    QVERIFY(a.at >= before && a.at <= QDateTime::currentDateTimeUtc());
    QCOMPARE(a.secret, secret);
    // For a secret, the entry shows only that the setting changed: both values are empty.
    QCOMPARE(a.oldValue, secret ? QString() : oldValue);
    QCOMPARE(a.newValue, secret ? QString() : newValue);

    // A secret's value is nowhere in the record.
    const std::optional<Record> r = store.record(uuid);
    QVERIFY(r);
    // The change is its own record, marked by product type kConfigurationProduct, with no board,
    // and it ends with an Ended event.
    QCOMPARE(r->header.productType, QString::fromLatin1(kConfigurationProduct));
    QVERIFY(r->header.boardId.isEmpty());
    // The first event's data is turned into JSON, and a secret's old and new values must not
    // appear anywhere in its bytes.
    const QByteArray stored = QJsonDocument(r->events.first().data).toJson();
    if (secret) {
        QVERIFY(!stored.contains(oldValue.toUtf8()));
        QVERIFY(!stored.contains(newValue.toUtf8()));
    }
    QCOMPARE(r->events.last().kind, QString::fromLatin1(kind::Ended));

    // Bounded by time.
    QCOMPARE(auditTrail(store, before, QDateTime()).size(), 1);
    QCOMPARE(auditTrail(store, QDateTime(), before).size(), 0);
}

void TestEvidence::unchangedSettingsWriteNothing()
{
    RecordStore store(config());
    QString error = QStringLiteral("not cleared");
    // Changes whose old and new values are equal are dropped. When none are left, nothing is
    // written and the uuid comes back empty.
    QVERIFY(recordConfigurationChange(
                store, QStringLiteral("张三"), QString(),
                {{QString::fromLatin1(setting::ValueTolerance), QStringLiteral("0.2"), QStringLiteral("0.2"), false}},
                &error)
                .isEmpty());
    // error began non-empty and must be cleared, which shows that the empty uuid above is not a
    // failure.
    QVERIFY(error.isEmpty());
    QVERIFY(auditTrail(store, QDateTime(), QDateTime()).isEmpty());

    // Of several, only the ones that changed.
    recordConfigurationChange(
        store, QStringLiteral("张三"), QString(),
        {{QString::fromLatin1(setting::VerificationPoints), QStringLiteral("0,100"), QStringLiteral("0,100"), false},
         {QString::fromLatin1(setting::ValueTolerance), QStringLiteral("0.2"), QStringLiteral("0.3"), false}});
    // Of the two changes listed, the points are unchanged and are dropped, so only the tolerance
    // is audited.
    const QList<AuditEntry> trail = auditTrail(store, QDateTime(), QDateTime());
    QCOMPARE(trail.size(), 1);
    QCOMPARE(trail.first().setting, QString::fromLatin1(setting::ValueTolerance));
}

void TestEvidence::configurationRecordsStayOutOfTheHistory()
{
    RecordStore store(config());
    const QString calibration = beginCalibration(store);
    recordConfigurationChange(store, QStringLiteral("张三"), QString(),
                              {{QString::fromLatin1(setting::Operator), QString(), QStringLiteral("张三"), false}});

    // The default Filter leaves configuration records out, so the history shows only the
    // calibration.
    const Page history = store.list(Filter(), 0, 100);
    QCOMPARE(history.total, 1);
    QCOMPARE(history.rows.first().uuid, calibration);
    Filter configuration;
    configuration.configuration = true;
    // Filter::configuration set to true lists the change record instead.
    const Page changes = store.list(configuration, 0, 100);
    QCOMPARE(changes.total, 1);
    QVERIFY(changes.rows.first().uuid != calibration);
    // Nor does a filter by verdict take one for a calibration without one.
    Filter noVerdict;
    noVerdict.verdict = Verdict::None;
    // The configuration record has no verdict, yet Verdict::None does not count it. The
    // calibration passed, so it matches Pass and not None.
    QCOMPARE(store.list(noVerdict, 0, 100).total, 0);
    noVerdict.verdict = Verdict::Pass;
    QCOMPARE(store.list(noVerdict, 0, 100).total, 1);
    QCOMPARE(store.list(noVerdict, 0, 100).rows.first().uuid, calibration);
}

// recordSettingsDrift compares the settings file with the values last recorded in the store. It
// audits each difference as changed outside the program, and returns an empty value when there was
// nothing to record.
void TestEvidence::settingsEditedByHandAreNoticedOnce()
{
    RecordStore store(config());
    QSettings settings(dir_->filePath(QStringLiteral("vm8kp.conf")), QSettings::IniFormat);
    // A fresh bench with nothing set: nothing to record.
    QVERIFY(recordSettingsDrift(store, settings, QStringLiteral("张三")).isEmpty());

    // The URL carries a password, and no audit entry's new value may contain it.
    settings.setValue(QString::fromLatin1(setting::RecordsUrl), QStringLiteral("postgresql://bench:s3cret@db/rec"));
    settings.setValue(QString::fromLatin1(setting::ValueTolerance), 0.5);
    QString error;
    QVERIFY2(!recordSettingsDrift(store, settings, QStringLiteral("张三"), &error).isEmpty(), qPrintable(error));
    QList<AuditEntry> trail = auditTrail(store, QDateTime(), QDateTime());
    // Two settings were set by hand, giving two entries with the same reason.
    QCOMPARE(trail.size(), 2);
    for (const AuditEntry &a : trail) {
        QCOMPARE(a.reason, QStringLiteral("changed outside the program"));
        QVERIFY(!a.newValue.contains(QStringLiteral("s3cret")));
    }
    // Seen once: the next start finds nothing new.
    QVERIFY(recordSettingsDrift(store, settings, QStringLiteral("张三")).isEmpty());

    // The old value is the one recorded last time, 0.5, so the entry reads 0.5 to 0.25.
    settings.setValue(QString::fromLatin1(setting::ValueTolerance), 0.25);
    QVERIFY(!recordSettingsDrift(store, settings, QStringLiteral("张三")).isEmpty());
    trail = auditTrail(store, QDateTime(), QDateTime());
    QCOMPARE(trail.size(), 3);
    QCOMPARE(trail.last().oldValue, QStringLiteral("0.5"));
    QCOMPARE(trail.last().newValue, QStringLiteral("0.25"));

    // How a verification judges is configuration too.
    settings.setValue(QString::fromLatin1(setting::DecisionRule), QStringLiteral("guard-band"));
    // The decision rule under verification/decisionRule is watched like the other settings.
    QVERIFY(!recordSettingsDrift(store, settings, QStringLiteral("张三")).isEmpty());
    trail = auditTrail(store, QDateTime(), QDateTime());
    QCOMPARE(trail.size(), 4);
    QCOMPARE(trail.last().setting, QStringLiteral("verification/decisionRule"));
    QCOMPARE(trail.last().newValue, QStringLiteral("guard-band"));
}

void TestEvidence::correctionChanges_data()
{
    // Each row is an assignment of the form FIELD=VALUE. It expects either the field with its old
    // and new values, or an empty field and a word the refusal must contain. Verification fields
    // read verification.EVENT.POINT.KEY, with both counted from 1: verification.1.2.measuredValue
    // is point 2 of event 1, whose value was 19.98.
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QString>("field"); // empty: refused
    QTest::addColumn<QJsonValue>("oldValue");
    QTest::addColumn<QJsonValue>("newValue");
    QTest::addColumn<QString>("problem"); // a word of the refusal

    // seq 1 is the verification with two points, seq 2 the end.
    QTest::newRow("operator") << "operatorName=王五"
                              << "operatorName" << QJsonValue(QStringLiteral("李四"))
                              << QJsonValue(QStringLiteral("王五")) << "";
    QTest::newRow("board") << "boardId=100002"
                           << "boardId" << QJsonValue(QStringLiteral("100001")) << QJsonValue(QStringLiteral("100002"))
                           << "";
    QTest::newRow("product") << "productType=VM-8KP2"
                             << "productType" << QJsonValue(QStringLiteral("VM-8KP"))
                             << QJsonValue(QStringLiteral("VM-8KP2")) << "";
    QTest::newRow("tool version") << "toolVersion=KR21V1.05"
                                  << "toolVersion" << QJsonValue(QStringLiteral("KR21V1.04"))
                                  << QJsonValue(QStringLiteral("KR21V1.05")) << "";
    QTest::newRow("a point's measured value")
        << "verification.1.2.measuredValue=19.99"
        << "verification.1.2.measuredValue" << QJsonValue(19.98) << QJsonValue(19.99) << "";
    // A leading minus is read as part of the number, so -0.002 replaces 0.0.
    QTest::newRow("a point's reference") << "verification.1.1.reference=-0.002"
                                         << "verification.1.1.reference" << QJsonValue(0.0) << QJsonValue(-0.002) << "";
    QTest::newRow("unknown field names the allowed") << "verdict=pass"
                                                     << "" << QJsonValue() << QJsonValue() << "operatorName, boardId";
    QTest::newRow("uuid cannot be corrected") << "uuid=x"
                                              << "" << QJsonValue() << QJsonValue() << "cannot";
    QTest::newRow("no equals sign") << "operatorName"
                                    << "" << QJsonValue() << QJsonValue() << "FIELD=VALUE";
    QTest::newRow("empty value") << "boardId="
                                 << "" << QJsonValue() << QJsonValue() << "needs a value";
    QTest::newRow("same value") << "boardId=100001"
                                << "" << QJsonValue() << QJsonValue() << "already";
    QTest::newRow("control character") << "operatorName=a\nb"
                                       << "" << QJsonValue() << QJsonValue() << "operatorName";
    // Event 2 is the Ended event, so there is no verification at seq 2 to correct.
    QTest::newRow("not a verification event") << "verification.2.1.measuredValue=1"
                                              << "" << QJsonValue() << QJsonValue() << "no verification";
    // Point 3 is out of range, and the refusal names the count: 2 points.
    QTest::newRow("no such point") << "verification.1.3.measuredValue=1"
                                   << "" << QJsonValue() << QJsonValue() << "2 points";
    QTest::newRow("point zero") << "verification.1.0.measuredValue=1"
                                << "" << QJsonValue() << QJsonValue() << "cannot";
    QTest::newRow("not a number") << "verification.1.1.measuredValue=abc"
                                  << "" << QJsonValue() << QJsonValue() << "no number";
    // inf is refused like text, so a correction must be a finite number.
    QTest::newRow("infinite") << "verification.1.1.measuredValue=inf"
                              << "" << QJsonValue() << QJsonValue() << "no number";
    QTest::newRow("a key the point lacks") << "verification.1.1.measuredCurrent=4"
                                           << "" << QJsonValue() << QJsonValue() << "has no measuredCurrent";
    // passed is a key the point has, but only the keys accepted above may be corrected.
    QTest::newRow("another key of the point") << "verification.1.1.passed=true"
                                              << "" << QJsonValue() << QJsonValue() << "cannot";
}

void TestEvidence::correctionChanges()
{
    QFETCH(QString, assignment);
    QFETCH(QString, field);
    QFETCH(QJsonValue, oldValue);
    QFETCH(QJsonValue, newValue);
    QFETCH(QString, problem);

    RecordStore store(config());
    const std::optional<Record> record = store.record(beginCalibration(store));
    QVERIFY(record);
    QString why;
    // correctionChange works on a loaded Record, not on the store. It returns the change, or no
    // value with the reason in why.
    const std::optional<FieldChange> change = correctionChange(*record, assignment, &why);
    if (field.isEmpty()) {
        QVERIFY(!change);
        QVERIFY2(why.contains(problem), qPrintable(why));
        return;
    }
    QVERIFY2(change, qPrintable(why));
    QCOMPARE(change->field, field);
    QCOMPARE(change->oldValue, oldValue);
    QCOMPARE(change->newValue, newValue);
}

void TestEvidence::correctionCarriesItsValuesAndMarksTheOriginal()
{
    RecordStore store(config());
    const QString original = beginCalibration(store);
    const std::optional<Record> record = store.record(original);
    QVERIFY(record);
    QString why;
    const auto board = correctionChange(*record, QStringLiteral("boardId=100002"), &why);
    const auto point = correctionChange(*record, QStringLiteral("verification.1.2.measuredValue=19.99"), &why);
    QVERIFY(board && point);

    // The corrected record is given by uuid along with a reason, the correcting operator and a
    // version string. Both prepared changes are passed, and the correction's uuid comes back.
    const QString correction = correctRecord(store, original, QStringLiteral("抄错板号"), QStringLiteral("王五"),
                                             QStringLiteral("1.0"), {}, &why, {*board, *point});
    QVERIFY2(!correction.isEmpty(), qPrintable(why));

    const std::optional<Record> c = store.record(correction);
    QVERIFY(c);
    QCOMPARE(c->header.correctsRecord, original);
    // The correction takes the corrected board id into its own header.
    QCOMPARE(c->header.boardId, QStringLiteral("100002")); // filed under the board it puts right
    // The changes array keeps the order in which the changes were passed: the board first, then
    // the point.
    const QJsonArray changes = c->events.first().data.value(QStringLiteral("changes")).toArray();
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes[0].toObject().value(QStringLiteral("old")).toString(), QStringLiteral("100001"));
    QCOMPARE(changes[0].toObject().value(QStringLiteral("new")).toString(), QStringLiteral("100002"));
    QCOMPARE(changes[1].toObject().value(QStringLiteral("old")).toDouble(), 19.98);
    QCOMPARE(changes[1].toObject().value(QStringLiteral("new")).toDouble(), 19.99);

    // The original is unchanged and says who corrected it, and when.
    const std::optional<Record> o = store.record(original);
    QVERIFY(o);
    QCOMPARE(o->header.boardId, QStringLiteral("100001"));
    // The original keeps its board, but when it is read back it shows who corrected it, with which
    // record and when.
    QCOMPARE(o->correctedBy, correction);
    QCOMPARE(o->correctedByOperator, QStringLiteral("王五"));
    QVERIFY(o->correctedAt.isValid());
    const Page page = store.list(Filter(), 0, 10);
    bool seen = false;
    // The list's summary of the original must show the same three correction fields as the full
    // record.
    for (const Summary &s : page.rows) {
        if (s.uuid != original)
            continue;
        seen = true;
        QCOMPARE(s.correctedBy, correction);
        QCOMPARE(s.correctedByOperator, QStringLiteral("王五"));
        QCOMPARE(s.correctedAt, o->correctedAt);
    }
    QVERIFY(seen);
    const QString text = correctedByText(o->correctedBy, o->correctedByOperator, o->correctedAt);
    // Only the start is checked, up to the correction's uuid and a space; the time's format is
    // left open.
    QVERIFY(text.startsWith(QStringLiteral("corrected by 王五 ") + correction + QLatin1Char(' ')));
    // The CSV of the original carries the same corrected-by text.
    QVERIFY(toCsv({*o}).contains(text.toUtf8()));
}

void TestEvidence::printable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");

    QTest::newRow("plain") << QStringLiteral("李四 B-1") << QStringLiteral("李四 B-1");
    QTest::newRow("line feed") << "a\nb"
                               << "a\\nb";
    QTest::newRow("tab") << "a\tb"
                         << "a\\tb";
    QTest::newRow("carriage return") << "a\rb"
                                     << "a\\rb";
    QTest::newRow("ESC of a colour") << "\x1b[31mred"
                                     << "\\x1b[31mred";
    QTest::newRow("bell") << "a\x07"
                          << "a\\x07";
    QTest::newRow("NUL") << QString(QChar(0)) + u'x' << "\\x00x";
    QTest::newRow("DEL") << "a\x7f"
                         << "a\\x7f";
    QTest::newRow("C1 CSI") << QString(QChar(0x9B)) + QStringLiteral("2J") << "\\u009b2J";
    QTest::newRow("right-to-left override") << QStringLiteral("ab\u202Ecd") << "ab\\u202ecd";
    QTest::newRow("isolate") << QStringLiteral("\u2066x\u2069") << "\\u2066x\\u2069";
    QTest::newRow("right-to-left mark") << QStringLiteral("\u200Fx") << "\\u200fx";
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << "a\\u2028b";
    QTest::newRow("backslash cannot fake an escape") << "a\\nb"
                                                     << "a\\\\nb";
}

void TestEvidence::printable()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(records::printable(text), escaped);
    // Nothing that moves the cursor or turns the text is left.
    for (const QChar c : records::printable(text))
        QVERIFY(c.isPrint() || c == u' ');
}

void TestEvidence::storeFilesArePrivate()
{
#ifndef Q_OS_UNIX
    QSKIP("file modes are POSIX");
#else
    // With the umask at zero, any narrow mode seen below was set by the store itself.
    const OpenUmask umask;
    StoreConfig c;
    c.localPath = dir_->filePath(QStringLiteral("new/folder/records.sqlite"));
    {
        RecordStore store(c);
        QVERIFY(!beginCalibration(store).isEmpty());
        // The -wal and -shm files are checked while the store is open, since SQLite normally
        // removes them when its last connection closes.
        QCOMPARE(modeOf(c.localPath), 0600);
        QCOMPARE(modeOf(c.localPath + QStringLiteral("-wal")), 0600);
        QCOMPARE(modeOf(c.localPath + QStringLiteral("-shm")), 0600);
    }
    // The folders it made are its alone; the one it found keeps its mode.
    QCOMPARE(modeOf(dir_->filePath(QStringLiteral("new/folder"))), 0700);
    QCOMPARE(modeOf(dir_->filePath(QStringLiteral("new"))), 0700);
    // QTemporaryDir made this folder 0700 itself, so the check shows the folder the store found
    // was left as it was.
    QCOMPARE(modeOf(dir_->path()), 0700); // QTemporaryDir's own
#endif
}

void TestEvidence::existingFilesAreNarrowed()
{
#ifndef Q_OS_UNIX
    QSKIP("file modes are POSIX");
#else
    const OpenUmask umask;
    const QString path = dir_->filePath(QStringLiteral("records.sqlite"));
    {
        RecordStore store(config());
        QVERIFY(!beginCalibration(store).isEmpty());
    }
    for (const QString &file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        if (QFile::exists(file))
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                    | QFile::ReadOther | QFile::WriteOther));
    }
    RecordStore store(config());
    // The reopened store still lists the calibration, so narrowing the files did not cost it its
    // data.
    QCOMPARE(store.list(Filter(), 0, 10).total, 1);
    QCOMPARE(modeOf(path), 0600);
    // The -wal file is checked only if it is still there after the first store closed.
    if (QFile::exists(path + QStringLiteral("-wal")))
        QCOMPARE(modeOf(path + QStringLiteral("-wal")), 0600);
#endif
}

void TestEvidence::settingsFileIsPrivate()
{
#ifndef Q_OS_UNIX
    QSKIP("file modes are POSIX");
#else
    const OpenUmask umask;
    const QString file = dir_->filePath(QStringLiteral("config/vm8kp/vm8kp.conf"));
    {
        QSettings settings(file, QSettings::IniFormat);
        // The file does not exist yet. secureSettings makes it 0600 and its new folder 0700.
        private_files::secureSettings(settings);
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(modeOf(QFileInfo(file).absolutePath()), 0700);
        settings.setValue(QStringLiteral("records/operator"), QStringLiteral("张三"));
    }
    // Rewritten by QSettings, it keeps its mode.
    QCOMPARE(modeOf(file), 0600);
    // The value written before the object went out of scope reads back, and the file keeps 0600.
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("records/operator")).toString(),
             QStringLiteral("张三"));

    // An existing settings file and its folder, open to all, are narrowed.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QVERIFY(QFile::setPermissions(QFileInfo(file).absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                      | QFile::ReadOther | QFile::ExeOther));
    const QSettings settings(file, QSettings::IniFormat);
    private_files::secureSettings(settings);
    QCOMPARE(modeOf(file), 0600);
    QCOMPARE(modeOf(QFileInfo(file).absolutePath()), 0700);
#endif
}

QTEST_GUILESS_MAIN(TestEvidence)

#include "tst_evidence.moc"
