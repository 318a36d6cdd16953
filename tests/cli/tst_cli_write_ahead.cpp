// vm8kp-cli writes what it is about to do to a board into the record before
// it does it, and every measured point as it is measured: a run killed at
// any moment leaves a record that shows what began, marked interrupted. A
// signal ends the run with an "interrupted" event. A store that cannot keep
// the evidence refuses board-changing work before anything is sent.

#include "support/cli_process.h"
#include "support/sim_process.h"

#include "records/record_store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <unistd.h>

namespace {

QStringList eventKinds(const records::Record &record)
{
    QStringList kinds;
    for (const records::Event &e : record.events)
        kinds << e.kind;
    return kinds;
}

// One bench: its own settings and data folder, and a kr21-sim on a
// pseudo-terminal whose replies come slowly enough that a run lasts a while.
class Bench {
public:
    bool start(const QStringList &simArgs = {})
    {
        if (!home_.isValid())
            return false;
        trace_ = home_.filePath(QStringLiteral("trace.txt"));
        pty_ = sim_.start(simulatorPath(),
                          QStringList{QStringLiteral("--no-timing"), QStringLiteral("--trace"), trace_} + simArgs);
        return !pty_.isEmpty();
    }
    QString home() const { return home_.path(); }
    QString pty() const { return pty_; }
    QString trace() const { return trace_; }

    CliRun run(const QStringList &args) { return runCliIn(home_.path(), QStringList{"--port", pty_} + args); }
    CliRun runOffline(const QStringList &args) { return runCliIn(home_.path(), args); }

    // The bench's records database, once a run made it.
    QString database() const
    {
        QDirIterator it(home_.filePath(QStringLiteral("data")), {QStringLiteral("records.sqlite")}, QDir::Files,
                        QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }

    // vm8kp-cli started in the background, as a script starts it.
    void startInBackground(QProcess &p, const QStringList &args) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
        p.setProcessEnvironment(env);
        p.start(cliPath(), QStringList{"--port", pty_} + args);
        p.closeWriteChannel();
    }

    int traceLines() const
    {
        QFile f(trace_);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return int(f.readAll().count('\n'));
    }
    bool traceHasWriteAfter(int line) const
    {
        QFile f(trace_);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (qsizetype i = line; i < lines.size(); ++i) {
            if (lines.at(i).contains("> OWIW"))
                return true;
        }
        return false;
    }

private:
    QTemporaryDir home_;
    SimProcess sim_;
    QString pty_;
    QString trace_;
};

// The newest record of the database, read by a store of the test's own.
std::optional<records::Record> newestRecord(const QString &database)
{
    records::StoreConfig config;
    config.localPath = database;
    records::RecordStore store(config);
    const records::Page page = store.list({}, 0, 1);
    if (page.rows.isEmpty())
        return std::nullopt;
    return store.record(page.rows.constFirst().uuid);
}

bool hasKind(const QString &database, const QString &kind)
{
    const auto record = newestRecord(database);
    return record && eventKinds(*record).contains(kind);
}

} // namespace

class TestCliWriteAhead : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killedRunShowsWhatBegan_data();
    void killedRunShowsWhatBegan();
    void signalEndsTheRunWithItsRecord_data();
    void signalEndsTheRunWithItsRecord();
    void storeThatCannotKeepEvidenceRefusesWrite_data();
    void storeThatCannotKeepEvidenceRefusesWrite();
    void replacedDatabaseWaitsForTheOperator();

private:
    // A parameter file of the bench's board with one value changed, so that
    // a write has something to change.
    QString changedParameterFile(Bench &bench);
};

void TestCliWriteAhead::initTestCase()
{
    QVERIFY2(!cliPath().isEmpty(), "vm8kp-cli is not built beside this test");
    QVERIFY2(!simulatorPath().isEmpty(), "kr21-sim is not built beside this test");
}

QString TestCliWriteAhead::changedParameterFile(Bench &bench)
{
    const QString file = QDir(bench.home()).filePath(QStringLiteral("board.json"));
    const CliRun read = bench.run({"read", "-o", file});
    if (read.exitCode != 0) {
        qWarning("%s", qPrintable(read.err));
        return {};
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    QJsonObject fields = doc.value(QStringLiteral("fields")).toObject();
    for (const QString &key : fields.keys()) {
        // Any number the board keeps as a configuration value will do.
        if (key.contains(QStringLiteral("damping")) || key.contains(QStringLiteral("filter"))) {
            bool ok = false;
            const double v = fields.value(key).toString().toDouble(&ok);
            if (ok) {
                fields.insert(key, QString::number(v + 1));
                break;
            }
        }
    }
    doc.insert(QStringLiteral("fields"), fields);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(QJsonDocument(doc).toJson());
    return file;
}

// A run killed (SIGKILL: nothing of it can react) at a moment seen from
// outside: its record holds the "operation-started" event with the plan,
// no "ended" event, and shows as interrupted in list and show.
void TestCliWriteAhead::killedRunShowsWhatBegan_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("moment"); // "started", "first-write" or an event kind

    QTest::newRow("write, after operation-started") << QStringList{"write", "@file", "--all"} << "write-all"
                                                    << "started";
    QTest::newRow("write, after its first data write reached the board")
        << QStringList{"write", "@file", "--all"} << "write-all"
        << "first-write";
    QTest::newRow("verify, mid-verification")
        << QStringList{"verify", "--nominal", "--points", "0,25,50,75,100"} << "verification"
        << "verification-point";
    QTest::newRow("dac calibration, after its first reading") << QStringList{"dac-calibrate"} << "dac-calibration"
                                                              << "dac-reading";
}

void TestCliWriteAhead::killedRunShowsWhatBegan()
{
    QFETCH(QStringList, args);
    QFETCH(QString, operation);
    QFETCH(QString, moment);

    Bench bench;
    // Each reply late (within the tool's deadline): the run lasts long
    // enough to be caught in the middle.
    QVERIFY(bench.start({QStringLiteral("--fault"), QStringLiteral("slow=100")}));
    // Only a write needs a file of changes (reading one is slow here); the
    // others open the bench's records with a list.
    if (args.contains(QStringLiteral("@file"))) {
        const QString file = changedParameterFile(bench);
        QVERIFY(!file.isEmpty());
        args.replaceInStrings(QStringLiteral("@file"), file);
    } else {
        QCOMPARE(bench.runOffline({"records", "list"}).exitCode, 0);
    }
    const QString database = bench.database();
    QVERIFY(!database.isEmpty());

    QProcess cli;
    bench.startInBackground(cli, args);
    QVERIFY(cli.waitForStarted(30000));
    const QString startedKind = QString::fromLatin1(records::kind::OperationStarted);
    QTRY_VERIFY_WITH_TIMEOUT(hasKind(database, startedKind) || cli.state() == QProcess::NotRunning, 120000);
    QVERIFY2(cli.state() == QProcess::Running, cli.readAllStandardError().constData());
    if (moment == QLatin1String("first-write")) {
        const int from = bench.traceLines();
        QTRY_VERIFY_WITH_TIMEOUT(bench.traceHasWriteAfter(from) || cli.state() == QProcess::NotRunning, 120000);
    } else if (moment != QLatin1String("started")) {
        QTRY_VERIFY_WITH_TIMEOUT(hasKind(database, moment) || cli.state() == QProcess::NotRunning, 120000);
    }
    QVERIFY2(cli.state() == QProcess::Running, "the run ended before the moment to kill it");
    ::kill(pid_t(cli.processId()), SIGKILL);
    QVERIFY(cli.waitForFinished(30000));

    const auto record = newestRecord(database);
    QVERIFY(record);
    const QStringList kinds = eventKinds(*record);
    QVERIFY2(!kinds.contains(QStringLiteral("ended")), qPrintable(kinds.join(u' ')));
    const qsizetype started = kinds.indexOf(startedKind);
    QVERIFY2(started >= 0, qPrintable(kinds.join(u' ')));
    const QJsonObject plan = record->events.at(started).data;
    QCOMPARE(plan.value(QStringLiteral("operation")).toString(), operation);
    if (operation == QLatin1String("write-all"))
        QVERIFY(!plan.value(QStringLiteral("fields")).toObject().isEmpty());
    if (operation == QLatin1String("verification"))
        QCOMPARE(plan.value(QStringLiteral("points")).toArray().size(), 5);
    if (moment != QLatin1String("started") && moment != QLatin1String("first-write"))
        QVERIFY2(kinds.indexOf(moment) > started, qPrintable(kinds.join(u' ')));

    // Interrupted, as another program sees it.
    const CliRun show = bench.runOffline({"--json", "records", "show", record->uuid});
    QCOMPARE(show.exitCode, 0);
    QCOMPARE(show.json().value(QStringLiteral("interrupted")).toBool(), true);
    const CliRun list = bench.runOffline({"records", "list"});
    QCOMPARE(list.exitCode, 0);
    bool listed = false;
    for (const QString &line : list.out.split(u'\n')) {
        if (line.startsWith(record->uuid))
            listed = line.endsWith(QStringLiteral("\tinterrupted"));
    }
    QVERIFY2(listed, qPrintable(list.out));
}

// INT, TERM and HUP end the run cleanly: "interrupted" naming the signal,
// then "ended", and exit 3.
void TestCliWriteAhead::signalEndsTheRunWithItsRecord_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
    QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
    QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP";
}

void TestCliWriteAhead::signalEndsTheRunWithItsRecord()
{
    QFETCH(int, signal);
    QFETCH(QString, name);

    Bench bench;
    QVERIFY(bench.start({QStringLiteral("--fault"), QStringLiteral("slow=100")}));
    QCOMPARE(bench.run({"read"}).exitCode, 0);
    const QString database = bench.database();
    QVERIFY(!database.isEmpty());

    QProcess cli;
    bench.startInBackground(cli, {"verify", "--nominal", "--points", "0,25,50,75,100"});
    QVERIFY(cli.waitForStarted(30000));
    QTRY_VERIFY_WITH_TIMEOUT(hasKind(database, QString::fromLatin1(records::kind::OperationStarted))
                                 || cli.state() == QProcess::NotRunning,
                             120000);
    QVERIFY2(cli.state() == QProcess::Running, cli.readAllStandardError().constData());
    ::kill(pid_t(cli.processId()), signal);
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 3);

    const auto record = newestRecord(database);
    QVERIFY(record);
    const QStringList kinds = eventKinds(*record);
    QVERIFY2(kinds.size() >= 2 && kinds.constLast() == QLatin1String("ended")
                 && kinds.at(kinds.size() - 2) == QLatin1String("interrupted"),
             qPrintable(kinds.join(u' ')));
    QCOMPARE(record->events.at(kinds.size() - 2).data.value(QStringLiteral("signal")).toString(), name);
    QVERIFY(record->interrupted);
}

// A store that cannot keep the evidence: write exits 3 with the cause on
// stderr and sends nothing that changes the board (its memory, read back
// through the simulator, is as before). Reading still works.
void TestCliWriteAhead::storeThatCannotKeepEvidenceRefusesWrite_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("cause"); // a word of the message on stderr
    QTest::newRow("newer schema") << "newer-schema"
                                  << "newer";
    QTest::newRow("refused server address") << "refused-url"
                                            << "password";
    QTest::newRow("corrupt file") << "corrupt"
                                  << "损坏|malformed|not a database";
    QTest::newRow("unwritable folder") << "unwritable"
                                       << "不可写";
}

void TestCliWriteAhead::storeThatCannotKeepEvidenceRefusesWrite()
{
    QFETCH(QString, damage);
    QFETCH(QString, cause);
    if (damage == QLatin1String("unwritable") && ::geteuid() == 0)
        QSKIP("root writes into any folder");

    Bench bench;
    QVERIFY(bench.start());
    const QString file = changedParameterFile(bench);
    QVERIFY(!file.isEmpty());
    const QString database = bench.database();
    QVERIFY(!database.isEmpty());
    const CliRun before = bench.run({"dump"});
    QCOMPARE(before.exitCode, 0);

    QStringList extra;
    if (damage == QLatin1String("newer-schema")) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
            db.setDatabaseName(database);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("INSERT INTO schema_version (version, applied_ms, program) "
                                          "VALUES (99, 0, 'a later program')")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("damage"));
    } else if (damage == QLatin1String("refused-url")) {
        extra = QStringList{"--records", "postgresql://op:secret@db.example/records"};
    } else if (damage == QLatin1String("corrupt")) {
        QFile f(database);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        QVERIFY(size > 8192);
        // Garbage over the pages after the first: the tables' own pages.
        QVERIFY(f.seek(4096));
        f.write(QByteArray(int(size - 4096), '\x5a'));
    } else if (damage == QLatin1String("unwritable")) {
        QVERIFY(
            QFile::setPermissions(QFileInfo(database).absolutePath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    const int traced = bench.traceLines();
    const CliRun write = bench.run(extra + QStringList{"write", file});
    // Refused before the tool was even asked anything.
    QCOMPARE(bench.traceLines(), traced);
    if (damage == QLatin1String("unwritable"))
        QFile::setPermissions(QFileInfo(database).absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(write.exitCode, 3);
    QVERIFY2(write.err.contains(QRegularExpression(cause)), qPrintable(write.err));
    QVERIFY(!write.err.contains(QStringLiteral("secret")));

    // A damaged store is not taken for a sound one when it is read either.
    if (damage == QLatin1String("corrupt"))
        QCOMPARE(bench.runOffline({"records", "list"}).exitCode, 3);

    // Nothing went to the board; reading it still works.
    const CliRun after = bench.run({"dump"});
    QCOMPARE(after.exitCode, 0);
    QCOMPARE(after.out, before.out);
}

// A database deleted behind the bench's back is made anew, but noticed:
// board-changing work waits until the operator accepts the new one.
void TestCliWriteAhead::replacedDatabaseWaitsForTheOperator()
{
    Bench bench;
    QVERIFY(bench.start());
    const QString file = changedParameterFile(bench);
    QVERIFY(!file.isEmpty());
    const QString database = bench.database();
    QVERIFY(!database.isEmpty());
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(database + suffix);

    const CliRun refused = bench.run({"write", file});
    QCOMPARE(refused.exitCode, 3);
    QVERIFY2(refused.err.contains(QStringLiteral("accept-new-store")), qPrintable(refused.err));
    // Reading works meanwhile.
    QCOMPARE(bench.runOffline({"records", "list"}).exitCode, 0);

    const CliRun accept = bench.runOffline({"records", "accept-new-store"});
    QVERIFY2(accept.exitCode == 0, qPrintable(accept.err));
    const CliRun write = bench.run({"write", file});
    QVERIFY2(write.exitCode == 0, qPrintable(write.err));
}

QTEST_MAIN(TestCliWriteAhead)
#include "tst_cli_write_ahead.moc"
