/*
 * Runs the procedure and stations commands. runProcedureCommand picks example or check, checks the
 * argument count, refuses other options through refuseOptions, then hands over to writeExample or
 * checkProcedure. runStationsCommand matches the stations named in the settings against the serial
 * ports present now, then lists the ports left over. Notes and errors go to err as text. With
 * --json a result or failure document also goes to out; fail and usage build it for every refusal.
 */
#include "cli/cli_procedure.h"

#include "cli/cli_exit.h"
#include "cli/cli_output.h"
#include "cli/tr.h"

#include "model/production/procedure.h"
#include "model/production/stations.h"
#include "records/record_types.h"
#include "tool_link/port_identity.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>

namespace cli {

namespace {

// Printed by usage after the problem and a blank line. With --json it still goes to err, while the
// failure document goes to out.
const char kProcedureUsage[] = "usage: vm8kp-cli procedure example [-o FILE]\n"
                               "       vm8kp-cli [--json] procedure check FILE\n"
                               "       vm8kp-cli [--json] stations\n"
                               "example writes a working procedure with every step (to stdout without -o);\n"
                               "check reads a procedure file and names every problem it has (exit 2);\n"
                               "stations lists the stations of the settings with the port each is on now,\n"
                               "and the other serial ports with their identities.\n";

// When a list of problems is given, each one gets its own error line and problem itself is left
// off err. The JSON document always carries problem as its error and adds the list only when there
// is one. The exit status passes through unchanged.
int fail(const ProcedureCommand &c, std::FILE *out, std::FILE *err, int exit, const QString &problem,
         const QStringList &problems = {})
{
    if (problems.isEmpty())
        printError(err, problem);
    for (const QString &p : problems)
        printError(err, p);
    if (c.json) {
        QJsonObject o{
            {QStringLiteral("ok"), false}, {QStringLiteral("exit"), exit}, {QStringLiteral("error"), problem}};
        if (!problems.isEmpty())
            o.insert(QStringLiteral("problems"), QJsonArray::fromStringList(problems));
        printJson(out, o);
    }
    return exit;
}

// The JSON document comes first on out, then the problem and this file's usage text on err. The
// status returned is always the one for wrong usage.
int usage(const ProcedureCommand &c, std::FILE *out, std::FILE *err, const QString &problem)
{
    if (c.json)
        printJson(
            out,
            {{QStringLiteral("ok"), false}, {QStringLiteral("exit"), kExitUsage}, {QStringLiteral("error"), problem}});
    return usageError(err, problem, kProcedureUsage);
}

// The options a command takes besides --json (and --lang, which is everyone's).
QString refuseOptions(const ProcedureCommand &c, const QString &name, const QStringList &takes)
{
    // Only the first option outside json, lang and takes is named. A one-letter name keeps one
    // dash and a longer one gets two: o given to stations reads "stations does not take -o", and
    // format reads "... does not take --format".
    for (const QString &option : c.given) {
        if (option != QLatin1String("json") && option != QLatin1String("lang") && !takes.contains(option))
            return QStringLiteral("%1 does not take -%2%3")
                .arg(name, option.size() > 1 ? QStringLiteral("-") : QString(), option);
    }
    return {};
}

int writeExample(const ProcedureCommand &c, std::FILE *out, std::FILE *err)
{
    const QByteArray example = model::production::exampleProcedure();
    // Without -o the procedure itself is the output, on out, even with --json: no JSON document
    // follows it.
    if (c.output.isEmpty()) {
        std::fwrite(example.constData(), 1, size_t(example.size()), out);
        std::fflush(out);
        return kExitDone;
    }
    // Written whole or not at all: a procedure half written would be
    // refused by its check, but the file it replaced would be gone.
    QSaveFile file(c.output);
    // A short write counts as a failure, and commit runs only after all the bytes are in. On any
    // failure the earlier file stays as it was, and errorString gives the cause.
    if (!file.open(QIODevice::WriteOnly) || file.write(example) != example.size() || !file.commit())
        return fail(c, out, err, kExitNotDone, Tr::tr("无法写入文件 %1：%2").arg(c.output, file.errorString()));
    // The confirmation goes to out only as JSON. The text confirmation goes to err, so a run with
    // -o leaves out empty.
    if (c.json)
        printJson(
            out,
            {{QStringLiteral("ok"), true}, {QStringLiteral("exit"), kExitDone}, {QStringLiteral("file"), c.output}});
    else
        print(err, Tr::tr("示例工序已写入 %1。\n").arg(c.output));
    return kExitDone;
}

int checkProcedure(const ProcedureCommand &c, std::FILE *out, std::FILE *err)
{
    // args holds procedure, check and FILE; the caller has already checked the count.
    const QString path = c.args.value(2);
    QStringList problems;
    const std::optional<model::production::Procedure> procedure = model::production::readProcedure(path, &problems);
    if (!procedure) {
        const QString summary = Tr::tr("工序文件 %1 有 %2 处问题，不能使用。").arg(path).arg(problems.size());
        // In text mode the summary line comes before the problems, which fail then prints one per
        // line. With --json only the problems go to err, and the summary becomes the document's
        // error.
        if (!c.json)
            printError(err, summary);
        return fail(c, out, err, kExitUsage, summary, problems);
    }
    QStringList steps;
    // The step keys in the procedure's order. The JSON lists them; the text joins them with commas
    // and counts them.
    for (const model::production::Step &step : procedure->steps)
        steps << model::production::stepKey(step.kind);
    if (c.json) {
        printJson(out, {{QStringLiteral("ok"), true},
                        {QStringLiteral("exit"), kExitDone},
                        {QStringLiteral("file"), path},
                        {QStringLiteral("name"), procedure->name},
                        {QStringLiteral("sha256"), QString::fromLatin1(procedure->sha256)},
                        {QStringLiteral("steps"), QJsonArray::fromStringList(steps)}});
        return kExitDone;
    }
    // The procedure's name comes from the file, so printable escapes it before it reaches the
    // terminal.
    print(out, Tr::tr("工序 \"%1\" 有效：%2 个步骤（%3）。\nsha256 %4\n")
                   .arg(records::printable(procedure->name))
                   .arg(steps.size())
                   .arg(steps.join(QStringLiteral(", ")), QString::fromLatin1(procedure->sha256)));
    return kExitDone;
}

} // namespace

int runProcedureCommand(const ProcedureCommand &c, std::FILE *out, std::FILE *err)
{
    const QString sub = c.args.value(1);
    if (sub == QLatin1String("example")) {
        // Nothing may follow example. A file given as an argument is refused with a pointer to -o.
        if (c.args.size() != 2)
            return usage(c, out, err, QStringLiteral("procedure example takes no file; write it with -o FILE"));
        if (const QString why = refuseOptions(c, QStringLiteral("procedure example"), {QStringLiteral("o")});
            !why.isEmpty())
            return usage(c, out, err, why);
        return writeExample(c, out, err);
    }
    if (sub == QLatin1String("check")) {
        if (c.args.size() != 3)
            return usage(c, out, err, QStringLiteral("procedure check takes one file"));
        if (const QString why = refuseOptions(c, QStringLiteral("procedure check"), {}); !why.isEmpty())
            return usage(c, out, err, why);
        return checkProcedure(c, out, err);
    }
    return usage(c, out, err,
                 sub.isEmpty() ? QStringLiteral("procedure needs example or check")
                               : QStringLiteral("unknown procedure command: %1").arg(sub));
}

int runStationsCommand(const ProcedureCommand &c, const QSettings &settings, std::FILE *out, std::FILE *err)
{
    if (c.args.size() != 1)
        return usage(c, out, err, QStringLiteral("stations takes no arguments"));
    if (const QString why = refuseOptions(c, QStringLiteral("stations"), {}); !why.isEmpty())
        return usage(c, out, err, why);

    const QList<model::production::ConfiguredStation> stations = model::production::configuredStations(settings);
    QStringList configuredPorts;
    for (const auto &s : stations)
        configuredPorts << s.port;
    const QList<core::portid::Port> ports = core::portid::portsNow(configuredPorts);

    QJsonArray stationList;
    // Ports matched to a station go here, so the table of other ports leaves them out.
    QStringList taken;
    QString text = Tr::tr("工作站\t端口标识\t端口\n");
    for (const auto &s : stations) {
        // portOf gives nothing when the station's port is not present now. The station is still
        // listed, with connected false, a null port and the not-connected mark in the text.
        const std::optional<QString> port = model::production::portOf(s, ports);
        if (port)
            taken << *port;
        QJsonObject o{{QStringLiteral("name"), s.name},
                      {QStringLiteral("identity"), s.identity},
                      {QStringLiteral("connected"), port.has_value()},
                      {QStringLiteral("port"), port ? QJsonValue(*port) : QJsonValue()}};
        // configuredPort appears only when the settings name a port for the station.
        if (!s.port.isEmpty())
            o.insert(QStringLiteral("configuredPort"), s.port);
        stationList.append(o);
        // The identity comes from the adapter (its serial number): escaped,
        // so that it cannot forge a column or move the terminal's cursor.
        text += QStringLiteral("%1\t%2\t%3\n")
                    .arg(records::printable(s.name), records::printable(s.identity.isEmpty() ? s.port : s.identity),
                         port ? records::printable(*port) : Tr::tr("未连接"));
    }
    // An empty station list still prints the header, followed by a note.
    if (stations.isEmpty())
        text += Tr::tr("（设置中没有工作站）\n");

    QJsonArray portList;
    QString others;
    for (const core::portid::Port &p : ports) {
        if (taken.contains(p.device))
            continue;
        portList.append(QJsonObject{{QStringLiteral("device"), p.device},
                                    {QStringLiteral("identity"), p.identity},
                                    {QStringLiteral("description"), p.description}});
        others += QStringLiteral("%1\t%2\t%3\n")
                      .arg(records::printable(p.device),
                           p.identity.isEmpty() ? Tr::tr("（无标识）") : records::printable(p.identity),
                           records::printable(p.description));
    }
    // The JSON document carries both lists; the text built so far is not printed.
    if (c.json) {
        printJson(out, {{QStringLiteral("ok"), true},
                        {QStringLiteral("exit"), kExitDone},
                        {QStringLiteral("stations"), stationList},
                        {QStringLiteral("ports"), portList}});
        return kExitDone;
    }
    // The second table gets a header of its own, and a placeholder line when no port is left over.
    text += Tr::tr("\n其他端口\t端口标识\t说明\n") + (others.isEmpty() ? Tr::tr("（无）\n") : others);
    print(out, text);
    return kExitDone;
}

} // namespace cli
