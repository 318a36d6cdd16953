/*
 * Turns stored record events into verification runs and formats records, runs, points and events
 * as display text for the history views. verificationOf reads the JSON data of a Verification
 * event field by field into a VerificationRun. An absent or wrongly typed value becomes an empty
 * optional or empty string, not a default number. lastRun searches a record from its last event
 * backwards. The text helpers show every empty optional, non-finite number and empty string as
 * kMissing. Events that are not verifications are summarised as key=value pairs, clipped to a
 * fixed length.
 */
#include "ui/verification/verification_data.h"

#include "ui/language/tr.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>

#include <cmath>

namespace ui::history {

namespace {

// The ellipsis counts toward the 200 characters.
constexpr int kMaxSummaryLength = 200;
constexpr int kMaxInlineArray = 8;
constexpr int kMaxInlineString = 40;

// Only JSON numbers are accepted. A number written as a string, or a non-finite value, reads as
// absent.
std::optional<double> number(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

// Only JSON booleans count; 0 or 1 stored as numbers reads as absent.
std::optional<bool> flag(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

// Readings are kept as the board sent them; a number written by an older
// program is shown as it was stored.
QStringList readingsOf(const QJsonObject &o, const char *key)
{
    QStringList readings;
    // A missing or non-array key gives an empty list. Strings are kept verbatim, finite numbers
    // are formatted to 10 significant digits, and any other entries are dropped.
    for (const QJsonValue &r : o.value(QLatin1String(key)).toArray()) {
        if (r.isString())
            readings.append(r.toString());
        else if (r.isDouble() && std::isfinite(r.toDouble()))
            readings.append(QString::number(r.toDouble(), 'g', 10));
    }
    return readings;
}

VerificationPoint pointOf(const QJsonObject &o)
{
    VerificationPoint p;
    p.percent = number(o, "percent");
    p.nominal = number(o, "nominal");
    p.reference = number(o, "reference");
    p.expectedValue = number(o, "expectedValue");
    p.measuredValue = number(o, "measuredValue");
    p.valueReadings = readingsOf(o, "valueReadings");
    p.expectedCurrent = number(o, "expectedCurrent");
    p.measuredCurrent = number(o, "measuredCurrent");
    p.currentReadings = readingsOf(o, "currentReadings");
    p.valueError = number(o, "valueError");
    p.currentError = number(o, "currentError");
    p.valuePassed = flag(o, "valuePassed");
    p.currentPassed = flag(o, "currentPassed");
    p.passed = flag(o, "passed");
    // toString gives an empty string for a missing or non-string value.
    p.failure = o.value(QLatin1String("failure")).toString();
    p.referenceSource = o.value(QLatin1String("referenceSource")).toString();
    return p;
}

QString plainNumber(double d)
{
    // The 'g' format drops trailing zeros and may switch to exponent form. For example, 4.5 gives
    // "4.5" and 0.0000001 gives "1e-07".
    return QString::number(d, 'g', 10);
}

QString valueText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool() ? ui::Tr::tr("是") : ui::Tr::tr("否");
    case QJsonValue::Double:
        return plainNumber(v.toDouble());
    case QJsonValue::String: {
        const QString s = v.toString();
        // Images and other long texts would push everything else out of sight.
        return s.size() > kMaxInlineString ? ui::Tr::tr("(%1 字符)").arg(s.size()) : s;
    }
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        // An array is written out only when it has at most 8 items and none of them is an array or
        // object. For example, [1, 2.5] gives "[1, 2.5]". Otherwise only its item count is shown.
        if (a.size() > kMaxInlineArray)
            return ui::Tr::tr("[%1 项]").arg(a.size());
        QStringList items;
        for (const QJsonValue &item : a) {
            if (item.isArray() || item.isObject())
                return ui::Tr::tr("[%1 项]").arg(a.size());
            items << valueText(item);
        }
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QJsonValue::Object:
        // An object is always shown by its member count, never inline.
        return ui::Tr::tr("{%1 项}").arg(v.toObject().size());
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    // Null and undefined values both show as kMissing.
    return kMissing;
}

QString shortened(const QString &text)
{
    if (text.size() <= kMaxSummaryLength)
        return text;
    // A longer text keeps its first 199 characters, and with the ellipsis it is exactly 200.
    return text.left(kMaxSummaryLength - 1) + QChar(0x2026);
}

} // namespace

std::optional<VerificationRun> verificationOf(const records::Event &event)
{
    // lastRun and eventSummary depend on this returning nullopt for every other event kind.
    if (event.kind != QLatin1String(records::kind::Verification))
        return std::nullopt;
    const QJsonObject &d = event.data;
    VerificationRun run;
    run.as = d.value(QLatin1String("as")).toString();
    // The time comes from the event itself, not from its data.
    run.at = event.at;
    run.valueTolerance = number(d, "valueTolerance");
    run.currentTolerance = number(d, "currentTolerance");
    run.boardId = d.value(QLatin1String("boardId")).toString();
    run.temperature = number(d, "temperature");
    run.unit = d.value(QLatin1String("unit")).toString();
    run.rangeLow = number(d, "rangeLow");
    run.rangeHigh = number(d, "rangeHigh");
    run.outputLow = number(d, "outputLow");
    run.outputHigh = number(d, "outputHigh");
    // Non-object entries are skipped, so run.points can be shorter than the stored array, and
    // positions may shift.
    for (const QJsonValue &p : d.value(QLatin1String("points")).toArray()) {
        if (p.isObject())
            run.points.append(pointOf(p.toObject()));
    }
    run.passed = flag(d, "passed");
    run.completed = flag(d, "completed");
    run.cancelled = flag(d, "cancelled");
    run.failure = d.value(QLatin1String("failure")).toString();
    run.cause = d.value(QLatin1String("cause")).toString();
    // True when the run's own flag is set or any point took its reference from the nominal value.
    // A missing flag reads as false.
    run.nominalReferences = d.value(QLatin1String("nominalReferences")).toBool();
    for (const VerificationPoint &p : std::as_const(run.points))
        run.nominalReferences = run.nominalReferences || p.referenceSource == QLatin1String("nominal");
    return run;
}

std::optional<VerificationRun> lastRun(const records::Record &record, const QString &as)
{
    // Returns the last matching run in the event list, complete or not. The as value must match
    // exactly, so an empty as finds a run stored without one.
    for (auto e = record.events.crbegin(); e != record.events.crend(); ++e) {
        std::optional<VerificationRun> run = verificationOf(*e);
        if (run && run->as == as)
            return run;
    }
    return std::nullopt;
}

QString verdictLabel(records::Verdict verdict)
{
    switch (verdict) {
    case records::Verdict::Pass:
        return ui::Tr::tr("合格");
    case records::Verdict::Fail:
        return ui::Tr::tr("不合格");
    case records::Verdict::None:
        break;
    }
    // None, and any value outside the enum, gives the unverified label.
    return ui::Tr::tr("未验证");
}

QString passedText(std::optional<bool> passed)
{
    if (!passed)
        return kMissing;
    return *passed ? ui::Tr::tr("合格") : ui::Tr::tr("不合格");
}

QString runVerdictText(const VerificationRun &run)
{
    // Only an explicit false gives the unfinished text. A missing completed flag (nullopt) does
    // not equal false, so it falls through to the passed text.
    return run.completed == false ? ui::Tr::tr("未完成") : passedText(run.passed);
}

QString asText(const QString &as)
{
    if (as == QLatin1String("found"))
        return ui::Tr::tr("校准前");
    if (as == QLatin1String("left"))
        return ui::Tr::tr("校准后");
    if (as == QLatin1String("check"))
        return ui::Tr::tr("核查");
    // An unknown value is shown as stored; an empty one shows as kMissing.
    return as.isEmpty() ? kMissing : as;
}

QString kindText(const QString &kind)
{
    // The table holds the source texts, marked for the "ui" context. Each match hands its text to
    // core::trtext::Translated with that same context.
    static const QList<QPair<QString, const char *>> names = {
        {QLatin1String(records::kind::AsFoundImage), QT_TRANSLATE_NOOP("ui", "校准前参数")},
        {QLatin1String(records::kind::AsLeftImage), QT_TRANSLATE_NOOP("ui", "校准后参数")},
        {QLatin1String(records::kind::DacCalibration), QT_TRANSLATE_NOOP("ui", "DAC校准")},
        {QLatin1String(records::kind::Collect), QT_TRANSLATE_NOOP("ui", "采集")},
        {QLatin1String(records::kind::Normalisation), QT_TRANSLATE_NOOP("ui", "归一化")},
        {QLatin1String(records::kind::ApplyParameters), QT_TRANSLATE_NOOP("ui", "应用参数")},
        {QLatin1String(records::kind::WriteAll), QT_TRANSLATE_NOOP("ui", "全部写入")},
        {QLatin1String(records::kind::Verification), QT_TRANSLATE_NOOP("ui", "验证")},
        {QLatin1String(records::kind::Ended), QT_TRANSLATE_NOOP("ui", "结束")},
        {QStringLiteral("connected"), QT_TRANSLATE_NOOP("ui", "连接")},
        {QStringLiteral("read-all"), QT_TRANSLATE_NOOP("ui", "全部读取")},
        {QStringLiteral("continued"), QT_TRANSLATE_NOOP("ui", "继续记录")},
    };
    for (const auto &[key, text] : names) {
        if (key == kind)
            return core::trtext::Translated("ui", text);
    }
    // A kind missing from the table is shown raw; an empty one shows as kMissing.
    return kind.isEmpty() ? kMissing : kind;
}

QString timeText(const QDateTime &at)
{
    if (!at.isValid())
        return kMissing;
    // Converted to local time and printed in a fixed pattern that does not follow the system
    // locale.
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString numberText(std::optional<double> value, int decimals)
{
    if (!value || !std::isfinite(*value))
        return kMissing;
    // The C locale always gives a dot as the decimal separator and no grouping, with exactly the
    // requested decimals. For example, 4.5 with 4 decimals gives "4.5000".
    return QLocale::c().toString(*value, 'f', decimals);
}

QString errorText(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return kMissing;
    const QString text = QLocale::c().toString(*value, 'f', 3);
    // A plus sign is added only when the value is not negative and the text does not already start
    // with a minus. 0.0004 gives "+0.000"; -0.0004 gives "-0.000".
    return *value >= 0 && !text.startsWith(QLatin1Char('-')) ? QLatin1Char('+') + text : text;
}

QString toleranceText(std::optional<double> tolerance)
{
    if (!tolerance || !std::isfinite(*tolerance))
        return kMissing;
    // The sign is dropped because ± already covers both directions, so -0.1 gives "±0.100 %".
    return QStringLiteral("±%1 %").arg(QLocale::c().toString(std::abs(*tolerance), 'f', 3));
}

QStringList pointColumnTitles(const QString &unit)
{
    // The unit goes on the four value columns only. The ten titles match the ten cells of
    // pointCells in order, so both lists must change together.
    const QString u = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
    return {ui::Tr::tr("测试点 %"),   ui::Tr::tr("标称值") + u, ui::Tr::tr("参考值") + u,  ui::Tr::tr("期望值") + u,
            ui::Tr::tr("测量值") + u, ui::Tr::tr("示值误差 %"), ui::Tr::tr("期望电流 mA"), ui::Tr::tr("测量电流 mA"),
            ui::Tr::tr("电流误差 %"), ui::Tr::tr("结论")};
}

QStringList pointCells(const VerificationPoint &p)
{
    QString reference = numberText(p.reference, 4);
    // The nominal marker is added only when a reference value exists to mark.
    if (p.referenceSource == QLatin1String("nominal") && p.reference)
        reference += ui::Tr::tr(" 标称");
    // The last column uses the point's overall passed flag, not valuePassed or currentPassed.
    return {numberText(p.percent, 1),
            numberText(p.nominal, 4),
            reference,
            numberText(p.expectedValue, 4),
            numberText(p.measuredValue, 4),
            errorText(p.valueError),
            numberText(p.expectedCurrent, 4),
            numberText(p.measuredCurrent, 4),
            errorText(p.currentError),
            passedText(p.passed)};
}

QString runTitle(const std::optional<VerificationRun> &run, const QString &as)
{
    // Without a run, the title still names the run type, with the no-verification text.
    if (!run)
        return ui::Tr::tr("%1: 无验证").arg(asText(as));
    QStringList parts;
    parts << QStringLiteral("%1: %2").arg(asText(run->as), runVerdictText(*run));
    parts << ui::Tr::tr("允差 示值 %1, 电流 %2")
                 .arg(toleranceText(run->valueTolerance), toleranceText(run->currentTolerance));
    parts << timeText(run->at);
    if (run->nominalReferences)
        parts << nominalReferencesText();
    // A missing cancelled flag counts as not cancelled.
    if (run->cancelled == true)
        parts << ui::Tr::tr("已取消");
    if (!run->failure.isEmpty())
        parts << run->failure;
    return parts.join(QStringLiteral(" · "));
}

QString runConditions(const VerificationRun &run)
{
    // Settings, not measurements: shown as they were set, without padding.
    auto plain = [](std::optional<double> v) { return v ? QString::number(*v, 'g', 10) : kMissing; };
    const QString unit = run.unit.isEmpty() ? QString() : QLatin1Char(' ') + run.unit;
    QStringList parts;
    // A range is shown when either end is present, and a missing end shows as kMissing. Output and
    // temperature follow the same rule.
    if (run.rangeLow || run.rangeHigh)
        parts << ui::Tr::tr("量程 %1 … %2%3").arg(plain(run.rangeLow), plain(run.rangeHigh), unit);
    if (run.outputLow || run.outputHigh)
        parts << ui::Tr::tr("输出 %1 … %2 mA").arg(plain(run.outputLow), plain(run.outputHigh));
    if (run.temperature)
        parts << ui::Tr::tr("温度 %1 °C").arg(plain(run.temperature));
    return parts.join(QStringLiteral(" · "));
}

QString endText(bool interrupted, const QDateTime &ended)
{
    if (!interrupted)
        return timeText(ended);
    // An interrupted record with no end time shows only the interrupted word.
    return ended.isValid() ? ui::Tr::tr("中断 %1").arg(timeText(ended)) : ui::Tr::tr("中断");
}

QList<QPair<QString, QString>> headerFields(const records::Record &record)
{
    // Empty header strings show as kMissing, like the other empty values.
    auto text = [](const QString &s) { return s.isEmpty() ? kMissing : s; };
    const records::RecordHeader &h = record.header;
    QList<QPair<QString, QString>> fields = {
        {ui::Tr::tr("板号"), text(h.boardId)},
        {ui::Tr::tr("产品型号"), text(h.productType)},
        {ui::Tr::tr("校准工具"), text(h.toolVersion)},
        {ui::Tr::tr("程序版本"), text(h.programVersion)},
        {ui::Tr::tr("计算机"), text(h.hostName)},
        {ui::Tr::tr("操作员"), text(h.operatorName)},
        {ui::Tr::tr("开始时间"), timeText(h.startedAt)},
        {ui::Tr::tr("结束时间"), endText(record.interrupted, endedAt(record))},
        {ui::Tr::tr("校准前结论"), verdictLabel(record.asFound)},
        {ui::Tr::tr("结论"), verdictLabel(record.verdict)},
        {ui::Tr::tr("记录编号"), text(record.uuid)},
    };
    // The corrected-record field is added only when the header names one.
    if (!h.correctsRecord.isEmpty())
        fields.append({ui::Tr::tr("更正记录"), h.correctsRecord});
    return fields;
}

QString eventSummary(const records::Event &event)
{
    // A verification event gets its own summary with a point count, joined with ", ", where
    // runTitle uses " · ". It is clipped to the same length as other summaries.
    if (std::optional<VerificationRun> run = verificationOf(event)) {
        QStringList parts;
        parts << QStringLiteral("%1: %2").arg(asText(run->as), runVerdictText(*run));
        parts << ui::Tr::tr("%1 点").arg(run->points.size());
        parts << ui::Tr::tr("允差 示值 %1, 电流 %2")
                     .arg(toleranceText(run->valueTolerance), toleranceText(run->currentTolerance));
        if (run->nominalReferences)
            parts << nominalReferencesText();
        if (run->cancelled == true)
            parts << ui::Tr::tr("已取消");
        if (!run->failure.isEmpty())
            parts << run->failure;
        return shortened(parts.join(QStringLiteral(", ")));
    }
    QStringList parts;
    // QJsonObject iterates in key order, so generic summaries list their fields alphabetically by
    // key. Each value is formatted through valueText.
    for (auto it = event.data.constBegin(); it != event.data.constEnd(); ++it)
        parts << it.key() + QLatin1Char('=') + valueText(it.value());
    return shortened(parts.join(QStringLiteral(", ")));
}

QDateTime endedAt(const records::Record &record)
{
    // As the list has it: a record that was never ended (still open, or its
    // program stopped first) has no end, whatever its last event was.
    for (auto e = record.events.crbegin(); e != record.events.crend(); ++e) {
        // The last Ended event gives the end time. Without one, the result is an invalid
        // QDateTime, which timeText shows as kMissing.
        if (e->kind == QLatin1String(records::kind::Ended))
            return e->at;
    }
    return {};
}

} // namespace ui::history
