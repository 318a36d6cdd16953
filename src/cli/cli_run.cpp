/*
 * Runs a production procedure file on one or more stations, real or simulated, until every station
 * has finished, and returns the run's exit status. runLineCommand checks the procedure, the
 * reference source and the stations before anything is sent. It then builds a LineRunner with
 * hooks that attach a record to each board, write certificates and labels, and ask the terminal
 * for board IDs. Reference points come from a serial instrument, the operator at the terminal
 * (TerminalReferenceSource), the nominal value, or the simulator. While the event loop runs, step
 * lines or a redrawn status table report progress. Afterwards a summary is printed and the store
 * is given time to forward the new records to the server.
 */
#include "cli/cli_run.h"
#include "cli/tr.h"

#include "cli/cli_exit.h"
#include "cli/cli_output.h"
#include "cli/cli_records.h"
#include "cli/stop_signals.h"
#include "cli/verify_command.h"
#include "model/production/line_runner.h"
#include "model/production/procedure.h"
#include "model/production/serial_reference_source.h"
#include "model/production/stations.h"
#include "records/print/label.h"
#include "records/station_record.h"
#include "sim/kr21_simulator.h"
#include "sim/line_station.h"
#include "sim/pressure_sensor.h"
#include "sim/simulated_link.h"
#include "text/number_text.h"
#include "tool_link/port_catalog.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QSettings>
#include <QTextStream>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
// On Windows the POSIX names map onto the C runtime's underscore versions, so the terminal checks
// below compile on both platforms.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace cli {

namespace {

using namespace model::production;

const char kRunUsage[] = "usage: vm8kp-cli run FILE --station PORT|NAME [--station ...] [--nominal] [--simulator]\n"
                         "                     [--reference-source serial|operator|nominal] [--json]\n";

// A single stream on stdin, shared by the reference prompts and the board-ID prompts so that
// buffered input is not split between readers.
QTextStream &input()
{
    static QTextStream in(stdin);
    return in;
}

// Prompts go to stderr, flushed, so they reach the terminal even when stdout is redirected and
// stay apart from step lines and JSON.
void prompt(const QString &text)
{
    std::fprintf(stderr, "%s", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// A station index outside specs gives an empty name rather than failing.
QString stationNames(const QList<StationSpec> &specs, const QList<int> &stations)
{
    QStringList names;
    for (int s : stations)
        names << specs.value(s).name;
    return names.join(QStringLiteral(", "));
}

// The setting's value, formatted by the pattern "0.000", followed by its unit after a space when
// it has one.
QString settingText(const ReferenceSetting &s)
{
    const QString unit = s.unit.isEmpty() ? QString() : QLatin1Char(' ') + s.unit;
    return core::numtext::formatPattern(s.value, QStringLiteral("0.000")) + unit;
}

// The operator at the terminal sets each shared point once for every
// station that waits for it: with --nominal the point's nominal value is
// taken once the operator says it is set (Enter); otherwise the operator
// types what the reference instrument shows. "q" or the end of input
// cancels (the stations waiting stop as incomplete).
class TerminalReferenceSource : public ReferenceSource {
public:
    // specs is copied, so the station names stay available for prompts throughout the run.
    TerminalReferenceSource(bool nominal, const QList<StationSpec> &specs) : nominal_(nominal), specs_(specs) {}
    // Set from referenceRequested before the prompt is shown, so the prompt can name the stations
    // that wait for this point.
    void waitingStations(const QList<int> &stations) { waiting_ = stations; }

    void set(const ReferenceSetting &setting, Done done) override
    {
        // Asked from the event loop, after the stations' words so far.
        QTimer::singleShot(0, this, [this, setting, done] { done(ask(setting)); });
    }
    QString kind() const override { return QStringLiteral("operator"); }
    QString describe() const override { return kind(); }

private:
    // Loops until a usable answer arrives. End of input or a pending stop signal, and "q", return
    // an outcome that is not set, with a reason. In nominal mode any line, Enter included, takes
    // the nominal value, and so does "n" in either mode. An empty line otherwise prompts again. A
    // number must parse and be finite to count as measured, and anything else is reported and
    // asked for again.
    ReferenceOutcome ask(const ReferenceSetting &setting) const
    {
        const QString point = cli::Tr::tr("请将参考设定为 %1（站 %2）")
                                  .arg(settingText(setting), stationNames(specs_, waiting_));
        for (;;) {
            prompt(nominal_ ? point + cli::Tr::tr("，就绪后按回车（标称值，未测量；q 取消）：")
                            : point + cli::Tr::tr("，输入参考表的读数（n 采用标称值，未测量；q 取消）："));
            QString line;
            if (!input().readLineInto(&line) || pendingStopSignal())
                return {false, 0, model::Verification::Source::Nominal, cli::Tr::tr("参考值未设定：输入已结束。")};
            line = line.trimmed();
            if (line.compare(QLatin1String("q"), Qt::CaseInsensitive) == 0)
                return {false, 0, model::Verification::Source::Nominal, cli::Tr::tr("操作员取消了参考值。")};
            if (nominal_ || line.compare(QLatin1String("n"), Qt::CaseInsensitive) == 0)
                return {true, setting.value, model::Verification::Source::Nominal, {}};
            if (line.isEmpty())
                continue;
            const std::optional<double> value = core::numtext::parseNumber(line);
            if (value && std::isfinite(*value))
                return {true, *value, model::Verification::Source::Measured, {}};
            std::fprintf(stderr, "%s\n", cli::Tr::tr("“%1”不是有效的数值。").arg(line).toLocal8Bit().constData());
        }
    }

    bool nominal_;
    QList<StationSpec> specs_;
    QList<int> waiting_;
};

// The simulated tools of a --simulator run: each station's own, made on
// its thread when it connects.
// What the step's verdict says, in a word.
QString stepWord(const StepReport &r)
{
    // A passed as-found or as-left step is a pass verdict. Any other passed step only reports that
    // it was done. Texts other than passed and failed are shown as incomplete, followed by the
    // text itself.
    if (r.text == QLatin1String("passed"))
        return r.step == QLatin1String("as-found") || r.step == QLatin1String("as-left") ? cli::Tr::tr("合格")
                                                                                         : cli::Tr::tr("完成");
    if (r.text == QLatin1String("failed"))
        return cli::Tr::tr("不合格");
    return cli::Tr::tr("未完成：%1").arg(r.text);
}

QString stateWord(StationState state)
{
    switch (state) {
    case StationState::Idle:
        return cli::Tr::tr("空闲");
    case StationState::Running:
        return cli::Tr::tr("运行中");
    case StationState::WaitingForReference:
        return cli::Tr::tr("等待参考值");
    case StationState::Passed:
        return cli::Tr::tr("合格");
    case StationState::Failed:
        return cli::Tr::tr("不合格");
    case StationState::Incomplete:
        return cli::Tr::tr("未完成");
    case StationState::Stopped:
        return cli::Tr::tr("已停止");
    }
    return QString();
}

// Milliseconds as seconds with one decimal: 1234 gives "1.2 s".
QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

QJsonObject resultJson(const BoardResult &r)
{
    return {{QStringLiteral("station"), r.stationName},
            {QStringLiteral("boardId"), r.boardId},
            {QStringLiteral("record"), r.record},
            {QStringLiteral("result"), stationStateKey(r.state)},
            {QStringLiteral("failure"), r.failure},
            {QStringLiteral("started"), r.started.toString(Qt::ISODateWithMs)},
            {QStringLiteral("ended"), r.ended.toString(Qt::ISODateWithMs)}};
}

// The certificate and the label of a board whose record has ended.
QString writeDocument(const Step &step, const QString &boardId, const QString &recordUuid, records::RecordStore &store,
                      const QString &language)
{
    // An empty text means the document was written. Otherwise the text says why it was not. A
    // board without a record gets no file at all.
    if (recordUuid.isEmpty())
        return cli::Tr::tr("没有校准记录，未生成文件。");
    if (!QDir().mkpath(step.outputDir))
        return cli::Tr::tr("无法创建文件夹 %1。").arg(QDir::toNativeSeparators(step.outputDir));
    // Files are named after the board ID and the record's UUID in the step's output folder, so two
    // boards or two records cannot overwrite each other.
    const QString base = QDir(step.outputDir).filePath(QStringLiteral("%1_%2").arg(boardId, recordUuid));
    if (step.kind == StepKind::Certificate) {
        // The same code path as "records certificate UUID -o FILE".
        RecordsCommand c;
        c.args = {QStringLiteral("certificate"), recordUuid};
        c.output = base + QStringLiteral(".pdf");
        c.format = QStringLiteral("pdf");
        c.language = language;
        c.given = {QStringLiteral("output"), QStringLiteral("format")};
        // One temporary file takes both the output and the errors of the records command. When the
        // command fails, up to 4096 bytes of it become the reason returned, so a failure surfaces
        // as this step's text instead of being printed as it happens.
        std::FILE *said = std::tmpfile();
        if (!said)
            return cli::Tr::tr("无法生成证书。");
        const int exit = runRecordsCommand(c, store, said, said);
        QString why;
        if (exit != kExitDone) {
            std::rewind(said);
            QByteArray text(4096, '\0');
            text.resize(qsizetype(std::fread(text.data(), 1, size_t(text.size()), said)));
            why = QString::fromLocal8Bit(text).trimmed();
            if (why.isEmpty())
                why = cli::Tr::tr("无法生成证书。");
        }
        std::fclose(said);
        return why;
    }
    // A label is made from the stored record. An unreadable record with no problem text gets a
    // message naming the UUID. The format defaults to pdf and also becomes the file's extension.
    QString problem;
    const std::optional<records::Record> record = store.record(recordUuid, &problem);
    if (!record)
        return problem.isEmpty() ? cli::Tr::tr("校准记录 %1 无法读取。").arg(recordUuid) : problem;
    const QString format = step.format.isEmpty() ? QStringLiteral("pdf") : step.format;
    return records::print::writeLabel(records::print::labelFor(*record), base + QLatin1String(".label.") + format,
                                      format, language);
}

} // namespace

// Every check here returns 2 with a message before any station is touched. Only the first problem
// is kept in *error, for the JSON outcome of the caller. *summaryPrinted is set only once the JSON
// summary has been written, so the caller knows whether to print its own.
int runLineCommand(const RunCommand &c, const QSettings &settings, records::RecordStore &store, bool *summaryPrinted,
                   QString *error, std::FILE *out, std::FILE *err)
{
    if (summaryPrinted)
        *summaryPrinted = false;
    // What stopped the run before it began, for the JSON outcome too.
    auto said = [error](const QString &problem) {
        if (error && error->isEmpty())
            *error = problem;
    };
    auto usage = [err, &said](const QString &problem) {
        said(problem);
        return usageError(err, problem, kRunUsage);
    };
    auto problemsOf = [err, &said](const QStringList &problems) {
        for (const QString &p : problems) {
            said(p);
            printError(err, p);
        }
    };
    if (c.args.size() != 1)
        return usage(QStringLiteral("run takes one procedure file"));
    // The procedure whole, then the stations: nothing is sent before both are right.
    QStringList problems;
    const std::optional<Procedure> procedure = readProcedure(c.args.first(), &problems);
    if (!procedure) {
        problemsOf(problems);
        return kExitUsage;
    }
    // Where the references come from.
    QString kind = c.referenceSource;
    if (!kind.isEmpty() && kind != QLatin1String("serial") && kind != QLatin1String("operator")
        && kind != QLatin1String("nominal"))
        return usage(QStringLiteral("--reference-source takes serial, operator or nominal"));
    if (c.simulator && !kind.isEmpty())
        return usage(QStringLiteral("--simulator sets the references itself; it takes no --reference-source"));
    if (c.nominal && !kind.isEmpty() && kind != QLatin1String("nominal"))
        return usage(QStringLiteral("--nominal and --reference-source %1 exclude each other").arg(kind));
    if (kind.isEmpty() && !c.simulator)
        kind = c.nominal ? QStringLiteral("nominal") : QStringLiteral("operator");
    const bool terminal = inputIsTerminal();
    if (kind == QLatin1String("operator") && !terminal)
        return usage(QStringLiteral("run needs what the reference instrument shows at each point: "
                                    "--nominal or --reference-source serial (no terminal to ask on)"));
    if (c.stations.isEmpty())
        return usage(QStringLiteral("run needs at least one --station"));
    QList<StationSpec> specs;
    if (c.simulator) {
        // Simulated stations need names that are non-empty and unique. indexOf finds an earlier
        // equal entry, so the second of two identical --station values is refused.
        for (int i = 0; i < c.stations.size(); ++i) {
            const QString name = c.stations.at(i).trimmed();
            if (name.isEmpty() || c.stations.indexOf(c.stations.at(i)) != i)
                return usage(QStringLiteral("--station \"%1\" is empty or given twice").arg(c.stations.at(i)));
            specs << StationSpec{name, QStringLiteral("SIM%1").arg(i + 1), QStringLiteral("simulator:%1").arg(i + 1)};
        }
    } else {
        problems.clear();
        const auto resolved = resolveStations(c.stations, settings, &problems);
        if (!resolved) {
            problemsOf(problems);
            return kExitUsage;
        }
        specs = *resolved;
    }

    std::unique_ptr<ReferenceSource> source;
    TerminalReferenceSource *terminalSource = nullptr;
    if (c.simulator) {
        source = std::make_unique<NominalReferenceSource>(model::Verification::Source::Simulator);
    } else if (kind == QLatin1String("serial")) {
        problems.clear();
        const SerialSourceSettings serial = SerialSourceSettings::fromSettings(settings, &problems);
        if (!problems.isEmpty()) {
            problemsOf(problems);
            return kExitUsage;
        }
        source = std::make_unique<SerialReferenceSource>(serial);
    } else if (kind == QLatin1String("operator") || terminal) {
        auto t = std::make_unique<TerminalReferenceSource>(kind == QLatin1String("nominal"), specs);
        terminalSource = t.get();
        source = std::move(t);
    } else {
        source = std::make_unique<NominalReferenceSource>(model::Verification::Source::Nominal);
    }

    // Nothing is sent unless the records can be kept.
    if (const QString why = store.refusal(); !why.isEmpty()) {
        const QString problem = cli::Tr::tr("校准记录无法保存，运行未开始：%1").arg(why);
        said(problem);
        return fail(err, kExitNotDone, problem);
    }

    StationHooks hooks;
    auto tools = std::make_shared<sim::SimulatedStations>(int(specs.size()));
    // Only simulated runs get these hooks: each station's port is prepared on a simulated tool,
    // and each reference point is applied to that station's tool with the setting's temperature.
    if (c.simulator) {
        hooks.preparePorts = [tools, specs](core::PortCatalog &ports, int station) {
            tools->prepare(ports, station, specs.at(station).port);
        };
        hooks.applyReference = [tools](int station, const ReferenceSetting &setting) {
            tools->applyReference(station, setting.value, setting.temperature);
        };
    }
    // Copied into the attach hook by value, so each board's record is started with this run's
    // store configuration and operator.
    const records::StoreConfig config = c.storeConfig;
    const QString operatorName = c.operatorName;
    const QString operatorRole = c.operatorRole;
    hooks.attach = [config, operatorName, operatorRole](model::BoardModel &model, const StationSpec &, int) {
        return records::stationRecord(model, config, operatorName, operatorRole);
    };
    hooks.recordOf = [](QObject *attached) { return records::stationRecordUuid(attached); };
    hooks.document = [&store, language = c.language](const Step &step, int, const QString &boardId,
                                                     const QString &record, bool) {
        return writeDocument(step, boardId, record, store, language);
    };
    // The ID is asked for from the event loop. End of input, a pending stop signal or an empty
    // line answer nothing.
    hooks.scanId = [&specs](int station, std::function<void(std::optional<QString>)> answer) {
        QTimer::singleShot(0, [station, answer, name = specs.value(station).name] {
            prompt(cli::Tr::tr("站 %1：请扫描板卡 ID：").arg(name));
            QString line;
            if (!input().readLineInto(&line) || pendingStopSignal() || line.trimmed().isEmpty())
                answer(std::nullopt);
            else
                answer(line.trimmed());
        });
    };

    LineRunner runner(*procedure, specs, hooks, *source);
    // On a terminal the stations' state is a table on stderr; the step
    // lines go to stdout unless it is that terminal too.
    const bool table = !c.json && isatty(fileno(err)) != 0;
    const bool stepLines = c.json || isatty(fileno(out)) == 0 || !table;
    int tableLines = 0;
    // Redraws in place. After the first draw it moves the cursor up by the number of lines drawn
    // before (ANSI "ESC [ n A") and clears each line ("ESC [ 2K") before rewriting it. With three
    // stations, every redraw after the first moves up three lines.
    auto drawTable = [&] {
        QString text;
        if (tableLines > 0)
            text += QStringLiteral("\x1b[%1A").arg(tableLines);
        for (int i = 0; i < specs.size(); ++i) {
            const StationStatus s = runner.status(i);
            QString line = QStringLiteral("%1  ID %2  %3/%4 %5  %6  %7")
                               .arg(s.name, -6)
                               .arg(s.boardId.isEmpty() ? QStringLiteral("-") : s.boardId, -10)
                               .arg(s.stepIndex + 1)
                               .arg(s.stepCount)
                               .arg(s.step, -15)
                               .arg(stateWord(s.state), s.text.left(60));
            text += QStringLiteral("\x1b[2K") + line + QLatin1Char('\n');
        }
        tableLines = int(specs.size());
        print(err, text);
    };
    // Redrawn every 250 ms while the loop runs, and once more after it, so the final states show.
    QTimer redraw;
    if (table) {
        QObject::connect(&redraw, &QTimer::timeout, &runner, drawTable);
        redraw.start(250);
    }
    // Resetting tableLines makes the next draw start under the operator's prompt rather than
    // moving up over it.
    QObject::connect(&runner, &LineRunner::referenceRequested, &runner,
                     [terminalSource, &tableLines](const ReferenceSetting &, const QList<int> &stations) {
                         if (terminalSource) {
                             terminalSource->waitingStations(stations);
                             // The table starts again below the operator's prompt.
                             tableLines = 0;
                         }
                     });
    QObject::connect(&runner, &LineRunner::stepEnded, &runner, [&](const StepReport &r) {
        if (c.json) {
            printJson(out, {{QStringLiteral("station"), r.stationName},
                            {QStringLiteral("boardId"), r.boardId},
                            {QStringLiteral("step"), r.step},
                            {QStringLiteral("ok"), r.ok},
                            {QStringLiteral("result"), r.text},
                            {QStringLiteral("elapsedMs"), r.elapsedMs}});
        } else if (stepLines) {
            print(out, QStringLiteral("%1  ID %2  %3  %4  %5\n")
                           .arg(r.stationName, r.boardId.isEmpty() ? QStringLiteral("-") : r.boardId, r.step,
                                stepWord(r), seconds(r.elapsedMs)));
        }
    });
    QEventLoop loop;
    QObject::connect(&runner, &LineRunner::finished, &loop, &QEventLoop::quit);
    // A signal stops every station at its next step or reading; their
    // records say so, and the run ends not done.
    bool stopped = false;
    // The handler stops every station and marks the run stopped. Exit is then forced to 3 below.
    setStopHandler([&runner, &stopped, err](const char *signal) {
        stopped = true;
        printError(err, cli::Tr::tr("运行被信号 %1 中止，各站停止。").arg(QString::fromLatin1(signal)));
        runner.stopAll();
    });
    // Clears the stop handler on every way out of this function, so a later signal does not reach
    // the runner after it is gone.
    struct ForgetStopHandler {
        ~ForgetStopHandler() { setStopHandler({}); }
    } forgetStopHandler;
    runner.start();
    // The loop is entered only while the runner still runs, so a run that finished within start
    // does not wait for a finished signal that has already been sent.
    if (runner.running())
        loop.exec();
    redraw.stop();
    if (table)
        drawTable();

    const QList<BoardResult> results = runner.results();
    int exit = runner.exitStatus();
    if (stopped || pendingStopSignal())
        exit = kExitNotDone;
    if (c.json) {
        QJsonArray boards;
        for (const BoardResult &r : results)
            boards.append(resultJson(r));
        printJson(out, {{QStringLiteral("ok"), exit == kExitDone},
                        {QStringLiteral("exit"), exit},
                        {QStringLiteral("procedure"), procedure->name},
                        {QStringLiteral("procedureSha256"), QString::fromLatin1(procedure->sha256)},
                        {QStringLiteral("boards"), boards}});
        if (summaryPrinted)
            *summaryPrinted = true;
    } else {
        for (const BoardResult &r : results) {
            QString line = QStringLiteral("%1  ID %2  %3")
                               .arg(r.stationName, r.boardId.isEmpty() ? QStringLiteral("-") : r.boardId,
                                    stateWord(r.state));
            if (!r.record.isEmpty())
                line += cli::Tr::tr("  校准记录 %1").arg(r.record);
            if (!r.failure.isEmpty() && r.state != StationState::Passed)
                line += QStringLiteral("  ") + r.failure;
            print(out, line + QLatin1Char('\n'));
        }
    }
    // The stations' stores have ended; what they kept waits in the bench's
    // database for the server, which this store sends.
    if (store.usesServer() && !results.isEmpty()) {
        store.retryNow();
        const int pending = c.forwardWaitS > 0 ? store.waitForForwarding(c.forwardWaitS * 1000)
                                               : store.pendingForward();
        if (pending > 0)
            print(err, cli::Tr::tr("vm8kp-cli: %1 条记录项尚未上传服务器，将在下次运行时发送。\n").arg(pending));
    }
    return exit;
}

} // namespace cli
