#include "records/record_store.h"

#include <QJsonDocument>
#include <QStringList>

namespace records {

namespace {

// A cell that a spreadsheet program would take for a formula (= + - @, or
// a tab or carriage return before one) gets a single quote in front, so it
// shows as the text it is. Every column of the export is text the program
// or an operator wrote, except seq, which the program numbers from 1: none
// holds a number that could be negative, so no cell is spared.
QString neutralised(const QString &text)
{
    if (text.isEmpty())
        return text;
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return QLatin1Char('\'') + text;
    default:
        return text;
    }
}

QString csvField(const QString &cell)
{
    const QString text = neutralised(cell);
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r'))
        && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString timeText(const QDateTime &t)
{
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
}

void appendLine(QByteArray &out, const QStringList &fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString &f : fields)
        quoted << csvField(f);
    out += quoted.join(QLatin1Char(',')).toUtf8();
    out += "\r\n";
}

} // namespace

QByteArray toCsv(const QList<Record> &records, bool withBom)
{
    QByteArray out;
    if (withBom)
        out += "\xEF\xBB\xBF";
    appendLine(out, {QStringLiteral("record"), QStringLiteral("board_id"), QStringLiteral("product_type"),
                     QStringLiteral("tool_version"), QStringLiteral("program_version"), QStringLiteral("host_name"),
                     QStringLiteral("operator"), QStringLiteral("started_at"), QStringLiteral("corrects_record"),
                     QStringLiteral("verdict"), QStringLiteral("corrected_by"), QStringLiteral("seq"),
                     QStringLiteral("event"), QStringLiteral("at"), QStringLiteral("data")});
    for (const Record &r : records) {
        const RecordHeader &h = r.header;
        const QStringList header = {r.uuid,
                                    h.boardId,
                                    h.productType,
                                    h.toolVersion,
                                    h.programVersion,
                                    h.hostName,
                                    h.operatorName,
                                    timeText(h.startedAt),
                                    h.correctsRecord,
                                    verdictText(r.verdict),
                                    correctedByText(r.correctedBy, r.correctedByOperator, r.correctedAt)};
        if (r.events.isEmpty()) {
            appendLine(out, header + QStringList{QString(), QString(), QString(), QString()});
            continue;
        }
        for (const Event &e : r.events) {
            appendLine(out, header
                                + QStringList{QString::number(e.seq), e.kind, timeText(e.at),
                                              QString::fromUtf8(QJsonDocument(e.data).toJson(QJsonDocument::Compact))});
        }
    }
    return out;
}

} // namespace records
