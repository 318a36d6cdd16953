/*
 * Turns the board model's read-all fields into a JSON parameter file and back. fromModel gathers
 * each field's form text, list item and raw image bytes into a File, and toJson writes it out.
 * parse checks a file's JSON against the field table and collects every problem it finds before
 * refusing the file. After a read all, apply copies an accepted file's texts into the model, and
 * diff lists the writable fields whose board text differs from the file's.
 */
#include "model/parameter_file.h"

#include "board/parameter_table.h"
#include "model/board_model.h"
#include "model/parameter_operations.h"
#include "text/number_text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace model::paramfile {

namespace {

// The fields of the file: those read all fills.
bool inFile(const params::Field &field)
{
    // The ReadAll flag decides which fields are in the file; fromModel, parse and diff all use it,
    // so the fields written out are exactly the ones parse demands back.
    return field.has(params::ReadAll);
}

QByteArray fieldBytes(const params::Field &field, const BoardImage &image)
{
    QByteArray bytes;
    // Copies width() bytes from field.address upward in address order, as the image holds them;
    // two bytes 0x07, 0xA0 later appear in the file as "07A0".
    for (int i = 0; i < field.width(); ++i)
        bytes.append(char(image.byte(field.address + i)));
    return bytes;
}

// A list's code in the file must be one of its items: a code the list has
// no item for can only come from the board itself, which keeps it.
std::optional<QString> checkListCode(const params::Field &field, const QString &text)
{
    // A list of three items accepts "0" to "2"; "3" is refused with the range text "0 ~ 2".
    // Returning nullopt means the code is acceptable.
    const params::Conversion c = params::integerFromText(text, 0, field.listItems() - 1);
    if (c.ok())
        return std::nullopt;
    return params::refusalMessage(params::displayName(field), text, c.problem,
                                  QStringLiteral("0 ~ %1").arg(field.listItems() - 1));
}

} // namespace

File fromModel(BoardModel &m, const QString &toolVersion, const QDateTime &readAt)
{
    File file;
    file.toolVersion = toolVersion;
    file.readAt = readAt;
    file.boardId = m.form().text(QStringLiteral("Text_id"));
    for (const params::Field &field : params::fields()) {
        if (!inFile(field))
            continue;
        Entry e;
        e.label = params::displayName(field);
        e.text = m.parameters().formText(field);
        if (field.list) {
            const QStringList items = params::itemTexts(field);
            // The code is the text's leading number; a code that is negative or past the last item
            // leaves item null, and toJson then omits "item".
            const int code = int(numtext::leadingNumber(e.text));
            e.item = code >= 0 && code < items.size() ? items.at(code) : QString();
        }
        e.bytes = fieldBytes(field, m.image());
        file.fields.insert(QString::fromLatin1(field.key), e);
    }
    return file;
}

QByteArray toJson(const File &file)
{
    QJsonObject fields;
    for (auto it = file.fields.cbegin(); it != file.fields.cend(); ++it) {
        QJsonObject f{{QStringLiteral("label"), it->label}, {QStringLiteral("text"), it->text},
                      {QStringLiteral("bytes"), QString::fromLatin1(it->bytes.toHex().toUpper())}};
        if (!it->item.isNull())
            f.insert(QStringLiteral("item"), it->item);
        fields.insert(it.key(), f);
    }
    const QJsonObject root{
        {QStringLiteral("format"), QString::fromLatin1(kFormat)},
        {QStringLiteral("version"), file.version},
        {QStringLiteral("boardId"), file.boardId},
        {QStringLiteral("toolVersion"), file.toolVersion},
        {QStringLiteral("readAt"), file.readAt.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("fields"), fields},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<File> parse(const QByteArray &json, QStringList *problems)
{
    QStringList found;
    // Every exit goes through done. It hands over all the problems gathered so far and yields the
    // file only when there are none, so a single bad field discards the whole file.
    auto done = [&](std::optional<File> file) {
        if (problems)
            *problems = found;
        return found.isEmpty() ? file : std::nullopt;
    };

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        found << QStringLiteral("参数文件不是有效的 JSON（第 %1 个字节处：%2）。").arg(error.offset).arg(error.errorString());
        return done(std::nullopt);
    }
    if (!doc.isObject()) {
        found << QStringLiteral("参数文件不是一个 JSON 对象。");
        return done(std::nullopt);
    }
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(kFormat)) {
        found << QStringLiteral("这不是VM-8KP参数文件（\"format\" 应为 \"%1\"）。").arg(QLatin1String(kFormat));
        return done(std::nullopt);
    }
    const QJsonValue version = root.value(QStringLiteral("version"));
    // The version must be a JSON number equal to kVersion: a string "1" fails isDouble, and 2
    // fails the comparison.
    if (!version.isDouble() || version.toDouble() != kVersion) {
        found << QStringLiteral("参数文件版本 %1 不受支持（本程序读写版本 %2）。")
                     .arg(version.isUndefined() ? QStringLiteral("（无）") : version.toVariant().toString())
                     .arg(kVersion);
        return done(std::nullopt);
    }

    File file;
    file.boardId = root.value(QStringLiteral("boardId")).toString();
    file.toolVersion = root.value(QStringLiteral("toolVersion")).toString();
    // An unparseable readAt gives an invalid QDateTime and no problem; it is only for reading.
    file.readAt = QDateTime::fromString(root.value(QStringLiteral("readAt")).toString(), Qt::ISODate);

    const QJsonValue fieldsValue = root.value(QStringLiteral("fields"));
    if (!fieldsValue.isObject()) {
        found << QStringLiteral("参数文件缺少 \"fields\"。");
        return done(std::nullopt);
    }
    const QJsonObject fields = fieldsValue.toObject();
    // Unknown keys are reported without stopping, so the operator sees every problem at once.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        const params::Field *field = params::find(it.key());
        if (!field || !inFile(*field))
            found << QStringLiteral("参数文件中有未知的字段 %1。").arg(it.key());
    }
    for (const params::Field &field : params::fields()) {
        if (!inFile(field))
            continue;
        const QString key = QString::fromLatin1(field.key);
        const QString name = QStringLiteral("%1（%2）").arg(params::displayName(field), key);
        const QJsonValue value = fields.value(key);
        // A missing or malformed field is reported and skipped, and checking goes on with the next
        // field; no entry is made for it.
        if (!value.isObject()) {
            found << QStringLiteral("参数文件缺少字段 %1。").arg(name);
            continue;
        }
        const QJsonObject f = value.toObject();
        const QJsonValue text = f.value(QStringLiteral("text"));
        if (!text.isString()) {
            found << QStringLiteral("字段 %1 没有文本 \"text\"。").arg(name);
            continue;
        }
        Entry e;
        e.label = f.value(QStringLiteral("label")).toString();
        e.text = text.toString();
        e.item = f.value(QStringLiteral("item")).toString();
        e.bytes = QByteArray::fromHex(f.value(QStringLiteral("bytes")).toString().toLatin1());
        // Only what a write sends must convert; the rest is for reading.
        if (field.has(params::WriteAll) && !field.has(params::WriteZero)) {
            if (field.form == params::TextForm::ListIndex) {
                if (const auto refusal = checkListCode(field, e.text))
                    found << *refusal;
            } else if (const params::Conversion c = params::valueFromText(field, e.text); !c.ok()) {
                found << params::refusalMessage(field, e.text, c.problem);
            }
        }
        file.fields.insert(key, e);
    }
    return done(file);
}

void apply(const File &file, BoardModel &m)
{
    // The lambda looks each field up by its control name; a key absent from the map gives a
    // default Entry, so its text is empty. A file that passed parse has every field.
    m.parameters().fillFrom([&file](const params::Field &field) {
        return file.fields.value(QString::fromLatin1(field.key)).text;
    });
}

QList<Difference> diff(const File &file, BoardModel &m)
{
    QList<Difference> out;
    for (const params::Field &field : params::fields()) {
        // What a write cannot change (the output mode) is no difference.
        if (!inFile(field) || !field.has(params::WriteAll))
            continue;
        const QString key = QString::fromLatin1(field.key);
        const QString board = m.parameters().formText(field);
        const QString fromFile = file.fields.value(key).text;
        // Texts are compared as strings, so "7" and "07" count as a difference even when they mean
        // the same value.
        if (board != fromFile)
            out.append({key, params::displayName(field), board, fromFile});
    }
    return out;
}

} // namespace model::paramfile
