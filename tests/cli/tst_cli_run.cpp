// vm8kp-cli run: the example procedure on two simulated stations, each
// board under its own ID with its own record, certificate and label; a
// run that is wrong is refused before anything is sent (exit 2), one whose
// records cannot be kept too (exit 3).

#include "support/cli_process.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Takes the last non-empty line of the output and parses it as one JSON object. Output with no
// lines, or a last line that is not a JSON object, gives an empty object, so a later
// value("exit").toInt() reads 0 and the comparison fails instead of crashing.
QJsonObject lastDocument(const QString &out)
{
    // SkipEmptyParts drops the empty piece after the final newline, so last() is the final
    // document.
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(lines.last().toUtf8()).object();
}

} // namespace

// Every slot runs in a fresh temporary folder that init fills with the example procedure as
// line.json, so records, certificates and labels seen by a test come from that test alone.
class TestCliRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void exampleOnTwoSimulatedStations();
    void wrongRunSendsNothing_data();
    void wrongRunSendsNothing();
    void recordsThatCannotBeKeptStopTheRun();

private:
    // Only valid after init has set dir_; the name is taken relative to the current test's folder.
    QString file(const QString &name) const { return QDir(dir_->path()).filePath(name); }
    // Replaced in each init, which Qt Test calls before every test function and every data row;
    // the old folder is removed when its QTemporaryDir is destroyed.
    std::unique_ptr<QTemporaryDir> dir_;
};

// Writing line.json here with "procedure example" lets each test and each row refer to the same
// procedure without building one itself.
void TestCliRun::init()
{
    // Skipped rather than failed, so a build without the CLI still passes this suite.
    if (cliPath().isEmpty())
        QSKIP("vm8kp-cli is not built");
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    const CliRun example = runCliIn(dir_->path(), {QStringLiteral("procedure"), QStringLiteral("example"),
                                                   QStringLiteral("-o"), file(QStringLiteral("line.json"))});
    QCOMPARE(example.exitCode, 0);
}

void TestCliRun::exampleOnTwoSimulatedStations()
{
    // Two --station options on one run; the boards are expected to come out as 100001 and 100002,
    // and the record of the second must name station B.
    const CliRun run = runCliIn(dir_->path(),
                                {QStringLiteral("--json"), QStringLiteral("--simulator"), QStringLiteral("run"),
                                 file(QStringLiteral("line.json")), QStringLiteral("--station"), QStringLiteral("A"),
                                 QStringLiteral("--station"), QStringLiteral("B"), QStringLiteral("--nominal"),
                                 QStringLiteral("--operator"), QStringLiteral("line tester")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));

    // One document a step of each board (the documents included), then the summary.
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Ten step documents for each of the two boards plus the summary: 2 * 10 + 1 = 21 lines.
    QCOMPARE(lines.size(), 2 * 10 + 1);
    // Every line but the last must be a step with ok true; the last is the summary, checked below.
    for (const QString &line : lines.mid(0, lines.size() - 1)) {
        const QJsonObject step = QJsonDocument::fromJson(line.toUtf8()).object();
        QVERIFY2(step.value(QStringLiteral("ok")).toBool(), qPrintable(line));
    }
    const QJsonObject summary = lastDocument(run.out);
    QCOMPARE(summary.value(QStringLiteral("exit")).toInt(), 0);
    const QJsonArray boards = summary.value(QStringLiteral("boards")).toArray();
    QCOMPARE(boards.size(), 2);
    // QMap keeps its keys sorted, so the comparison below holds whatever order the boards come in,
    // and a board ID given twice would collapse into one key and fail it.
    QMap<QString, QString> recordOf; // board ID -> record
    for (const QJsonValue &b : boards) {
        const QJsonObject board = b.toObject();
        QCOMPARE(board.value(QStringLiteral("result")).toString(), QStringLiteral("passed"));
        recordOf.insert(board.value(QStringLiteral("boardId")).toString(),
                        board.value(QStringLiteral("record")).toString());
    }
    QCOMPARE(recordOf.keys(), (QStringList{QStringLiteral("100001"), QStringLiteral("100002")}));

    // One record a board, under its own ID, which names its station.
    const CliRun list = runCliIn(dir_->path(),
                                 {QStringLiteral("--json"), QStringLiteral("records"), QStringLiteral("list")});
    QCOMPARE(list.exitCode, 0);
    // The folder is fresh, so exactly two records means one a board and nothing else.
    const QJsonArray records = list.json().value(QStringLiteral("records")).toArray();
    QCOMPARE(records.size(), 2);
    for (const QJsonValue &r : records) {
        const QJsonObject record = r.toObject();
        const QString id = record.value(QStringLiteral("boardId")).toString();
        // Ties the list back to the summary: the record named for a board ID must be the one
        // stored under that ID.
        QCOMPARE(record.value(QStringLiteral("uuid")).toString(), recordOf.value(id));
        QCOMPARE(record.value(QStringLiteral("operator")).toString(), QStringLiteral("line tester"));
    }
    const CliRun show = runCliIn(dir_->path(), {QStringLiteral("--json"), QStringLiteral("records"),
                                                QStringLiteral("show"), recordOf.value(QStringLiteral("100002"))});
    QCOMPARE(show.exitCode, 0);
    QStringList stations;
    // Only events of kind "station" are kept; expecting exactly ["B"] means the second board's
    // record holds one such event and it names the second station given.
    for (const QJsonValue &e : show.json().value(QStringLiteral("events")).toArray()) {
        if (e.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("station"))
            stations
                << e.toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("station")).toString();
    }
    QCOMPARE(stations, QStringList{QStringLiteral("B")});

    // The certificate and the label of each board, beside the procedure.
    for (auto it = recordOf.cbegin(); it != recordOf.cend(); ++it) {
        // For example board 100001 with record U gives certificates/100001_U.pdf and
        // labels/100001_U.label.pdf, relative to the folder that holds line.json.
        const QString base = QStringLiteral("%1_%2").arg(it.key(), it.value());
        QVERIFY(QFile::exists(file(QStringLiteral("certificates/%1.pdf").arg(base))));
        QVERIFY(QFile::exists(file(QStringLiteral("labels/%1.label.pdf").arg(base))));
    }
}

// Each row gives the arguments and a piece of text the error output must contain; every row must
// end with exit 2 and no record.
void TestCliRun::wrongRunSendsNothing_data()
{
    // LINE and BAD are replaced by file paths in the test itself, after the table is built.
    QTest::addColumn<QStringList>("args"); // after vm8kp-cli; LINE: the example procedure
    QTest::addColumn<QString>("problem");
    QTest::newRow("no station") << QStringList{"--simulator", "run", "LINE", "--nominal"} << "--station";
    QTest::newRow("no station, as JSON") << QStringList{"--json", "--simulator", "run", "LINE", "--nominal"}
                                         << "--station";
    QTest::newRow("a station twice") << QStringList{"--simulator", "run",       "LINE", "--station",
                                                    "A",           "--station", "A",    "--nominal"}
                                     << "given twice";
    QTest::newRow("no procedure") << QStringList{"--simulator", "run", "--station", "A", "--nominal"}
                                  << "one procedure file";
    QTest::newRow("procedure that is none") << QStringList{"--simulator", "run", "BAD", "--station", "A"} << "工序";
    // Without --simulator or a reference source, the run has to read references from someone; the
    // row expects that to be refused.
    QTest::newRow("nobody to read the references")
        << QStringList{"run", "LINE", "--station", "/dev/null"} << "no terminal";
    QTest::newRow("unknown source") << QStringList{"run", "LINE", "--station", "A", "--reference-source", "moon"}
                                    << "serial, operator or nominal";
    QTest::newRow("simulator with a source")
        << QStringList{"--simulator", "run", "LINE", "--station", "A", "--reference-source", "serial"}
        << "no --reference-source";
    // --points belongs to another command; run must refuse it rather than ignore it.
    QTest::newRow("an option of another command")
        << QStringList{"--simulator", "run", "LINE", "--station", "A", "--nominal", "--points", "0,100"}
        << "run does not take --points";
    // The table also covers --reference-source outside run.
    QTest::newRow("a source for another command")
        << QStringList{"--simulator", "verify", "--reference-source", "nominal"} << "goes only with run";
}

// The BAD procedure is written in every row, even where no row argument uses it, so the
// replacement below always points at an existing file.
void TestCliRun::wrongRunSendsNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, problem);
    QFile bad(file(QStringLiteral("bad.json")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(R"({"format": "vm8kp-procedure", "version": 1, "steps": [{"step": "as-left"}]})");
    bad.close();
    // replaceInStrings changes every argument containing LINE, case-sensitively, so options such
    // as --simulator are left alone.
    args.replaceInStrings(QStringLiteral("LINE"), file(QStringLiteral("line.json")));
    args.replaceInStrings(QStringLiteral("BAD"), file(QStringLiteral("bad.json")));
    const CliRun run = runCliIn(dir_->path(), args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(problem), qPrintable(run.err));
    // Only rows that ask for JSON also get the refusal as a final document, with the same exit
    // code and the same problem text.
    if (args.contains(QStringLiteral("--json"))) {
        const QJsonObject outcome = lastDocument(run.out);
        QCOMPARE(outcome.value(QStringLiteral("exit")).toInt(), 2);
        QVERIFY2(outcome.value(QStringLiteral("error")).toString().contains(problem), qPrintable(run.out));
    }
    // Nothing recorded: no board was touched.
    const CliRun list = runCliIn(dir_->path(),
                                 {QStringLiteral("--json"), QStringLiteral("records"), QStringLiteral("list")});
    // The folder was new to this row, so any record listed here would have been begun by the
    // refused run.
    QCOMPARE(list.json().value(QStringLiteral("records")).toArray().size(), 0);
}

// Checks that a run stops with exit 3, naming the path, before any step, when the records database
// cannot be opened.
void TestCliRun::recordsThatCannotBeKeptStopTheRun()
{
    // A folder where the records database should be.
    const QString blocked = file(QStringLiteral("blocked.sqlite"));
    // A directory made at the database path cannot be opened as a database file.
    QVERIFY(QDir().mkpath(blocked));
    {
        // The test expects the CLI run in this folder to read its configuration from this file.
        QSettings settings(file(QStringLiteral("config/vm8kp/vm8kp.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("records/localPath"), blocked);
    }
    const CliRun run = runCliIn(dir_->path(),
                                {QStringLiteral("--json"), QStringLiteral("--simulator"), QStringLiteral("run"),
                                 file(QStringLiteral("line.json")), QStringLiteral("--station"), QStringLiteral("A"),
                                 QStringLiteral("--nominal")});
    // Exit 3 is kept apart from exit 2, the code for a wrongly given run.
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.contains(blocked), qPrintable(run.err));
    // No step began.
    QVERIFY2(!run.out.contains(QStringLiteral("\"step\"")), qPrintable(run.out));
    // Even with no step sent, a --json run still ends with a document carrying its exit code.
    QCOMPARE(lastDocument(run.out).value(QStringLiteral("exit")).toInt(), 3);
}

// Runs the tests without a GUI application; the moc include is needed because Q_OBJECT is declared
// in this source file.
QTEST_GUILESS_MAIN(TestCliRun)
#include "tst_cli_run.moc"
