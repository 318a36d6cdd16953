// vm8kp-cli's parameter files against kr21-sim on a pseudo-terminal: a file
// that is no good parameter file is wrong usage and nothing is sent; a file
// is a configuration template for any board (which keeps its own ID, DAC
// codes and collected values), and everything of it goes only onto the
// board it was read from.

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
const QStringList kPerUnit{"Text_ADACL", "Text_ADACH", "Text_cj_0",   "Text_cj_1",   "Text_cj_2",
                           "Text_cj_3",  "Text_cj_4",  "Text_gyhcjl", "Text_gyhcjh", "Text_id"};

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
    return file.value(QStringLiteral("fields")).toObject().value(key).toObject().value(QStringLiteral("text")).toString();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

class TestCliParameterFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void badFileIsWrongUsageAndNothingIsSent_data();
    void badFileIsWrongUsageAndNothingIsSent();
    void listCodeWithoutItemGoesOnlyBackOntoItsBoard();
    void templateKeepsTheBoardsOwnValues();
    void everythingOnlyOntoTheFilesBoard();

private:
    QString startSim(SimProcess &sim, const QStringList &extra = {});
    QTemporaryDir dir_;
    QString fileA_;
};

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
    QCOMPARE(readJson(fileA_).value(QStringLiteral("boardId")).toString(), kIdA);
}

void TestCliParameterFile::badFileIsWrongUsageAndNothingIsSent_data()
{
    // "<a>": board A's file with from replaced by to (from "json:PATH": the
    // value at that path set to the text to); "<dir>", "<fifo>", "<large>":
    // no regular file of a parameter file's size.
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    QTest::newRow("key twice at the top")
        << "<a>" << "\"format\": \"vm8kp-parameters\""
        << "\"format\": \"vm8kp-parameters\", \"format\": \"vm8kp-parameters\""
        << "参数文件中的键 \"format\" 出现了不止一次。";
    QTest::newRow("key twice, once escaped")
        << "<a>" << "\"format\": \"vm8kp-parameters\""
        << "\"form\\u0061t\": \"x\", \"format\": \"vm8kp-parameters\""
        << "参数文件中的键 \"format\" 出现了不止一次。";
    QTest::newRow("field twice") << "<a>" << "\"fields\": {" << "\"fields\": { \"Text_lvbo\": { \"text\": \"3\" },"
                                 << "参数文件中的键 \"fields.Text_lvbo\" 出现了不止一次。";
    QTest::newRow("key twice in a field") << "<a>" << "\"item\": \"128\"," << "\"item\": \"128\", \"item\": \"64\","
                                          << "参数文件中的键 \"fields.Text_pga.item\" 出现了不止一次。";
    QTest::newRow("unknown key at the top") << "<a>" << "\"format\":" << "\"note\": \"x\", \"format\":"
                                            << "参数文件中有未知的键 \"note\"。";
    QTest::newRow("unknown key in a field") << "<a>" << "\"item\": \"128\"," << "\"item\": \"128\", \"unit\": \"x\","
                                            << "中有未知的键 \"unit\"。";
    QTest::newRow("gain code without item") << "<a>" << "json:fields/Text_pga/text" << "99"
                                            << "放大倍数: \"99\" 超出范围（0 ~ 8），未写入。";
    QTest::newRow("product type without item") << "<a>" << "json:fields/ComboBox_type/text" << "2"
                                               << "产品类型: \"2\" 超出范围（0 ~ 1），未写入。";
    QTest::newRow("a folder") << "<dir>" << QString() << QString() << "不是普通文件";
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

    QFile a(fileA_);
    QVERIFY(a.open(QIODevice::ReadOnly));
    QByteArray good = a.readAll();
    QString path = dir_.filePath(QStringLiteral("bad.json"));
    QFile::remove(path);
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
    QJsonObject gain = fields.value(QStringLiteral("Text_pga")).toObject();
    gain.insert(QStringLiteral("text"), QStringLiteral("99"));
    gain.insert(QStringLiteral("bytes"), QStringLiteral("63"));
    fields.insert(QStringLiteral("Text_pga"), gain);
    root.insert(QStringLiteral("fields"), fields);
    const QString path = dir_.filePath(QStringLiteral("gain99.json"));
    QVERIFY(writeFile(path, QJsonDocument(root).toJson()));

    SimProcess target;
    const QString trace = dir_.filePath(QStringLiteral("trace-gain.txt"));
    QFile::remove(trace);
    const QString pty = startSim(target, {QStringLiteral("--trace"), trace});
    const CliRun run = runCli({QStringLiteral("--port"), pty, QStringLiteral("write"), path, QStringLiteral("--all")});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("放大倍数: \"99\" 不是列表中的项目（0 ~ 8），也不是板卡上原有的代码 7，未写入。")),
             qPrintable(run.err));
    QCOMPARE(boardWrites(trace), 0);
}

// Board A's file written onto board B: B takes A's configuration and keeps
// its own ID, DAC codes and collected values; diff shows both groups,
// marked, and only the configuration counts without --all.
void TestCliParameterFile::templateKeepsTheBoardsOwnValues()
{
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
    QVERIFY(fieldText(own, QStringLiteral("Text_lvbo")) != fieldText(a, QStringLiteral("Text_lvbo")));
    for (const char *key : {"Text_ADACL", "Text_ADACH", "Text_cj_1", "Text_gyhcjl", "Text_id"})
        QVERIFY2(fieldText(own, QString::fromLatin1(key)) != fieldText(a, QString::fromLatin1(key)), key);

    const CliRun write = runCli({QStringLiteral("--port"), pty, QStringLiteral("write"), fileA_});
    QVERIFY2(write.exitCode == 0, qPrintable(write.err));
    QVERIFY(write.err.contains(QStringLiteral("写入并校验完毕。")));

    QCOMPARE(runCli({QStringLiteral("--port"), pty, QStringLiteral("read"), QStringLiteral("-o"), after}).exitCode, 0);
    const QJsonObject now = readJson(after);
    const QJsonObject fields = now.value(QStringLiteral("fields")).toObject();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        const QJsonObject &expected = kPerUnit.contains(it.key()) ? own : a;
        QCOMPARE(fieldText(now, it.key()), fieldText(expected, it.key()));
    }

    const CliRun diff = runCli({QStringLiteral("--port"), pty, QStringLiteral("diff"), fileA_});
    QVERIFY2(diff.exitCode == 0, qPrintable(diff.out + diff.err));
    QVERIFY(diff.out.contains(QStringLiteral("[本板]")));
    QVERIFY(!diff.out.contains(QStringLiteral("[配置]")));
    QVERIFY(diff.out.contains(QStringLiteral("(Text_id): 板卡 \"200002\"，文件 \"100001\"")));
    const CliRun diffAll = runCli({QStringLiteral("--port"), pty, QStringLiteral("diff"), fileA_, QStringLiteral("--all")});
    QCOMPARE(diffAll.exitCode, 1);
    const CliRun json =
        runCli({QStringLiteral("--port"), pty, QStringLiteral("--json"), QStringLiteral("diff"), fileA_});
    QStringList marked;
    for (const QJsonValue &d : json.json().value(QStringLiteral("differences")).toArray()) {
        QVERIFY(d.toObject().value(QStringLiteral("perUnit")).toBool());
        marked << d.toObject().value(QStringLiteral("field")).toString();
    }
    QVERIFY(marked.contains(QStringLiteral("Text_id")));
    QVERIFY(marked.contains(QStringLiteral("Text_ADACL")));
}

// --all writes every value, the board's own too, onto the board the file
// was read from; onto another board it is refused naming both IDs, and
// nothing reaches that board.
void TestCliParameterFile::everythingOnlyOntoTheFilesBoard()
{
    SimProcess b;
    const QString trace = dir_.filePath(QStringLiteral("trace-b.txt"));
    QFile::remove(trace);
    const QString ptyB = startSim(b, {QStringLiteral("--board-id"), kIdB, QStringLiteral("--trace"), trace});
    QVERIFY(!ptyB.isEmpty());
    const CliRun refused = runCli({QStringLiteral("--port"), ptyB, QStringLiteral("write"), fileA_, QStringLiteral("--all")});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(kIdA) && refused.err.contains(kIdB) && refused.err.contains(QStringLiteral("没有写入任何参数")),
             qPrintable(refused.err));
    QCOMPARE(boardWrites(trace), 0);
    QVERIFY(!tracedRequests(trace).isEmpty());

    // Onto its own board, its own calibration goes back with it.
    QJsonObject root = readJson(fileA_);
    QJsonObject fields = root.value(QStringLiteral("fields")).toObject();
    QJsonObject point = fields.value(QStringLiteral("Text_cj_1")).toObject();
    point.insert(QStringLiteral("text"), QStringLiteral("50123"));
    fields.insert(QStringLiteral("Text_cj_1"), point);
    root.insert(QStringLiteral("fields"), fields);
    const QString edited = dir_.filePath(QStringLiteral("a-edited.json"));
    QVERIFY(writeFile(edited, QJsonDocument(root).toJson()));

    SimProcess a;
    const QString ptyA = startSim(a);
    const CliRun all = runCli({QStringLiteral("--port"), ptyA, QStringLiteral("write"), edited, QStringLiteral("--all")});
    QVERIFY2(all.exitCode == 0, qPrintable(all.err));
    const QString after = dir_.filePath(QStringLiteral("a-after.json"));
    QCOMPARE(runCli({QStringLiteral("--port"), ptyA, QStringLiteral("read"), QStringLiteral("-o"), after}).exitCode, 0);
    QCOMPARE(fieldText(readJson(after), QStringLiteral("Text_cj_1")), QStringLiteral("50123"));
}

QTEST_MAIN(TestCliParameterFile)
#include "tst_cli_parameter_file.moc"
