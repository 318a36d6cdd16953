/*
 * Handles the verify command's terminal side: questions go to standard error, and answers are read
 * line by line from one shared stream on standard input. Each point's prompt becomes a measured
 * reference, the nominal value, or a cancel. verificationTable renders a finished or stopped run
 * as fixed-width text, followed by uncertainty, hysteresis and verdict lines. judgementFromOptions
 * applies the command-line choices of procedure, decision rule and tolerances on top of the plan's
 * existing settings. It returns the first usage problem as text, or an empty string.
 */
#include "cli/verify_command.h"
#include "cli/tr.h"

#include "text/number_text.h"

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

#include <cmath>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
// On Windows the POSIX names map to the underscore CRT functions, so inputIsTerminal compiles
// unchanged.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

bool inputIsTerminal()
{
    return isatty(fileno(stdin)) != 0;
}

namespace {

// Goes to stderr and is flushed at once, so the question shows before the blocking read even when
// stdout is redirected or buffered.
void prompt(const QString &text)
{
    std::fprintf(stderr, "%s", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// One function-local static stream serves every prompt, so text it has already buffered from stdin
// stays available to the next read instead of sitting in a discarded stream.
QTextStream &input()
{
    static QTextStream in(stdin);
    return in;
}

// Builds the heading shared by all three prompts. The index is shown one-based: index 2 of count 5
// reads as point 3 of 5. The percent uses 15 significant digits, so 50 prints as "50" and 12.5 as
// "12.5". The nominal value always shows three decimals.
QString pointText(const model::Verification::Prompt &p)
{
    // With an empty unit nothing is appended, so no stray space follows the value.
    const QString unit = p.unit.isEmpty() ? QString() : QLatin1Char(' ') + p.unit;
    // Upward and back down, the arrow says which way the point is approached.
    const QString way = !p.direction                                  ? QString()
                        : p.direction == model::verify::Direction::Up ? QStringLiteral("↑ ")
                                                                      : QStringLiteral("↓ ");
    return way
           + cli::Tr::tr("第%1/%2点（%3%）：请施加参考值 %4%5")
                 .arg(p.index + 1)
                 .arg(p.count)
                 .arg(QString::number(p.percent, 'g', 15),
                      core::numtext::formatPattern(p.nominal, QStringLiteral("0.000")), unit);
}

} // namespace

std::optional<model::Verification::Reference> askReference(const model::Verification::Prompt &p)
{
    using model::Verification;
    // Asks again after an empty line or an unreadable number, so the loop ends only on q, end of
    // input, n or a finite number.
    for (;;) {
        prompt(pointText(p) + cli::Tr::tr("，输入参考表的读数（n 采用标称值，未测量；q 取消）："));
        QString line;
        // readLineInto fails at end of input, for example a closed pipe, and that is treated like
        // q.
        if (!input().readLineInto(&line))
            return std::nullopt;
        line = line.trimmed();
        // An empty line is no reading: the nominal value is never taken
        // without being asked for.
        if (line.isEmpty())
            continue;
        // Compared after trimming and ignoring case, so " Q " also cancels.
        if (line.compare(QLatin1String("q"), Qt::CaseInsensitive) == 0)
            return std::nullopt;
        if (line.compare(QLatin1String("n"), Qt::CaseInsensitive) == 0)
            return Verification::Reference(p.nominal, Verification::Source::Nominal);
        // A parsed value that is not finite is refused and asked again, just like text that does
        // not parse.
        const std::optional<double> value = core::numtext::parseNumber(line);
        if (value && std::isfinite(*value))
            return Verification::Reference(*value, Verification::Source::Measured);
        std::fprintf(stderr, "%s\n", cli::Tr::tr("“%1”不是有效的数值。").arg(line).toLocal8Bit().constData());
    }
}

// Unlike askReference this reads only once: any line other than q, an empty one included, accepts
// the nominal value.
std::optional<model::Verification::Reference> waitForNominalReference(const model::Verification::Prompt &p)
{
    using model::Verification;
    prompt(pointText(p) + cli::Tr::tr("（标称值，未测量），就绪后按回车（q 取消）："));
    QString line;
    if (!input().readLineInto(&line) || line.trimmed().compare(QLatin1String("q"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return Verification::Reference(p.nominal, Verification::Source::Nominal);
}

// Returns only go or cancel, because the reference is already known. It is shown in the prompt
// with three decimals.
bool waitForGivenReference(const model::Verification::Prompt &p, double reference)
{
    prompt(pointText(p)
           + cli::Tr::tr("（参考表读数 %1），就绪后按回车（q 取消）：")
                 .arg(core::numtext::formatPattern(reference, QStringLiteral("0.000"))));
    QString line;
    return input().readLineInto(&line) && line.trimmed().compare(QLatin1String("q"), Qt::CaseInsensitive) != 0;
}

namespace {

// "±0.10 %", "±0.20 % 读数", "±0.05 Kpa", "-0.05/+0.20 Kpa".
QString toleranceText(const model::verify::Tolerance &t, const QString &unit)
{
    using Kind = model::verify::Tolerance::Kind;
    // Both percent kinds ignore the unit. Upper 0.1 prints as "±0.10 %" because of the fixed two
    // decimals.
    const QString u = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
    switch (t.kind) {
    case Kind::PercentOfSpan:
        return QStringLiteral("±%1 %").arg(t.upper, 0, 'f', 2);
    case Kind::PercentOfReading:
        return cli::Tr::tr("±%1 % 读数").arg(t.upper, 0, 'f', 2);
    // Absolute uses six significant digits: upper 0.05 with unit Kpa gives "±0.05 Kpa".
    case Kind::Absolute:
        return QStringLiteral("±%1%2").arg(QString::number(t.upper, 'g', 6), u);
    // Asymmetric leaves the switch for the shared return below. Lower 0.05 and upper 0.2 give
    // "-0.05/+0.2 Kpa", since 'g' drops trailing zeros.
    case Kind::Asymmetric:
        break;
    }
    return QStringLiteral("-%1/+%2%3").arg(QString::number(t.lower, 'g', 6), QString::number(t.upper, 'g', 6), u);
}

QString decisionText(model::verify::Decision d)
{
    using model::verify::Decision;
    switch (d) {
    case Decision::Pass:
        return cli::Tr::tr("合格");
    case Decision::ConditionalPass:
        return cli::Tr::tr("条件合格");
    case Decision::ConditionalFail:
        return cli::Tr::tr("条件不合格");
    // Fail, and any value not listed, reach the return after the switch.
    case Decision::Fail:
        break;
    }
    return cli::Tr::tr("不合格");
}

QString ruleText(model::verify::DecisionRule rule)
{
    using model::verify::DecisionRule;
    switch (rule) {
    case DecisionRule::GuardBand:
        return cli::Tr::tr("保护带（二元）");
    case DecisionRule::NonBinary:
        return cli::Tr::tr("非二元");
    // Simple, and any value not listed, fall through to the simple-acceptance text.
    case DecisionRule::Simple:
        break;
    }
    return cli::Tr::tr("简单接受");
}

// "50", "50↑", "50↓".
QString pointLabel(const model::Verification::PointResult &p)
{
    // Whole percentages print without decimals; an arrow is added only when the point has a
    // direction.
    QString label = QString::number(p.percent, 'g', 15);
    if (p.direction)
        label += p.direction == model::verify::Direction::Up ? QStringLiteral("↑") : QStringLiteral("↓");
    return label;
}

} // namespace

// Builds, in order: a header line, an optional rule line (not Simple) and procedure line (UpDown),
// and ten-wide column headings. Then come one row per point with absent values shown as "-", and
// then the uncertainty, hysteresis and verdict sections.
QString verificationTable(const model::Verification::Result &r)
{
    using model::Verification;
    auto number = [](const std::optional<double> &v) {
        return v ? core::numtext::formatPattern(*v, QStringLiteral("0.000")) : QStringLiteral("-");
    };
    // rightJustified pads but does not cut, so text longer than the width pushes the rest of its
    // row to the right.
    auto cell = [](const QString &text, int width) { return text.rightJustified(width); };
    QString table = cli::Tr::tr("%1  板卡ID %2  校准范围 %3..%4 %5  允差 示值 %6  电流 %7\n")
                        .arg(Verification::title(r.as), r.boardId, core::numtext::floatText(r.rangeLow),
                             core::numtext::floatText(r.rangeHigh), r.unit, toleranceText(r.valueToleranceSpec, r.unit),
                             toleranceText(r.currentToleranceSpec, QStringLiteral("mA")));
    if (r.decisionRule != model::verify::DecisionRule::Simple)
        table += cli::Tr::tr("判定规则：%1（ILAC-G8），计入扩展不确定度\n").arg(ruleText(r.decisionRule));
    if (r.procedure == model::verify::Procedure::UpDown)
        table += cli::Tr::tr("校验顺序：上行后下行（↑ 上行，↓ 下行）\n");
    const QStringList head{cli::Tr::tr("点(%)"),    cli::Tr::tr("标称值"),  cli::Tr::tr("参考值"),
                           cli::Tr::tr("示值"),     cli::Tr::tr("误差(%)"), cli::Tr::tr("期望(mA)"),
                           cli::Tr::tr("电流(mA)"), cli::Tr::tr("误差(%)"), cli::Tr::tr("结果")};
    for (const QString &h : head)
        table += cell(h, 10);
    table += QLatin1Char('\n');
    for (const Verification::PointResult &p : r.points) {
        // A reference taken from the nominal value carries "*", which the footnote below explains.
        table += cell(pointLabel(p), 10) + cell(number(p.nominal), 10)
                 + cell(number(p.reference)
                            + (p.source == Verification::Source::Nominal ? QStringLiteral("*") : QString()),
                        10)
                 + cell(number(p.measuredValue), 10) + cell(number(p.valueError), 10)
                 + cell(number(p.expectedCurrent), 10) + cell(number(p.measuredCurrent), 10)
                 + cell(number(p.currentError), 10) + cell(decisionText(p.decision), 10) + QLatin1Char('\n');
        // A point's failure text goes on its own indented line under its row.
        if (!p.failure.isEmpty())
            table += QStringLiteral("    %1\n").arg(p.failure);
    }
    if (r.nominalReferences())
        table += cli::Tr::tr("* 参考值：标称值，未测量\n");
    // The expanded uncertainties (k = 2) and TURs of the points.
    if (!r.points.isEmpty()) {
        // TURs show one decimal, so 3.96 prints as "4.0:1"; a missing TUR prints "-".
        table += cli::Tr::tr("扩展不确定度 U（k=2）与 TUR：\n");
        auto tur = [](const std::optional<double> &t) {
            return t ? QStringLiteral("%1:1").arg(*t, 0, 'f', 1) : QStringLiteral("-");
        };
        bool inputUnknown = false;
        for (const Verification::PointResult &p : r.points) {
            const model::verify::UncertaintyBudget &v = p.uncertainty.value;
            const model::verify::UncertaintyBudget &c = p.uncertainty.current;
            // Only the value budget decides the dagger. A point is marked when its reference
            // standard's uncertainty was not included, and the footnote is printed once if any
            // point was marked.
            inputUnknown = inputUnknown || !v.inputKnown;
            table += cell(pointLabel(p), 10)
                     + cli::Tr::tr("  示值 U %1 %2  TUR %3   电流 U %4 mA  TUR %5")
                           .arg(QString::number(v.expanded(), 'g', 3), r.unit, tur(v.tur),
                                QString::number(c.expanded(), 'g', 3), tur(c.tur))
                     + (v.inputKnown ? QString() : QStringLiteral(" †")) + QLatin1Char('\n');
        }
        if (inputUnknown)
            table += cli::Tr::tr("† 未计入参考标准的不确定度（未指定参考标准，或参考值未测量）\n");
        if (r.turWarning())
            table += cli::Tr::tr("注意：有校验点的 TUR 低于 4:1\n");
    }
    // The hysteresis section appears only when the result yields at least one pair.
    const QList<Verification::Hysteresis> hysteresis = r.hysteresis();
    if (!hysteresis.isEmpty()) {
        table += cli::Tr::tr("回差（上行与下行误差之差）：\n");
        for (const Verification::Hysteresis &h : hysteresis)
            table += cli::Tr::tr("%1  示值 %2 %  电流 %3 %\n")
                         .arg(cell(QString::number(h.percent, 'g', 15), 10), number(h.value), number(h.current));
    }
    // Completed takes precedence over cancelled. Otherwise the cause is shown, or the failure text
    // when the cause is empty.
    if (r.completed)
        table += cli::Tr::tr("结论：%1\n").arg(r.passed ? cli::Tr::tr("合格") : cli::Tr::tr("不合格"));
    else if (r.cancelled)
        table += cli::Tr::tr("结论：已取消，未完成\n");
    else
        table += cli::Tr::tr("结论：未完成（%1）\n").arg(r.cause.isEmpty() ? r.failure : r.cause);
    return table;
}

// Options are applied in order and each writes into plan at once. A problem returned later
// therefore leaves the earlier choices in plan.
QString judgementFromOptions(const QCommandLineParser &parser, const JudgementOptions &options,
                             model::Verification::Plan &plan)
{
    namespace verify = model::verify;
    if (parser.isSet(options.procedure)) {
        const auto p = verify::procedureFromKey(parser.value(options.procedure));
        if (!p)
            return QStringLiteral("--procedure takes up or up-down");
        plan.procedure = *p;
    }
    if (parser.isSet(options.decisionRule)) {
        const auto rule = verify::decisionRuleFromKey(parser.value(options.decisionRule));
        if (!rule)
            return QStringLiteral("--decision-rule takes simple, guard-band or non-binary");
        plan.decisionRule = *rule;
    }
    // The chosen kind is not stored in plan directly. It reaches plan only through the specs built
    // by read, which is why it requires both magnitudes.
    std::optional<verify::Tolerance::Kind> kind;
    if (parser.isSet(options.toleranceKind)) {
        kind = verify::Tolerance::kindFromKey(parser.value(options.toleranceKind));
        if (!kind)
            return QStringLiteral("--tolerance-kind takes percent-of-span, percent-of-reading, absolute or asymmetric");
        if (!parser.isSet(options.valueTolerance) || !parser.isSet(options.currentTolerance))
            return QStringLiteral("--tolerance-kind needs --value-tolerance and --current-tolerance "
                                  "(their unit changes with the kind)");
    }
    // One magnitude of the kind, or LOWER,UPPER when asymmetric.
    auto read = [&](const QCommandLineOption &option, const verify::Tolerance &bench,
                    std::optional<verify::Tolerance> &spec, double &number) -> QString {
        // An unset option leaves both the spec and the number as the bench set them.
        if (!parser.isSet(option))
            return {};
        const QString name = option.names().last();
        // An explicit kind takes precedence over the bench's kind. With an asymmetric bench and no
        // --tolerance-kind, a single number such as 0.1 is refused.
        const verify::Tolerance::Kind k = kind.value_or(bench.kind);
        const bool asymmetric = k == verify::Tolerance::Kind::Asymmetric;
        const auto numbers = verify::parseNumberList(parser.value(option));
        // Needs the exact count for the kind and no negative number. value_or lets a failed parse
        // skip the loop, keeping fine false.
        bool fine = numbers && numbers->size() == (asymmetric ? 2 : 1);
        for (double n : numbers.value_or(QList<double>()))
            fine = fine && n >= 0;
        if (!fine)
            return asymmetric ? QStringLiteral("--%1 takes LOWER,UPPER for an asymmetric tolerance: two numbers "
                                               "not below 0 (the magnitudes below and above)")
                                    .arg(name)
                              : QStringLiteral("--%1 takes one number not below 0").arg(name);
        // numbers is known to hold the right count here. "0.05,0.2" gives lower 0.05 and upper
        // 0.2.
        spec = asymmetric ? verify::Tolerance{k, numbers->at(0), numbers->at(1)}
                          : verify::Tolerance::symmetric(k, numbers->at(0));
        // The plain number older readers see: the symmetric or the upper one.
        number = spec->magnitude();
        return {};
    };
    // The value tolerance is checked first, and its problem is returned before the current
    // tolerance is looked at.
    if (QString problem = read(options.valueTolerance, plan.valueSpec(), plan.valueToleranceSpec, plan.valueTolerance);
        !problem.isEmpty())
        return problem;
    return read(options.currentTolerance, plan.currentSpec(), plan.currentToleranceSpec, plan.currentTolerance);
}
