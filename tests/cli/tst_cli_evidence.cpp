// vm8kp-cli's records as evidence: corrections that carry the values they
// put right and show on the record they correct, names that cannot forge a
// line or drive the terminal, and the audit trail of the configuration.

#include "records/audit.h"
#include "records/record_store.h"
#include "support/cli_process.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace records;

// All slots share home_, so records made by earlier slots stay in the store. That is why counts
// are compared as before and after, and why list asks for a high limit.
class TestCliEvidence : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void correctWithSet_data();
    void correctWithSet();
    void correctedRecordSaysSoEverywhere();
    void hostileTextIsEscaped();
    void auditListsTheConfigurationChanges();
    void benchFilesAreTheOwnersAlone();

private:
    CliRun runCli(const QStringList &args) { return runCliIn(home_.path(), args); }
    // The records database under home_; hostileTextIsEscaped writes this file directly through
    // RecordStore and then reads it with the CLI.
    QString databasePath() const { return home_.filePath(QStringLiteral("data/vm8kp/vm8kp/records.sqlite")); }
    // A record with a verification of two points, made by the client itself.
    QString verifiedRecord(int *verificationSeq);
    // Cache of the shared verified record and its verification event's seq; an empty uuid means
    // none has been made yet.
    QString verifiedUuid_;
    int verifiedSeq_ = 0;

    QTemporaryDir home_;
};

void TestCliEvidence::initTestCase()
{
    QVERIFY2(!cliPath().isEmpty(), "vm8kp-cli is not built beside this test");
    QVERIFY(home_.isValid());
}

// Runs a simulated verify of points 0 and 100, then reads the record back to find the seq of its
// verification event. The result is cached only when a seq above 0 was found, so a failed attempt
// is tried again on the next call. When verify fails, a warning is printed and *verificationSeq
// keeps the caller's value, which fails the caller's seq > 0 check.
QString TestCliEvidence::verifiedRecord(int *verificationSeq)
{
    // One verified record serves every correction: each correction is a
    // record of its own and leaves the original as it was.
    if (!verifiedUuid_.isEmpty()) {
        *verificationSeq = verifiedSeq_;
        return verifiedUuid_;
    }
    const CliRun verify = runCli(
        {"--simulator", "--json", "--operator", "李四", "verify", "--nominal", "--points", "0,100"});
    if (verify.exitCode != 0)
        qWarning("%s", qPrintable(verify.err));
    const QString uuid = verify.json().value(QStringLiteral("record")).toString();
    const CliRun shown = runCli({"--json", "records", "show", uuid});
    // When several events are verifications, the last one's seq wins.
    for (const QJsonValue &e : shown.json().value(QStringLiteral("events")).toArray()) {
        if (e.toObject().value(QStringLiteral("kind")).toString() == QLatin1String(kind::Verification))
            *verificationSeq = e.toObject().value(QStringLiteral("seq")).toInt();
    }
    if (*verificationSeq > 0) {
        verifiedUuid_ = uuid;
        verifiedSeq_ = *verificationSeq;
    }
    return uuid;
}

void TestCliEvidence::correctWithSet_data()
{
    // %1 is replaced by the seq, so "verification.%1.2.measuredValue" with seq 3 becomes
    // "verification.3.2.measuredValue".
    QTest::addColumn<QStringList>("sets"); // %1: the verification's seq
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("message"); // a word of stderr when refused

    QTest::newRow("operator and board") << QStringList{"operatorName=王五", "boardId=100009"} << 0 << "";
    QTest::newRow("a point's measured value") << QStringList{"verification.%1.2.measuredValue=20.001"} << 0 << "";
    QTest::newRow("a field not allowed names the allowed")
        << QStringList{"verdict=pass"} << 2 << "operatorName, boardId, productType";
    // One refused field refuses the whole command: boardId is not written either, and the record
    // total stays the same.
    QTest::newRow("one good, one refused: nothing written")
        << QStringList{"boardId=100009", "startedAt=2020-01-01"} << 2 << "cannot be corrected";
    QTest::newRow("the same field twice") << QStringList{"boardId=1", "boardId=2"} << 2 << "twice";
    QTest::newRow("the current of a point") << QStringList{"verification.%1.1.measuredCurrent=4.002"} << 0 << "";
    QTest::newRow("no such point") << QStringList{"verification.%1.9.measuredValue=1"} << 2 << "points";
    // A --set with no '=' is refused, and the message names the expected FIELD=VALUE form.
    QTest::newRow("no value") << QStringList{"boardId"} << 2 << "FIELD=VALUE";
}

void TestCliEvidence::correctWithSet()
{
    QFETCH(QStringList, sets);
    QFETCH(int, exit);
    QFETCH(QString, message);

    int seq = 0;
    const QString uuid = verifiedRecord(&seq);
    QVERIFY(!uuid.isEmpty() && seq > 0);
    // Record total before the correction; a correction that succeeds adds exactly one record, and
    // a refused one adds none.
    const int before = runCli({"--json", "records", "list"}).json().value(QStringLiteral("total")).toInt();

    QStringList args{"--json", "--operator", "王五", "records", "correct", uuid, "--reason", "抄错"};
    for (const QString &set : sets)
        args << QStringLiteral("--set") << QString(set).replace(QStringLiteral("%1"), QString::number(seq));
    const CliRun corrected = runCli(args);
    QCOMPARE(corrected.exitCode, exit);
    const int after = runCli({"--json", "records", "list"}).json().value(QStringLiteral("total")).toInt();
    if (exit != 0) {
        QVERIFY2(corrected.err.contains(message), qPrintable(corrected.err));
        QCOMPARE(after, before);
        return;
    }
    QCOMPARE(after, before + 1);
    const QString correction = corrected.json().value(QStringLiteral("uuid")).toString();
    const QJsonObject shown = runCli({"--json", "records", "show", correction}).json();
    // The correction record's first event is the correction note, which holds one change per
    // --set, in the order they were given.
    const QJsonObject note = shown.value(QStringLiteral("events")).toArray().first().toObject();
    QCOMPARE(note.value(QStringLiteral("kind")).toString(), QStringLiteral("correction"));
    const QJsonArray changes = note.value(QStringLiteral("data")).toObject().value(QStringLiteral("changes")).toArray();
    QCOMPARE(changes.size(), sets.size());
    for (int i = 0; i < sets.size(); ++i) {
        const QString set = QString(sets[i]).replace(QStringLiteral("%1"), QString::number(seq));
        const QJsonObject c = changes[i].toObject();
        QCOMPARE(c.value(QStringLiteral("field")).toString(), set.section(QLatin1Char('='), 0, 0));
        const QJsonValue newValue = c.value(QStringLiteral("new"));
        // A numeric new value comes back as a JSON number. QString::number(20.001) gives "20.001",
        // which matches the text after '='.
        QCOMPARE(newValue.isDouble() ? QString::number(newValue.toDouble()) : newValue.toString(),
                 set.section(QLatin1Char('='), 1));
        // The old value must be present, though it may be null.
        QVERIFY(!c.value(QStringLiteral("old")).isUndefined());
    }
}

void TestCliEvidence::correctedRecordSaysSoEverywhere()
{
    // A record corrected once, not the one the corrections above share.
    verifiedUuid_.clear();
    int seq = 0;
    const QString uuid = verifiedRecord(&seq);
    const CliRun corrected = runCli(
        {"--json", "--operator", "王五", "records", "correct", uuid, "--set", "boardId=100002", "--reason", "x"});
    QVERIFY2(corrected.exitCode == 0, qPrintable(corrected.err));
    const QString correction = corrected.json().value(QStringLiteral("uuid")).toString();
    // The trailing space is part of the mark each output must contain.
    const QString mark = QStringLiteral("corrected by 王五 %1 ").arg(correction);

    const CliRun list = runCli({"records", "list"});
    QCOMPARE(list.exitCode, 0);
    bool listed = false;
    for (const QString &line : list.out.split(QLatin1Char('\n'))) {
        // If several lines began with the uuid, only the last one would decide.
        if (line.startsWith(uuid))
            listed = line.contains(mark);
    }
    QVERIFY2(listed, qPrintable(list.out));

    const CliRun show = runCli({"records", "show", uuid});
    QVERIFY2(show.out.contains(mark), qPrintable(show.out));

    const CliRun csv = runCli({"records", "export", uuid});
    // The CSV header is the text before the first CRLF and must have a corrected_by column.
    QVERIFY(csv.out.section(QStringLiteral("\r\n"), 0, 0).contains(QStringLiteral(",corrected_by,")));
    QVERIFY(csv.out.contains(mark));

    const QJsonObject json = runCli({"--json", "records", "show", uuid}).json();
    QCOMPARE(json.value(QStringLiteral("correctedBy")).toString(), correction);
    QCOMPARE(json.value(QStringLiteral("correctedByOperator")).toString(), QStringLiteral("王五"));
    QVERIFY(!json.value(QStringLiteral("correctedAt")).toString().isEmpty());
}

// A record from elsewhere (a server, an older program) may hold any text;
// the text output shows it escaped, never as lines, columns or terminal
// commands of its own.
void TestCliEvidence::hostileTextIsEscaped()
{
    // The embedded newline and tab would forge a second line and extra columns if printed raw.
    const QString hostileBoard = QStringLiteral("B1\n99999999-fake\tline");
    // Escape sequences that clear the screen and set a window title, a BEL, and a right-to-left
    // override.
    const QString hostileOperator = QStringLiteral("\x1b[2J\x1b]0;title\x07") + QChar(0x202E) + QStringLiteral("evil");
    QString uuid;
    {
        StoreConfig config;
        config.localPath = databasePath();
        RecordStore store(config);
        RecordHeader h;
        h.boardId = hostileBoard;
        h.productType = QStringLiteral("VM-8KP\r");
        h.operatorName = hostileOperator;
        uuid = store.beginRecord(h);
        Event e;
        e.kind = QStringLiteral("note\x1b[31m");
        e.data = {{QStringLiteral("text"), QStringLiteral("a\nb") + QChar(0x2066)}};
        QVERIFY(store.append(uuid, e));
    }
    QVERIFY(!uuid.isEmpty());

    // The high limit keeps this record in view among those the earlier slots made.
    const CliRun list = runCli({"records", "list", "--limit", "1000"});
    QCOMPARE(list.exitCode, 0);
    const QStringList lines = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList mine = lines.filter(uuid);
    QCOMPARE(mine.size(), 1);
    // Escaped tabs keep the record's line at the same tab count as the first line.
    const int columns = int(lines.first().count(QLatin1Char('\t')));
    QCOMPARE(int(mine.first().count(QLatin1Char('\t'))), columns);
    QVERIFY(mine.first().contains(QStringLiteral("B1\\n99999999-fake\\tline")));
    QVERIFY(mine.first().contains(QStringLiteral("\\x1b[2J\\x1b]0;title\\x07\\u202eevil")));
    QVERIFY(!lines.join(QString()).contains(QStringLiteral("99999999-fake\t")));

    const CliRun show = runCli({"records", "show", uuid});
    QCOMPARE(show.exitCode, 0);
    // Neither text output may contain raw ESC, BEL, U+202E, U+2066 or CR; each must show only in
    // escaped form.
    for (const QString &out : {list.out, show.out}) {
        QVERIFY(!out.contains(QChar(0x1b)));
        QVERIFY(!out.contains(QChar(0x07)));
        QVERIFY(!out.contains(QChar(0x202E)));
        QVERIFY(!out.contains(QChar(0x2066)));
        QVERIFY(!out.contains(QLatin1Char('\r')));
    }
    QVERIFY(show.out.contains(QStringLiteral("note\\x1b[31m")));
    QVERIFY(show.out.contains(QStringLiteral("\\u2066")));

    // JSON stays JSON: the text comes back whole.
    const QJsonObject json = runCli({"--json", "records", "show", uuid}).json();
    // JSON output gives the stored strings back unchanged, control characters included.
    QCOMPARE(json.value(QStringLiteral("boardId")).toString(), hostileBoard);
    QCOMPARE(json.value(QStringLiteral("operator")).toString(), hostileOperator);
}

void TestCliEvidence::auditListsTheConfigurationChanges()
{
    // A fresh home of its own, so the audit holds exactly these two changes and the record history
    // stays empty.
    QTemporaryDir home;
    const QString db = QDir(home.path()).filePath(QStringLiteral("data/vm8kp/vm8kp/records.sqlite"));
    {
        StoreConfig config;
        config.localPath = db;
        RecordStore store(config);
        // A non-empty result means the change was recorded. The last member is false here, so old
        // and new values show in the audit.
        QVERIFY(!recordConfigurationChange(store, QStringLiteral("张三"), QStringLiteral("新标准源"),
                                           {{QString::fromLatin1(setting::ValueTolerance), QStringLiteral("0.2"),
                                             QStringLiteral("0.5"), false}})
                     .isEmpty());
        // The true last member hides the values: the text shows "(changed)" twice, and JSON has
        // changed:true with no "new". The operator's tab must come out as \t.
        QVERIFY(!recordConfigurationChange(store, QStringLiteral("张三\t伪造"), QString(),
                                           {{QString::fromLatin1(setting::AccessCode), QStringLiteral("Old 1"),
                                             QStringLiteral("New 2"), true}})
                     .isEmpty());
    }
    const CliRun text = runCliIn(home.path(), {"records", "audit"});
    QVERIFY2(text.exitCode == 0, qPrintable(text.err));
    const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One header line plus one line per change.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith(QStringLiteral("at\toperator\tsetting\told\tnew\treason")));
    QVERIFY(lines[1].contains(QStringLiteral("\t张三\tverification/valueTolerance\t0.2\t0.5\t新标准源\t")));
    QVERIFY(lines[2].contains(QStringLiteral("\t张三\\t伪造\tmeters/accessCode\t(changed)\t(changed)\t")));
    QVERIFY(!text.out.contains(QStringLiteral("Old 1")) && !text.out.contains(QStringLiteral("New 2")));
    // Not calibrations: the history leaves them out.
    QCOMPARE(runCliIn(home.path(), {"--json", "records", "list"}).json().value(QStringLiteral("total")).toInt(), 0);

    const CliRun json = runCliIn(home.path(), {"--json", "records", "audit"});
    QCOMPARE(json.exitCode, 0);
    const QJsonArray changes = json.json().value(QStringLiteral("changes")).toArray();
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes[0].toObject().value(QStringLiteral("new")).toString(), QStringLiteral("0.5"));
    QCOMPARE(changes[1].toObject().value(QStringLiteral("changed")).toBool(), true);
    QVERIFY(!changes[1].toObject().contains(QStringLiteral("new")));

    // A --from date after today leaves no changes.
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    QCOMPARE(runCliIn(home.path(), {"--json", "records", "audit", "--from", tomorrow})
                 .json()
                 .value(QStringLiteral("changes"))
                 .toArray()
                 .size(),
             0);
    // Audit refuses --board, a date it cannot parse, and a stray argument, each as wrong usage.
    QCOMPARE(runCliIn(home.path(), {"records", "audit", "--board", "1"}).exitCode, 2);
    QCOMPARE(runCliIn(home.path(), {"records", "audit", "--from", "yesterday"}).exitCode, 2);
    QCOMPARE(runCliIn(home.path(), {"records", "audit", "extra"}).exitCode, 2);
}

// Whatever the umask, the settings and the records are for the account alone.
void TestCliEvidence::benchFilesAreTheOwnersAlone()
{
#ifndef Q_OS_UNIX
    // File permission bits are only checked on POSIX systems.
    QSKIP("file modes are POSIX");
#else
    QTemporaryDir home;
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home.path()).filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home.path()).filePath(QStringLiteral("data")));
    shell.setProcessEnvironment(env);
    // umask 0 means nothing is masked by default, so only the CLI's own permission handling can
    // keep group and other access off. "$0" is cliPath(), passed after the script, and exec gives
    // the shell's exit code to the CLI.
    shell.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("umask 0; exec \"$0\" --simulator --operator 李四 read"), cliPath()});
    QVERIFY(shell.waitForFinished(120000));
    QCOMPARE(shell.exitCode(), 0);
    const QDir dir(home.path());
    // Keeps only the group and other bits of a path's permissions; every checked path must have
    // none.
    const auto mode = [](const QString &path) {
        return QFile::permissions(path)
               & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                  | QFile::ExeOther);
    };
    for (const char *path : {"config/vm8kp", "config/vm8kp/vm8kp.conf", "data/vm8kp/vm8kp",
                             "data/vm8kp/vm8kp/records.sqlite", "data/vm8kp/vm8kp/records.sqlite-wal"}) {
        const QString file = dir.filePath(QString::fromLatin1(path));
        // The write-ahead log may already be gone when the CLI exits, so a missing one is skipped.
        if (QByteArray(path).endsWith("-wal") && !QFile::exists(file))
            continue; // checkpointed away at the end
        QVERIFY2(QFile::exists(file), path);
        QVERIFY2(mode(file) == QFile::Permissions(), path);
    }
#endif
}

QTEST_GUILESS_MAIN(TestCliEvidence)

#include "tst_cli_evidence.moc"
