/*
 * Reads and writes a reference's certificate accuracy as text, and derives its limit and standard
 * uncertainty at a reading. It also converts reference standards and bench conditions to and from
 * their JSON record form. The record stores the accuracy as Accuracy::text and reads it back
 * through Accuracy::parse.
 */
#include "model/verification/reference_standard.h"

#include "model/tr.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace model::verify {

namespace {

// A plain decimal number, never negative: "0.01", "2", ".5".
const QString kNumber = QStringLiteral(R"((\d+(?:\.\d*)?|\.\d+))");

std::optional<double> finiteNumber(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString numberText(double v)
{
    return QString::number(v, 'g', 12);
}

} // namespace

std::optional<Accuracy> Accuracy::parse(const QString &text, QString *problem)
{
    auto refuse = [&](const QString &why) -> std::optional<Accuracy> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    QString rest = text;
    // All whitespace is removed first, so "0.05% + 0.01" reads the same as "0.05%+0.01".
    rest.remove(QRegularExpression(QStringLiteral(R"(\s)")));
    Accuracy a;
    // The coverage part must end the text and follow a semicolon or comma; k or K is accepted, and
    // its value runs up to the end. Cutting it off below leaves only the accuracy for the form
    // check.
    static const QRegularExpression coverage(QStringLiteral(R"([;,][kK]=([^;,]*)$)"));
    const QRegularExpressionMatch k = coverage.match(rest);
    if (k.hasMatch()) {
        const std::optional<double> v = finiteNumber(k.captured(1));
        if (!v || *v <= 0)
            return refuse(model::Tr::tr("包含因子 k 须为大于 0 的数：%1").arg(k.captured(1)));
        a.k = *v;
        rest.truncate(k.capturedStart());
    }
    // The form is a percent part, then a plus allowed only right after a percent sign, then a
    // fixed part; both parts are optional and neither may carry a sign, so a negative part never
    // matches.
    static const QRegularExpression form(QStringLiteral("^(?:%1%)?(?:(?<=%)\\+)?(?:%1)?$").arg(kNumber));
    const QRegularExpressionMatch m = form.match(rest);
    // The form alone also matches an empty text or a percent followed by a bare plus, so those
    // cases are refused here.
    if (rest.isEmpty() || !m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty())
        || rest.endsWith(QLatin1Char('+')))
        return refuse(model::Tr::tr("准确度应写作“读数百分比%+固定值”，如 0.01%+0.002：%1").arg(text));
    // The pattern has already matched digits here; a part that is absent stays 0.
    if (!m.captured(1).isEmpty())
        a.percentOfReading = finiteNumber(m.captured(1)).value_or(0);
    if (!m.captured(2).isEmpty())
        a.fixed = finiteNumber(m.captured(2)).value_or(0);
    return a;
}

QString Accuracy::text() const
{
    QString t;
    // The percent part is written when it is set or when nothing else is, so a zero accuracy reads
    // "0%" rather than the empty text parse refuses. For example, 0.01 and 0.002 with k 2 reads
    // "0.01%+0.002;k=2", and 0 with 0.002 reads "0.002".
    if (percentOfReading != 0 || fixed == 0)
        t = numberText(percentOfReading) + QLatin1Char('%');
    if (fixed != 0)
        t += (t.isEmpty() ? QString() : QStringLiteral("+")) + numberText(fixed);
    if (k)
        t += QStringLiteral(";k=") + numberText(*k);
    return t;
}

double Accuracy::limit(double reading) const
{
    // At a reading of −50 with 0.01 % + 0.002, the limit is 0.0001 · 50 + 0.002 = 0.007; the sign
    // of the reading does not matter.
    return percentOfReading / 100.0 * std::abs(reading) + fixed;
}

double Accuracy::standardUncertainty(double reading) const
{
    // With that 0.007 limit, k = 2 gives 0.0035, and a rectangular limit gives 0.007 / √3 ≈
    // 0.00404.
    return limit(reading) / (k ? *k : std::sqrt(3.0));
}

QString referenceKindKey(ReferenceKind kind)
{
    switch (kind) {
    case ReferenceKind::Millivolt:
        return QStringLiteral("mV");
    case ReferenceKind::Ohm:
        return QStringLiteral("ohm");
    case ReferenceKind::Pressure:
        return QStringLiteral("pressure");
    case ReferenceKind::Current:
        return QStringLiteral("current");
    }
    return {};
}

std::optional<ReferenceKind> referenceKindFromKey(const QString &key)
{
    for (ReferenceKind kind :
         {ReferenceKind::Millivolt, ReferenceKind::Ohm, ReferenceKind::Pressure, ReferenceKind::Current}) {
        // Matching ignores case, so "MV" or "Ohm" in a record is read as its kind.
        if (key.compare(referenceKindKey(kind), Qt::CaseInsensitive) == 0)
            return kind;
    }
    return std::nullopt;
}

QJsonObject ReferenceStandard::toJson() const
{
    QJsonObject json{
        {QStringLiteral("serial"), serial},
        {QStringLiteral("model"), model},
        {QStringLiteral("maker"), maker},
        {QStringLiteral("kind"), referenceKindKey(kind)},
        {QStringLiteral("range"), range},
        {QStringLiteral("unit"), unit},
        {QStringLiteral("accuracy"), accuracy.text()},
        {QStringLiteral("certificate"), certificate},
        {QStringLiteral("calibratedOn"), calibratedOn.isValid() ? calibratedOn.toString(Qt::ISODate) : QString()},
        {QStringLiteral("due"), due.isValid() ? due.toString(Qt::ISODate) : QString()},
        {QStringLiteral("traceability"), traceability},
    };
    // The override pair is written together when either one is set and left out otherwise, so an
    // ordinary record carries neither.
    if (!overrideBy.isEmpty() || !overrideReason.isEmpty()) {
        json.insert(QStringLiteral("overrideBy"), overrideBy);
        json.insert(QStringLiteral("overrideReason"), overrideReason);
    }
    return json;
}

std::optional<ReferenceStandard> ReferenceStandard::fromJson(const QJsonObject &json)
{
    ReferenceStandard r;
    r.serial = json.value(QStringLiteral("serial")).toString();
    const std::optional<ReferenceKind> kind = referenceKindFromKey(json.value(QStringLiteral("kind")).toString());
    const std::optional<Accuracy> accuracy = Accuracy::parse(json.value(QStringLiteral("accuracy")).toString());
    // These three fields are required. Any other field may be missing and then stays empty, or
    // invalid for the dates, which toJson writes back as empty text.
    if (r.serial.isEmpty() || !kind || !accuracy)
        return std::nullopt;
    r.kind = *kind;
    r.accuracy = *accuracy;
    r.model = json.value(QStringLiteral("model")).toString();
    r.maker = json.value(QStringLiteral("maker")).toString();
    r.range = json.value(QStringLiteral("range")).toString();
    r.unit = json.value(QStringLiteral("unit")).toString();
    r.certificate = json.value(QStringLiteral("certificate")).toString();
    r.calibratedOn = QDate::fromString(json.value(QStringLiteral("calibratedOn")).toString(), Qt::ISODate);
    r.due = QDate::fromString(json.value(QStringLiteral("due")).toString(), Qt::ISODate);
    r.traceability = json.value(QStringLiteral("traceability")).toString();
    r.overrideBy = json.value(QStringLiteral("overrideBy")).toString();
    r.overrideReason = json.value(QStringLiteral("overrideReason")).toString();
    return r;
}

QJsonObject Environment::toJson() const
{
    QJsonObject json{{QStringLiteral("source"), source}};
    if (temperature)
        json.insert(QStringLiteral("temperature"), *temperature);
    if (humidity)
        json.insert(QStringLiteral("humidity"), *humidity);
    return json;
}

Environment Environment::fromJson(const QJsonObject &json)
{
    Environment e;
    const QJsonValue t = json.value(QStringLiteral("temperature"));
    const QJsonValue h = json.value(QStringLiteral("humidity"));
    // Only JSON numbers are taken; a missing or quoted value leaves the reading unknown, so
    // empty() may hold after reading.
    if (t.isDouble())
        e.temperature = t.toDouble();
    if (h.isDouble())
        e.humidity = h.toDouble();
    e.source = json.value(QStringLiteral("source")).toString();
    return e;
}

} // namespace model::verify
