// vm8kp-cli's parameter files against kr21-sim on a pseudo-terminal: a file
// that is no good parameter file is wrong usage and nothing is sent; a file
// is a configuration template for any board (which keeps its own ID, DAC
// codes and collected values), and everything of it goes only onto the
// board it was read from. Files of version 1 (keyed by the window's control
// names, as the program wrote them before) are read and applied the same way.

#include "board/parameter_table.h"
#include "support/cli_process.h"
#include "support/sim_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

const QString kIdA = QStringLiteral("100001");
const QString kIdB = QStringLiteral("200002");
const QStringList kPerUnit{"dac_code_low", "dac_code_high", "collected_1",         "collected_2",         "collected_3",
                           "collected_4",  "collected_5",   "norm_collected_zero", "norm_collected_full", "board_id"};

CliRun runCli(const QStringList &args)
{
    static QTemporaryDir home;
    return runCliIn(home.path(), args);
}

QStringList tracedRequests(const QString &traceFile)
{
    QFile f(traceFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Writes of parameters (the mailbox at 0xF0 only carries commands).
int boardWrites(const QString &traceFile)
{
    int n = 0;
    for (const QString &line : tracedRequests(traceFile))
        n += line.contains(QLatin1String("OWIWA=")) && !line.contains(QLatin1String("OWIWA=240N=")) ? 1 : 0;
    return n;
}

QJsonObject readJson(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

QString fieldText(const QJsonObject &file, const QString &key)
{
    return file.value(QStringLiteral("fields"))
        .toObject()
        .value(key)
        .toObject()
        .value(QStringLiteral("text"))
        .toString();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The key of a parameter in a file of that version: its name, or in
// version 1 its format-1 key.
QString keyIn(const char *name, int version)
{
    const core::params::Field *field = core::params::findByName(QString::fromLatin1(name));
    return version == 1 && field ? QString::fromLatin1(field->legacyKey) : QString::fromLatin1(name);
}

// A file as the program wrote it before parameter names: version 1, keyed
// by the controls' names.
QJsonObject asVersionOne(QJsonObject root)
{
    QJsonObject fields;
    const QJsonObject named = root.value(QStringLiteral("fields")).toObject();
    for (auto it = named.constBegin(); it != named.constEnd(); ++it)
        fields.insert(keyIn(it.key().toLatin1().constData(), 1), it.value());
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("fields"), fields);
    return root;
}

} // namespace

class TestCliParameterFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void badFileIsWrongUsageAndNothingIsSent_data();
    void badFileIsWrongUsageAndNothingIsSent();
    void listCodeWithoutItemGoesOnlyBackOntoItsBoard();
    void fileDiffsEqualAgainstItsBoard_data();
    void fileDiffsEqualAgainstItsBoard();
    void templateKeepsTheBoardsOwnValues_data();
    void templateKeepsTheBoardsOwnValues();
    void everythingOnlyOntoTheFilesBoard_data();
    void everythingOnlyOntoTheFilesBoard();

private:
    QString startSim(SimProcess &sim, const QStringList &extra = {});
    void addVersions();
    QTemporaryDir dir_;
    QString fileA_;  // board A read with read -o
    QString fileA1_; // the same as a version 1 file
};

void TestCliParameterFile::addVersions()
{
    QTest::addColumn<int>("version");
    QTest::newRow("version 2") << 2;
    QTest::newRow("version 1") << 1;
}

QString TestCliParameterFile::startSim(SimProcess &sim, const QStringList &extra)
{
    return sim.start(simulatorPath(), QStringList{QStringLiteral("--no-timing")} + extra);
}

void TestCliParameterFile::initTestCase()
{
    QVERIFY2(!cliPath().isEmpty(), "vm8kp-cli is not built beside this test");
    QVERIFY2(!simulatorPath().isEmpty(), "kr21-sim is not built beside this test");
    fileA_ = dir_.filePath(QStringLiteral("a.json"));
    SimProcess a;
    const QString pty = startSim(a);
    QVERIFY(!pty.isEmpty());
    const CliRun read = runCli({QStringLiteral("--port"), pty, QStringLiteral("read"), QStringLiteral("-o"), fileA_});
    QCOMPARE(read.exitCode, 0);
    const QJsonObject file = readJson(fileA_);
    QCOMPARE(file.value(QStringLiteral("boardId")).toString(), kIdA);
    // Keyed by parameter names, every one of them known.
    QCOMPARE(file.value(QStringLiteral("version")).toInt(), 2);
    const QJsonObject fields = file.value(QStringLiteral("fields")).toObject();
    QVERIFY(fields.contains(QStringLiteral("cal_zero")));
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        QVERIFY2(core::params::findByName(it.key()), qPrintable(it.key()));
    fileA1_ = dir_.filePath(QStringLiteral("a1.json"));
    QVERIFY(writeFile(fileA1_, QJsonDocument(asVersionOne(file)).toJson()));
}

void TestCliParameterFile::badFileIsWrongUsageAndNothingIsSent_data()
{
    // "<a>": board A's file with from replaced by to (from "json:PATH": the
    // value at that path set to the text to); "<a1>": the same with A's
    // version 1 file; "<dir>", "<fifo>", "<large>": no regular file of a
    // parameter file's size.
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::newRow("key twice at the top")
        << "<a>" << "\"format\": \"vm8kp-parameters\""
        << "\"format\": \"vm8kp-parameters\", \"format\": \"vm8kp-parameters\""
        << "参数文件中的键 \"format\" 出现了不止一次。";
    QTest::newRow("key twice, once escaped")
        << "<a>" << "\"format\": \"vm8kp-parameters\""
        << "\"form\\u0061t\": \"x\", \"format\": \"vm8kp-parameters\""
        << "参数文件中的键 \"format\" 出现了不止一次。";
    QTest::newRow("field twice") << "<a>" << "\"fields\": {" << "\"fields\": { \"filter\": { \"text\": \"3\" },"
                                 << "参数文件中的键 \"fields.filter\" 出现了不止一次。";
    QTest::newRow("key twice in a field") << "<a>" << "\"item\": \"128\"," << "\"item\": \"128\", \"item\": \"64\","
                                          << "参数文件中的键 \"fields.adc_gain.item\" 出现了不止一次。";
    QTest::newRow("unknown key at the top") << "<a>" << "\"format\":" << "\"note\": \"x\", \"format\":"
                                            << "参数文件中有未知的键 \"note\"。";
    QTest::newRow("unknown key in a field") << "<a>" << "\"item\": \"128\"," << "\"item\": \"128\", \"unit\": \"x\","
                                            << "中有未知的键 \"unit\"。";
    QTest::newRow("gain code without item") << "<a>" << "json:fields/adc_gain/text" << "99"
                                            << "放大倍数: \"99\" 超出范围（0 ~ 8），未写入。";
    QTest::newRow("product type without item") << "<a>" << "json:fields/product_type/text" << "2"
                                               << "产品类型: \"2\" 超出范围（0 ~ 1），未写入。";
    QTest::newRow("a later version") << "<a>" << "\"version\": 2" << "\"version\": 3"
                                     << "参数文件版本 3 不受支持：它来自更新的程序（本程序读取版本 1 和 2）。";
    QTest::newRow("version as text") << "<a>" << "\"version\": 2" << "\"version\": \"2\""
                                     << "参数文件版本 \"2\" 不受支持（本程序读取版本 1 和 2）。";
    QTest::newRow("version 2 keyed by a control name")
        << "<a>" << "\"filter\": {" << "\"Text_lvbo\": {"
        << "参数文件中有未知的字段 Text_lvbo（版本 2 的参数文件用 filter 作键）。";
    QTest::newRow("version 1 keyed by a parameter name")
        << "<a1>" << "\"Text_lvbo\": {" << "\"filter\": {"
        << "参数文件中有未知的字段 filter（版本 1 的参数文件用 Text_lvbo 作键）。";
    QTest::newRow("version 1, gain code without item") << "<a1>" << "json:fields/Text_pga/text" << "99"
                                                       << "放大倍数: \"99\" 超出范围（0 ~ 8），未写入。";
    QTest::newRow("a folder") << "<dir>" << QString() << QString() << "不是普通文件";
    // clang-format on
#ifdef Q_OS_UNIX
    QTest::newRow("a pipe") << "<fifo>" << QString() << QString() << "不是普通文件";
#endif
    QTest::newRow("larger than 1 MiB") << "<large>" << QString() << QString() << "太大";
}

void TestCliParameterFile::badFileIsWrongUsageAndNothingIsSent()
{
    QFETCH(QString, content);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);

    QFile a(content == QLatin1String("<a1>") ? fileA1_ : fileA_);
    QVERIFY(a.open(QIODevice::ReadOnly));
    QByteArray good = a.readAll();
    QString path = dir_.filePath(QStringLiteral("bad.json"));
    QFile::remove(path);
    if (content == QLatin1String("<a1>"))
        content = QStringLiteral("<a>");
    if (content == QLatin1String("<a>") && from.startsWith(QLatin1String("json:"))) {
        const QStringList keys = from.mid(5).split(QLatin1Char('/'));
        QJsonObject root = QJsonDocument::fromJson(good).object();
        QJsonObject fields = root.value(keys[0]).toObject();
        QJsonObject field = fields.value(keys[1]).toObject();
        field.insert(keys[2], to);
        fields.insert(keys[1], field);
        root.insert(keys[0], fields);
        QVERIFY(writeFile(path, QJsonDocument(root).toJson()));
    } else if (content == QLatin1String("<a>")) {
        QString text = QString::fromUtf8(good);
        QVERIFY2(text.contains(from), qPrintable(from));
        QVERIFY(writeFile(path, text.replace(text.indexOf(from), from.size(), to).toUtf8()));
    } else if (content == QLatin1String("<dir>")) {
        path = dir_.path();
    } else if (content == QLatin1String("<fifo>")) {
#ifdef Q_OS_UNIX
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
    } else if (content == QLatin1String("<large>")) {
        // A good file, made larger than any parameter file by blanks.
        good.append(QByteArray(1024 * 1024 + 1 - good.size(), ' '));
        QVERIFY(writeFile(path, good));
    }

    SimProcess target;
    const QString trace = dir_.filePath(QStringLiteral("trace.txt"));
    QFile::remove(trace);
    const QString pty = startSim(target, {QStringLiteral("--trace"), trace});
    QVERIFY(!pty.isEmpty());
    for (const QString &command : {QStringLiteral("write"), QStringLiteral("diff")}) {
        const CliRun run = runCli({QStringLiteral("--port"), pty, command, path});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }
    QCOMPARE(tracedRequests(trace), QStringList());
    QFile::remove(path);
}

// A code without an item is only ever a board's own: a file whose bytes
// show it may bring it back, but only onto a board that holds it.
void TestCliParameterFile::listCodeWithoutItemGoesOnlyBackOntoItsBoard()
{
    QJsonObject root = readJson(fileA_);
    QJsonObject fields = root.value(QStringLiteral("fields")).toObject();
    QJsonObject gain = fields.value(QStringLiteral("adc_gain")).toObject();
    gain.insert(QStringLiteral("text"), QStringLiteral("99"));
    gain.insert(QStringLiteral("bytes"), QStringLiteral("63"));
    fields.insert(QStringLiteral("adc_gain"), gain);
    root.insert(QStringLiteral("fields"), fields);
    const QString path = dir_.filePath(QStringLiteral("gain99.json"));
    QVERIFY(writeFile(path, QJsonDocument(root).toJson()));

    SimProcess target;
    const QString trace = dir_.filePath(QStringLiteral("trace-gain.txt"));
    QFile::remove(trace);
    const QString pty = startSim(target, {QStringLiteral("--trace"), trace});
    const CliRun run = runCli({QStringLiteral("--port"), pty, QStringLiteral("write"), path, QStringLiteral("--all")});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(
                 QStringLiteral("放大倍数: \"99\" 不是列表中的项目（0 ~ 8），也不是板卡上原有的代码 7，未写入。")),
             qPrintable(run.err));
    QCOMPARE(boardWrites(trace), 0);
}

// A file read from a board is the same as that board, with or without its
// own values, whichever version the file is.
void TestCliParameterFile::fileDiffsEqualAgainstItsBoard_data()
{
    addVersions();
}

void TestCliParameterFile::fileDiffsEqualAgainstItsBoard()
{
    QFETCH(int, version);
    const QString file = version == 1 ? fileA1_ : fileA_;
    SimProcess a;
    const QString pty = startSim(a);
    QVERIFY(!pty.isEmpty());
    for (const QStringList &options : {QStringList{}, QStringList{QStringLiteral("--all")}}) {
        const CliRun diff = runCli(QStringList{QStringLiteral("--port"), pty, QStringLiteral("diff"), file} + options);
        QVERIFY2(diff.exitCode == 0, qPrintable(diff.out + diff.err));
        QCOMPARE(diff.out, QString());
    }
    const CliRun json = runCli({QStringLiteral("--port"), pty, QStringLiteral("--json"), QStringLiteral("diff"), file});
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(json.json().value(QStringLiteral("differences")).toArray(), QJsonArray());
}

void TestCliParameterFile::templateKeepsTheBoardsOwnValues_data()
{
    addVersions();
}

// Board A's file written onto board B: B takes A's configuration and keeps
// its own ID, DAC codes and collected values; diff shows both groups,
// marked, and only the configuration counts without --all.
void TestCliParameterFile::templateKeepsTheBoardsOwnValues()
{
    QFETCH(int, version);
    const QString fileA = version == 1 ? fileA1_ : fileA_;
    SimProcess b;
    const QString pty = startSim(b, {QStringLiteral("--board-id"), kIdB});
    QVERIFY(!pty.isEmpty());
    const QString before = dir_.filePath(QStringLiteral("b-before.json"));
    const QString after = dir_.filePath(QStringLiteral("b-after.json"));
    QCOMPARE(runCli({QStringLiteral("--port"), pty, QStringLiteral("read"), QStringLiteral("-o"), before}).exitCode, 0);
    const QJsonObject a = readJson(fileA_);
    const QJsonObject own = readJson(before);
    QCOMPARE(own.value(QStringLiteral("boardId")).toString(), kIdB);
    // The configuration differs in the filter, the calibration everywhere.
    QVERIFY(fieldText(own, QStringLiteral("filter")) != fieldText(a, QStringLiteral("filter")));
    for (const char *key : {"dac_code_low", "dac_code_high", "collected_2", "norm_collected_zero", "board_id"})
        QVERIFY2(fieldText(own, QString::fromLatin1(key)) != fieldText(a, QString::fromLatin1(key)), key);

    const CliRun write = runCli({QStringLiteral("--port"), pty, QStringLiteral("write"), fileA});
    QVERIFY2(write.exitCode == 0, qPrintable(write.err));
    QVERIFY(write.err.contains(QStringLiteral("写入并校验完毕。")));

    QCOMPARE(runCli({QStringLiteral("--port"), pty, QStringLiteral("read"), QStringLiteral("-o"), after}).exitCode, 0);
    const QJsonObject now = readJson(after);
    const QJsonObject fields = now.value(QStringLiteral("fields")).toObject();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        const QJsonObject &expected = kPerUnit.contains(it.key()) ? own : a;
        QCOMPARE(fieldText(now, it.key()), fieldText(expected, it.key()));
    }

    // The fields are named as the file names them.
    const CliRun diff = runCli({QStringLiteral("--port"), pty, QStringLiteral("diff"), fileA});
    QVERIFY2(diff.exitCode == 0, qPrintable(diff.out + diff.err));
    QVERIFY(diff.out.contains(QStringLiteral("[本板]")));
    QVERIFY(!diff.out.contains(QStringLiteral("[配置]")));
    QVERIFY(
        diff.out.contains(QStringLiteral("(%1): 板卡 \"200002\"，文件 \"100001\"").arg(keyIn("board_id", version))));
    const CliRun diffAll = runCli(
        {QStringLiteral("--port"), pty, QStringLiteral("diff"), fileA, QStringLiteral("--all")});
    QCOMPARE(diffAll.exitCode, 1);
    const CliRun json = runCli(
        {QStringLiteral("--port"), pty, QStringLiteral("--json"), QStringLiteral("diff"), fileA});
    QStringList marked;
    for (const QJsonValue &d : json.json().value(QStringLiteral("differences")).toArray()) {
        QVERIFY(d.toObject().value(QStringLiteral("perUnit")).toBool());
        marked << d.toObject().value(QStringLiteral("field")).toString();
    }
    QVERIFY(marked.contains(keyIn("board_id", version)));
    QVERIFY(marked.contains(keyIn("dac_code_low", version)));
}

void TestCliParameterFile::everythingOnlyOntoTheFilesBoard_data()
{
    addVersions();
}

// --all writes every value, the board's own too, onto the board the file
// was read from; onto another board it is refused naming both IDs, and
// nothing reaches that board.
void TestCliParameterFile::everythingOnlyOntoTheFilesBoard()
{
    QFETCH(int, version);
    const QString fileA = version == 1 ? fileA1_ : fileA_;
    SimProcess b;
    const QString trace = dir_.filePath(QStringLiteral("trace-b.txt"));
    QFile::remove(trace);
    const QString ptyB = startSim(b, {QStringLiteral("--board-id"), kIdB, QStringLiteral("--trace"), trace});
    QVERIFY(!ptyB.isEmpty());
    const CliRun refused = runCli(
        {QStringLiteral("--port"), ptyB, QStringLiteral("write"), fileA, QStringLiteral("--all")});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(kIdA) && refused.err.contains(kIdB)
                 && refused.err.contains(QStringLiteral("没有写入任何参数")),
             qPrintable(refused.err));
    QCOMPARE(boardWrites(trace), 0);
    QVERIFY(!tracedRequests(trace).isEmpty());

    // Onto its own board, its own calibration goes back with it.
    QJsonObject root = readJson(fileA);
    QJsonObject fields = root.value(QStringLiteral("fields")).toObject();
    const QString pointKey = keyIn("collected_2", version);
    QJsonObject point = fields.value(pointKey).toObject();
    QVERIFY(!point.isEmpty());
    point.insert(QStringLiteral("text"), QStringLiteral("50123"));
    fields.insert(pointKey, point);
    root.insert(QStringLiteral("fields"), fields);
    const QString edited = dir_.filePath(QStringLiteral("a-edited.json"));
    QVERIFY(writeFile(edited, QJsonDocument(root).toJson()));

    SimProcess a;
    const QString ptyA = startSim(a);
    const CliRun all = runCli(
        {QStringLiteral("--port"), ptyA, QStringLiteral("write"), edited, QStringLiteral("--all")});
    QVERIFY2(all.exitCode == 0, qPrintable(all.err));
    const QString after = dir_.filePath(QStringLiteral("a-after.json"));
    QCOMPARE(runCli({QStringLiteral("--port"), ptyA, QStringLiteral("read"), QStringLiteral("-o"), after}).exitCode, 0);
    QCOMPARE(fieldText(readJson(after), QStringLiteral("collected_2")), QStringLiteral("50123"));
}

QTEST_MAIN(TestCliParameterFile)
#include "tst_cli_parameter_file.moc"
