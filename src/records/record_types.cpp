/*
 * Small helpers behind the record types, each a free function with no shared state. They give a
 * verdict's text, rename an event's old parameter keys to names, judge a person's name before it
 * goes into a record, escape record text for a terminal, and build the "corrected by" text.
 */
#include "records/record_types.h"
#include "records/tr.h"

#include "board/parameter_table.h"

namespace records {

QString verdictText(Verdict verdict)
{
    // None leaves the switch to share the final return, so any value other than Pass or Fail gives
    // "none".
    switch (verdict) {
    case Verdict::Pass:
        return QStringLiteral("pass");
    case Verdict::Fail:
        return QStringLiteral("fail");
    case Verdict::None:
        break;
    }
    return QStringLiteral("none");
}

QJsonObject withParameterNames(const QJsonObject &data)
{
    // The copy keeps every other part of the event's data untouched; only the three keyed parts
    // are rebuilt below.
    QJsonObject out = data;
    for (const char *part : {"fields", "codes", "values"}) {
        const QString partKey = QString::fromLatin1(part);
        const QJsonValue value = data.value(partKey);
        // A part that is missing, or is not an object, stays in out exactly as stored.
        if (!value.isObject())
            continue;
        const QJsonObject keyed = value.toObject();
        QJsonObject named;
        for (auto it = keyed.constBegin(); it != keyed.constEnd(); ++it) {
            const core::params::Field *field = core::params::findByLegacyKey(it.key());
            // A key that is no old key keeps its own text and value, so unknown or already-named
            // keys pass through.
            const QString key = field ? core::params::stateKey(*field) : it.key();
            // A name already there (both forms in one event) is kept.
            if (!field || !keyed.contains(key))
                named.insert(key, it.value());
        }
        // Replaces the part in the copy with its renamed form, leaving the caller's data and the
        // stored text unchanged.
        out.insert(partKey, named);
    }
    return out;
}

QString operatorNameProblem(const QString &name)
{
    const QString trimmed = name.trimmed();
    // The checks run in order (empty, then bad characters, then length), so a long name that also
    // holds a control character is reported for the character.
    if (trimmed.isEmpty())
        return records::Tr::tr("操作员姓名不能为空。");
    for (const QChar c : trimmed) {
        const QChar::Category category = c.category();
        // Other_Format holds the bidirectional marks, embeddings and
        // isolates (U+200E/F, U+202A-202E, U+2066-2069).
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph || category == QChar::Other_Format
            || (c.unicode() >= 0x80 && c.unicode() <= 0x9f))
            return records::Tr::tr("操作员姓名中不能有控制字符。");
    }
    // QString::size counts UTF-16 units, so a character outside the Basic Multilingual Plane uses
    // two of the kMaxNameLength.
    if (trimmed.size() > kMaxNameLength)
        return records::Tr::tr("操作员姓名最多 %1 个字符。").arg(kMaxNameLength);
    return QString();
}

} // namespace records

namespace records {

namespace {

bool isBidiControl(char32_t c)
{
    // These are the code points printable() escapes as bidirectional controls, alongside its C1,
    // separator and byte-order-mark cases.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString printable(const QString &text, bool escapeBackslash)
{
    QString out;
    out.reserve(text.size());
    // Working on UCS-4 makes a character outside the Basic Multilingual Plane one value rather
    // than two surrogates, so it is copied whole at the end.
    for (const char32_t c : text.toUcs4()) {
        switch (c) {
        case U'\n':
            out += QStringLiteral("\\n");
            continue;
        case U'\t':
            out += QStringLiteral("\\t");
            continue;
        case U'\r':
            out += QStringLiteral("\\r");
            continue;
        case U'\\':
            // Without escapeBackslash a backslash stays single, so a name holding a backslash
            // followed by n prints the same as an escaped line break.
            out += escapeBackslash ? QStringLiteral("\\\\") : QStringLiteral("\\");
            continue;
        default:
            break;
        }
        if (c < 0x20 || c == 0x7F)
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else if ((c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029 || isBidiControl(c) || c == 0xFEFF)
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

QString correctedByText(const QString &uuid, const QString &operatorName, const QDateTime &at)
{
    if (uuid.isEmpty())
        return QString();
    // The time is turned to UTC; trimmed() drops the trailing space left when at is invalid, but
    // an empty operator name still leaves a double space inside.
    return QStringLiteral("corrected by %1 %2 %3")
        .arg(operatorName, uuid, at.isValid() ? at.toUTC().toString(Qt::ISODate) : QString())
        .trimmed();
}

} // namespace records
