/*
 * Runs the "references list|add|retire" commands on the bench's register, and checks what verify
 * is given about its references and conditions. runReferencesCommand sends the first argument to
 * one handler. Each handler checks its options against the names in given, and every failure goes
 * through fail: the message goes to err and, with --json, a failure object goes to out. add and
 * retire ask ReferencesHands who changes the register, and for the audit store, only after their
 * input has been accepted. For verify, checkVerifyReferences runs before any sign-in, and
 * overrideVerifyReferences applies an administrator's override afterwards, when the first check
 * asked for one.
 */
#include "cli/cli_references.h"

#include "cli/cli_exit.h"
#include "cli/tr.h"

#include "records/record_store.h"
#include "records/record_types.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>

namespace cli {

namespace {

using model::verify::Accuracy;
using model::verify::ReferenceKind;
using model::verify::ReferenceStandard;

const char kReferencesUsage[] =
    "usage: vm8kp-cli [--json] references list [--all]\n"
    "       vm8kp-cli references add --serial S --model M [--maker X] [--kind mV|ohm|pressure|current]\n"
    "                                [--range TEXT] [--unit U] --accuracy \"P%+F[;k=K]\" [--certificate C]\n"
    "                                [--calibrated YYYY-MM-DD] --due YYYY-MM-DD [--traceability TEXT]\n"
    "       vm8kp-cli references retire SERIAL --reason TEXT\n"
    "The register of the bench's reference standards. add registers one, or records the\n"
    "recalibration of a serial already registered (the old values stay in the audit trail);\n"
    "retire takes one out of service. Changes are made by an administrator (--operator NAME\n"
    "with --password-file FILE or the terminal); on a bench without users by the operator\n"
    "named. The accuracy is +-(P % of reading + F), F in the unit (by default the kind's:\n"
    "mV, ohm, mA; a pressure needs --unit); with k the limit is an expanded uncertainty.\n";

// The --json flag and both streams, passed as one value to every handler so that fail and usage
// know where to write.
struct Outcome {
    bool json = false;
    std::FILE *out = stdout;
    std::FILE *err = stderr;
};

// The text goes out in the local 8-bit encoding and is flushed at once, so it keeps its order
// against writes to the other stream.
void print(std::FILE *f, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
    std::fflush(f);
}

// One compact JSON document per line, with the newline added, so each outcome or item can be read
// as its own line.
void printJson(std::FILE *f, const QJsonObject &object)
{
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
    std::fflush(f);
}

// Prints "vm8kp-cli: problem" on err, followed by the usage text after a blank line when withUsage
// is set. With json, the same problem also goes to out as {"ok":false,...}. Returns exit unchanged
// so callers can return it directly.
int fail(const Outcome &o, int exit, const QString &problem, bool withUsage = false)
{
    print(o.err, QStringLiteral("vm8kp-cli: %1\n").arg(problem)
                     + (withUsage ? QLatin1Char('\n') + QString::fromLatin1(kReferencesUsage) : QString()));
    if (o.json)
        printJson(o.out,
                  {{QStringLiteral("ok"), false}, {QStringLiteral("exit"), exit}, {QStringLiteral("error"), problem}});
    return exit;
}

// Wrong usage: exit 2, with the usage text after the problem.
int usage(const Outcome &o, const QString &problem)
{
    return fail(o, kExitUsage, problem, true);
}

// An unset date, such as a calibration date never given, becomes an empty column or field, not an
// invalid-date text.
QString dayText(const QDate &d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

// The standard's own JSON, plus what the register adds: retiredReason only on retired entries,
// overdue as of today, and the change time in UTC with milliseconds.
QJsonObject entryJson(const records::RegisteredReference &e, const QDate &today)
{
    QJsonObject o = e.standard.toJson();
    o.insert(QStringLiteral("retired"), e.retired);
    if (e.retired)
        o.insert(QStringLiteral("retiredReason"), e.retiredReason);
    o.insert(QStringLiteral("overdue"), e.standard.overdue(today));
    o.insert(QStringLiteral("changedAt"), e.changedAt.toUTC().toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("changedBy"), e.changedBy);
    return o;
}

// args holds only "list", and the only option allowed is --all. A register that cannot be read
// gives exit 3. One date, today, is used for every entry, so the overdue state is consistent
// across the whole listing.
int listReferences(const ReferencesCommand &c, records::References &references, const Outcome &o)
{
    if (c.args.size() != 1)
        return usage(o, QStringLiteral("references list takes no arguments"));
    for (const QString &g : c.given) {
        if (g != QLatin1String("all"))
            return usage(o, QStringLiteral("references list takes only --all"));
    }
    QString problem;
    const auto all = references.list(c.all, &problem);
    if (!all)
        return fail(o, kExitNotDone, problem);
    const QDate today = QDate::currentDate();
    if (c.json) {
        QJsonArray list;
        for (const records::RegisteredReference &e : *all)
            list.append(entryJson(e, today));
        printJson(o.out,
                  {{QStringLiteral("ok"), true}, {QStringLiteral("exit"), 0}, {QStringLiteral("references"), list}});
        return kExitDone;
    }
    // Every field escaped, as in the records' list: a text with a tab, a
    // line end or a terminal's escape cannot forge a column or a line.
    QString text = QStringLiteral("serial\tkind\tmodel\tmaker\trange\taccuracy\tcertificate\tcalibrated\tdue\tstate\n");
    for (const records::RegisteredReference &e : *all) {
        const ReferenceStandard &r = e.standard;
        // Retired wins over overdue: a retired entry shows its reason even if its due date has
        // also passed.
        const QString state = e.retired          ? Tr::tr("已停用：%1").arg(e.retiredReason)
                              : r.overdue(today) ? Tr::tr("已过期")
                                                 : Tr::tr("在用");
        QStringList fields{r.serial,       model::verify::referenceKindKey(r.kind),
                           r.model,        r.maker,
                           r.range,        QStringLiteral("±(%1) %2").arg(r.accuracy.text(), r.unit),
                           r.certificate,  dayText(r.calibratedOn),
                           dayText(r.due), state};
        for (QString &f : fields)
            f = records::printable(f);
        text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    print(o.out, text);
    return kExitDone;
}

// The reference add describes, or the problem with its options.
std::optional<ReferenceStandard> referenceFrom(const ReferencesCommand &c, QString *problem)
{
    // The options add may take. "reason" and "all" are not among them, and --all is already
    // refused for anything but list before dispatch.
    static const QStringList allowed{
        QStringLiteral("serial"),   QStringLiteral("model"),       QStringLiteral("maker"),
        QStringLiteral("kind"),     QStringLiteral("range"),       QStringLiteral("unit"),
        QStringLiteral("accuracy"), QStringLiteral("certificate"), QStringLiteral("calibrated"),
        QStringLiteral("due"),      QStringLiteral("traceability")};
    for (const QString &g : c.given) {
        if (!allowed.contains(g)) {
            *problem = QStringLiteral("references add does not take --%1").arg(g);
            return std::nullopt;
        }
    }
    // The four options add cannot do without. Presence is tested through given, so an option given
    // with an empty value still counts here, and later checks or referenceProblem decide on it.
    for (const char *required : {"serial", "model", "accuracy", "due"}) {
        if (!c.given.contains(QLatin1String(required))) {
            *problem = QStringLiteral("references add needs --%1").arg(QLatin1String(required));
            return std::nullopt;
        }
    }
    // Text fields are trimmed before they are stored, so stray blanks around a serial or model
    // cannot make it a different entry.
    ReferenceStandard r;
    r.serial = c.serial.trimmed();
    r.model = c.model.trimmed();
    r.maker = c.maker.trimmed();
    r.range = c.range.trimmed();
    r.certificate = c.certificate.trimmed();
    r.traceability = c.traceability.trimmed();
    // Without --kind, r.kind keeps ReferenceStandard's default, and the default unit below follows
    // that kind.
    if (c.given.contains(QStringLiteral("kind"))) {
        const auto kind = model::verify::referenceKindFromKey(c.kind.trimmed());
        if (!kind) {
            *problem = QStringLiteral("--kind takes mV, ohm, pressure or current, not \"%1\"")
                           .arg(records::printable(c.kind));
            return std::nullopt;
        }
        r.kind = *kind;
    }
    QString why;
    const auto accuracy = Accuracy::parse(c.accuracy, &why);
    if (!accuracy) {
        *problem = QStringLiteral("--accuracy: %1").arg(records::printable(why));
        return std::nullopt;
    }
    r.accuracy = *accuracy;
    // A given --unit is used as typed (trimmed). Otherwise the kind's default unit is used, which
    // per the usage text is empty for a pressure. An empty result, from either path, stops add.
    r.unit = c.given.contains(QStringLiteral("unit")) ? c.unit.trimmed() : records::References::defaultUnit(r.kind);
    if (r.unit.isEmpty()) {
        *problem = QStringLiteral("--unit: the unit of the accuracy's fixed part (e.g. kPa) is needed for a %1 "
                                  "reference")
                       .arg(model::verify::referenceKindKey(r.kind));
        return std::nullopt;
    }
    // Parsing goes through parseReferenceDate, so only exactly YYYY-MM-DD is accepted.
    // --calibrated is optional and is parsed only when given.
    const auto due = parseReferenceDate(c.due);
    if (!due) {
        *problem = QStringLiteral("--due takes a date YYYY-MM-DD, not \"%1\"").arg(records::printable(c.due));
        return std::nullopt;
    }
    r.due = *due;
    if (c.given.contains(QStringLiteral("calibrated"))) {
        const auto calibrated = parseReferenceDate(c.calibrated);
        if (!calibrated) {
            *problem = QStringLiteral("--calibrated takes a date YYYY-MM-DD, not \"%1\"")
                           .arg(records::printable(c.calibrated));
            return std::nullopt;
        }
        r.calibratedOn = *calibrated;
    }
    // The register's own rules are checked last, on the whole standard, so one check covers any
    // combination the option checks above let through.
    if (const QString refused = records::References::referenceProblem(r); !refused.isEmpty()) {
        *problem = refused;
        return std::nullopt;
    }
    return r;
}

// Returns 2 (with usage) for bad options. Returns 2 (without usage) when whoChanges refuses.
// Returns 3 when there is no audit store or add fails. Nothing is asked of the hands until the
// reference is known to be well formed.
int addReference(const ReferencesCommand &c, records::References &references, const ReferencesHands &hands,
                 const Outcome &o)
{
    if (c.args.size() != 1)
        return usage(o, QStringLiteral("references add takes its reference as options, not arguments"));
    QString problem;
    const std::optional<ReferenceStandard> reference = referenceFrom(c, &problem);
    if (!reference)
        return usage(o, problem);
    const std::optional<QString> by = hands.whoChanges(&problem);
    if (!by)
        return fail(o, kExitUsage, problem);
    records::RecordStore *audit = hands.audit(&problem);
    if (!audit)
        return fail(o, kExitNotDone, problem);
    const std::optional<records::ReferenceChange> change = references.add(*reference, *by, *audit, &problem);
    if (!change)
        return fail(o, kExitNotDone, problem);
    if (c.json) {
        printJson(o.out, {{QStringLiteral("ok"), true},
                          {QStringLiteral("exit"), 0},
                          {QStringLiteral("serial"), reference->serial},
                          {QStringLiteral("change"), records::referenceChangeKey(*change)},
                          {QStringLiteral("by"), *by}});
        return kExitDone;
    }
    // The text reply names what add did: a new entry, a recalibration, an update, or no change
    // because the entry was already exactly as given.
    QString said;
    switch (*change) {
    case records::ReferenceChange::Added:
        said = Tr::tr("参考标准 %1 已登记。");
        break;
    case records::ReferenceChange::Recalibrated:
        said = Tr::tr("参考标准 %1 的重新校准已登记。");
        break;
    case records::ReferenceChange::Updated:
        said = Tr::tr("参考标准 %1 的登记已更新。");
        break;
    case records::ReferenceChange::Unchanged:
        said = Tr::tr("参考标准 %1 已如此登记，未改变。");
        break;
    }
    print(o.out, said.arg(records::printable(reference->serial)) + QLatin1Char('\n'));
    return kExitDone;
}

// args holds "retire" and the serial. The order of checks matters: the serial is looked up, and
// known to be in service, before anyone is asked to sign in.
int retireReference(const ReferencesCommand &c, records::References &references, const ReferencesHands &hands,
                    const Outcome &o)
{
    if (c.args.size() != 2)
        return usage(o, QStringLiteral("references retire takes one serial"));
    for (const QString &g : c.given) {
        if (g != QLatin1String("reason"))
            return usage(o, QStringLiteral("references retire takes only --reason"));
    }
    if (c.reason.trimmed().isEmpty())
        return usage(o, QStringLiteral("references retire needs --reason TEXT"));
    const QString serial = c.args.at(1).trimmed();
    QString problem;
    // A non-empty problem means the register could not be read (exit 3). An empty result with no
    // problem means the serial is not registered (exit 2).
    const auto existing = references.find(serial, &problem);
    if (!problem.isEmpty())
        return fail(o, kExitNotDone, problem);
    if (!existing)
        return fail(o, kExitUsage, records::printable(Tr::tr("参考标准 %1 未登记。").arg(serial)));
    if (existing->retired)
        return fail(o, kExitUsage, records::printable(Tr::tr("参考标准 %1 已停用。").arg(serial)));
    const std::optional<QString> by = hands.whoChanges(&problem);
    if (!by)
        return fail(o, kExitUsage, problem);
    records::RecordStore *audit = hands.audit(&problem);
    if (!audit)
        return fail(o, kExitNotDone, problem);
    // The reason was checked above in trimmed form but is passed on as typed.
    if (!references.retire(serial, c.reason, *by, *audit, &problem))
        return fail(o, kExitNotDone, problem);
    if (c.json)
        printJson(o.out, {{QStringLiteral("ok"), true},
                          {QStringLiteral("exit"), 0},
                          {QStringLiteral("serial"), serial},
                          {QStringLiteral("change"), QStringLiteral("retired")},
                          {QStringLiteral("by"), *by}});
    else
        print(o.out, Tr::tr("参考标准 %1 已停用。").arg(records::printable(serial)) + QLatin1Char('\n'));
    return kExitDone;
}

} // namespace

// The pattern enforces the exact form first. QDate then refuses days that fit the form but do not
// exist, such as month 13 ("YYYY-13-01"). Surrounding blanks are trimmed before either check.
std::optional<QDate> parseReferenceDate(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString trimmed = text.trimmed();
    if (!form.match(trimmed).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(trimmed, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

int runReferencesCommand(const ReferencesCommand &c, records::References &references, const ReferencesHands &hands,
                         std::FILE *out, std::FILE *err)
{
    // --all is refused for add and retire here, before dispatch. This is why the handlers for add
    // and retire never see it.
    const Outcome o{c.json, out, err};
    const QString sub = c.args.value(0);
    if (sub != QLatin1String("list") && c.given.contains(QStringLiteral("all")))
        return usage(o, QStringLiteral("--all goes only with references list"));
    if (sub == QLatin1String("list"))
        return listReferences(c, references, o);
    if (sub == QLatin1String("add"))
        return addReference(c, references, hands, o);
    if (sub == QLatin1String("retire"))
        return retireReference(c, references, hands, o);
    // The unknown subcommand is shown through printable, so control characters in it cannot reach
    // the terminal.
    return usage(o, sub.isEmpty() ? QStringLiteral("references needs list, add or retire")
                                  : QStringLiteral("unknown references command \"%1\"").arg(records::printable(sub)));
}

// Steps run in order: typed conditions, then the run environment, then the ammeter accuracy from
// the settings, then the override rules, and last the register's resolution. The first failing
// step returns through stop. A return with overrideNeeded set means the caller must sign in an
// administrator and call overrideVerifyReferences before the run uses the references.
VerifyReferences checkVerifyReferences(const VerifyReferenceOptions &options, const QSettings &settings,
                                       records::References &references, const QDate &today, bool benchHasUsers)
{
    VerifyReferences v;
    // Sets exit and problem on v and returns a copy of it, so every early return carries what was
    // filled in so far.
    auto stop = [&v](int exit, const QString &problem) {
        v.exit = exit;
        v.problem = problem;
        return v;
    };
    // The conditions first: they are typed, and a typing error is the
    // cheapest to put right.
    std::optional<double> temperature;
    std::optional<double> humidity;
    QString problem;
    if (options.temperature) {
        temperature = records::parseCondition(records::Condition::Temperature, *options.temperature, &problem);
        if (!temperature)
            return stop(kExitUsage, QStringLiteral("--temperature: %1").arg(problem));
    }
    if (options.humidity) {
        humidity = records::parseCondition(records::Condition::Humidity, *options.humidity, &problem);
        if (!humidity)
            return stop(kExitUsage, QStringLiteral("--humidity: %1").arg(problem));
    }
    // The environment is built from the parsed values, or from nothing when an option was not
    // given, together with the settings and today.
    v.environment = records::runEnvironment(temperature, humidity, settings, today);

    const auto accuracy = records::ammeterAccuracy(settings, &problem);
    if (!accuracy)
        return stop(kExitUsage, problem);
    v.ammeterAccuracy = *accuracy;

    // The override's own rules are checked before the register is read: an empty reason is a usage
    // error, and so is an override on a bench that has no users, since no administrator could sign
    // in there.
    if (options.overrideReason) {
        if (options.overrideReason->trimmed().isEmpty())
            return stop(kExitUsage, QStringLiteral("--override-overdue needs the reason"));
        if (!benchHasUsers)
            return stop(kExitUsage, Tr::tr("只有管理员可以越过校准有效期使用参考标准；此工作台还没有用户 "
                                           "(vm8kp-cli users add)。"));
    }
    // The first resolution applies no override. Ready ends the check. Invalid is wrong input (exit
    // 2), Unreadable is a register that cannot be read (exit 3), and Refused falls through to the
    // override.
    const records::ReferenceResolution resolved = references.resolveForVerification(options.serials, today);
    using Outcome = records::ReferenceResolution::Outcome;
    switch (resolved.outcome) {
    case Outcome::Ready:
        v.references = resolved.references;
        return v;
    case Outcome::Invalid:
        return stop(kExitUsage, resolved.problem);
    case Outcome::Unreadable:
        return stop(kExitNotDone, resolved.problem);
    case Outcome::Refused:
        break;
    }
    // A retired reference stays refused; one past its due date waits for
    // the administrator's sign-in when an override was asked for.
    if (options.overrideReason) {
        // The override is tried before anyone signs in, to learn whether it would make the
        // references ready. When it would, overrideNeeded tells the caller to sign in the
        // administrator. When it would not, a retired reference is the usual cause, and the run
        // stops with exit 1 (or 3 when the register is unreadable).
        const records::ReferenceResolution overridden = references.resolveForVerification(
            options.serials, today, records::OverdueOverride{QStringLiteral("?"), *options.overrideReason});
        if (overridden.ready()) {
            v.overrideNeeded = true;
            v.references = overridden.references;
            return v;
        }
        return stop(overridden.outcome == Outcome::Unreadable ? kExitNotDone : kExitBoard, overridden.problem);
    }
    // Refused with no override asked: exit 1, with the register's reason.
    return stop(kExitBoard, resolved.problem);
}

VerifyReferences overrideVerifyReferences(const VerifyReferenceOptions &options, VerifyReferences checked,
                                          records::References &references, const QDate &today,
                                          const QString &administrator)
{
    // Nothing to apply when the check needed no override, so the checked result is returned
    // unchanged.
    if (!checked.overrideNeeded || !options.overrideReason)
        return checked;
    // The references are resolved again with the signed-in administrator's name on the override,
    // so the name that reaches the references is that administrator's.
    const records::ReferenceResolution resolved = references.resolveForVerification(
        options.serials, today, records::OverdueOverride{administrator, *options.overrideReason});
    using Outcome = records::ReferenceResolution::Outcome;
    if (!resolved.ready()) {
        // Outcomes map as in checkVerifyReferences: Invalid gives 2, Unreadable gives 3, and
        // anything else not ready gives 1. The references are cleared on failure, so a caller that
        // ignores exit still has none to run with.
        checked.exit = resolved.outcome == Outcome::Invalid      ? kExitUsage
                       : resolved.outcome == Outcome::Unreadable ? kExitNotDone
                                                                 : kExitBoard;
        checked.problem = resolved.problem;
        checked.references.clear();
        return checked;
    }
    checked.references = resolved.references;
    return checked;
}

} // namespace cli
