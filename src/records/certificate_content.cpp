/*
 * Builds the content of a calibration certificate from a stored record, and turns that content
 * into JSON and a suggested file name. runOf and lastRun read the newest "found" and "left"
 * verification events into Run and Point values. build then appends sections in a fixed order:
 * head, item, calibration, environment, both runs, plot, adjustments, references, decision rule,
 * result and signatures. Each section holds fields, tables and paragraphs whose cells carry
 * display text next to a machine value, and toJson flattens them by key. issue yields the Options
 * (number, issuer, traceability, date) that build reads, and absent data shows as kMissing with a
 * null value rather than failing.
 */
#include "records/certificate_content.h"

#include "records/record_store.h"
#include "records/tr.h"

#include "board/parameter_table.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace records::certificate {

namespace {

// ---- Reading the record ----------------------------------------------------

std::optional<double> number(const QJsonObject &o, const char *key)
{
    // Only a finite JSON number counts. An absent key, a string, a bool or a non-finite double all
    // give nullopt, so the formatters below see "not recorded" instead of a misleading value.
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

// Strict: a 0/1 number or the string "true" gives nullopt, not a bool. Callers compare against
// false explicitly (completed == false, valuePassed == false), so "absent" and "false" stay
// distinct.
std::optional<bool> flag(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

// An absent or non-string value gives an empty string, which orMissing and textCell later show as
// kMissing.
QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

// One group of a point's uncertainty: "current" (mA) or "value" (the
// calibration unit).
struct Uncertainty {
    std::optional<double> expanded;
    std::optional<double> k;
    std::optional<double> tur;
    // Both this default and uncertaintyOf's toBool(true) read a missing flag as known. Only an
    // explicit false marks U as lacking the reference's uncertainty, and runSection warns only
    // then.
    bool inputKnown = true;
};

Uncertainty uncertaintyOf(const QJsonObject &point, const char *group)
{
    // Each toObject on a missing level yields an empty object. A point with no "uncertainty" block
    // therefore gets three nullopt members and inputKnown true, with no special case needed.
    const QJsonObject u = point.value(QStringLiteral("uncertainty")).toObject().value(QLatin1String(group)).toObject();
    Uncertainty out;
    out.expanded = number(u, "expanded");
    out.k = number(u, "k");
    out.tur = number(u, "tur");
    out.inputKnown = u.value(QStringLiteral("inputKnown")).toBool(true);
    return out;
}

// One test point as the verification event stores it. Every optional member stays empty when the
// record lacks it or stores the wrong type, so each table cell can show its own gap.
struct Point {
    std::optional<double> percent;
    QString direction; // "up", "down", or empty
    std::optional<double> reference;
    QString referenceSource;
    std::optional<double> measuredValue;
    std::optional<double> expectedCurrent;
    std::optional<double> measuredCurrent;
    std::optional<double> valueError; // % of span
    std::optional<double> currentError;
    std::optional<bool> valuePassed;
    std::optional<bool> currentPassed;
    std::optional<bool> passed;
    QString decision;
    Uncertainty value;
    Uncertainty current;
    QString failure;
};

// A tolerance as the run states it: its kind and the magnitudes below and
// above (% for the percent kinds, else the quantity's unit).
struct ToleranceSpec {
    // toleranceAt converts only the two percent kinds specially; any other kind string, including
    // an unknown one, is taken as a band in the quantity's unit. lower and upper are magnitudes,
    // because specOf stores absolute values.
    QString kind; // "percent-of-span", "percent-of-reading", "absolute", "asymmetric"
    double lower = 0;
    double upper = 0;
};

// One verification event read whole. "as" names the pass ("found" and "left" are the values build
// asks for). The tolerance is held both as a plain symmetric number and as an optional spec,
// alongside the calibration range, the 4–20 mA output range, the points and the completion and
// warning flags.
struct Run {
    QString as;
    QDateTime at;
    std::optional<double> valueTolerance;
    std::optional<double> currentTolerance;
    std::optional<ToleranceSpec> valueSpec;
    std::optional<ToleranceSpec> currentSpec;
    QString unit;
    std::optional<double> rangeLow;
    std::optional<double> rangeHigh;
    std::optional<double> outputLow;
    std::optional<double> outputHigh;
    QList<Point> points;
    std::optional<bool> passed;
    std::optional<bool> completed;
    std::optional<bool> cancelled;
    QString failure;
    QString decisionRule;
    QString procedure;
    bool turWarning = false;
    bool nominalReferences = false;
    QJsonArray references;
    QJsonObject environment;
};

std::optional<ToleranceSpec> specOf(const QJsonObject &run, const char *key)
{
    const QJsonObject o = run.value(QLatin1String(key)).toObject();
    const std::optional<double> lower = number(o, "lower");
    const std::optional<double> upper = number(o, "upper");
    // Both bounds are required: with either missing the whole spec is dropped and callers fall
    // back to the symmetric tolerance. The kind is not checked here.
    if (o.isEmpty() || !lower || !upper)
        return std::nullopt;
    // Signs are discarded, so a stored lower of -0.5 becomes 0.5; toleranceCell and
    // toleranceSpecText add the minus sign themselves when they print "−lower/+upper".
    return ToleranceSpec{text(o, "kind"), std::abs(*lower), std::abs(*upper)};
}

std::optional<Run> runOf(const Event &event)
{
    // Events of any other kind yield nothing, which lets lastRun scan the whole event list without
    // filtering first.
    if (event.kind != QLatin1String(kind::Verification))
        return std::nullopt;
    const QJsonObject &d = event.data;
    Run run;
    run.as = text(d, "as");
    run.at = event.at;
    run.valueTolerance = number(d, "valueTolerance");
    run.currentTolerance = number(d, "currentTolerance");
    run.valueSpec = specOf(d, "valueToleranceSpec");
    run.currentSpec = specOf(d, "currentToleranceSpec");
    run.unit = text(d, "unit");
    run.rangeLow = number(d, "rangeLow");
    run.rangeHigh = number(d, "rangeHigh");
    run.outputLow = number(d, "outputLow");
    run.outputHigh = number(d, "outputHigh");
    run.passed = flag(d, "passed");
    run.completed = flag(d, "completed");
    run.cancelled = flag(d, "cancelled");
    run.failure = text(d, "failure");
    run.decisionRule = text(d, "decisionRule");
    run.procedure = text(d, "procedure");
    // toBool() defaults to false, so a record without these keys raises no warning.
    run.turWarning = d.value(QStringLiteral("turWarning")).toBool();
    run.nominalReferences = d.value(QStringLiteral("nominalReferences")).toBool();
    run.references = d.value(QStringLiteral("references")).toArray();
    run.environment = d.value(QStringLiteral("environment")).toObject();
    // Non-object entries in the points array are skipped silently, so a run can have fewer table
    // rows than array entries.
    for (const QJsonValue &v : d.value(QStringLiteral("points")).toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        Point p;
        p.percent = number(o, "percent");
        p.direction = text(o, "direction");
        p.reference = number(o, "reference");
        p.referenceSource = text(o, "referenceSource");
        p.measuredValue = number(o, "measuredValue");
        p.expectedCurrent = number(o, "expectedCurrent");
        p.measuredCurrent = number(o, "measuredCurrent");
        p.valueError = number(o, "valueError");
        p.currentError = number(o, "currentError");
        p.valuePassed = flag(o, "valuePassed");
        p.currentPassed = flag(o, "currentPassed");
        p.passed = flag(o, "passed");
        p.decision = text(o, "decision");
        p.value = uncertaintyOf(o, "value");
        p.current = uncertaintyOf(o, "current");
        p.failure = text(o, "failure");
        // The run-level flag can only be raised here, never cleared. It becomes true when the
        // record says so or when any single point's reference came from a nominal value.
        run.nominalReferences = run.nominalReferences || p.referenceSource == QLatin1String("nominal");
        run.points.append(p);
    }
    return run;
}

// Walks events newest first, so a record with repeated verifications reports the last one of each
// kind. Example: events found, left, found give the third event for "found" and the second for
// "left".
std::optional<Run> lastRun(const Record &record, const QString &as)
{
    for (auto e = record.events.crbegin(); e != record.events.crend(); ++e) {
        std::optional<Run> run = runOf(*e);
        if (run && run->as == as)
            return run;
    }
    return std::nullopt;
}

// ---- Texts -----------------------------------------------------------------

QString orMissing(const QString &s)
{
    // kMissing stands in for every empty text shown on the certificate.
    return s.isEmpty() ? kMissing : s;
}

Cell textCell(const QString &s)
{
    // The shown text uses kMissing for an empty string, but the machine value is null, so JSON
    // readers never see the placeholder as data.
    return {orMissing(s), s.isEmpty() ? QJsonValue() : QJsonValue(s)};
}

// The C locale is used so the decimal separator is always '.', whatever the user's locale.
// Non-finite values are refused again here, as a guard for values that did not come through
// number().
Cell numberCell(std::optional<double> v, int decimals)
{
    if (!v || !std::isfinite(*v))
        return {kMissing, QJsonValue(), Tone::Plain, true};
    return {QLocale::c().toString(*v, 'f', decimals), *v, Tone::Plain, true};
}

// A '+' is added to any finite value whose text lacks a '-', so 0 with 3 decimals reads "+0.000".
// A missing value keeps kMissing with no sign.
Cell signedCell(std::optional<double> v, int decimals = 3)
{
    Cell c = numberCell(v, decimals);
    if (v && std::isfinite(*v) && !c.text.startsWith(QLatin1Char('-')))
        c.text.prepend(QLatin1Char('+'));
    return c;
}

// Two significant digits, as an expanded uncertainty is stated.
Cell uncertaintyCell(std::optional<double> u)
{
    if (!u || !std::isfinite(*u) || *u < 0)
        return {kMissing, QJsonValue(), Tone::Plain, true};
    // Zero is handled apart because log10(0) is minus infinity, which would break the decimals
    // computation below.
    if (*u == 0)
        return {QStringLiteral("0"), 0.0, Tone::Plain, true};
    // Decimals are chosen to keep two significant digits. Example: u = 0.0234 gives log10 ≈ −1.63,
    // floor −2, so 1 − (−2) = 3 decimals and "0.023". u = 1.5 gives 1 decimal ("1.5"). u = 250
    // gives −1, clamped to 0 ("250"). Very small values stop at 8 decimals.
    const int decimals = std::clamp(1 - int(std::floor(std::log10(*u))), 0, 8);
    return {QLocale::c().toString(*u, 'f', decimals), *u, Tone::Plain, true};
}

QString timeText(const QDateTime &at)
{
    // Shown in local time. timeCell's machine value is UTC ISO text, so the two parts of one cell
    // can differ by the zone offset.
    return at.isValid() ? at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : kMissing;
}

Cell timeCell(const QDateTime &at)
{
    return {timeText(at), at.isValid() ? QJsonValue(at.toUTC().toString(Qt::ISODate)) : QJsonValue()};
}

Cell dateCell(const QDate &d)
{
    return {d.isValid() ? d.toString(Qt::ISODate) : kMissing,
            d.isValid() ? QJsonValue(d.toString(Qt::ISODate)) : QJsonValue()};
}

// 'g' with 10 significant digits prints 100 as "100" and 0.5 as "0.5", without trailing zeros. It
// is used for the ends of the range and output lines.
QString plain(std::optional<double> v)
{
    return v ? QString::number(*v, 'g', 10) : kMissing;
}

// Absent gives kMissing with a null value; otherwise the value is "pass" or "fail" with a matching
// tone.
Cell passedCell(std::optional<bool> passed)
{
    if (!passed)
        return {kMissing, QJsonValue()};
    return *passed ? Cell{Tr::tr("合格"), QStringLiteral("pass"), Tone::Pass}
                   : Cell{Tr::tr("不合格"), QStringLiteral("fail"), Tone::Fail};
}

// Precedence: a recorded decision string wins; then a point failure is shown as not measured; only
// then the passed flag. Example: decision empty, failure "timeout", passed false gives
// "not-measured", not "fail". An unknown decision string also falls through to these later checks.
Cell decisionCell(const Point &p)
{
    if (p.decision == QLatin1String("pass"))
        return {Tr::tr("合格"), p.decision, Tone::Pass};
    if (p.decision == QLatin1String("conditional-pass"))
        return {Tr::tr("有条件合格"), p.decision, Tone::Warning};
    if (p.decision == QLatin1String("conditional-fail"))
        return {Tr::tr("有条件不合格"), p.decision, Tone::Warning};
    if (p.decision == QLatin1String("fail"))
        return {Tr::tr("不合格"), p.decision, Tone::Fail};
    if (!p.failure.isEmpty())
        return {Tr::tr("未测得"), QStringLiteral("not-measured"), Tone::Fail};
    return passedCell(p.passed);
}

// Verdict::None and any value outside the listed cases leave the switch and reach the "none" cell
// below.
Cell verdictCell(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass:
        return {Tr::tr("合格"), QStringLiteral("pass"), Tone::Pass};
    case Verdict::Fail:
        return {Tr::tr("不合格"), QStringLiteral("fail"), Tone::Fail};
    case Verdict::None:
        break;
    }
    return {Tr::tr("未验证"), QStringLiteral("none")};
}

// Any direction other than "up" or "down" is shown as recorded, and an empty one as kMissing.
QString directionText(const QString &direction)
{
    if (direction == QLatin1String("up"))
        return Tr::tr("上行");
    if (direction == QLatin1String("down"))
        return Tr::tr("下行");
    return orMissing(direction);
}

QString procedureText(const QString &procedure)
{
    if (procedure == QLatin1String("up-down"))
        return Tr::tr("上行和下行（含回差）");
    // Records before the procedure was chosen were measured upward.
    if (procedure.isEmpty() || procedure == QLatin1String("up"))
        return Tr::tr("上行");
    // An unknown procedure name is shown raw rather than translated.
    return procedure;
}

// The run's tolerance at a point, in % of span (value) or % of 16 mA
// (current), below and above: the error column's terms.
std::optional<std::pair<double, double>> toleranceAt(const std::optional<ToleranceSpec> &spec,
                                                     std::optional<double> symmetric, std::optional<double> reading,
                                                     double span)
{
    // Without a spec, the symmetric tolerance is already in % of span and is used for both sides.
    // Span is not needed, so it works even when the range is unknown.
    if (!spec) {
        if (!symmetric)
            return std::nullopt;
        return std::pair{std::abs(*symmetric), std::abs(*symmetric)};
    }
    // Percent-of-span bands need no conversion, so they survive a zero or unknown span.
    if (spec->kind == QLatin1String("percent-of-span"))
        return std::pair{spec->lower, spec->upper};
    // !(span > 0) also rejects NaN, which compares false. Every kind below divides by span and so
    // needs it positive and finite.
    if (!(span > 0) || !std::isfinite(span))
        return std::nullopt;
    if (spec->kind == QLatin1String("percent-of-reading")) {
        if (!reading)
            return std::nullopt;
        const double at = std::abs(*reading);
        // Converts a percent-of-reading band into % of span at this point's reading. Example: 0.5
        // % of reading at an expected 12 mA with span 16 gives 0.06 mA, which is 0.375 % of 16 mA.
        // Without a reading the cell is missing.
        return std::pair{spec->lower / 100.0 * at / span * 100.0, spec->upper / 100.0 * at / span * 100.0};
    }
    // absolute, asymmetric: in the quantity's unit.
    return std::pair{spec->lower / span * 100.0, spec->upper / span * 100.0};
}

// Bounds within 1e-12 of each other print as "±upper", otherwise as "−lower/+upper". The machine
// value is always an object holding both bounds, whichever text form is used.
Cell toleranceCell(const std::optional<std::pair<double, double>> &t)
{
    if (!t)
        return {kMissing, QJsonValue(), Tone::Plain, true};
    const QString lower = QLocale::c().toString(t->first, 'f', 3);
    const QString upper = QLocale::c().toString(t->second, 'f', 3);
    if (std::abs(t->first - t->second) < 1e-12)
        return {QStringLiteral("±") + upper,
                QJsonObject{{QStringLiteral("lower"), t->first}, {QStringLiteral("upper"), t->second}}, Tone::Plain,
                true};
    return {QStringLiteral("−%1/+%2").arg(lower, upper),
            QJsonObject{{QStringLiteral("lower"), t->first}, {QStringLiteral("upper"), t->second}}, Tone::Plain, true};
}

// States the tolerance as configured, in its own terms and unconverted, whereas the table's
// tolerance column shows the per-point converted band. The absolute and other non-percent kinds
// append the unit passed in; runSection passes mA for current.
QString toleranceSpecText(const std::optional<ToleranceSpec> &spec, std::optional<double> symmetric,
                          const QString &unit)
{
    auto n = [](double v) { return QLocale::c().toString(v, 'f', 3); };
    if (!spec) {
        if (!symmetric)
            return kMissing;
        return Tr::tr("±%1 % 量程").arg(n(std::abs(*symmetric)));
    }
    const bool symmetricSpec = std::abs(spec->lower - spec->upper) < 1e-12;
    const QString band = symmetricSpec ? QStringLiteral("±%1").arg(n(spec->upper))
                                       : QStringLiteral("−%1/+%2").arg(n(spec->lower), n(spec->upper));
    if (spec->kind == QLatin1String("percent-of-span"))
        return Tr::tr("%1 % 量程").arg(band);
    if (spec->kind == QLatin1String("percent-of-reading"))
        return Tr::tr("%1 % 读数").arg(band);
    return QStringLiteral("%1 %2").arg(band, unit);
}

Cell turCell(const Uncertainty &u)
{
    Cell c = numberCell(u.tur, 1);
    // A TUR below 4 gets a warning tone, matching the run-level "below 4:1" paragraph. An absent
    // TUR shows kMissing with no warning.
    if (u.tur && *u.tur < 4.0)
        c.tone = Tone::Warning;
    return c;
}

// ---- Sections ---------------------------------------------------------------

QList<Column> valueColumns(const QString &unit, bool directions)
{
    // This column order must match the cell order runSection appends to each value row, because
    // toJson pairs cells with columns by index. Change both together.
    const QString u = displayUnit(unit);
    const QString withUnit = u.isEmpty() ? QString() : QLatin1Char(' ') + u;
    QList<Column> columns{{QStringLiteral("percent"), Tr::tr("测试点 %")}};
    if (directions)
        columns.append({QStringLiteral("direction"), Tr::tr("方向")});
    columns += QList<Column>{{QStringLiteral("reference"), Tr::tr("参考值") + withUnit},
                             {QStringLiteral("measured"), Tr::tr("测量值") + withUnit},
                             {QStringLiteral("error"), Tr::tr("误差 % 量程")},
                             {QStringLiteral("tolerance"), Tr::tr("允差 % 量程")},
                             {QStringLiteral("uncertainty"), Tr::tr("U (k=2)") + withUnit},
                             {QStringLiteral("tur"), QStringLiteral("TUR")},
                             {QStringLiteral("verdict"), Tr::tr("判定")}};
    return columns;
}

QList<Column> currentColumns(bool directions)
{
    // The current table ends with an extra point-decision column, filled by decisionCell in
    // runSection, so it has one more column than the value table.
    QList<Column> columns{{QStringLiteral("percent"), Tr::tr("测试点 %")}};
    if (directions)
        columns.append({QStringLiteral("direction"), Tr::tr("方向")});
    columns += QList<Column>{
        {QStringLiteral("expected"), Tr::tr("期望值 mA")},     {QStringLiteral("measured"), Tr::tr("测量值 mA")},
        {QStringLiteral("error"), Tr::tr("误差 % (16 mA)")},   {QStringLiteral("tolerance"), Tr::tr("允差 % (16 mA)")},
        {QStringLiteral("uncertainty"), Tr::tr("U (k=2) mA")}, {QStringLiteral("tur"), QStringLiteral("TUR")},
        {QStringLiteral("verdict"), Tr::tr("判定")},           {QStringLiteral("decision"), Tr::tr("测试点结论")}};
    return columns;
}

QString runVerdictText(const Run &run)
{
    // An explicit completed == false wins over any passed flag; an absent completed counts as
    // complete. After that, an absent passed gives kMissing.
    if (run.completed == false)
        return Tr::tr("未完成");
    if (!run.passed)
        return kMissing;
    return *run.passed ? Tr::tr("合格") : Tr::tr("不合格");
}

Section runSection(const std::optional<Run> &run, const QString &key, const QString &heading)
{
    Section s;
    s.key = key;
    s.heading = heading;
    if (!run) {
        s.paragraphs.append({Tr::tr("本记录没有这项验证。"), QJsonValue(QStringLiteral("none"))});
        return s;
    }
    const QString unit = displayUnit(run->unit);
    const QString withUnit = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
    // The direction column appears only when at least one point has a direction. Every row then
    // gets the cell, and an empty one shows kMissing.
    const bool directions = std::any_of(run->points.cbegin(), run->points.cend(),
                                        [](const Point &p) { return !p.direction.isEmpty(); });
    // Starts as plain text with a null value. It is replaced by the incomplete warning or the
    // pass/fail cell, so a run with neither flag keeps the kMissing text and null value.
    Cell verdict{runVerdictText(*run), QJsonValue(), Tone::Plain};
    if (run->completed == false)
        verdict = {Tr::tr("未完成"), QStringLiteral("incomplete"), Tone::Warning};
    else if (run->passed)
        verdict = passedCell(run->passed);
    s.fields.append({QStringLiteral("verdict"), Tr::tr("结论"), verdict});
    s.fields.append({QStringLiteral("at"), Tr::tr("时间"), timeCell(run->at)});
    s.fields.append({QStringLiteral("valueTolerance"),
                     Tr::tr("示值允差"),
                     {toleranceSpecText(run->valueSpec, run->valueTolerance, unit),
                      run->valueTolerance ? QJsonValue(*run->valueTolerance) : QJsonValue()}});
    s.fields.append({QStringLiteral("currentTolerance"),
                     Tr::tr("电流允差"),
                     {toleranceSpecText(run->currentSpec, run->currentTolerance, QStringLiteral("mA")),
                      run->currentTolerance ? QJsonValue(*run->currentTolerance) : QJsonValue()}});
    // The JSON object always carries the unit, even when neither bound is known and the text is
    // kMissing.
    QJsonObject range;
    if (run->rangeLow)
        range.insert(QStringLiteral("low"), *run->rangeLow);
    if (run->rangeHigh)
        range.insert(QStringLiteral("high"), *run->rangeHigh);
    range.insert(QStringLiteral("unit"), unit);
    // With only one end known, the other end's slot reads kMissing inside the same line, for
    // example "0 … <missing> kPa".
    s.fields.append({QStringLiteral("range"),
                     Tr::tr("校准量程"),
                     {(run->rangeLow || run->rangeHigh)
                          ? QStringLiteral("%1 … %2%3").arg(plain(run->rangeLow), plain(run->rangeHigh), withUnit)
                          : kMissing,
                      range}});
    // The values at which the loop carries 4 and 20 mA: engineering units.
    QJsonObject output;
    if (run->outputLow)
        output.insert(QStringLiteral("low"), *run->outputLow);
    if (run->outputHigh)
        output.insert(QStringLiteral("high"), *run->outputHigh);
    output.insert(QStringLiteral("unit"), unit);
    s.fields.append({QStringLiteral("output"),
                     Tr::tr("输出范围"),
                     {(run->outputLow || run->outputHigh)
                          ? Tr::tr("%1 … %2%3 (4 … 20 mA)").arg(plain(run->outputLow), plain(run->outputHigh), withUnit)
                          : kMissing,
                      output}});
    if (run->nominalReferences)
        s.paragraphs.append(
            {Tr::tr("部分参考值为标称值，未测量。"), QJsonValue(QStringLiteral("nominal-references")), Tone::Warning});
    if (run->cancelled == true)
        s.paragraphs.append({Tr::tr("验证已取消。"), QJsonValue(QStringLiteral("cancelled")), Tone::Warning});
    if (!run->failure.isEmpty())
        s.paragraphs.append({run->failure, QJsonValue(run->failure), Tone::Warning});
    if (run->turWarning)
        s.paragraphs.append(
            {Tr::tr("有测试点的 TUR 低于 4:1。"), QJsonValue(QStringLiteral("tur-below-4")), Tone::Warning});

    // The span needs both ends. Otherwise it is 0, which makes toleranceAt return nothing for
    // every kind except percent-of-span. Example: range 0 … 250 gives span 250.
    const double valueSpan = run->rangeHigh && run->rangeLow ? std::abs(*run->rangeHigh - *run->rangeLow) : 0.0;
    // 20 mA − 4 mA: current errors and tolerances are expressed as % of this span.
    constexpr double kCurrentSpan = 16.0;
    Table values{QStringLiteral("value"), Tr::tr("示值") + withUnit, valueColumns(run->unit, directions), {}};
    Table currents{QStringLiteral("current"), Tr::tr("输出电流 mA"), currentColumns(directions), {}};
    for (const Point &p : run->points) {
        QList<Cell> v{numberCell(p.percent, 1)};
        QList<Cell> c{numberCell(p.percent, 1)};
        if (directions) {
            const Cell d{directionText(p.direction), p.direction.isEmpty() ? QJsonValue() : QJsonValue(p.direction)};
            v.append(d);
            c.append(d);
        }
        Cell reference = numberCell(p.reference, 4);
        // The nominal tag is added only when a reference value exists, so a missing reference
        // stays plain kMissing.
        if (p.referenceSource == QLatin1String("nominal") && p.reference)
            reference.text += Tr::tr(" 标称");
        Cell valueVerdict = passedCell(p.valuePassed);
        Cell currentVerdict = passedCell(p.currentPassed);
        Cell valueError = signedCell(p.valueError);
        // The Fail tone is applied only on an explicit false; an absent flag leaves the error cell
        // plain.
        if (p.valuePassed == false)
            valueError.tone = Tone::Fail;
        Cell currentError = signedCell(p.currentError);
        if (p.currentPassed == false)
            currentError.tone = Tone::Fail;
        // Order: reference, measured, error, tolerance, U, TUR, verdict, matching valueColumns
        // after the percent and optional direction cells. The tolerance is evaluated at this
        // point's reference value.
        v << reference << numberCell(p.measuredValue, 4) << valueError
          << toleranceCell(toleranceAt(run->valueSpec, run->valueTolerance, p.reference, valueSpan))
          << uncertaintyCell(p.value.expanded) << turCell(p.value) << valueVerdict;
        // The current tolerance is evaluated at the expected current with span 16. decisionCell
        // comes last, matching currentColumns.
        c << numberCell(p.expectedCurrent, 4) << numberCell(p.measuredCurrent, 4) << currentError
          << toleranceCell(toleranceAt(run->currentSpec, run->currentTolerance, p.expectedCurrent, kCurrentSpan))
          << uncertaintyCell(p.current.expanded) << turCell(p.current) << currentVerdict << decisionCell(p);
        values.rows.append(v);
        currents.rows.append(c);
    }
    s.tables << values << currents;
    QStringList failures;
    // Failed points are listed again in one paragraph, labelled with the same one-decimal percent
    // text as the table rows.
    for (const Point &p : run->points) {
        if (!p.failure.isEmpty())
            failures << QStringLiteral("%1 %: %2").arg(numberCell(p.percent, 1).text, p.failure);
    }
    if (!failures.isEmpty()) {
        const QString line = Tr::tr("未测得的点: %1").arg(failures.join(QStringLiteral("; ")));
        s.paragraphs.append({line, QJsonValue(line), Tone::Warning});
    }
    // Only points that do have an expanded U but record it as not including the reference's input
    // trigger the warning; a point with no U at all does not.
    const bool inputUnknown = std::any_of(run->points.cbegin(), run->points.cend(),
                                          [](const Point &p) { return !p.value.inputKnown && p.value.expanded; });
    if (inputUnknown) {
        s.paragraphs.append({Tr::tr("U 不含参考值的不确定度（未指定参考标准，或参考值未测量）。"),
                             QJsonValue(QStringLiteral("input-uncertainty-unknown")), Tone::Warning});
    }
    return s;
}

Plot plotOf(const std::optional<Run> &found, const std::optional<Run> &left)
{
    Plot plot;
    // Found comes before left, and each run adds a value series then a current series. Points are
    // kept as optionals, so a point lacking percent or error leaves a gap at its position instead
    // of shifting the others.
    for (const auto &[run, asLeft] : {std::pair{&found, false}, std::pair{&left, true}}) {
        if (!*run)
            continue;
        const QString name = asLeft ? Tr::tr("校准后") : Tr::tr("校准前");
        PlotSeries value{name + QLatin1Char(' ') + Tr::tr("示值误差"), asLeft, false, {}};
        PlotSeries current{name + QLatin1Char(' ') + Tr::tr("电流误差"), asLeft, true, {}};
        for (const Point &p : (*run)->points) {
            auto at = [&](std::optional<double> error) -> std::optional<QPointF> {
                if (!p.percent || !error)
                    return std::nullopt;
                return QPointF(*p.percent, *error);
            };
            value.points.append(at(p.valueError));
            current.points.append(at(p.currentError));
        }
        plot.series << value << current;
    }
    // The bands come from the plain symmetric tolerances only, left run first, then found; the
    // first positive value wins. Tolerance specs are not consulted here.
    for (const auto *run : {&left, &found}) {
        if (*run && !plot.valueBand && (*run)->valueTolerance && *(*run)->valueTolerance > 0)
            plot.valueBand = std::abs(*(*run)->valueTolerance);
        if (*run && !plot.currentBand && (*run)->currentTolerance && *(*run)->currentTolerance > 0)
            plot.currentBand = std::abs(*(*run)->currentTolerance);
    }
    // Only the value band gets a label; the current band is set without one.
    if (plot.valueBand)
        plot.bandLabel = Tr::tr("允差 ±%1 %").arg(QLocale::c().toString(*plot.valueBand, 'f', 3));
    plot.xTitle = Tr::tr("测试点 (% 量程)");
    plot.yTitle = Tr::tr("误差 (% 量程)");
    // The empty-plot text tells "verification present but nothing plottable" apart from "no
    // verification at all".
    plot.emptyText = found || left ? Tr::tr("验证没有可画的误差") : Tr::tr("没有验证数据");
    return plot;
}

QString kindText(const QString &kind)
{
    if (kind == QLatin1String("mV"))
        return Tr::tr("毫伏");
    if (kind == QLatin1String("ohm"))
        return Tr::tr("电阻");
    if (kind == QLatin1String("pressure"))
        return Tr::tr("压力");
    if (kind == QLatin1String("current"))
        return Tr::tr("电流");
    // Unknown kinds are shown raw, and an empty kind as kMissing.
    return orMissing(kind);
}

Section referencesSection(const std::optional<Run> &found, const std::optional<Run> &left, const Options &options)
{
    Section s;
    s.key = QStringLiteral("references");
    s.heading = Tr::tr("计量标准与溯源性");
    Table t{QStringLiteral("standards"),
            QString(),
            {{QStringLiteral("kind"), Tr::tr("类别")},
             {QStringLiteral("serial"), Tr::tr("编号")},
             {QStringLiteral("model"), Tr::tr("型号")},
             {QStringLiteral("maker"), Tr::tr("制造商")},
             {QStringLiteral("accuracy"), Tr::tr("准确度")},
             {QStringLiteral("certificate"), Tr::tr("证书编号")},
             {QStringLiteral("due"), Tr::tr("有效期至")}},
            {}};
    QStringList seen;
    QStringList overrides;
    // Standards from both runs, left first, are merged into one table.
    for (const auto *run : {&left, &found}) {
        if (!*run)
            continue;
        for (const QJsonValue &v : (*run)->references) {
            const QJsonObject r = v.toObject();
            const QString serial = text(r, "serial");
            // Serial plus kind identify a standard, so one used in both runs is listed once. The
            // newline separator keeps "A" + "BC" distinct from "AB" + "C".
            const QString key = serial + QLatin1Char('\n') + text(r, "kind");
            // Empty objects are skipped, which also covers non-object array entries because
            // toObject turns them into empty objects.
            if (r.isEmpty() || seen.contains(key))
                continue;
            seen << key;
            // An unparsable or absent due date yields an invalid QDate, which dateCell shows as
            // kMissing.
            const QDate due = QDate::fromString(text(r, "due"), Qt::ISODate);
            t.rows.append({{kindText(text(r, "kind")), text(r, "kind")},
                           textCell(serial),
                           textCell(text(r, "model")),
                           textCell(text(r, "maker")),
                           textCell(text(r, "accuracy")),
                           textCell(text(r, "certificate")),
                           dateCell(due)});
            // Each standard used past its due date under an override gets its own warning
            // paragraph, after the table.
            if (!text(r, "overrideBy").isEmpty()) {
                overrides << Tr::tr("计量标准 %1 超过有效期使用，由 %2 批准：%3")
                                 .arg(serial, text(r, "overrideBy"), orMissing(text(r, "overrideReason")));
            }
        }
    }
    if (t.rows.isEmpty())
        s.paragraphs.append(
            {Tr::tr("本记录未记载所用的计量标准。"), QJsonValue(QStringLiteral("none")), Tone::Warning});
    else
        s.tables.append(t);
    for (const QString &o : std::as_const(overrides))
        s.paragraphs.append({o, QJsonValue(o), Tone::Warning});
    // Options left without traceability text (for example when issue read none from settings) fall
    // back to the default wording.
    const QString traceability = options.traceability.isEmpty() ? defaultTraceability() : options.traceability;
    s.fields.append({QStringLiteral("traceability"), Tr::tr("溯源性"), textCell(traceability)});
    return s;
}

Section decisionSection(const std::optional<Run> &found, const std::optional<Run> &left)
{
    Section s;
    s.key = QStringLiteral("decisionRule");
    s.heading = Tr::tr("判定规则");
    QString rule;
    // The left run's rule is used when it has one, otherwise the found run's.
    for (const auto *run : {&left, &found}) {
        if (*run && rule.isEmpty())
            rule = (*run)->decisionRule;
    }
    QString words;
    // Empty and unknown rule names both get the generic simple-acceptance wording that says the
    // record does not state a rule. The machine value keeps the raw name and is null only when the
    // name is empty.
    if (rule == QLatin1String("guard-band"))
        words = Tr::tr(
            "保护带判定（ILAC-G8）：接受限为允差减去扩展不确定度 U，误差在接受限内判为合格，否则判为不合格。");
    else if (rule == QLatin1String("non-binary"))
        words = Tr::tr("非二元判定（ILAC-G8）：误差加减 U 均在允差内为合格；误差在允差内而 U 超出为有条件合格；"
                       "误差超出允差而减去 U 后在允差内为有条件不合格；否则为不合格。");
    else if (rule == QLatin1String("simple"))
        words = Tr::tr("简单接受（ILAC-G8）：误差在允差内判为合格，不考虑测量不确定度。");
    else
        words = Tr::tr("简单接受：误差在允差内判为合格；本记录未说明判定规则与测量不确定度。");
    s.fields.append(
        {QStringLiteral("rule"), Tr::tr("规则"), {words, rule.isEmpty() ? QJsonValue() : QJsonValue(rule)}});
    return s;
}

Section environmentSection(const std::optional<Run> &found, const std::optional<Run> &left)
{
    Section s;
    s.key = QStringLiteral("environment");
    s.heading = Tr::tr("环境条件");
    QJsonObject env;
    // The first non-empty environment object wins, left run first, so the two runs' conditions are
    // never mixed.
    for (const auto *run : {&left, &found}) {
        if (*run && env.isEmpty())
            env = (*run)->environment;
    }
    const std::optional<double> temperature = number(env, "temperature");
    const std::optional<double> humidity = number(env, "humidity");
    Cell t = numberCell(temperature, 1);
    if (temperature)
        t.text += QStringLiteral(" °C");
    Cell h = numberCell(humidity, 0);
    if (humidity)
        h.text += QStringLiteral(" %RH");
    const QString source = text(env, "source");
    // "typed" and "bench" are translated; any other source is shown raw, and an empty one as
    // kMissing.
    const QString sourceText = source == QLatin1String("typed")   ? Tr::tr("本次录入")
                               : source == QLatin1String("bench") ? Tr::tr("工作台当班确认的值")
                                                                  : orMissing(source);
    s.fields.append({QStringLiteral("temperature"), Tr::tr("温度"), t});
    s.fields.append({QStringLiteral("humidity"), Tr::tr("相对湿度"), h});
    s.fields.append({QStringLiteral("source"), Tr::tr("来源"), {sourceText, source.isEmpty() ? QJsonValue() : source}});
    // The warning appears only when both temperature and humidity are absent; a single missing one
    // just shows kMissing in its field.
    if (!temperature && !humidity)
        s.paragraphs.append({Tr::tr("本记录未记载环境条件。"), QJsonValue(QStringLiteral("none")), Tone::Warning});
    return s;
}

QString parameterName(const QString &key)
{
    // Tries the parameter table's field name first, then its state key, and finally returns the
    // key unchanged, so unknown parameters still appear.
    if (const core::params::Field *f = core::params::findByName(key))
        return core::params::displayName(*f);
    for (const core::params::Field &f : core::params::fields()) {
        if (core::params::stateKey(f) == key)
            return core::params::displayName(f);
    }
    return key;
}

// The adjustments the record shows: DAC codes, collected points,
// normalisation, parameters written (against the as-found image).
Section adjustmentsSection(const Record &record)
{
    Section s;
    s.key = QStringLiteral("adjustments");
    s.heading = Tr::tr("所做的调整");
    Table t{QStringLiteral("steps"),
            QString(),
            {{QStringLiteral("at"), Tr::tr("时间")},
             {QStringLiteral("kind"), Tr::tr("调整")},
             {QStringLiteral("detail"), Tr::tr("内容")}},
            {}};
    // Only the first as-found image counts; its fields are the baseline the first parameter write
    // is compared against.
    QJsonObject asFound;
    for (const Event &e : record.events) {
        if (e.kind == QLatin1String(kind::AsFoundImage) && asFound.isEmpty())
            asFound = withParameterNames(e.data).value(QStringLiteral("fields")).toObject();
    }
    // A rolling baseline: each write with fields replaces it, so a later write lists only what
    // changed since the previous write, not since as-found.
    QJsonObject before = asFound;
    for (const Event &e : record.events) {
        const QJsonObject d = withParameterNames(e.data);
        // Only events whose data has "ok" exactly true are listed. Failed or unmarked steps and,
        // through the final else, every other event kind are left out.
        if (d.value(QStringLiteral("ok")) != QJsonValue(true))
            continue;
        QString what;
        QString detail;
        if (e.kind == QLatin1String(kind::DacCalibration)) {
            what = Tr::tr("DAC 基准电流校准");
            // toVariant().toString() prints numbers and strings alike; an absent value becomes
            // kMissing.
            detail = Tr::tr("BSL %1 → %2，BSH %3 → %4")
                         .arg(orMissing(d.value(QStringLiteral("bslBefore")).toVariant().toString()),
                              orMissing(d.value(QStringLiteral("bslAfter")).toVariant().toString()),
                              orMissing(d.value(QStringLiteral("bshBefore")).toVariant().toString()),
                              orMissing(d.value(QStringLiteral("bshAfter")).toVariant().toString()));
        } else if (e.kind == QLatin1String(kind::Collect)) {
            what = Tr::tr("线性化点采集");
            detail = Tr::tr("第 %1 点：标准值 %2，采集值 %3")
                         .arg(d.value(QStringLiteral("point")).toVariant().toString(), orMissing(text(d, "standard")),
                              orMissing(text(d, "collected")));
        } else if (e.kind == QLatin1String(kind::Normalisation)) {
            what = Tr::tr("归一化");
            detail = Tr::tr("%1：采集值 %2")
                         .arg(text(d, "end") == QLatin1String("H") ? Tr::tr("满度") : Tr::tr("零点"),
                              orMissing(text(d, "collected")));
        } else if (e.kind == QLatin1String(kind::ApplyParameters)) {
            what = Tr::tr("应用参数");
            detail = Tr::tr("%1 项").arg(d.value(QStringLiteral("codes")).toObject().size());
        } else if (e.kind == QLatin1String(kind::WriteAll)) {
            const QJsonObject fields = d.value(QStringLiteral("fields")).toObject();
            // A write that restores the as-found image is named as such with no detail, but its
            // fields still become the baseline below.
            if (d.value(QStringLiteral("restoresAsFound")).toBool()) {
                what = Tr::tr("恢复校准前参数");
            } else {
                what = Tr::tr("写入参数");
                QStringList changes;
                for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
                    const QJsonValue old = before.value(it.key());
                    // With a baseline, unchanged keys are skipped. A key the baseline lacks shows
                    // kMissing as its old value.
                    if (!before.isEmpty() && old == it.value())
                        continue;
                    changes << QStringLiteral("%1: %2 → %3")
                                   .arg(parameterName(it.key()), orMissing(old.toVariant().toString()),
                                        orMissing(it.value().toVariant().toString()));
                }
                // Without any baseline nothing can be compared, so only the count of written
                // fields is stated.
                if (before.isEmpty())
                    detail = Tr::tr("%1 项（无校准前参数可比）").arg(fields.size());
                else
                    detail = changes.isEmpty() ? Tr::tr("参数无变化") : changes.join(QStringLiteral("; "));
            }
            // A write with no fields leaves the previous baseline in place.
            if (!fields.isEmpty())
                before = fields;
        } else {
            continue;
        }
        // The kind column's machine value is the raw event kind, while its text is the translated
        // step name.
        t.rows.append({timeCell(e.at), {what, e.kind}, {detail, detail}});
    }
    // With no listed steps the section says the as-found and as-left states are the same.
    if (t.rows.isEmpty())
        s.paragraphs.append(
            {Tr::tr("本记录中没有调整：校准前与校准后为同一状态。"), QJsonValue(QStringLiteral("none"))});
    else
        s.tables.append(t);
    return s;
}

QString roleText(const QString &role)
{
    if (role == QLatin1String("operator"))
        return Tr::tr("操作员");
    if (role == QLatin1String("reviewer"))
        return Tr::tr("审核员");
    if (role == QLatin1String("administrator"))
        return Tr::tr("管理员");
    // Unknown roles are shown raw; empty stays empty here, unlike orMissing.
    return role;
}

Section signaturesSection(const Record &record)
{
    Section s;
    s.key = QStringLiteral("signatures");
    s.heading = Tr::tr("签名");
    const RecordHeader &h = record.header;
    QString performer = orMissing(h.operatorName);
    // The role suffix is added only when a role is recorded.
    if (!h.operatorRole.isEmpty())
        performer += QStringLiteral(" (%1)").arg(roleText(h.operatorRole));
    s.fields.append(
        {QStringLiteral("performedBy"),
         Tr::tr("校准人"),
         {performer, QJsonObject{{QStringLiteral("name"), h.operatorName}, {QStringLiteral("role"), h.operatorRole}}}});
    QList<Field> reviews;
    bool reviewed = false;
    bool approved = false;
    // Each review event becomes one field. Meaning "approved" counts as approval and every other
    // meaning as review, so several approvals repeat the key "approvedBy", which toJson turns into
    // a list.
    for (const Event &e : record.events) {
        if (e.kind != QLatin1String(kind::Review))
            continue;
        const QString meaning = text(e.data, "meaning");
        const bool approval = meaning == QLatin1String("approved");
        reviewed = reviewed || !approval;
        approved = approved || approval;
        QString line = QStringLiteral("%1 (%2) %3")
                           .arg(text(e.data, "printedName"), roleText(text(e.data, "role")), timeText(e.at));
        if (e.data.value(QStringLiteral("selfApproval")).toBool())
            line += QLatin1Char(' ') + Tr::tr("(本人批准)");
        line += QLatin1Char(' ') + Tr::tr("电子签名");
        reviews.append({approval ? QStringLiteral("approvedBy") : QStringLiteral("reviewedBy"),
                        approval ? Tr::tr("批准人") : Tr::tr("审核人"),
                        {line, QJsonObject{{QStringLiteral("name"), text(e.data, "printedName")},
                                           {QStringLiteral("role"), text(e.data, "role")},
                                           {QStringLiteral("at"), e.at.toUTC().toString(Qt::ISODate)},
                                           {QStringLiteral("selfApproval"),
                                            e.data.value(QStringLiteral("selfApproval")).toBool()}}}});
    }
    // Lines to sign by hand where the record holds no signature.
    const QString line = Tr::tr("签字 ______________   日期 ____________");
    // A blank reviewer line goes in front and a blank approver line at the end, so the printed
    // order stays reviewer before approver even when only an approval was recorded.
    if (!reviewed)
        reviews.prepend({QStringLiteral("reviewedBy"), Tr::tr("审核人"), {line, QJsonValue()}});
    if (!approved)
        reviews.append({QStringLiteral("approvedBy"), Tr::tr("批准人"), {line, QJsonValue()}});
    // Set when at least one blank hand-signature line was added.
    s.signatureLines = !reviewed || !approved;
    s.fields += reviews;
    return s;
}

} // namespace

// True only if some series holds at least one present point; series made entirely of gaps do not
// count.
bool Plot::hasPoints() const
{
    return std::any_of(series.cbegin(), series.cend(), [](const PlotSeries &s) {
        return std::any_of(s.points.cbegin(), s.points.cend(), [](const auto &p) { return p.has_value(); });
    });
}

// Linear search returning the first section with the key. The pointer points into sections and is
// valid only while the list is not modified.
const Section *Content::section(const QString &key) const
{
    for (const Section &s : sections) {
        if (s.key == key)
            return &s;
    }
    return nullptr;
}

QString defaultTraceability()
{
    return Tr::tr("本次校准所用计量标准经有资质的校准机构校准，其结果可溯源至国家计量基准或国际单位制 (SI)；"
                  "各标准的证书编号与有效期见下表。");
}

// One to 24 characters, starting with a letter or digit, then letters, digits and . _ / -.
// Example: "LAB-01/A" passes; "-X", an empty prefix and 25 characters fail. An empty return means
// the prefix is usable.
QString prefixProblem(const QString &prefix)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._/-]{0,23}$"));
    if (form.match(prefix).hasMatch())
        return {};
    return Tr::tr("证书编号前缀“%1”不可用：只能由字母、数字和 - _ . / 组成，以字母或数字开头，最多 24 个字符。")
        .arg(prefix);
}

Settings settingsFrom(const QSettings &settings, const QString &benchId)
{
    Settings s;
    // Each value is trimmed, so a setting of blanks counts as empty.
    s.issuer = settings.value(QStringLiteral("certificate/issuer")).toString().trimmed();
    s.traceability = settings.value(QStringLiteral("certificate/traceability")).toString().trimmed();
    s.prefix = settings.value(QStringLiteral("certificate/prefix")).toString().trimmed();
    // With no configured prefix, the first 8 characters of the bench id, uppercased, are used,
    // otherwise a fixed default. Example: "lab3-east" gives "LAB3-EAS". This fallback is still
    // checked by prefixProblem in issue.
    if (s.prefix.isEmpty())
        s.prefix = benchId.isEmpty() ? QStringLiteral("VM8KP") : benchId.left(8).toUpper();
    return s;
}

// Checks run in order: the record needs a uuid, then the prefix must pass prefixProblem, then the
// store must give a number. The first failure sets error and returns nothing; on success error is
// cleared.
std::optional<Options> issue(RecordStore &store, const Record &record, const QSettings &settings, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<Options> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (record.uuid.isEmpty())
        return fail(Tr::tr("记录没有编号，不能签发证书。"));
    const Settings bench = settingsFrom(settings, store.openedDatabaseId());
    const QString problem = prefixProblem(bench.prefix);
    if (!problem.isEmpty())
        return fail(problem);
    Options options;
    QString why;
    // An empty number means the store refused, and its reason becomes the error.
    options.number = store.certificateNumber(record.uuid, bench.prefix, &why);
    if (options.number.isEmpty())
        return fail(why);
    options.issuer = bench.issuer;
    options.traceability = bench.traceability;
    // The issue date is the local current date when issue runs.
    options.issued = QDate::currentDate();
    if (error)
        error->clear();
    return options;
}

bool simulated(const Record &record)
{
    // A "SIM" port on an event of any kind marks the whole record as simulated.
    for (const Event &e : record.events) {
        if (e.data.value(QStringLiteral("port")).toString() == QLatin1String("SIM"))
            return true;
        if (e.kind != QLatin1String(kind::Verification) && e.kind != QLatin1String(kind::VerificationPoint))
            continue;
        // For verification and verification-point events, a simulator reference at the event level
        // or on any listed point also marks the record.
        if (text(e.data, "referenceSource") == QLatin1String("simulator"))
            return true;
        for (const QJsonValue &p : e.data.value(QStringLiteral("points")).toArray()) {
            if (p.toObject().value(QStringLiteral("referenceSource")).toString() == QLatin1String("simulator"))
                return true;
        }
    }
    return false;
}

QString displayUnit(const QString &unit)
{
    // The input is trimmed before matching. kPa, MPa, mV and mA match case-insensitively; Pa
    // matches only "pa" or "PA", so "pA" is returned unchanged. Any other unit is returned as
    // given.
    const QString u = unit.trimmed();
    if (u.compare(QLatin1String("kpa"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("kPa");
    if (u.compare(QLatin1String("mpa"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("MPa");
    if (u == QLatin1String("pa") || u == QLatin1String("PA"))
        return QStringLiteral("Pa");
    if (u.compare(QLatin1String("mv"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("mV");
    if (u.compare(QLatin1String("ma"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("mA");
    return u;
}

Content build(const Record &record, const Options &options)
{
    Content c;
    // An empty language falls back to "zh".
    c.language = options.language.isEmpty() ? QStringLiteral("zh") : options.language;
    c.number = options.number;
    c.title = Tr::tr("校准证书");
    c.numberLabel = Tr::tr("证书编号 %1").arg(orMissing(options.number));
    c.pagePattern = Tr::tr("第 %1 页 共 %2 页");
    c.endMark = Tr::tr("— 证书结束 —");
    c.simulated = simulated(record);
    c.simulatorMark = Tr::tr("模拟器数据，非实测");
    const RecordHeader &h = record.header;
    c.documentTitle = QStringLiteral("%1 %2").arg(c.title, orMissing(options.number));

    // The newest run of each kind is used; older repeated verifications do not appear on the
    // certificate.
    const std::optional<Run> found = lastRun(record, QStringLiteral("found"));
    const std::optional<Run> left = lastRun(record, QStringLiteral("left"));
    // build also works without issue: an invalid issue date becomes today.
    const QDate issued = options.issued.isValid() ? options.issued : QDate::currentDate();

    Section head;
    head.key = QStringLiteral("certificate");
    head.fields.append({QStringLiteral("number"), Tr::tr("证书编号"), textCell(options.number)});
    head.fields.append({QStringLiteral("issued"), Tr::tr("签发日期"), dateCell(issued)});
    head.fields.append({QStringLiteral("issuer"), Tr::tr("签发单位"), textCell(options.issuer)});
    // The customer field is added only when it is non-blank, so the head section's field count
    // varies.
    if (!options.customer.trimmed().isEmpty())
        head.fields.append({QStringLiteral("customer"), Tr::tr("客户"), textCell(options.customer.trimmed())});
    head.fields.append({QStringLiteral("record"), Tr::tr("记录编号"), textCell(record.uuid)});
    c.sections.append(head);

    Section item;
    item.key = QStringLiteral("item");
    item.heading = Tr::tr("被校物品");
    item.fields.append({QStringLiteral("model"), Tr::tr("型号"), textCell(QStringLiteral("VM-8KP"))});
    item.fields.append({QStringLiteral("boardId"), Tr::tr("板号"), textCell(h.boardId)});
    // The record keeps the type as the board's list names it ("压力类型"):
    // shown in the certificate's language, as the window's list shows it.
    item.fields.append({QStringLiteral("productType"), Tr::tr("产品类型"),
                        textCell(QCoreApplication::translate("board", h.productType.toUtf8().constData()))});
    item.fields.append({QStringLiteral("tool"), Tr::tr("校准工具"), textCell(h.toolVersion)});
    c.sections.append(item);

    Section calibration;
    calibration.key = QStringLiteral("calibration");
    calibration.heading = Tr::tr("校准");
    QString procedure;
    // The procedure is taken from the left run if present, else the found run. An empty one is
    // reported as "up" in JSON and as upward in text.
    for (const auto *run : {&left, &found}) {
        if (*run && procedure.isEmpty())
            procedure = (*run)->procedure;
    }
    calibration.fields.append({QStringLiteral("procedure"),
                               Tr::tr("校准程序"),
                               {procedureText(procedure), procedure.isEmpty() ? QStringLiteral("up") : procedure}});
    // The calibration date is the local date of the record's start; with no start it is kMissing.
    const QDate calibrated = h.startedAt.isValid() ? h.startedAt.toLocalTime().date() : QDate();
    calibration.fields.append({QStringLiteral("calibrated"), Tr::tr("校准日期"), dateCell(calibrated)});
    calibration.fields.append({QStringLiteral("started"), Tr::tr("开始时间"), timeCell(h.startedAt)});
    QDateTime ended;
    // The newest Ended event gives the end time; the loop stops as soon as one is found.
    for (auto e = record.events.crbegin(); e != record.events.crend() && !ended.isValid(); ++e) {
        if (e->kind == QLatin1String(kind::Ended))
            ended = e->at;
    }
    Cell end = timeCell(ended);
    // An interrupted record changes the shown text but keeps the cell's machine value as the Ended
    // time, or null when there is none.
    if (record.interrupted)
        end.text = ended.isValid() ? Tr::tr("中断 %1").arg(timeText(ended)) : Tr::tr("中断");
    calibration.fields.append({QStringLiteral("ended"), Tr::tr("结束时间"), end});
    calibration.fields.append({QStringLiteral("program"), Tr::tr("程序版本"), textCell(h.programVersion)});
    calibration.fields.append({QStringLiteral("host"), Tr::tr("计算机"), textCell(h.hostName)});
    c.sections.append(calibration);

    c.sections.append(environmentSection(found, left));
    c.sections.append(runSection(found, QStringLiteral("asFound"), Tr::tr("校准前 (as found)")));
    c.sections.append(runSection(left, QStringLiteral("asLeft"), Tr::tr("校准后 (as left)")));

    Section plot;
    plot.key = QStringLiteral("plot");
    plot.heading = Tr::tr("误差图");
    plot.plot = plotOf(found, left);
    c.sections.append(plot);

    c.sections.append(adjustmentsSection(record));
    c.sections.append(referencesSection(found, left, options));
    c.sections.append(decisionSection(found, left));

    Section result;
    result.key = QStringLiteral("result");
    result.heading = Tr::tr("结论");
    result.fields.append({QStringLiteral("verdict"), Tr::tr("校准后结论"), verdictCell(record.verdict)});
    result.fields.append({QStringLiteral("asFound"), Tr::tr("校准前结论"), verdictCell(record.asFound)});
    if (record.interrupted) {
        result.paragraphs.append(
            {Tr::tr("本记录已中断：运行没有正常结束（被中止或程序崩溃），记录到中断为止，之后对板卡做过什么不得而知。"),
             QJsonValue(QStringLiteral("interrupted")), Tone::Fail});
    }
    // The link to the corrected record is informational; being corrected by a newer record gets a
    // Fail tone below.
    if (!h.correctsRecord.isEmpty()) {
        const QString t = Tr::tr("本记录更正记录 %1。").arg(h.correctsRecord);
        result.paragraphs.append({t, QJsonValue(t)});
    }
    if (!record.correctedBy.isEmpty()) {
        const QString t = Tr::tr("本记录已被 %1 于 %2 更正：更正记录 %3。")
                              .arg(orMissing(record.correctedByOperator), timeText(record.correctedAt),
                                   record.correctedBy);
        result.paragraphs.append({t, QJsonValue(t), Tone::Fail});
    }
    result.paragraphs.append({Tr::tr("本证书结果仅对所校准的物品有效。"), QJsonValue(QStringLiteral("item-only"))});
    if (c.simulated)
        result.paragraphs.append({c.simulatorMark, QJsonValue(QStringLiteral("simulator")), Tone::Fail});
    c.sections.append(result);

    c.sections.append(signaturesSection(record));

    // Without a caller-supplied generator, a fixed name is used, with the application version
    // appended when one is set.
    QString generator = options.generator;
    if (generator.isEmpty()) {
        generator = Tr::tr("VM-8KP 校准软件");
        if (!QCoreApplication::applicationVersion().isEmpty())
            generator += QLatin1Char(' ') + QCoreApplication::applicationVersion();
    }
    c.generatedBy = Tr::tr("本证书由 %1 于 %2 生成。").arg(generator, timeText(QDateTime::currentDateTime()));
    return c;
}

QJsonObject toJson(const Content &content)
{
    // Repeated keys collect into an array. Example: fields x, y, z under one key give x, then [x,
    // y], then [x, y, z].
    auto fieldsJson = [](const QList<Field> &fields, QJsonObject &into) {
        for (const Field &f : fields) {
            // A key given twice (two approvals) becomes a list.
            if (into.contains(f.key)) {
                QJsonValue had = into.value(f.key);
                QJsonArray list = had.isArray() ? had.toArray() : QJsonArray{had};
                list.append(f.cell.value);
                into.insert(f.key, list);
            } else {
                into.insert(f.key, f.cell.value);
            }
        }
    };
    QJsonObject out;
    // The number is the "certificate" section's first field.
    QJsonObject head{{QStringLiteral("language"), content.language},
                     {QStringLiteral("title"), content.title},
                     {QStringLiteral("simulated"), content.simulated}};
    for (const Section &s : content.sections) {
        // The head values (language, title, simulated) are merged into the "certificate" section's
        // object, whose own fields then add the number and dates.
        QJsonObject o = s.key == QLatin1String("certificate") ? head : QJsonObject();
        if (!s.heading.isEmpty())
            o.insert(QStringLiteral("heading"), s.heading);
        fieldsJson(s.fields, o);
        for (const Table &t : s.tables) {
            QJsonArray rows;
            for (const QList<Cell> &row : t.rows) {
                QJsonObject r;
                // Cells are paired with columns by index; extra cells are dropped, and columns
                // with no cell are left out of the row object.
                for (int i = 0; i < row.size() && i < t.columns.size(); ++i)
                    r.insert(t.columns[i].key, row[i].value);
                rows.append(r);
            }
            o.insert(t.key, rows);
        }
        if (!s.paragraphs.isEmpty()) {
            QJsonArray texts;
            // Paragraphs contribute only their text, not their machine value or tone, under the
            // key "text".
            for (const Cell &p : s.paragraphs)
                texts.append(p.text);
            o.insert(QStringLiteral("text"), texts);
        }
        out.insert(s.key, o);
    }
    // When no section has the key "certificate", a head object carrying the number is still
    // emitted, so every JSON output has one.
    if (!out.contains(QStringLiteral("certificate"))) {
        head.insert(QStringLiteral("number"), content.number);
        out.insert(QStringLiteral("certificate"), head);
    }
    return out;
}

QString suggestedFileName(const Record &record, const QString &extension)
{
    // A record without a board id gets a fixed placeholder word in the name.
    QString board = record.header.boardId.isEmpty() ? Tr::tr("无板号") : record.header.boardId;
    // Characters Windows or Unix refuse in a file name, and control characters.
    board.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
    // The timestamp comes from the record's start, or from now when the start is unknown, and is
    // written in local time as yyyyMMdd_HHmmss.
    const QDateTime at = record.header.startedAt.isValid() ? record.header.startedAt : QDateTime::currentDateTime();
    return QStringLiteral("%1_%2_%3.%4")
        .arg(Tr::tr("校准证书"), board, at.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss")), extension);
}

} // namespace records::certificate
