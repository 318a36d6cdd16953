/*
 * Turns the board's parameters into a JSON file and back. fromModel() takes every field that read
 * all fills from the form and the image, and toJson() writes them keyed by the file's version.
 * readFile() and parse() take the bytes back: parse() stops at the first problem that makes the
 * document unusable, and otherwise collects every problem so that one run names them all.
 * checkListCodes(), refuseOtherBoard() and diff() compare a parsed file with the model after a
 * read all, and apply() puts its texts into the form through ParameterOperations::fillFrom().
 */
#include "model/parameters/parameter_file.h"
#include "model/tr.h"

#include "board/parameter_table.h"
#include "model/board_model.h"
#include "model/parameters/parameter_operations.h"
#include "model/state/control_names.h"
#include "text/number_text.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <vector>

namespace model::paramfile {

namespace {

// The fields of the file: those read all fills.
bool inFile(const core::params::Field &field)
{
    return field.has(core::params::ReadAll);
}

// Copies the field's width() bytes from its address in the image, in image order, so the file
// shows the stored bytes unconverted.
QByteArray fieldBytes(const core::params::Field &field, const core::BoardImage &image)
{
    QByteArray bytes;
    for (int i = 0; i < field.width(); ++i)
        bytes.append(char(image.byte(field.address + i)));
    return bytes;
}

// The field a key of a file of that version names, or nullptr.
const core::params::Field *fieldOfKey(const QString &key, int version)
{
    // Version 1 files are looked up by legacy key and every other version by parameter name; an
    // unknown key gives nullptr.
    return version == kFirstVersion ? core::params::findByLegacyKey(key) : core::params::findByName(key);
}

QString nameOf(const core::params::Field &field)
{
    return QString::fromLatin1(field.name);
}

// The parameter name of the ID field, used both to find it in the table and as its key in
// File::fields.
const QString kBoardIdName = QStringLiteral("board_id");

// The range a refusal names for a list, taken from its item count: a list of 3 items gives "0 ~
// 2".
QString listRange(const core::params::Field &field)
{
    return QStringLiteral("0 ~ %1").arg(field.listItems() - 1);
}

// The only keys allowed at the top of a file; parse() reports any other one.
const QSet<QString> kTopKeys{QStringLiteral("format"),      QStringLiteral("version"), QStringLiteral("boardId"),
                             QStringLiteral("toolVersion"), QStringLiteral("readAt"),  QStringLiteral("fields")};
// The only keys allowed inside one field's object.
const QSet<QString> kEntryKeys{QStringLiteral("label"), QStringLiteral("text"), QStringLiteral("item"),
                               QStringLiteral("bytes")};

// A JSON string token ("..." with its quotes) as the text it stands for.
QString decodeString(const QByteArray &token)
{
    // The token is wrapped in brackets so that QJsonDocument parses it as a one-element array and
    // resolves its escapes.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + token + ']');
    return doc.array().at(0).toString();
}

// The keys that occur more than once in one object, as "fields.Text_pga"
// (QJsonDocument keeps one of them without a word). json is well-formed.
QStringList duplicateKeys(const QByteArray &json)
{
    // One open object or array: whether the next string is a key, the dotted path that names its
    // keys, the last key seen (for a child's path) and the keys seen so far.
    struct Level {
        bool object = false;
        bool expectKey = false;
        QString path;
        QString lastKey;
        QSet<QString> keys;
    };
    std::vector<Level> stack;
    QStringList found;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        // Every string is skipped as a whole, so that braces, brackets and commas inside it are
        // not taken as structure.
        if (c == '"') {
            qsizetype j = i + 1;
            // A backslash skips the character after it, so an escaped quote does not end the
            // string.
            while (j < json.size() && json.at(j) != '"')
                j += json.at(j) == '\\' ? 2 : 1;
            // Only a string in key position is checked; value strings and strings in arrays are
            // passed over.
            if (!stack.empty() && stack.back().object && stack.back().expectKey) {
                Level &level = stack.back();
                const QString key = decodeString(json.mid(i, j - i + 1));
                if (level.keys.contains(key)) {
                    // A key that occurs three times is still reported once.
                    if (!found.contains(level.path + key))
                        found << level.path + key;
                } else {
                    level.keys.insert(key);
                }
                level.lastKey = key;
                level.expectKey = false;
            }
            // The loop's increment then moves past the closing quote.
            i = j;
        } else if (c == '{' || c == '[') {
            // An object's child is named by its parent's path and key; a child of an array gets an
            // empty path, as arrays keep no keys.
            QString path;
            if (!stack.empty() && stack.back().object)
                path = stack.back().path + stack.back().lastKey + QLatin1Char('.');
            // An object starts expecting a key; an array never does.
            stack.push_back({c == '{', c == '{', path, {}, {}});
        } else if ((c == '}' || c == ']') && !stack.empty()) {
            stack.pop_back();
        } else if (c == ',' && !stack.empty() && stack.back().object) {
            // A comma inside an object puts the next string in key position. Colons need no
            // handling, since a key is cleared as soon as it is read.
            stack.back().expectKey = true;
        }
    }
    // For {"fields":{"a":1,"a":2}} this gives "fields.a".
    return found;
}

} // namespace

QString keyInFile(const core::params::Field &field, int version)
{
    // Inverse of fieldOfKey(): the same version chooses legacyKey or name.
    return QString::fromLatin1(version == kFirstVersion ? field.legacyKey : field.name);
}

File fromModel(BoardModel &m, const QString &toolVersion, const QDateTime &readAt)
{
    File file;
    file.toolVersion = toolVersion;
    file.readAt = readAt;
    // The ID as the form holds it, not a converted value.
    file.boardId = m.parameters().formText(*core::params::findByName(kBoardIdName));
    for (const core::params::Field &field : core::params::fields()) {
        if (!inFile(field))
            continue;
        Entry e;
        e.label = core::params::displayName(field);
        e.text = m.parameters().formText(field);
        if (field.hasList()) {
            const QStringList items = core::params::itemTexts(field);
            // For a list the text is the code, so the code indexes the item list: text "7" takes
            // item 7. A code without an item leaves item null, and toJson() then writes no "item".
            const int code = int(core::numtext::leadingNumber(e.text));
            e.item = code >= 0 && code < items.size() ? items.at(code) : QString();
        }
        e.bytes = fieldBytes(field, m.image());
        // Entries are keyed by parameter name whatever version the file will be written in;
        // toJson() maps the key.
        file.fields.insert(nameOf(field), e);
    }
    return file;
}

QByteArray toJson(const File &file)
{
    QJsonObject fields;
    for (auto it = file.fields.cbegin(); it != file.fields.cend(); ++it) {
        QJsonObject f{{QStringLiteral("label"), it->label},
                      {QStringLiteral("text"), it->text},
                      {QStringLiteral("bytes"), QString::fromLatin1(it->bytes.toHex().toUpper())}};
        // Only entries whose item is null lose the key; an empty but non-null item is still
        // written.
        if (!it->item.isNull())
            f.insert(QStringLiteral("item"), it->item);
        const core::params::Field *field = core::params::findByName(it.key());
        // A key the table does not know is written as it is stored.
        fields.insert(field ? keyInFile(*field, file.version) : it.key(), f);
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

std::optional<QByteArray> readFile(const QString &path, QString *problem)
{
    // Sets the message, if asked for one, and returns nothing; every refusal below goes through
    // it.
    auto fail = [problem](const QString &text) {
        if (problem)
            *problem = text;
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(model::Tr::tr("无法读取文件 %1：文件不存在。").arg(path));
    // A pipe or a device would be read without end (or block the open).
    if (!info.isFile())
        return fail(model::Tr::tr("%1 不是普通文件，不能作为参数文件读取。").arg(path));
    // Built once because both the size check before opening and the one after reading use it.
    const QString tooLarge = model::Tr::tr("文件 %1 太大，不是参数文件（最多 %2 字节）。").arg(path).arg(kMaxFileBytes);
    if (info.size() > kMaxFileBytes)
        return fail(tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(model::Tr::tr("无法读取文件 %1：%2").arg(path, file.errorString()));
    // It may have grown since it was looked at.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return fail(tooLarge);
    // On success the message is cleared, so a caller can reuse one string across calls.
    if (problem)
        problem->clear();
    return bytes;
}

std::optional<File> parse(const QByteArray &json, QStringList *problems)
{
    QStringList found;
    // Hands the collected problems to the caller and returns the file only when there are none, so
    // a file comes back only from a check that found nothing.
    auto done = [&](std::optional<File> file) {
        if (problems)
            *problems = found;
        return found.isEmpty() ? file : std::nullopt;
    };

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Unparsable JSON, a non-object root, duplicate keys, a wrong format, an unreadable version
    // and a missing "fields" each end the check at once; later problems are collected and the
    // check goes on.
    if (error.error != QJsonParseError::NoError) {
        found << model::Tr::tr("参数文件不是有效的 JSON（第 %1 个字节处：%2）。")
                     .arg(error.offset)
                     .arg(error.errorString());
        return done(std::nullopt);
    }
    if (!doc.isObject()) {
        found << model::Tr::tr("参数文件不是一个 JSON 对象。");
        return done(std::nullopt);
    }
    // Run on the raw bytes because the parsed document would already have dropped all but one of
    // each duplicate.
    for (const QString &key : duplicateKeys(json))
        found << model::Tr::tr("参数文件中的键 \"%1\" 出现了不止一次。").arg(key);
    if (!found.isEmpty())
        return done(std::nullopt);
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(kFormat)) {
        found << model::Tr::tr("这不是VM-8KP参数文件（\"format\" 应为 \"%1\"）。").arg(QLatin1String(kFormat));
        return done(std::nullopt);
    }
    // Version 1 keys the fields by control names, version 2 by parameter
    // names; a later version is another program's, and nothing of it is
    // guessed at.
    const QJsonValue version = root.value(QStringLiteral("version"));
    // The version must be a JSON number equal to 1 or 2; the string "2" is refused, while 2.0 is
    // accepted.
    if (!version.isDouble() || (version.toDouble() != kFirstVersion && version.toDouble() != kVersion)) {
        // The refused version is quoted as given: "(none)" when absent, in quotes when a string,
        // otherwise as the value's text.
        const QString given = version.isUndefined() ? model::Tr::tr("（无）")
                              : version.isString()  ? QStringLiteral("\"%1\"").arg(version.toString())
                                                    : version.toVariant().toString();
        // A number above kVersion, such as 3, is named as coming from a newer program; any other
        // refused version gets the plain message.
        if (version.isDouble() && version.toDouble() > kVersion)
            found << model::Tr::tr("参数文件版本 %1 不受支持：它来自更新的程序（本程序读取版本 %2 和 %3）。")
                         .arg(given)
                         .arg(kFirstVersion)
                         .arg(kVersion);
        else
            found << model::Tr::tr("参数文件版本 %1 不受支持（本程序读取版本 %2 和 %3）。")
                         .arg(given)
                         .arg(kFirstVersion)
                         .arg(kVersion);
        return done(std::nullopt);
    }

    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        if (!kTopKeys.contains(it.key()))
            found << model::Tr::tr("参数文件中有未知的键 \"%1\"。").arg(it.key());
    }
    const QJsonValue boardId = root.value(QStringLiteral("boardId"));
    if (!boardId.isUndefined() && !boardId.isString())
        found << model::Tr::tr("参数文件的 \"boardId\" 应为文本。");

    File file;
    // Exact, since the check above let through only 1 and 2.
    file.version = int(version.toDouble());
    file.boardId = boardId.toString();
    file.toolVersion = root.value(QStringLiteral("toolVersion")).toString();
    // A missing or unreadable time gives an invalid QDateTime and no problem; the time is for
    // reading only.
    file.readAt = QDateTime::fromString(root.value(QStringLiteral("readAt")).toString(), Qt::ISODate);

    const QJsonValue fieldsValue = root.value(QStringLiteral("fields"));
    if (!fieldsValue.isObject()) {
        found << model::Tr::tr("参数文件缺少 \"fields\"。");
        return done(std::nullopt);
    }
    const QJsonObject fields = fieldsValue.toObject();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        // A key that names a field of this version that read all fills is expected and checked
        // below.
        const core::params::Field *field = fieldOfKey(it.key(), file.version);
        if (field && inFile(*field))
            continue;
        // A key of the other version is named as such.
        const core::params::Field *other = fieldOfKey(it.key(),
                                                      file.version == kFirstVersion ? kVersion : kFirstVersion);
        if (other && inFile(*other))
            found << model::Tr::tr("参数文件中有未知的字段 %1（版本 %2 的参数文件用 %3 作键）。")
                         .arg(it.key())
                         .arg(file.version)
                         .arg(keyInFile(*other, file.version));
        else
            found << model::Tr::tr("参数文件中有未知的字段 %1。").arg(it.key());
    }
    // Every field read all fills must be present; the check walks the table, not the file, so a
    // missing one is found.
    for (const core::params::Field &field : core::params::fields()) {
        if (!inFile(field))
            continue;
        const QString key = keyInFile(field, file.version);
        const QString name = model::Tr::tr("%1（%2）").arg(core::params::displayName(field), key);
        const QJsonValue value = fields.value(key);
        // A missing field, or one whose text is not a string, is reported and skipped, so the
        // other fields are still checked.
        if (!value.isObject()) {
            found << model::Tr::tr("参数文件缺少字段 %1。").arg(name);
            continue;
        }
        const QJsonObject f = value.toObject();
        for (auto k = f.constBegin(); k != f.constEnd(); ++k) {
            if (!kEntryKeys.contains(k.key()))
                found << model::Tr::tr("字段 %1 中有未知的键 \"%2\"。").arg(name, k.key());
        }
        const QJsonValue text = f.value(QStringLiteral("text"));
        if (!text.isString()) {
            found << model::Tr::tr("字段 %1 没有文本 \"text\"。").arg(name);
            continue;
        }
        Entry e;
        e.label = f.value(QStringLiteral("label")).toString();
        e.text = text.toString();
        e.item = f.value(QStringLiteral("item")).toString();
        // The bytes are kept only for reading and for the code test below.
        e.bytes = QByteArray::fromHex(f.value(QStringLiteral("bytes")).toString().toLatin1());
        // Only what a write sends must convert; the rest is for reading.
        if (field.has(core::params::WriteAll) && !field.has(core::params::WriteZero)) {
            if (field.hasList()) {
                // A list's code names one of its items. A code without an
                // item is only a board's own, kept as it was: the file's
                // bytes must show it (checkListCodes() then wants it to be
                // the board's too).
                const core::params::Conversion c = core::params::integerFromText(e.text, 0, 255);
                if (!c.ok()) {
                    found << core::params::refusalMessage(core::params::displayName(field), e.text, c.problem,
                                                          listRange(field));
                } else if (c.value->integer >= field.listItems()) {
                    if (e.bytes.size() == 1 && quint8(e.bytes.at(0)) == c.value->integer)
                        file.codesWithoutItem << nameOf(field);
                    else
                        found << core::params::refusalMessage(core::params::displayName(field), e.text,
                                                              core::params::Problem::OutOfRange, listRange(field));
                }
            } else if (const core::params::Conversion c = core::params::valueFromText(field, e.text); !c.ok()) {
                found << core::params::refusalMessage(field, e.text, c.problem);
            }
        }
        // Fields that were only reported on are still stored; the file is dropped as a whole in
        // done().
        file.fields.insert(nameOf(field), e);
    }
    return done(file);
}

QStringList checkListCodes(const File &file, BoardModel &m)
{
    QStringList refusals;
    // The code named in the file is compared with the code the model's image holds: a file code
    // 255 passes on a board that holds 255 and is refused on one that holds 0.
    for (const QString &key : file.codesWithoutItem) {
        const core::params::Field *field = core::params::findByName(key);
        // A name the table no longer finds gives no refusal.
        if (!field)
            continue;
        const QString text = file.fields.value(key).text;
        const int code = int(core::numtext::leadingNumber(text));
        const int boardCode = core::params::indexFromImage(*field, m.image());
        if (code != boardCode) {
            refusals << model::Tr::tr("%1: \"%2\" 不是列表中的项目（%3），也不是板卡上原有的代码 %4，未写入。")
                            .arg(core::params::displayName(*field), text, listRange(*field))
                            .arg(boardCode);
        }
    }
    return refusals;
}

void apply(const File &file, BoardModel &m, Scope scope)
{
    ParameterOperations &p = m.parameters();
    // The board's own values as the read all before found them, taken
    // before any field's change handler runs.
    QHash<QString, QString> own;
    // Only fields marked PerUnit are saved; in Configuration scope these are given their own text
    // back, so they end as they were.
    for (const core::params::Field &field : core::params::fields()) {
        if (field.has(core::params::PerUnit))
            own.insert(nameOf(field), p.formText(field));
    }
    // In All scope every field takes the file's text; a field the file lacks takes an empty text,
    // the default of QMap::value().
    p.fillFrom([&file, &own, scope](const core::params::Field &field) {
        if (scope == Scope::Configuration && field.has(core::params::PerUnit))
            return own.value(nameOf(field));
        return file.fields.value(nameOf(field)).text;
    });
}

QString refuseOtherBoard(const File &file, const QString &boardId)
{
    const QString nothing = model::Tr::tr("没有写入任何参数。");
    // Two checks: first the board the file says it was read from, then the ID the file would
    // write.
    if (file.boardId != boardId) {
        return model::Tr::tr("参数文件读自板卡 ID %1，现在连接的是板卡 ID %2：--all 只写回原来的板卡，"
                             "另一块板卡只能写入配置（不加 --all）。")
                   .arg(file.boardId.isEmpty() ? model::Tr::tr("（未注明）") : file.boardId, boardId)
               + nothing;
    }
    const core::params::Field *idField = core::params::findByName(kBoardIdName);
    const QString text = file.fields.value(kBoardIdName).text;
    // The ID text is compared after the field's conversion, printed as an integer, so "0100001"
    // counts as 100001; a text that does not convert is compared as written.
    const core::params::Conversion c = idField ? core::params::valueFromText(*idField, text)
                                               : core::params::Conversion{};
    const QString written = c.ok() ? QString::number(c.value->integer) : text;
    if (written != boardId) {
        return model::Tr::tr("参数文件要写入的 ID %1 与它所读自的板卡 ID %2 不同：--all 不会把一块板卡的"
                             "校准数据写到另一个 ID 下。")
                   .arg(written, boardId)
               + nothing;
    }
    return QString();
}

QList<Difference> diff(const File &file, BoardModel &m)
{
    QList<Difference> out;
    for (const core::params::Field &field : core::params::fields()) {
        // What a write cannot change (the output mode) is no difference.
        if (!inFile(field) || !field.has(core::params::WriteAll))
            continue;
        const QString board = m.parameters().formText(field);
        const QString fromFile = file.fields.value(nameOf(field)).text;
        // The texts are compared as strings, so "4" and "4.000" count as a difference.
        if (board != fromFile)
            out.append({keyInFile(field, file.version), core::params::displayName(field), board, fromFile,
                        field.has(core::params::PerUnit)});
    }
    return out;
}

} // namespace model::paramfile
