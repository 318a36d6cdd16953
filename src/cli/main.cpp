// vm8kp-cli: the board model's operations without a window, for production
// lines and scripts. See README.md ("The command-line client") for the
// commands, the parameter file and the exit status.

#include "cli/cli_exit.h"
#include "cli/cli_language.h"
#include "cli/cli_operator.h"
#include "cli/cli_procedure.h"
#include "cli/cli_records.h"
#include "cli/cli_references.h"
#include "cli/cli_run.h"
#include "cli/cli_users.h"
#include "cli/stop_signals.h"
#include "cli/tr.h"
#include "cli/verify_command.h"
#include "records/private_files.h"

#include "board/board_image.h"
#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "model/calibration/dac_calibration.h"
#include "model/link/connection.h"
#include "model/live/live_measurement.h"
#include "model/parameters/board_identity.h"
#include "model/parameters/parameter_file.h"
#include "model/parameters/parameter_operations.h"
#include "model/verification/verification.h"
#include "sim/kr21_simulator.h"
#include "sim/pressure_sensor.h"
#include "sim/simulated_link.h"
#include "text/number_text.h"
#include "tool_link/port_catalog.h"
#include "tool_link/tool_exchange.h"
#include "tool_link/wait_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Short local names for the exit statuses of cli_exit.h, with the meanings the usage text gives
// them: kOk is done or passed, kFailed is a board that failed a tolerance or differs, kUsage is
// wrong usage with nothing sent, and kNotDone is an operation that could not be completed. Every
// return of runCommand and of main is one of these.
enum Exit { kOk = kExitDone, kFailed = kExitBoard, kUsage = kExitUsage, kNotDone = kExitNotDone };

// What a --json run prints when it ends without a result of its own.
struct JsonOutcome {
    // Set first from the raw arguments, before parsing can fail, and set again from the parsed
    // --json once parsing succeeds. main reads it to decide whether a failed run still owes stdout
    // a JSON document.
    bool json = false;
    // Set by outJson and by the branches whose command prints its own outcome. While it is true,
    // main prints no fallback document, so a run never ends with two JSON results on stdout.
    bool printed = false; // a result document went to stdout
    // The last reason recorded by usage, failWith, a refused sign-in or a command branch. It
    // becomes the "error" of outResult and of main's fallback document.
    QString error;
    // Set by main before runCommand. It stays valid for every use because the CliOperator it
    // points to is a local of main that lives until main returns.
    const CliOperator *op = nullptr; // whose messages say why, when error does not
    // Prefers the recorded error. Only when that is empty and a CliOperator is attached does it
    // join that operator's messages with newlines, so a failure reported through messages alone
    // still gets a reason. With neither, the reason is empty.
    QString why() const
    {
        if (!error.isEmpty() || !op)
            return error;
        return op->messages().join(QLatin1Char('\n'));
    }
};

// One process-wide outcome, built on first use and shared by the helpers, runCommand, the stop
// handler and main. Nothing resets it, so one run of the program sees exactly one outcome.
JsonOutcome &outcome()
{
    static JsonOutcome o;
    return o;
}

// Printed on stderr after every usage problem, and alone on stdout for --help. The option checks
// of runCommand enforce what this text says, so a change to either belongs in both.
const char kUsageText[] =
    "usage: vm8kp-cli [--port PATH | --simulator] [--json] COMMAND [options]\n"
    "\n"
    "commands:\n"
    "  ports                      list the candidate ports\n"
    "  version                    the tool's version text\n"
    "  read  [-o FILE]            read all; print or save the parameters\n"
    "  write FILE [--all] [--no-verify]\n"
    "                             write all from a parameter file, with the verification: its\n"
    "                             configuration, the board keeping its own values (ID, DAC codes,\n"
    "                             collected values); --all: everything, only onto the file's board\n"
    "  diff  FILE [--all]         board vs file, field by field: the configuration and, marked\n"
    "                             [本板], the board's own values (which count only with --all)\n"
    "  dac-calibrate [--low 4] [--high 20]\n"
    "                             the DAC base-current calibration for these target currents (mA,\n"
    "                             low below high, each -32.768 ~ 32.767): drives the board's\n"
    "                             output, saves BSL/BSH, then returns the output to normal\n"
    "  meters                     one reading of the tool's ammeter and voltmeter\n"
    "  live  [--count N]          calibration mode, N live readings (one line each)\n"
    "  dump  [-o FILE]            the 256-byte image as a 16 x 16 hex table\n"
    "  records list [--board ID] [--from DATE] [--to DATE] [--verdict pass|fail|none]\n"
    "               [--operator NAME] [--reference SERIAL] [--limit N]\n"
    "                             the calibration records, newest first (--reference: those\n"
    "                             whose verification named that reference standard)\n"
    "  records show UUID          one record with all its events\n"
    "  records export [UUID ... | filters of list] [-o FILE]\n"
    "                             records as CSV\n"
    "  records correct UUID [--set FIELD=VALUE ...] --reason TEXT\n"
    "                             a new record that corrects that one (records are never changed);\n"
    "                             FIELD: operatorName, boardId, productType, toolVersion,\n"
    "                             verification.SEQ.N.reference|measuredValue|measuredCurrent\n"
    "  records certificate UUID -o FILE [--format pdf|json] [--customer TEXT] [--lang zh|en]\n"
    "                             the record's calibration certificate (A4 PDF, or its JSON twin);\n"
    "                             its number is the record's own, the same every time\n"
    "  records label UUID -o FILE [--format pdf|png]\n"
    "                             the board's label: QR code (board ID, record, verdict, date),\n"
    "                             verdict, date and station; a 62 x 40 mm PDF or a 300 dpi PNG\n"
    "  records stats [--from DATE] [--to DATE] [--station NAME]\n"
    "                             first-pass yield and retests, in all, per station and per board\n"
    "  records audit [--from DATE] [--to DATE]\n"
    "                             the changes of the bench's configuration, oldest first\n"
    "  records server-setup [--print | --apply --records URL] [--bench-role NAME]\n"
    "                             the factory server's records schema and the benches' insert-only\n"
    "                             role (default vm8kp_bench): print the SQL, or apply it as the role\n"
    "                             that owns the schema\n"
    "  records accept-new-store   the records database now at its path becomes the bench's own\n"
    "                             (after it was deleted or replaced: board-changing work waits)\n"
    "  records check              verify every record's hash chain, signature, marks and\n"
    "                             outbox rows (exit 1 naming every broken record)\n"
    "  records review UUID --meaning reviewed|approved\n"
    "                             sign a record as its reviewer (password asked again)\n"
    "  users list | add NAME --role ROLE | passwd NAME | role NAME --role ROLE | disable NAME\n"
    "                             the bench's users (operator, reviewer, administrator)\n"
    "  references list [--all] | add --serial S --model M --accuracy \"P%+F[;k=K]\" --due DATE\n"
    "             [--maker X] [--kind mV|ohm|pressure|current] [--range TEXT] [--unit U]\n"
    "             [--certificate C] [--calibrated DATE] [--traceability TEXT] | retire SERIAL --reason TEXT\n"
    "                             the bench's reference standards (changed by an administrator;\n"
    "                             adding a registered serial records its recalibration)\n"
    "  procedure example [-o FILE] | check FILE\n"
    "                             the production line's procedure: a working example with every\n"
    "                             step; check names every problem of a file (exit 2)\n"
    "  stations                   the stations of the settings, the port each is on now (\"未连接\"),\n"
    "                             and the other serial ports with their identities\n"
    "  run FILE --station NAME|PORT [--station ...] [--nominal | --reference-source serial|operator|nominal]\n"
    "                             the procedure on every station at once, each board its own record;\n"
    "                             each shared reference point is set once for all stations (the\n"
    "                             operator types the reading, --nominal takes the nominal value, serial:\n"
    "                             the programmable source of the settings); with --simulator each\n"
    "                             --station is a simulated tool of its own; exit 0 every board passed,\n"
    "                             1 a board failed, 3 a board could not be completed\n"
    "  verify [--points 0,25,50,75,100] [--as found|left|check] [--references V,V,... | --nominal]\n"
    "         [--reference SERIAL ...] [--override-overdue REASON] [--temperature C] [--humidity PCT]\n"
    "                             measure the board at test points (percent of its calibration\n"
    "                             range) without changing it: value and loop current against\n"
    "                             the references; --nominal takes each point's nominal value,\n"
    "                             recorded as \"nominal, not measured\" (on a terminal it waits\n"
    "                             for Enter at each point); exit 0 only when every point passed;\n"
    "                             --reference names a registered reference standard the points\n"
    "                             are measured with (refused, exit 1, when retired or past its\n"
    "                             due date, unless an administrator overrides); the tool's\n"
    "                             ammeter is always one; --temperature/--humidity: the\n"
    "                             conditions of this run (else the bench's, confirmed today)\n"
    "         [--procedure up|up-down] [--decision-rule simple|guard-band|non-binary]\n"
    "         [--tolerance-kind percent-of-span|percent-of-reading|absolute|asymmetric\n"
    "          --value-tolerance T --current-tolerance T]\n"
    "                             up-down: upward, then back down; the rule judges each point\n"
    "                             with its expanded uncertainty; a tolerance in the kind's unit\n"
    "                             (%, or the calibration unit / mA), asymmetric as LOWER,UPPER\n"
    "                             (default: the bench's settings)\n"
    "\n"
    "Every command that works on a board keeps its calibration record, as the\n"
    "window does, and names it on stderr (\"校准记录 UUID\"; \"record\" with --json).\n"
    "--record UUID continues that record instead of beginning one: the steps of\n"
    "one board's calibration run as separate commands keep one record (refused,\n"
    "exit 2, when the record is of another board).\n"
    "\n"
    "options:\n"
    "  --port PATH    the serial device of the KR21 tool (without it, and without\n"
    "                 --simulator, the machine's ports are tried in turn)\n"
    "  --simulator    the built-in simulated tool and board\n"
    "  --json         machine-readable results on stdout\n"
    "  --operator NAME  the operator in the records (default: the setting\n"
    "                 records/operator); once the bench has users, the user\n"
    "                 who signs in, with the password from the terminal or\n"
    "  --password-file FILE  a file of this account with mode 0600\n"
    "  --record UUID  continue this calibration record (see above)\n"
    "  --records URL  also keep the records in postgresql://user@host[:port]/db\n"
    "                 (default: the setting records/databaseUrl; the password\n"
    "                 comes from ~/.pgpass or PGPASSWORD)\n"
    "  --forward-wait SECONDS  with a records server, how long the program waits\n"
    "                 before it ends for the server to take what it recorded\n"
    "                 (default 10; 0: not at all); what still waits is said on\n"
    "                 stderr and sent by the next run\n"
    "  --lang zh|en   the language of the messages (default: the system's\n"
    "                 locale; Chinese for a Chinese locale or none)\n"
    "  -h, --help     this text\n"
    "\n"
    "exit status (every command): 0 done (passed, the same); 1 the board failed a\n"
    "tolerance or differs; 2 wrong usage (nothing sent); 3 the operation could not\n"
    "be completed (tool, port, board, records store). Messages go to stderr once;\n"
    "with --json a failure also prints {\"ok\":false,\"exit\":N,\"error\":\"...\"}.\n";

// Writes the bytes as they are, without text conversion, and flushes at once. What a command
// printed is then on stdout before later messages on stderr, or before an exit through a signal.
void out(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void outLine(const QString &text)
{
    // The text in the local 8-bit encoding with one newline added. It is used for human-readable
    // lines; JSON goes through outJson, which writes what QJsonDocument produces.
    out(text.toLocal8Bit() + '\n');
}

void outJson(const QJsonObject &object)
{
    // Marked before the write, so main's fallback document is suppressed even if the write itself
    // fails.
    outcome().printed = true;
    out(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

// A command's JSON result with its outcome: "ok", "exit" and, when the
// command kept one, its calibration "record".
int outResult(QJsonObject object, int exit, const QString &record = {})
{
    // "ok" is true only for kOk. kFailed, meaning the board differs or failed, also gives
    // ok:false; its exit number tells it apart from kNotDone.
    object.insert(QStringLiteral("ok"), exit == kOk);
    object.insert(QStringLiteral("exit"), exit);
    // A command's own "error" wins; otherwise the reason comes from outcome().why(). For example,
    // diff with counted differences sets outcome().error before calling here, so its document
    // carries that text.
    if (exit != kOk && !object.contains(QStringLiteral("error")))
        object.insert(QStringLiteral("error"), outcome().why());
    // Commands that keep no record, such as version or meters, pass none, and their document has
    // no "record" key.
    if (!record.isEmpty())
        object.insert(QStringLiteral("record"), record);
    outJson(object);
    return exit;
}

int usage(const QString &problem)
{
    // The problem and the whole usage text go to stderr, and nothing is written on stdout. The
    // problem is also kept, so that with --json main prints it as the error of the fallback
    // document.
    std::fprintf(stderr, "vm8kp-cli: %s\n\n%s", problem.toLocal8Bit().constData(), kUsageText);
    outcome().error = problem;
    return kUsage;
}

// Ends a command that could not go on (or found the board failed) with a
// reason the operations did not show already.
int failWith(int exit, const QString &problem, CliOperator &op)
{
    // The problem goes out through CliOperator::message and is kept for JSON. Callers use it only
    // for problems that no operation has reported already.
    op.message(problem);
    outcome().error = problem;
    return exit;
}

// Writes a file whole or not at all.
bool saveFile(const QString &path, const QByteArray &bytes, CliOperator &op)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed open,
    // a short write or a failed commit leaves any existing file as it was, and a message gives the
    // path and the reason. Callers turn false into kNotDone.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        op.message(cli::Tr::tr("无法写入文件 %1：%2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// A parameter file: only a regular file of a parameter file's size.
std::optional<QByteArray> loadFile(const QString &path, CliOperator &op)
{
    QString problem;
    // paramfile::readFile decides what a parameter file may be; this function only forwards its
    // problem as a message. On nullopt, write and diff return kUsage before the tool is looked
    // for.
    const auto bytes = model::paramfile::readFile(path, &problem);
    if (!bytes)
        op.message(problem);
    return bytes;
}

// The tool, the board and the model for one command.
class Session {
public:
    // Sets up three kinds of port list. With the simulator there is only the special entry "SIM";
    // with --port there is only that path; otherwise the catalog holds the machine's system ports.
    // port_ is what connect tries, and an empty port_ means every entry of the catalog.
    Session(const QString &port, bool simulator, CliOperator &op) : op_(op), port_(port)
    {
        if (simulator) {
            sim_ = std::make_unique<sim::Kr21Simulator>();
            ports_.setIncludeSystemPorts(false);
            // Each time the entry is opened, a new SimulatedLink is made over the same
            // Kr21Simulator, so the simulated board's state survives a reconnect. The lambda
            // captures this, so the catalog must not be used after the Session is gone.
            ports_.addSpecialEntry(QStringLiteral("SIM"), [this](const QString &entry) {
                auto link = std::make_unique<sim::SimulatedLink>(*sim_);
                link->setPortName(entry);
                link->setLineTiming(true);
                return std::unique_ptr<core::SerialLink>(std::move(link));
            });
            // Makes connect try only the simulated entry. main refuses --port together with
            // --simulator before a Session is built.
            port_ = QStringLiteral("SIM");
        } else if (!port.isEmpty()) {
            ports_.setIncludeSystemPorts(false);
            ports_.setExtraPorts({port});
        }
        // Built last because it takes the wait service, the catalog and the CliOperator by
        // reference. model_ is also declared last, so it is destroyed first, before the simulator
        // and the catalog it uses.
        model_ = std::make_unique<model::BoardModel>(wait_, ports_, op_);
    }

    model::BoardModel &model() { return *model_; }
    core::PortCatalog &ports() { return ports_; }
    // The built-in simulator, or null.
    sim::Kr21Simulator *simulator() { return sim_.get(); }

    // The tool on the given port, or on the first of the machine's ports
    // that answers as the KR21 tool.
    bool connect()
    {
        // A device file that is not there is named as missing, not as a
        // tool that does not answer (Windows' "COM3" is no file to look for).
        if (!sim_ && port_.startsWith(QLatin1Char('/')) && !QFileInfo::exists(port_)) {
            op_.message(cli::Tr::tr("端口 %1 不存在。").arg(port_));
            return false;
        }
        // Only a name starting with '/' is first looked for as a file; any other name, such as a
        // Windows port, goes straight to connectTo. Without --port every candidate is tried in the
        // catalog's order and the first that connects wins. With --port only that port is tried,
        // so a wrong --port never falls back to another device.
        const QStringList candidates = port_.isEmpty() ? ports_.entries() : QStringList{port_};
        for (const QString &entry : candidates) {
            if (model_->connection().connectTo(entry))
                return true;
        }
        // "No candidates at all" and "candidates that did not answer" get different messages. An
        // operator can then tell a machine without ports from a wrong port or a tool that does not
        // answer.
        if (candidates.isEmpty())
            op_.message(cli::Tr::tr("没有可用的串口。"));
        else
            op_.message(cli::Tr::tr("连接失败，请检查端口是否正确，调试器是否正常！"));
        return false;
    }

    // Runs fn as one operation of the model.
    template <class Fn>
    auto run(Fn fn)
    {
        // The result starts value-initialised (false for bool, empty for QString), and that is
        // what the caller sees if fn never ran. It is read as soon as runner().run returns, so
        // that call has to have finished fn by then.
        decltype(fn()) result{};
        model_->runner().run([&] { result = fn(); });
        // Called after every operation, whether fn succeeded or not.
        op_.finishProgress();
        return result;
    }

private:
    CliOperator &op_;
    // The port connect tries: "SIM" with the simulator, the --port value, or empty for every port
    // of the catalog.
    QString port_;
    core::RealWaitService wait_;
    core::PortCatalog ports_;
    // Null unless the simulator was asked for. simulator() hands it out, for example for the
    // verification's reference hook.
    std::unique_ptr<sim::Kr21Simulator> sim_;
    // Held by pointer so that it can be built in the constructor body, after the members it takes
    // by reference already exist.
    std::unique_ptr<model::BoardModel> model_;
};

QJsonArray differencesJson(const QList<model::paramfile::Difference> &differences)
{
    // One JSON object per difference. perUnit is kept so a script can tell configuration fields
    // from the board's own values, which a write without --all leaves as they are.
    QJsonArray list;
    for (const auto &d : differences)
        list.append(QJsonObject{{QStringLiteral("field"), d.key},
                                {QStringLiteral("label"), d.label},
                                {QStringLiteral("board"), d.board},
                                {QStringLiteral("file"), d.file},
                                {QStringLiteral("perUnit"), d.perUnit}});
    return list;
}

// The differences in two groups: the configuration, then the board's own
// values (which a write without --all keeps).
QString differencesText(const QList<model::paramfile::Difference> &differences)
{
    QString text;
    // Two passes over the same list, with configuration (perUnit false) first. A group with no
    // lines gets no heading, so a board equal to its file yields an empty string and diff prints
    // nothing.
    for (const bool perUnit : {false, true}) {
        QString lines;
        for (const auto &d : differences) {
            if (d.perUnit == perUnit)
                lines += cli::Tr::tr("  %1 (%2): 板卡 \"%3\"，文件 \"%4\"\n").arg(d.label, d.key, d.board, d.file);
        }
        if (lines.isEmpty())
            continue;
        text += perUnit ? cli::Tr::tr("[本板] 板卡自己的值（write 不加 --all 时保留）：\n")
                        : cli::Tr::tr("[配置] 配置参数：\n");
        text += lines;
    }
    return text;
}

QString imageTable(const std::array<quint8, core::BoardImage::kSize> &bytes)
{
    // Builds a header row of the sixteen column digits from hexText, then sixteen rows, each led
    // by its four-digit address 16*r. For example, row 3 starts at address 0030, and its sixth
    // column shows byte 3*16+5 = 53. It reads 256 bytes, the 16 x 16 image the usage text names.
    QString table = QStringLiteral("Addr");
    for (int c = 0; c < 16; ++c)
        table += QStringLiteral("  ") + core::numtext::hexText(quint32(c));
    table += QLatin1Char('\n');
    for (int r = 0; r < 16; ++r) {
        table += core::numtext::hexFourDigits(quint32(16 * r));
        for (int c = 0; c < 16; ++c)
            table += QLatin1Char(' ') + core::numtext::hexTwoDigits(bytes[std::size_t(16 * r + c)]);
        table += QLatin1Char('\n');
    }
    return table;
}

} // namespace

// Parses the arguments, checks them, and hands the command to its handler. users, procedure and
// stations, run, references and records return from their own branches. The board commands share
// one Session, one sign-in and one record store further down. Every path returns an Exit value and
// leaves in outcome() what the JSON fallback needs.
static int runCommand(CliOperator &op)
{
    QCommandLineParser parser;
    // A single dash followed by a word is read as a long option, so -port PATH means --port PATH.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("help"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("port"), QStringLiteral("PATH"));
    const QCommandLineOption simOption(QStringLiteral("simulator"), QStringLiteral("simulator"));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("json"));
    const QCommandLineOption outputOption(QStringLiteral("o"), QStringLiteral("output"), QStringLiteral("FILE"));
    const QCommandLineOption noVerify(QStringLiteral("no-verify"), QStringLiteral("no verification"));
    const QCommandLineOption allOption(QStringLiteral("all"), QStringLiteral("the board's own values too"));
    // The defaults 4, 20 and 10 are what value() returns when the option is not given. isSet stays
    // false for a default, so the refusal checks below are not tripped by it.
    const QCommandLineOption lowOption(QStringLiteral("low"), QStringLiteral("target L"), QStringLiteral("MA"),
                                       QStringLiteral("4"));
    const QCommandLineOption highOption(QStringLiteral("high"), QStringLiteral("target H"), QStringLiteral("MA"),
                                        QStringLiteral("20"));
    const QCommandLineOption countOption(QStringLiteral("count"), QStringLiteral("readings"), QStringLiteral("N"),
                                         QStringLiteral("10"));
    const QCommandLineOption recordsOption(QStringLiteral("records"), QStringLiteral("records server"),
                                           QStringLiteral("URL"));
    const QCommandLineOption operatorOption(QStringLiteral("operator"), QStringLiteral("operator"),
                                            QStringLiteral("NAME"));
    const QCommandLineOption boardOption(QStringLiteral("board"), QStringLiteral("board ID"), QStringLiteral("ID"));
    const QCommandLineOption fromOption(QStringLiteral("from"), QStringLiteral("from"), QStringLiteral("DATE"));
    const QCommandLineOption toOption(QStringLiteral("to"), QStringLiteral("to"), QStringLiteral("DATE"));
    const QCommandLineOption verdictOption(QStringLiteral("verdict"), QStringLiteral("verdict"),
                                           QStringLiteral("VERDICT"));
    const QCommandLineOption limitOption(QStringLiteral("limit"), QStringLiteral("limit"), QStringLiteral("N"));
    const QCommandLineOption reasonOption(QStringLiteral("reason"), QStringLiteral("why a record is corrected"),
                                          QStringLiteral("TEXT"));
    const QCommandLineOption setOption(QStringLiteral("set"), QStringLiteral("a corrected value"),
                                       QStringLiteral("FIELD=VALUE"));
    const QCommandLineOption pointsOption(QStringLiteral("points"), QStringLiteral("test points"),
                                          QStringLiteral("LIST"));
    const QCommandLineOption asOption(QStringLiteral("as"), QStringLiteral("found, left or check"),
                                      QStringLiteral("KIND"));
    const QCommandLineOption referencesOption(QStringLiteral("references"), QStringLiteral("reference values"),
                                              QStringLiteral("LIST"));
    const QCommandLineOption nominalOption(QStringLiteral("nominal"), QStringLiteral("nominal references"));
    const QCommandLineOption recordOption(QStringLiteral("record"), QStringLiteral("the record to continue"),
                                          QStringLiteral("UUID"));
    const QCommandLineOption passwordFileOption(QStringLiteral("password-file"), QStringLiteral("password"),
                                                QStringLiteral("FILE"));
    const QCommandLineOption newPasswordFileOption(QStringLiteral("new-password-file"), QStringLiteral("new password"),
                                                   QStringLiteral("FILE"));
    const QCommandLineOption roleOption(QStringLiteral("role"), QStringLiteral("role"), QStringLiteral("ROLE"));
    const QCommandLineOption meaningOption(QStringLiteral("meaning"), QStringLiteral("meaning"),
                                           QStringLiteral("MEANING"));
    // The parser knows every option whatever the command, so any of them parses. Which options a
    // command takes is checked branch by branch below, and each branch refuses the rest as wrong
    // usage.
    parser.addOptions({passwordFileOption, newPasswordFileOption, roleOption, meaningOption});
    parser.addOptions({help,        portOption,       simOption,     jsonOption,    outputOption,  noVerify,
                       allOption,   lowOption,        highOption,    countOption,   recordsOption, operatorOption,
                       boardOption, fromOption,       toOption,      verdictOption, limitOption,   pointsOption,
                       asOption,    referencesOption, nominalOption, reasonOption,  recordOption,  setOption});
    const QCommandLineOption forwardWaitOption(QStringLiteral("forward-wait"),
                                               QStringLiteral("how long to wait for the records server"),
                                               QStringLiteral("SECONDS"));
    const QCommandLineOption printOption(QStringLiteral("print"), QStringLiteral("print the server setup"));
    const QCommandLineOption applyOption(QStringLiteral("apply"), QStringLiteral("apply the server setup"));
    const QCommandLineOption benchRoleOption(QStringLiteral("bench-role"), QStringLiteral("the benches' role"),
                                             QStringLiteral("NAME"));
    parser.addOptions({forwardWaitOption, printOption, applyOption, benchRoleOption});
    const QCommandLineOption langOption(QStringLiteral("lang"), QStringLiteral("language"), QStringLiteral("CODE"));
    parser.addOption(langOption);
    // The register of reference standards, and what verify takes about its
    // references and the bench's conditions.
    const QCommandLineOption referenceOption(QStringLiteral("reference"), QStringLiteral("a reference standard"),
                                             QStringLiteral("SERIAL"));
    const QCommandLineOption overrideOverdueOption(QStringLiteral("override-overdue"),
                                                   QStringLiteral("use references past their due date"),
                                                   QStringLiteral("REASON"));
    const QCommandLineOption temperatureOption(QStringLiteral("temperature"), QStringLiteral("°C"),
                                               QStringLiteral("C"));
    const QCommandLineOption humidityOption(QStringLiteral("humidity"), QStringLiteral("%RH"), QStringLiteral("PCT"));
    // Each register option is paired with the ReferencesCommand field it fills. One loop adds them
    // all to the parser, the references branch copies them with c.*field, and every other command
    // refuses them through referenceOptions.
    const QList<std::pair<QCommandLineOption, QString cli::ReferencesCommand::*>> registerOptions{
        {QCommandLineOption(QStringLiteral("serial"), QStringLiteral("serial"), QStringLiteral("S")),
         &cli::ReferencesCommand::serial},
        {QCommandLineOption(QStringLiteral("model"), QStringLiteral("model"), QStringLiteral("M")),
         &cli::ReferencesCommand::model},
        {QCommandLineOption(QStringLiteral("maker"), QStringLiteral("maker"), QStringLiteral("X")),
         &cli::ReferencesCommand::maker},
        {QCommandLineOption(QStringLiteral("kind"), QStringLiteral("kind"), QStringLiteral("KIND")),
         &cli::ReferencesCommand::kind},
        {QCommandLineOption(QStringLiteral("range"), QStringLiteral("range"), QStringLiteral("TEXT")),
         &cli::ReferencesCommand::range},
        {QCommandLineOption(QStringLiteral("unit"), QStringLiteral("unit"), QStringLiteral("U")),
         &cli::ReferencesCommand::unit},
        {QCommandLineOption(QStringLiteral("accuracy"), QStringLiteral("accuracy"), QStringLiteral("P%+F")),
         &cli::ReferencesCommand::accuracy},
        {QCommandLineOption(QStringLiteral("certificate"), QStringLiteral("certificate"), QStringLiteral("C")),
         &cli::ReferencesCommand::certificate},
        {QCommandLineOption(QStringLiteral("calibrated"), QStringLiteral("calibrated on"), QStringLiteral("DATE")),
         &cli::ReferencesCommand::calibrated},
        {QCommandLineOption(QStringLiteral("due"), QStringLiteral("due"), QStringLiteral("DATE")),
         &cli::ReferencesCommand::due},
        {QCommandLineOption(QStringLiteral("traceability"), QStringLiteral("traceability"), QStringLiteral("TEXT")),
         &cli::ReferencesCommand::traceability},
    };
    parser.addOptions({referenceOption, overrideOverdueOption, temperatureOption, humidityOption});
    // Holds pointers to the locals above and into registerOptions. That list is const and is not
    // changed after this, so the pointers stay valid for the whole function.
    QList<const QCommandLineOption *> referenceOptions{&referenceOption, &overrideOverdueOption, &temperatureOption,
                                                       &humidityOption};
    for (const auto &[option, field] : registerOptions) {
        parser.addOption(option);
        referenceOptions << &option;
    }
    // How a verification judges its points and in which order it measures them.
    const QCommandLineOption procedureOption(QStringLiteral("procedure"), QStringLiteral("up or up-down"),
                                             QStringLiteral("ORDER"));
    const QCommandLineOption decisionRuleOption(QStringLiteral("decision-rule"), QStringLiteral("decision rule"),
                                                QStringLiteral("RULE"));
    const QCommandLineOption toleranceKindOption(QStringLiteral("tolerance-kind"), QStringLiteral("tolerance kind"),
                                                 QStringLiteral("KIND"));
    const QCommandLineOption valueToleranceOption(QStringLiteral("value-tolerance"),
                                                  QStringLiteral("the value's tolerance"), QStringLiteral("T"));
    const QCommandLineOption currentToleranceOption(
        QStringLiteral("current-tolerance"), QStringLiteral("the loop current's tolerance"), QStringLiteral("T"));
    // Only verify takes these options; every other command is refused when one of them is set.
    const QList<const QCommandLineOption *> judgementOptions{
        &procedureOption, &decisionRuleOption, &toleranceKindOption, &valueToleranceOption, &currentToleranceOption};
    for (const QCommandLineOption *o : judgementOptions)
        parser.addOption(*o);
    const QCommandLineOption formatOption(QStringLiteral("format"), QStringLiteral("certificate format"),
                                          QStringLiteral("pdf|json"));
    const QCommandLineOption customerOption(QStringLiteral("customer"), QStringLiteral("the certificate's customer"),
                                            QStringLiteral("TEXT"));
    parser.addOptions({formatOption, customerOption});
    // The production line's run: where its references come from (its
    // stations are --station, the option records stats takes too).
    const QCommandLineOption referenceSourceOption(
        QStringLiteral("reference-source"), QStringLiteral("where the references come from"), QStringLiteral("KIND"));
    parser.addOption(referenceSourceOption);
    // records stats: one station's records.
    const QCommandLineOption statsStationOption(QStringLiteral("station"), QStringLiteral("a station"),
                                                QStringLiteral("NAME"));
    // --station serves two commands: run, where it can be repeated once per station, and records
    // stats, where one value is taken.
    parser.addOption(statsStationOption);
    // A run that asked for JSON gets it even when its arguments are wrong.
    outcome().json = QCoreApplication::arguments().contains(QStringLiteral("--json"));
    // Only an argument that is exactly "--json" counts in the line above. Once parsing succeeds,
    // the parsed option sets the flag again, so a parse error in a --json run still ends with a
    // JSON document from main.
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText());
    // The language first: every message after this speaks it.
    const cli::LanguageProblem language = cli::applyLanguage(parser.value(langOption));
    // The language is applied before --help and before every later check, so the usage problems
    // that follow are in the chosen language. A bad --lang is wrong usage; a warning is only
    // printed.
    if (!language.usage.isEmpty())
        return usage(language.usage);
    if (!language.warning.isEmpty())
        std::fprintf(stderr, "vm8kp-cli: %s\n", language.warning.toLocal8Bit().constData());
    // --help wins over any command, and over a missing command, and always exits kOk.
    if (parser.isSet(help)) {
        out(kUsageText);
        return kOk;
    }

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return usage(QStringLiteral("no command"));
    // The command is the first positional argument. The rest are its subcommand and files, which
    // are counted later for the board commands.
    const QString command = args.first();
    const bool json = parser.isSet(jsonOption);
    outcome().json = json;
    if (parser.isSet(portOption) && parser.isSet(simOption))
        return usage(QStringLiteral("--port and --simulator exclude each other"));
    if (command != QLatin1String("run") && parser.isSet(referenceSourceOption))
        return usage(QStringLiteral("--reference-source goes only with run"));
    if (command != QLatin1String("verify")) {
        for (const QCommandLineOption *o : judgementOptions) {
            if (parser.isSet(*o))
                return usage(QStringLiteral("%1 does not take --%2").arg(command, o->names().last()));
        }
    }
    // records is left out here because there --operator can be a filter of list or the reviewer or
    // corrector, each handled in the records branch.
    if (parser.isSet(operatorOption) && command != QLatin1String("records")) {
        const QString problem = records::operatorNameProblem(parser.value(operatorOption));
        if (!problem.isEmpty())
            return usage(QStringLiteral("--operator: %1").arg(problem));
    }

    // How long the records server gets, before the program ends, to take
    // what this run recorded.
    int forwardWait = kDefaultForwardWaitS;
    // Without the option, kDefaultForwardWaitS applies. A value that is not a whole number, such
    // as "2.5", or that lies outside 0 to kMaxForwardWaitS, is wrong usage.
    if (parser.isSet(forwardWaitOption)) {
        bool ok = false;
        forwardWait = parser.value(forwardWaitOption).toInt(&ok);
        if (!ok || forwardWait < 0 || forwardWait > kMaxForwardWaitS)
            return usage(QStringLiteral("--forward-wait takes whole seconds from 0 to %1").arg(kMaxForwardWaitS));
    }
    // Only records server-setup takes --print, --apply and --bench-role; any other command with
    // one of them is wrong usage.
    const bool serverSetup = command == QLatin1String("records") && args.value(1) == QLatin1String("server-setup");
    if (!serverSetup) {
        for (const QCommandLineOption *o : {&printOption, &applyOption, &benchRoleOption}) {
            if (parser.isSet(*o))
                return usage(QStringLiteral("--%1 goes only with records server-setup").arg(o->names().last()));
        }
    }

    // The bench's settings and records, shared with the window.
    const QSettings settings;
    // The default QSettings uses the organisation and application names set in main; the users
    // database path is taken from those same settings.
    records::private_files::secureSettings(settings);
    records::Users users(cli::usersDatabasePath(settings));
    if (command == QLatin1String("users")) {
        // c.given tells runUsersCommand which of its options appeared, so an option given with an
        // empty value can be told apart from one left out.
        cli::UsersCommand c;
        c.args = args.mid(1);
        c.json = json;
        c.who = {parser.value(operatorOption), parser.value(passwordFileOption)};
        c.role = parser.value(roleOption);
        c.newPasswordFile = parser.value(newPasswordFileOption);
        for (const QCommandLineOption *o :
             {&operatorOption, &passwordFileOption, &roleOption, &newPasswordFileOption}) {
            if (parser.isSet(*o))
                c.given << o->names().last();
        }
        // Every option that users does not use is wrong usage, whether listed here or in
        // referenceOptions. The judgement options, the server-setup options and --reference-source
        // were already refused above for every command but their own.
        for (const QCommandLineOption *o :
             {&portOption,    &simOption,    &outputOption,  &noVerify,     &allOption,        &lowOption,
              &highOption,    &countOption,  &recordsOption, &boardOption,  &fromOption,       &toOption,
              &verdictOption, &limitOption,  &pointsOption,  &asOption,     &referencesOption, &nominalOption,
              &reasonOption,  &recordOption, &meaningOption, &formatOption, &customerOption,   &statsStationOption}) {
            if (parser.isSet(*o))
                return usage(QStringLiteral("users does not take --%1").arg(o->names().last()));
        }
        for (const QCommandLineOption *o : referenceOptions) {
            if (parser.isSet(*o))
                return usage(QStringLiteral("users does not take --%1").arg(o->names().last()));
        }
        // Runs with the default stdout and stderr. printed is set only for a successful JSON run,
        // so a failed users command with --json still gets main's fallback document.
        const int exit = cli::runUsersCommand(c, users);
        outcome().printed = exit == kOk && json;
        return exit;
    }
    // Once the bench has users every hand signs in: the name given (or the
    // setting) with its password.
    QString usersProblem;
    // usersProblem is filled when the users cannot be read; that case is handled right below.
    const bool signInRequired = users.signInRequired(&usersProblem);
    // Used by run, records correct and the board commands. The name is --operator, or else the
    // setting records/operator; the password comes from --password-file or the terminal. On
    // refusal the problem is printed and kept for JSON, and each caller then returns kUsage.
    auto signIn = [&](records::Role needed) {
        const cli::Credentials who{parser.isSet(operatorOption)
                                       ? parser.value(operatorOption)
                                       : settings.value(QStringLiteral("records/operator")).toString(),
                                   parser.value(passwordFileOption)};
        QString problem;
        std::optional<records::User> user = cli::signIn(users, who, needed, &problem);
        if (!user) {
            std::fprintf(stderr, "vm8kp-cli: %s\n", problem.toLocal8Bit().constData());
            outcome().error = problem;
        }
        return user;
    };
    // When the users cannot be read, work that changes the board or a record
    // (and whose hand must be known) stops; reading the board and the records
    // goes on, as it does with any other damage to the store.
    if (!usersProblem.isEmpty()) {
        // For example, with an unreadable users database, "records correct" and "references add"
        // stop with kNotDone. "records list" and "references list" print the problem on stderr and
        // go on.
        const QString sub = args.value(1);
        const bool needsHand = command == QLatin1String("write") || command == QLatin1String("dac-calibrate")
                               || command == QLatin1String("verify") || command == QLatin1String("run")
                               || (command == QLatin1String("records")
                                   && (sub == QLatin1String("correct") || sub == QLatin1String("review")))
                               || (command == QLatin1String("references") && sub != QLatin1String("list"));
        if (needsHand)
            return failWith(kNotDone, usersProblem, op);
        std::fprintf(stderr, "vm8kp-cli: %s\n", usersProblem.toLocal8Bit().constData());
    }
    // records is let through because its review and correct subcommands decide about
    // --password-file in their own branch.
    if (parser.isSet(passwordFileOption) && !signInRequired && command != QLatin1String("records"))
        return usage(QStringLiteral("--password-file: this bench has no users to sign in"));
    // Both options belong to users, which has already returned above, so here they are always
    // wrong usage.
    for (const QCommandLineOption *o : {&roleOption, &newPasswordFileOption}) {
        if (parser.isSet(*o))
            return usage(QStringLiteral("--%1 goes only with users").arg(o->names().last()));
    }
    if (parser.isSet(meaningOption)
        && (command != QLatin1String("records") || args.value(1) != QLatin1String("review")))
        return usage(QStringLiteral("--meaning goes only with records review"));
    if (command == QLatin1String("procedure") || command == QLatin1String("stations")) {
        cli::ProcedureCommand c;
        c.args = args;
        c.json = json;
        c.output = parser.value(outputOption);
        // Every option name given goes into c.given. --output is reported as "o", so both
        // spellings of that option look the same to the command.
        for (const QString &name : parser.optionNames())
            c.given << (name == QLatin1String("output") ? QStringLiteral("o") : name);
        const int exit = command == QLatin1String("procedure") ? cli::runProcedureCommand(c)
                                                               : cli::runStationsCommand(c, settings);
        // Set whatever the exit is, so a failed procedure or stations command never gets main's
        // fallback document.
        outcome().printed = true; // the command says its own outcome
        return exit;
    }
    if (command == QLatin1String("run")) {
        // run chooses its ports through --station, so --port is refused here. --simulator is
        // taken, and each station then becomes a simulated tool.
        for (const QCommandLineOption *o :
             {&portOption,    &outputOption, &noVerify,         &allOption,    &lowOption,     &highOption,
              &countOption,   &boardOption,  &fromOption,       &toOption,     &verdictOption, &limitOption,
              &pointsOption,  &asOption,     &referencesOption, &reasonOption, &recordOption,  &setOption,
              &meaningOption, &formatOption, &customerOption}) {
            if (parser.isSet(*o))
                return usage(QStringLiteral("run does not take --%1").arg(o->names().last()));
        }
        for (const QCommandLineOption *o : referenceOptions) {
            if (parser.isSet(*o))
                return usage(QStringLiteral("run does not take --%1").arg(o->names().last()));
        }
        cli::RunCommand c;
        c.args = args.mid(1);
        c.json = json;
        c.stations = parser.values(statsStationOption);
        c.simulator = parser.isSet(simOption);
        c.nominal = parser.isSet(nominalOption);
        c.referenceSource = parser.value(referenceSourceOption);
        c.operatorName = parser.isSet(operatorOption) ? parser.value(operatorOption)
                                                      : settings.value(QStringLiteral("records/operator")).toString();
        // With users, the signed-in name replaces the one given, and its role key goes along. A
        // refused sign-in ends the run as wrong usage before any station is touched.
        if (signInRequired) {
            const auto user = signIn(records::Role::Operator);
            if (!user)
                return kUsage;
            c.operatorName = user->name;
            c.operatorRole = records::roleKey(user->role);
        }
        // The store settings come from QSettings; --records replaces only the server URL.
        c.storeConfig = records::StoreConfig::fromSettings(settings);
        if (parser.isSet(recordsOption))
            c.storeConfig.serverUrl = parser.value(recordsOption);
        c.language = language.language;
        c.forwardWaitS = forwardWait;
        const auto store = openRecordStore(settings, parser.value(recordsOption));
        bool summary = false;
        // runLineCommand reports through summary whether it printed a summary of its own, and
        // writes its reason straight into outcome().error. printed follows summary, so main adds
        // the fallback document only when no summary came out.
        const int exit = cli::runLineCommand(c, settings, *store, &summary, &outcome().error);
        outcome().printed = summary;
        return exit;
    }
    if (command == QLatin1String("references")) {
        cli::ReferencesCommand c;
        c.args = args.mid(1);
        c.json = json;
        c.all = parser.isSet(allOption);
        c.reason = parser.value(reasonOption);
        // Every register field is copied, left empty when its option was not given. c.given lists
        // only the options actually set, plus all and reason, so the command can tell which ones
        // were asked for.
        for (const auto &[option, field] : registerOptions) {
            c.*field = parser.value(option);
            if (parser.isSet(option))
                c.given << option.names().last();
        }
        if (parser.isSet(allOption))
            c.given << QStringLiteral("all");
        if (parser.isSet(reasonOption))
            c.given << QStringLiteral("reason");
        // Everything the register does not use is wrong usage. --all and --reason are taken; the
        // reference and condition options of verify are not.
        for (const QCommandLineOption *o : {&portOption,        &simOption,       &outputOption,
                                            &noVerify,          &lowOption,       &highOption,
                                            &countOption,       &boardOption,     &fromOption,
                                            &toOption,          &verdictOption,   &limitOption,
                                            &pointsOption,      &asOption,        &setOption,
                                            &referencesOption,  &nominalOption,   &recordOption,
                                            &meaningOption,     &referenceOption, &overrideOverdueOption,
                                            &temperatureOption, &humidityOption}) {
            if (parser.isSet(*o))
                return usage(QStringLiteral("references does not take --%1").arg(o->names().last()));
        }
        // The register is kept in the same database file as the users.
        records::References references(cli::usersDatabasePath(settings));
        std::unique_ptr<records::RecordStore> store;
        cli::ReferencesHands hands;
        // Only a hand that may change the bench's configuration changes the
        // register: an administrator, or on a bench without users the
        // operator it names.
        hands.whoChanges = [&](QString *problem) -> std::optional<QString> {
            // Called by the command when it changes the register. With users, the hand has to sign
            // in as an administrator. Without users, the given or configured name must pass
            // operatorNameProblem and is used trimmed.
            const QString name = parser.isSet(operatorOption)
                                     ? parser.value(operatorOption)
                                     : settings.value(QStringLiteral("records/operator")).toString();
            if (signInRequired) {
                const auto user = cli::signIn(users, {name, parser.value(passwordFileOption)},
                                              records::Role::Administrator, problem);
                return user ? std::optional<QString>(user->name) : std::nullopt;
            }
            if (const QString why = records::operatorNameProblem(name); !why.isEmpty()) {
                *problem = cli::Tr::tr("更改参考标准登记需要说明是谁：--operator NAME（%1）").arg(why);
                return std::nullopt;
            }
            return name.trimmed();
        };
        // Opens the record store only when a change has to be audited, so a run that never calls
        // this hand opens no store. A store that refuses to keep records stops the change, with
        // the problem filled in.
        hands.audit = [&](QString *problem) -> records::RecordStore * {
            store = openRecordStore(settings, parser.value(recordsOption));
            if (const QString why = store->refusal(); !why.isEmpty()) {
                *problem = cli::Tr::tr("配置变更记录无法保存，参考标准登记未改变：%1").arg(why);
                return nullptr;
            }
            return store.get();
        };
        const int exit = cli::runReferencesCommand(c, references, hands);
        outcome().printed = true; // references says its own outcome
        // The store exists only if the audit hand ran, and only then is there anything to forward
        // before the program ends.
        if (store)
            forwardBeforeExit(*store, forwardWait);
        return exit;
    }
    if (command == QLatin1String("records")) {
        // records.given lists which filter and output options were set; the subcommand decides
        // which of them it takes.
        RecordsCommand records;
        records.args = args.mid(1);
        records.json = json;
        const QList<std::pair<const QCommandLineOption *, QString>> filters{
            {&boardOption, QStringLiteral("board")},
            {&fromOption, QStringLiteral("from")},
            {&toOption, QStringLiteral("to")},
            {&verdictOption, QStringLiteral("verdict")},
            {&operatorOption, QStringLiteral("operator")},
            {&limitOption, QStringLiteral("limit")},
            {&referenceOption, QStringLiteral("reference")},
            {&outputOption, QStringLiteral("output")},
            {&reasonOption, QStringLiteral("reason")},
            {&setOption, QStringLiteral("set")},
            {&formatOption, QStringLiteral("format")},
            {&customerOption, QStringLiteral("customer")},
            {&statsStationOption, QStringLiteral("station")}};
        for (const auto &[option, name] : filters) {
            if (parser.isSet(*option))
                records.given << name;
        }
        for (const QCommandLineOption *o : {&noVerify, &allOption, &lowOption, &highOption, &countOption, &pointsOption,
                                            &asOption, &referencesOption, &nominalOption, &recordOption}) {
            if (parser.isSet(*o))
                return usage(QStringLiteral("records does not take --%1").arg(o->names().last()));
        }
        // --reference is kept because it is a filter of records list. The other reference,
        // condition and register options are refused.
        for (const QCommandLineOption *o : referenceOptions) {
            if (o != &referenceOption && parser.isSet(*o))
                return usage(QStringLiteral("records does not take --%1").arg(o->names().last()));
        }
        records.board = parser.value(boardOption);
        records.from = parser.value(fromOption);
        records.to = parser.value(toOption);
        records.verdict = parser.value(verdictOption);
        records.operatorName = parser.value(operatorOption);
        records.reference = parser.value(referenceOption);
        records.limit = parser.value(limitOption);
        records.output = parser.value(outputOption);
        records.reason = parser.value(reasonOption);
        records.sets = parser.values(setOption);
        records.format = parser.value(formatOption);
        records.customer = parser.value(customerOption);
        records.station = parser.value(statsStationOption);
        records.language = language.language;
        // The default name a correction carries. When the bench has users, it is replaced below by
        // the signed-in user.
        records.correctedBy = parser.isSet(operatorOption)
                                  ? parser.value(operatorOption)
                                  : settings.value(QStringLiteral("records/operator")).toString();
        // Returns before the bench's store is opened and before any sign-in.
        if (serverSetup) {
            // The factory server's schema, made by its owner: the bench's
            // own store is not opened.
            records.print = parser.isSet(printOption);
            records.apply = parser.isSet(applyOption);
            records.benchRole = parser.value(benchRoleOption);
            records.serverUrl = parser.value(recordsOption);
            const int exit = runServerSetupCommand(records);
            outcome().printed = true;
            return exit;
        }
        const QString sub = args.value(1);
        // Only review and correct may take a password file; with any other subcommand, such as
        // list, it is wrong usage.
        if (parser.isSet(passwordFileOption) && sub != QLatin1String("review") && sub != QLatin1String("correct"))
            return usage(QStringLiteral("records %1 does not take --password-file").arg(sub));
        if (sub == QLatin1String("review")) {
            // A signature: the password again, even for a signed-in hand.
            if (!signInRequired) {
                const QString problem = cli::Tr::tr(
                    "此工作台没有用户：审核和批准需要先添加用户 (vm8kp-cli users add)。");
                std::fprintf(stderr, "vm8kp-cli: %s\n", problem.toLocal8Bit().constData());
                outcome().error = problem;
                return kUsage;
            }
            // For review, --operator names the reviewer, not a filter, so it is taken out of
            // given.
            records.given.removeAll(QStringLiteral("operator"));
            const cli::Credentials who{parser.isSet(operatorOption)
                                           ? parser.value(operatorOption)
                                           : settings.value(QStringLiteral("records/operator")).toString(),
                                       parser.value(passwordFileOption)};
            QString problem;
            // Only fetches the password, from the file or the terminal; it is not checked here. It
            // is handed to runRecordsCommand together with the users, so a review asks for the
            // password even from a hand that is signed in.
            const auto password = cli::passwordOf(who, &problem);
            if (!password) {
                std::fprintf(stderr, "vm8kp-cli: %s\n", problem.toLocal8Bit().constData());
                outcome().error = problem;
                return kUsage;
            }
            records.reviewer = who.name.trimmed();
            records.reviewPassword = *password;
            records.users = &users;
            records.meaning = parser.value(meaningOption);
            // Off unless the setting records/allowSelfApproval is true; runRecordsCommand receives
            // it with the rest of the review.
            records.allowSelfApproval = settings.value(QStringLiteral("records/allowSelfApproval"), false).toBool();
        } else if (sub == QLatin1String("correct") && signInRequired) {
            const auto user = signIn(records::Role::Operator);
            if (!user)
                return kUsage;
            records.correctedBy = user->name;
        }
        const auto store = openRecordStore(settings, parser.value(recordsOption));
        const int exit = runRecordsCommand(records, *store);
        outcome().printed = true; // records says its own outcome
        // A correction is a record too.
        forwardBeforeExit(*store, forwardWait);
        return exit;
    }

    // Which options and arguments each command takes.
    struct Shape {
        const char *name;
        // The number of positional arguments that must follow the command; for example, write
        // takes exactly one.
        int files;
        // The board-command options this command takes; every other option in the two lists below
        // is refused.
        QList<const QCommandLineOption *> options;
    };
    const QList<Shape> shapes{
        {"ports", 0, {}},
        {"version", 0, {}},
        {"read", 0, {&outputOption, &recordOption}},
        {"write", 1, {&noVerify, &allOption, &recordOption}},
        {"diff", 1, {&allOption, &recordOption}},
        {"dac-calibrate", 0, {&lowOption, &highOption, &recordOption}},
        {"meters", 0, {}},
        {"live", 0, {&countOption, &recordOption}},
        {"dump", 0, {&outputOption, &recordOption}},
        {"verify",
         0,
         {&pointsOption, &asOption, &referencesOption, &nominalOption, &recordOption, &referenceOption,
          &overrideOverdueOption, &temperatureOption, &humidityOption}},
    };
    // Names are distinct, so at most one shape matches. A command that is neither in this list nor
    // handled above is unknown.
    const Shape *shape = nullptr;
    for (const Shape &s : shapes) {
        if (command == QLatin1String(s.name))
            shape = &s;
    }
    if (!shape)
        return usage(QStringLiteral("unknown command \"%1\"").arg(command));
    // For example, "write a.json b.json" gives 2 file arguments where 1 is needed and is wrong
    // usage; so is "read out.json", which gives 1 where 0 are needed.
    if (args.size() - 1 != shape->files)
        return usage(QStringLiteral("%1 takes %2 file argument(s)").arg(command).arg(shape->files));
    // The options every board command takes (--port, --simulator, --json, --operator,
    // --password-file, --records, --forward-wait, --lang) are not in this list, so they are never
    // refused here.
    for (const QCommandLineOption *o :
         {&outputOption,  &noVerify,         &allOption,      &lowOption,         &highOption,   &countOption,
          &boardOption,   &fromOption,       &toOption,       &verdictOption,     &limitOption,  &pointsOption,
          &asOption,      &referencesOption, &nominalOption,  &reasonOption,      &recordOption, &setOption,
          &meaningOption, &formatOption,     &customerOption, &statsStationOption}) {
        if (parser.isSet(*o) && !shape->options.contains(o))
            return usage(QStringLiteral("%1 does not take --%2").arg(command, o->names().last()));
    }
    for (const QCommandLineOption *o : referenceOptions) {
        if (parser.isSet(*o) && !shape->options.contains(o))
            return usage(QStringLiteral("%1 does not take --%2").arg(command, o->names().last()));
    }
    int count = 0;
    // For example, --count 0 or --count five is wrong usage. Without the option, the default of 10
    // applies.
    if (command == QLatin1String("live")) {
        bool ok = false;
        count = parser.value(countOption).toInt(&ok);
        if (!ok || count < 1)
            return usage(QStringLiteral("--count takes a whole number above 0"));
    }

    // The DAC targets are checked before the tool is looked for: nothing is
    // sent for targets the calibration would refuse.
    model::DacTargets dacTargets;
    if (command == QLatin1String("dac-calibrate")) {
        QStringList refusals;
        // checkTargets takes the raw strings, defaults included, and fills refusals with every
        // reason. All of them become one usage problem, one reason per line.
        const auto targets = model::DacCalibration::checkTargets(parser.value(lowOption), parser.value(highOption),
                                                                 &refusals);
        if (!targets)
            return usage(refusals.join(QLatin1Char('\n')));
        dacTargets = *targets;
    }

    // A verification's plan and references are checked before the tool is
    // looked for.
    model::Verification::Plan plan;
    std::optional<QList<double>> references;
    // The reference standards a verification names and the bench's
    // conditions: a reference retired or past its due date stops the run
    // before anything is measured.
    cli::VerifyReferenceOptions verifyOptions;
    cli::VerifyReferences verifyReferences;
    std::unique_ptr<records::References> referenceRegister;
    const QDate today = QDate::currentDate();
    if (command == QLatin1String("verify")) {
        // The plan starts from the bench's verification settings; each option below replaces one
        // part of it.
        plan = model::Verification::planFrom(model::VerificationSettings::fromSettings(settings));
        if (parser.isSet(pointsOption)) {
            QString problem;
            const auto points = model::verify::parsePointList(parser.value(pointsOption), &problem);
            if (!points)
                return usage(QStringLiteral("--points takes percentages from 0 to 100 separated by commas, "
                                            "e.g. 0,25,50,75,100 (%1)")
                                 .arg(problem));
            plan.points = *points;
        }
        const JudgementOptions judgement{procedureOption, decisionRuleOption, toleranceKindOption, valueToleranceOption,
                                         currentToleranceOption};
        if (const QString problem = judgementFromOptions(parser, judgement, plan); !problem.isEmpty())
            return usage(problem);
        // Without --as the program cannot know what was done to the board
        // before it started: a plain check.
        plan.as = model::Verification::As::Check;
        // fromKey yields an empty value for an unknown key, which the check below turns into wrong
        // usage.
        if (parser.isSet(asOption)) {
            plan.as = model::Verification::fromKey(parser.value(asOption));
            if (!plan.as)
                return usage(QStringLiteral("--as takes found, left or check"));
        }
        if (parser.isSet(referencesOption) && parser.isSet(nominalOption))
            return usage(QStringLiteral("--references and --nominal exclude each other"));
        if (parser.isSet(referencesOption)) {
            references = model::verify::parseNumberList(parser.value(referencesOption));
            if (!references)
                return usage(QStringLiteral("--references takes numbers separated by commas, one a point"));
            // One a point as measured (up-down: the way back down too).
            const qsizetype measured = model::verify::sequence(plan.points, plan.procedure).size();
            if (references->size() != measured)
                return usage(QStringLiteral("--references gives %1 value(s) for %2 point(s)")
                                 .arg(references->size())
                                 .arg(measured));
        }
        // The simulator sets its own references, and a terminal can ask for them. Otherwise,
        // without --references or --nominal, nobody can supply a reading, and the run is refused
        // before any connection.
        if (!references && !parser.isSet(nominalOption) && !parser.isSet(simOption) && !inputIsTerminal())
            return usage(QStringLiteral("verify needs what the reference instrument shows at each point: "
                                        "--references V,V,... or --nominal (no terminal to ask on)"));
        verifyOptions.serials = parser.values(referenceOption);
        if (parser.isSet(overrideOverdueOption))
            verifyOptions.overrideReason = parser.value(overrideOverdueOption);
        if (parser.isSet(temperatureOption))
            verifyOptions.temperature = parser.value(temperatureOption);
        if (parser.isSet(humidityOption))
            verifyOptions.humidity = parser.value(humidityOption);
        // Kept beyond this block because overrideVerifyReferences needs the same register after
        // the sign-in below.
        referenceRegister = std::make_unique<records::References>(cli::usersDatabasePath(settings));
        verifyReferences = cli::checkVerifyReferences(verifyOptions, settings, *referenceRegister, today,
                                                      signInRequired);
        // A check that did not pass ends the run here with its problem, before any Session exists
        // or anyone signs in.
        if (verifyReferences.exit != kOk)
            return failWith(verifyReferences.exit, verifyReferences.problem, op);
        plan.environment = verifyReferences.environment;
        plan.references = verifyReferences.references;
    }

    op.setQuiet(json);
    // Built only after every usage check, so a wrong command line never opens a port.
    Session session(parser.value(portOption), parser.isSet(simOption), op);
    model::BoardModel &m = session.model();

    // The record of the board this command works on; it ends when the
    // command does, before the board model goes. A record to continue is
    // taken up once the board is known.
    std::unique_ptr<records::RecordStore> store;
    // Declared after the session, so these are destroyed before it: the record first, then the
    // store it writes to, then the board model.
    std::unique_ptr<CliRecords> record;
    // With --record, no new record is started; the named one is taken up only after the connected
    // board's identity is confirmed.
    const QString continued = parser.value(recordOption);
    QString operatorName = parser.isSet(operatorOption) ? parser.value(operatorOption)
                                                        : settings.value(QStringLiteral("records/operator")).toString();
    QString operatorRole;
    // ports is the one board command that never signs in. The role asked for becomes Administrator
    // when a reference past its due date needs the override.
    if (command != QLatin1String("ports") && signInRequired) {
        // References past their due date are used only on an administrator's word.
        const auto user = signIn(verifyReferences.overrideNeeded ? records::Role::Administrator
                                                                 : records::Role::Operator);
        if (!user)
            return kUsage;
        operatorName = user->name;
        operatorRole = records::roleKey(user->role);
    }
    if (verifyReferences.overrideNeeded) {
        // Done after sign-in because the override names the signed-in user (or, without users, the
        // given operator) as the one who allowed it.
        verifyReferences = cli::overrideVerifyReferences(verifyOptions, verifyReferences, *referenceRegister, today,
                                                         operatorName);
        if (verifyReferences.exit != kOk)
            return failWith(verifyReferences.exit, verifyReferences.problem, op);
        plan.references = verifyReferences.references;
    }
    if (command != QLatin1String("ports")) {
        // Opened for every command but ports. With --record, only the record's existence is
        // checked now: a problem text means the store failed (kNotDone), and no text means there
        // is no such record (wrong usage). Without --record, a new CliRecords starts before the
        // tool is even connected.
        store = openRecordStore(settings, parser.value(recordsOption));
        if (!continued.isEmpty()) {
            QString problem;
            if (!store->record(continued, &problem)) {
                if (!problem.isEmpty())
                    return failWith(kNotDone, problem, op);
                return usage(QStringLiteral("--record: there is no record %1").arg(continued));
            }
        } else {
            record = std::make_unique<CliRecords>(m, *store, operatorName, stderr, operatorRole);
            record->setForwardWait(forwardWait);
        }
    }
    // Empty for a command without a record, and empty when the record is reset after a refused
    // continuation.
    auto recordUuid = [&record] { return record ? record->keeper().lastRecordUuid() : QString(); };

    // A signal ends the run here: the record says it was interrupted and
    // ends, the store closes, the program exits 3 (see stop_signals.h).
    cli::setStopHandler([&record, &store, &op, json](const char *signal) {
        // The handler captures everything by reference, which is valid only while runCommand runs.
        // record is reset before store, so the record ends while its store is still open. outJson
        // also marks printed, so main adds no second document.
        record.reset();
        store.reset();
        const QString why = cli::Tr::tr("运行被信号 %1 中止。").arg(QString::fromLatin1(signal));
        op.message(why);
        if (json)
            outJson(
                {{QStringLiteral("ok"), false}, {QStringLiteral("exit"), kNotDone}, {QStringLiteral("error"), why}});
    });
    // Its destructor clears the handler however runCommand returns, so a later signal never
    // reaches the destroyed locals.
    struct ForgetStopHandler {
        ~ForgetStopHandler() { cli::setStopHandler({}); }
    } forgetStopHandler;

    // Work that changes the board, or whose result is evidence, starts only
    // when its record can be kept; nothing is sent otherwise. Reading still
    // works.
    if (command == QLatin1String("write") || command == QLatin1String("dac-calibrate")
        || command == QLatin1String("verify")) {
        // Checked after the store opens and before connecting: write, dac-calibrate and verify
        // send nothing while the store refuses, and the other commands go on.
        if (const QString why = store->refusal(); !why.isEmpty())
            return failWith(kNotDone, cli::Tr::tr("校准记录无法保存，操作未开始：%1").arg(why), op);
    }

    if (command == QLatin1String("ports")) {
        // Lists the catalog without connecting; with --simulator that is the single entry SIM.
        const QStringList entries = session.ports().entries();
        if (json)
            outResult({{QStringLiteral("ports"), QJsonArray::fromStringList(entries)}}, kOk);
        else
            for (const QString &entry : entries)
                outLine(entry);
        return kOk;
    }

    // A file is checked whole before anything is sent; a file that is no
    // good parameter file is wrong usage.
    std::optional<model::paramfile::File> file;
    if (command == QLatin1String("write") || command == QLatin1String("diff")) {
        // args.at(1) is the file argument; the shape check above guarantees it is there.
        const auto bytes = loadFile(args.at(1), op);
        if (!bytes)
            return kUsage;
        QStringList problems;
        // Every parse problem is reported as its own message, and the run ends as wrong usage with
        // the tool never touched.
        file = model::paramfile::parse(*bytes, &problems);
        if (!file) {
            for (const QString &p : problems)
                op.message(p);
            return kUsage;
        }
    }

    if (!session.connect())
        return kNotDone;
    // Read once after connecting. It is used by version, by the verification's reference standards
    // and by the parameter file that read saves.
    const QString version = m.connection().toolVersion();

    if (!continued.isEmpty()) {
        // The board first: a record of another board is not continued.
        if (!session.run([&m] { return m.identity().confirm(); }))
            return kNotDone;
        // Made only after identity().confirm succeeded, so boardId() below is the connected
        // board's ID.
        record = std::make_unique<CliRecords>(m, *store, operatorName, stderr, operatorRole);
        record->setForwardWait(forwardWait);
        QString problem;
        bool otherBoard = false;
        // A record of another board is wrong usage; any other failure is kNotDone. record is reset
        // either way, so no CliRecords stays attached to a record that was not taken up.
        if (!record->keeper().continueRecord(continued, m.identity().boardId(), &problem, &otherBoard)) {
            record.reset();
            return failWith(otherBoard ? kUsage : kNotDone, problem, op);
        }
    }

    if (command == QLatin1String("version")) {
        if (json)
            outResult({{QStringLiteral("version"), version}}, kOk);
        else
            outLine(version);
        return kOk;
    }

    if (command == QLatin1String("meters")) {
        // Both meters are asked even when the first answers "Err"; the exit is kOk only when
        // neither reply is exactly "Err".
        const QString ammeter = session.run([&m] { return m.exchange().Comm_Send(QStringLiteral("A_ADP"), 400); });
        const QString voltmeter = session.run([&m] { return m.exchange().Comm_Send(QStringLiteral("V_ADP"), 400); });
        const int exit = ammeter != QLatin1String("Err") && voltmeter != QLatin1String("Err") ? kOk : kNotDone;
        if (json)
            return outResult({{QStringLiteral("ammeter"), ammeter}, {QStringLiteral("voltmeter"), voltmeter}}, exit);
        // The readings are printed even on failure; the failure message follows.
        outLine(cli::Tr::tr("电流表: %1 mA\n电压表: %2 V").arg(ammeter, voltmeter));
        if (exit != kOk)
            return failWith(exit, cli::Tr::tr("调试器的电表没有应答。"), op);
        return exit;
    }

    if (command == QLatin1String("verify")) {
        // The tool's own ammeter measures the loop current, unless a
        // registered current reference was named.
        // An administrator's override is on the audit trail before the run.
        QString overrideProblem;
        // planReferences needs the store to put an administrator's override on the audit trail. If
        // that cannot be saved, the verification does not start.
        const auto standards = records::planReferences(plan.references, version, verifyReferences.ammeterAccuracy,
                                                       *store, &overrideProblem);
        if (!standards)
            return failWith(kNotDone, cli::Tr::tr("越过校准有效期的记录未能保存，校验未开始：%1").arg(overrideProblem),
                            op);
        plan.references = *standards;
        model::Verification &verification = m.verification();
        if (sim::Kr21Simulator *simulator = session.simulator()) {
            // With the simulator, each reference the verification sets is applied to the simulated
            // tool, so a simulated run measures against the reference it asked for.
            verification.setReferenceHook([simulator](double reference, bool temperature) {
                sim::applyReference(*simulator, reference, temperature);
            });
        }
        // References typed on the command line were read off the reference
        // instrument. --nominal takes each point's nominal value, recorded
        // as not measured. On a terminal the run waits at each point until
        // the operator has set the reference (and asks for its reading when
        // neither was given); a script has nobody to wait for.
        model::Verification::ReferencePrompt prompt;
        // The operator sets references only with a real tool on a terminal. With the simulator, or
        // in a script, the run does not wait.
        const bool operatorSetsReferences = !session.simulator() && inputIsTerminal();
        if (references) {
            // Given values are picked by p.index. On a terminal, the run first waits at each
            // point; a wait that does not succeed returns nullopt to the verification instead of
            // the value.
            prompt = [&references,
                      operatorSetsReferences](const model::Verification::Prompt &p) -> std::optional<double> {
                if (operatorSetsReferences && !waitForGivenReference(p, references->at(p.index)))
                    return std::nullopt;
                return references->at(p.index);
            };
        } else if (operatorSetsReferences) {
            // Without a terminal, or with the simulator, and without --references, the prompt
            // stays empty and the verification gets no callback.
            prompt = parser.isSet(nominalOption) ? waitForNominalReference : askReference;
        }
        session.run([&verification, &plan, &prompt] { return verification.run(plan, prompt); });
        m.ammeterTimer().stop();
        const model::Verification::Result &result = verification.lastResult();
        using Verdict = model::Verification::Verdict;
        const Verdict verdict = model::Verification::verdictOf(result);
        // Passed gives kOk and Failed gives kFailed; any other verdict gives kNotDone.
        const int exit = verdict == Verdict::Passed ? kOk : verdict == Verdict::Failed ? kFailed : kNotDone;
        // An unfinished run reports the verification's own failure text when it has one, and a
        // cancellation message otherwise.
        if (exit == kNotDone)
            outcome().error = result.failure.isEmpty() ? cli::Tr::tr("校验已取消，未完成。") : result.failure;
        else if (exit == kFailed)
            outcome().error = cli::Tr::tr("校验完毕：不合格。");
        if (json)
            return outResult(model::Verification::toJson(result), exit, recordUuid());
        // Without --json, the table is printed only when there is something in it: at least one
        // point, or a completed run.
        if (!result.points.isEmpty() || result.completed)
            out(verificationTable(result).toLocal8Bit());
        return exit;
    }

    if (command == QLatin1String("live")) {
        // The first toggle switches the live measurement on. If calibration mode is not on
        // afterwards, the command ends with kNotDone before any reading is awaited.
        session.run([&m] {
            m.live().toggle();
            return true;
        });
        if (!m.calibration().isOn())
            return kNotDone;
        int taken = 0;
        bool allRead = true;
        QEventLoop loop;
        // Each reading counts toward --count. allRead stays true only while every reading has raw,
        // calibrated and normalised values; millivolts and percent are not required. For example,
        // with --count 3 the loop quits on the third reading.
        QObject::connect(&m.live(), &model::LiveMeasurement::readingTaken, &loop, [&](const model::LiveReading &r) {
            allRead = allRead && r.raw && r.calibrated && r.normalised;
            if (json) {
                // Numbers as numbers (null when not read), units apart.
                auto number = [](const std::optional<double> &v) {
                    // Non-finite values become null, since JSON has no NaN or infinity.
                    return v && std::isfinite(*v) ? QJsonValue(*v) : QJsonValue();
                };
                QJsonObject reading{{QStringLiteral("raw"), number(r.raw)},
                                    {QStringLiteral("calibrated"), number(r.calibrated)},
                                    {QStringLiteral("normalised"), number(r.normalised)},
                                    {QStringLiteral("millivolts"), number(r.millivolts)},
                                    {QStringLiteral("percent"), number(r.percent)}};
                // The calibrated value's unit, when the board's was read.
                if (!r.unit.isEmpty())
                    reading.insert(QStringLiteral("unit"), r.unit);
                outJson(reading);
            } else {
                const model::LiveReading::Shown &shown = r.shown;
                outLine(cli::Tr::tr("板卡ADC %1  校准值 %2  归一化 %3  %4  %5")
                            .arg(shown.raw, shown.calibrated, shown.normalised, shown.millivolts, shown.percent));
            }
            if (++taken >= count)
                loop.quit();
        });
        loop.exec();
        // Out of calibration mode: the board leaves its configuration mode.
        session.run([&m] {
            // The second toggle runs even when readings were missing, so the command leaves
            // calibration mode before the exit status is decided.
            m.live().toggle();
            return true;
        });
        m.ammeterTimer().stop();
        if (!allRead)
            return failWith(kNotDone, cli::Tr::tr("有实时数据未能读取。"), op);
        return kOk;
    }

    // The remaining commands start from the board's own values.
    if (!session.run([&m] { return m.parameters().readAll(); }))
        return kNotDone;
    // The read-all above serves read, dump, diff, write and dac-calibrate alike; a failed read has
    // already ended the run as kNotDone.
    m.ammeterTimer().stop();

    if (command == QLatin1String("read")) {
        // The parameter file is made from the values just read, stamped with the tool version and
        // the current UTC time.
        const model::paramfile::File read = model::paramfile::fromModel(m, version, QDateTime::currentDateTimeUtc());
        const QByteArray bytes = model::paramfile::toJson(read);
        // Without -o, the file's JSON is itself the output, even with --json. With -o, a JSON run
        // gets a short result naming the file and the board.
        if (!parser.isSet(outputOption)) {
            out(bytes);
            return kOk;
        }
        if (!saveFile(parser.value(outputOption), bytes, op))
            return kNotDone;
        if (json)
            return outResult(
                {{QStringLiteral("file"), parser.value(outputOption)}, {QStringLiteral("boardId"), read.boardId}}, kOk,
                recordUuid());
        return kOk;
    }

    if (command == QLatin1String("dump")) {
        const auto &bytes = m.shownMemory();
        if (json) {
            // JSON gets the image as one upper-case hex string, two characters per byte, in
            // address order.
            const QByteArray raw(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
            outResult({{QStringLiteral("image"), QString::fromLatin1(raw.toHex().toUpper())}}, kOk, recordUuid());
            return kOk;
        }
        const QByteArray table = imageTable(bytes).toLocal8Bit();
        if (!parser.isSet(outputOption)) {
            out(table);
            return kOk;
        }
        return saveFile(parser.value(outputOption), table, op) ? kOk : kNotDone;
    }

    if (command == QLatin1String("diff")) {
        const auto differences = model::paramfile::diff(*file, m);
        // The board differs where a write with the same options would
        // change it: its own values count only with --all.
        const bool all = parser.isSet(allOption);
        // A configuration difference always counts; the board's own values count only with --all.
        // For example, a file that differs only in the board's ID exits kOk without --all and
        // kFailed with it, and the difference is listed either way.
        const bool differs = std::any_of(differences.cbegin(), differences.cend(),
                                         [all](const auto &d) { return all || !d.perUnit; });
        const int exit = differs ? kFailed : kOk;
        if (exit != kOk)
            outcome().error = cli::Tr::tr("板卡与文件不同。");
        if (json)
            return outResult({{QStringLiteral("differences"), differencesJson(differences)}}, exit, recordUuid());
        out(differencesText(differences).toLocal8Bit());
        return exit;
    }

    if (command == QLatin1String("write")) {
        // A list code without an item goes back only onto a board that holds it.
        const QStringList codes = model::paramfile::checkListCodes(*file, m);
        if (!codes.isEmpty()) {
            op.message(codes.join(QLatin1Char('\n')));
            return kUsage;
        }
        // One board's own values never go onto another board.
        const bool all = parser.isSet(allOption);
        if (all) {
            // With --all, the file's board must be the connected board. A refusal is kFailed
            // because it is the board, not the command line, that differs.
            const QString refusal = model::paramfile::refuseOtherBoard(*file, m.identity().boardId());
            if (!refusal.isEmpty()) {
                op.message(refusal);
                return kFailed;
            }
        }
        const auto scope = all ? model::paramfile::Scope::All : model::paramfile::Scope::Configuration;
        // apply puts the file's values into the model for the chosen scope only; pendingChanges
        // then compares them with the values read from the board above.
        model::paramfile::apply(*file, m, scope);
        // What the file changes on the board, against the read all above.
        QJsonArray changes;
        for (const auto &c : m.parameters().pendingChanges(scope).changes)
            changes.append(QJsonObject{{QStringLiteral("field"), c.key},
                                       {QStringLiteral("label"), c.label},
                                       {QStringLiteral("board"), c.board},
                                       {QStringLiteral("written"), c.written},
                                       {QStringLiteral("perUnit"), c.perUnit}});
        const bool verify = !parser.isSet(noVerify);
        const bool done = session.run([&m, verify, scope] { return m.parameters().writeAll(verify, scope); });
        // For example, a write that saved but whose verification found other values gives done
        // false, v.done true and v.passed false, so the exit is kFailed. A write that broke off
        // before verifying gives kNotDone.
        const auto &v = m.parameters().lastVerification();
        // Saved, but the board gave back other values: it differs. Else a
        // write that did not end could not be completed.
        const int exit = done ? kOk : v.done && !v.passed ? kFailed : kNotDone;
        if (json) {
            // "written" is true when the write completed or its verification ran. "verified" needs
            // the verification to have been asked for, run and passed.
            return outResult({{QStringLiteral("written"), done || v.done},
                              {QStringLiteral("changes"), changes},
                              {QStringLiteral("verified"), verify && v.done && v.passed},
                              {QStringLiteral("differences"), QJsonArray::fromStringList(v.differences)}},
                             exit, recordUuid());
        }
        return exit;
    }

    if (command == QLatin1String("dac-calibrate")) {
        // The command itself is the operator's consent.
        const bool done = session.run(
            [&m, &dacTargets] { return m.dac().calibrate(dacTargets, model::DacCalibration::Consent::Given); });
        m.ammeterTimer().stop();
        const auto &o = m.dac().lastOutcome();
        // Only done maps to kOk; this command has no kFailed outcome.
        const int exit = done ? kOk : kNotDone;
        if (json) {
            return outResult({{QStringLiteral("saved"), o.saved},
                              {QStringLiteral("readings"), QJsonArray{o.reading1, o.reading2}},
                              {QStringLiteral("bslBefore"), o.bslBefore},
                              {QStringLiteral("bshBefore"), o.bshBefore},
                              {QStringLiteral("bsl"), o.bslAfter},
                              {QStringLiteral("bsh"), o.bshAfter}},
                             exit, recordUuid());
        }
        if (done)
            outLine(QStringLiteral("BSL %1 -> %2, BSH %3 -> %4").arg(o.bslBefore, o.bslAfter, o.bshBefore, o.bshAfter));
        return exit;
    }

    // Reached only by a command in the shapes list that has no branch above.
    return usage(QStringLiteral("unknown command \"%1\"").arg(command));
}

namespace {

// "records certificate" and "records label" draw, which needs Qt Gui; every
// other command runs without it.
bool drawsCertificate(int argc, char *argv[])
{
    // A line's run may make certificates and labels.
    for (int i = 1; i < argc; ++i) {
        // Decided from raw argv, before any application object exists. "run" anywhere selects Qt
        // Gui. Otherwise, the first "records" selects it when "certificate" or "label" appears
        // anywhere after it, and an option value spelled that way counts too.
        if (qstrcmp(argv[i], "run") == 0)
            return true;
    }
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "records") != 0)
            continue;
        for (int j = i + 1; j < argc; ++j) {
            if (qstrcmp(argv[j], "certificate") == 0 || qstrcmp(argv[j], "label") == 0)
                return true;
        }
        return false;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // The certificate is drawn without a display (a server, a script): on
    // the offscreen platform unless one is set.
    const bool gui = drawsCertificate(argc, argv);
    // An existing QT_QPA_PLATFORM is left alone, so a real display can still be chosen.
    if (gui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only one application object is made. QGuiApplication is a QCoreApplication, so the
    // QCoreApplication calls in runCommand work either way.
    std::unique_ptr<QCoreApplication> application = gui ? std::make_unique<QGuiApplication>(argc, argv)
                                                        : std::make_unique<QCoreApplication>(argc, argv);
    // The window's name: one bench, one set of settings and one records
    // database for the window and the command line.
    QCoreApplication::setApplicationName(QStringLiteral("vm8kp"));
    // These names decide where QSettings looks, so they are set before runCommand builds its
    // QSettings.
    QCoreApplication::setOrganizationName(QStringLiteral("vm8kp"));

    // Installed before runCommand, which sets and clears its own stop handler.
    cli::installStopSignals();
    CliOperator op;
    // Lets outcome().why() fall back to this operator's messages when no error was recorded.
    outcome().op = &op;
    int exit = runCommand(op);
    // Stopped by a signal outside the event loop (a prompt): not done.
    if (cli::pendingStopSignal())
        exit = kNotDone;
    // A --json run always ends with a JSON document, a failure too.
    if (outcome().json && exit != kOk && !outcome().printed)
        outJson({{QStringLiteral("ok"), false},
                 {QStringLiteral("exit"), exit},
                 {QStringLiteral("error"), outcome().why()}});
    return exit;
}
