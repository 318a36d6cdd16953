/*
 * Keeps unsaved record items, a header at seq 0 and events after it, as JSON rescue files that can
 * be read back later. writeRescueFile turns the items into JSON along with the database's absolute
 * path. It saves them atomically to the first of two places that accepts the write: beside the
 * database, or else the temp folder. findRescueFiles lists the files for a database in both
 * places, and readRescueFile turns one file back into items, accepting it only when every item is
 * complete. Writing and finding both use places, so they look in the same folders under the same
 * prefixes.
 */
#include "records/rescue_file.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimeZone>

namespace records::detail {

namespace {

// Where rescue files for one database go, with the start of their names.
struct Place {
    QString folder;
    QString prefix;
};

// The order matters: the database's own folder comes first and the temp folder is the fallback.
// The temp prefix uses the first 12 hex digits of the SHA-1 of the absolute path, so databases
// with the same file name in different folders get different prefixes there.
QList<Place> places(const QString &databasePath)
{
    const QFileInfo info(databasePath);
    const QByteArray hash =
        QCryptographicHash::hash(info.absoluteFilePath().toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return {
        {info.absolutePath(), info.fileName() + QStringLiteral(".unsaved-")},
        {QDir::tempPath(), QStringLiteral("vm8kp-records-%1.unsaved-").arg(QString::fromLatin1(hash))},
    };
}

QJsonObject toJson(const Item &item)
{
    // A seq of 0 marks the record's header, and any other seq carries one event, so each item
    // holds only one of "header" or "event".
    QJsonObject o{{QStringLiteral("record"), item.recordUuid}, {QStringLiteral("seq"), item.seq}};
    if (item.seq == 0) {
        const RecordHeader &h = item.header;
        // Times are written as the decimal text of milliseconds since the epoch, and fromJson
        // reads them back with toLongLong in UTC.
        o.insert(QStringLiteral("header"),
                 QJsonObject{{QStringLiteral("boardId"), h.boardId},
                             {QStringLiteral("productType"), h.productType},
                             {QStringLiteral("toolVersion"), h.toolVersion},
                             {QStringLiteral("programVersion"), h.programVersion},
                             {QStringLiteral("hostName"), h.hostName},
                             {QStringLiteral("operatorName"), h.operatorName},
                             {QStringLiteral("startedMs"), QString::number(h.startedAt.toMSecsSinceEpoch())},
                             {QStringLiteral("correctsRecord"), h.correctsRecord}});
    } else {
        o.insert(QStringLiteral("event"),
                 QJsonObject{{QStringLiteral("kind"), item.event.kind},
                             {QStringLiteral("atMs"), QString::number(item.event.at.toMSecsSinceEpoch())},
                             {QStringLiteral("data"), item.event.data}});
    }
    return o;
}

std::optional<Item> fromJson(const QJsonObject &o)
{
    Item item;
    item.recordUuid = o.value(QStringLiteral("record")).toString();
    // A missing or non-integer seq reads as -1, which rejects the item, just as an empty record
    // uuid does.
    item.seq = o.value(QStringLiteral("seq")).toInt(-1);
    // Only parsing the item's one timestamp sets timeOk, so an absent or non-numeric time also
    // rejects the item.
    bool timeOk = false;
    if (item.recordUuid.isEmpty() || item.seq < 0)
        return std::nullopt;
    if (item.seq == 0) {
        const QJsonObject h = o.value(QStringLiteral("header")).toObject();
        item.header.boardId = h.value(QStringLiteral("boardId")).toString();
        item.header.productType = h.value(QStringLiteral("productType")).toString();
        item.header.toolVersion = h.value(QStringLiteral("toolVersion")).toString();
        item.header.programVersion = h.value(QStringLiteral("programVersion")).toString();
        item.header.hostName = h.value(QStringLiteral("hostName")).toString();
        item.header.operatorName = h.value(QStringLiteral("operatorName")).toString();
        item.header.correctsRecord = h.value(QStringLiteral("correctsRecord")).toString();
        item.header.startedAt = QDateTime::fromMSecsSinceEpoch(
            h.value(QStringLiteral("startedMs")).toString().toLongLong(&timeOk), QTimeZone::utc());
    } else {
        const QJsonObject e = o.value(QStringLiteral("event")).toObject();
        // The event's own seq is taken from the item's, since toJson writes it only once.
        item.event.seq = item.seq;
        item.event.kind = e.value(QStringLiteral("kind")).toString();
        item.event.data = e.value(QStringLiteral("data")).toObject();
        item.event.at = QDateTime::fromMSecsSinceEpoch(e.value(QStringLiteral("atMs")).toString().toLongLong(&timeOk),
                                                       QTimeZone::utc());
    }
    if (!timeOk)
        return std::nullopt;
    return item;
}

} // namespace

QString writeRescueFile(const QString &databasePath, const QList<Item> &items, QString *error)
{
    QJsonArray array;
    for (const Item &item : items)
        array.append(toJson(item));
    // The database's absolute path is stored beside the items, but readRescueFile does not check
    // it.
    const QByteArray content = QJsonDocument(
                                   QJsonObject{{QStringLiteral("database"), QFileInfo(databasePath).absoluteFilePath()},
                                               {QStringLiteral("items"), array}})
                                   .toJson(QJsonDocument::Indented);
    // Names sort by time; the process id keeps two programs apart.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"))
                          + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
    QStringList failures;
    // The first place that takes the whole file wins, and its path is returned. If both fail,
    // their errors are joined with "; " into error and an empty path is returned.
    for (const Place &place : places(databasePath)) {
        const QString path = place.folder + QLatin1Char('/') + place.prefix + stamp + QStringLiteral(".json");
        // Written whole or not at all, so an opening database never reads half a file.
        QSaveFile file(path);
        // A short write counts as a failure too, and an uncommitted QSaveFile leaves no file at
        // the path.
        if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit())
            return path;
        failures << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    }
    *error = failures.join(QStringLiteral("; "));
    return QString();
}

QStringList findRescueFiles(const QString &databasePath)
{
    QStringList files;
    for (const Place &place : places(databasePath)) {
        const QDir folder(place.folder);
        // Names begin with the UTC stamp, so sorting by name lists older files first within each
        // folder, and the database's folder comes before the temp folder.
        const QStringList names = folder.entryList({place.prefix + QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        for (const QString &name : names)
            files << folder.filePath(name);
    }
    return files;
}

bool readRescueFile(const QString &file, QList<Item> *items, QString *error)
{
    items->clear();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(f.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = parse.errorString();
        return false;
    }
    // A document that is not an object or has no items array gives an empty list and true. An
    // incomplete item clears the list and fails the whole file, so callers never get part of one.
    for (const QJsonValue &value : document.object().value(QStringLiteral("items")).toArray()) {
        const std::optional<Item> item = fromJson(value.toObject());
        if (!item) {
            *error = QStringLiteral("an item is incomplete");
            items->clear();
            return false;
        }
        items->append(*item);
    }
    return true;
}

} // namespace records::detail
