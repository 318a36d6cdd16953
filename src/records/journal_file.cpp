/*
 * Turns store items into JSON lines and back, and keeps the journal files beside a database
 * private to this user. `JournalFile::append` creates its file lazily on the first call: it makes
 * the private folder, picks a name and puts a line naming the database ahead of the item. Every
 * later call adds one line and returns only after an fsync and a read-back match. `findJournals`
 * and `readJournal` are the recovery side: they list the folder by name and rebuild the items,
 * rejecting files that fail the ownership checks in `ownedPrivately`.
 */
#include "records/journal_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace records::detail {

namespace {

// `findJournals` lists only files with this suffix, so other files in the folder are ignored.
const QString kSuffix = QStringLiteral(".journal");

// A header item (seq 0) carries a "header" object and any other seq an "event" object; `fromJson`
// reads the same keys back.
QJsonObject toJson(const Item &item)
{
    QJsonObject o{{QStringLiteral("record"), item.recordUuid}, {QStringLiteral("seq"), item.seq}};
    if (item.seq == 0) {
        const RecordHeader &h = item.header;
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

// Returns nullopt when the record uuid is empty, seq is missing or negative (`toInt(-1)` turns a
// missing seq into -1), or the time field is not an integer string.
std::optional<Item> fromJson(const QJsonObject &o)
{
    Item item;
    item.recordUuid = o.value(QStringLiteral("record")).toString();
    item.seq = o.value(QStringLiteral("seq")).toInt(-1);
    // Each time is written as a decimal string of milliseconds and parsed back with `toLongLong`,
    // so a missing or non-numeric time leaves `timeOk` false.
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

QString systemError()
{
    return QString::fromLocal8Bit(strerror(errno));
}

// The file (or folder) is this user's and nobody else may write to it.
bool ownedPrivately(const QString &path, QString *error)
{
    // `lstat` inspects the path itself, so a symbolic link is caught here rather than followed to
    // its target.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), systemError());
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        *error = QStringLiteral("%1 is a symbolic link").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // The path must be owned by the user this process runs as, and no group or other write bit may
    // be set.
    if (st.st_uid != ::getuid()) {
        *error = QStringLiteral("%1 belongs to another user").arg(QDir::toNativeSeparators(path));
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        *error = QStringLiteral("others may write to %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

} // namespace

// For example, "/data/bench.db" gives "/data/bench.db.journals" in the same directory.
QString journalFolder(const QString &databasePath)
{
    const QFileInfo info(databasePath);
    return info.absolutePath() + QLatin1Char('/') + info.fileName() + QStringLiteral(".journals");
}

bool ensurePrivateFolder(const QString &folder, QString *error)
{
    const QByteArray name = QFile::encodeName(folder);
    // An existing folder is accepted here only so that the ownership check below can decide; a
    // link or a folder of another user then fails.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("%1 could not be made: %2").arg(QDir::toNativeSeparators(folder), systemError());
        return false;
    }
    if (!ownedPrivately(folder, error))
        return false;
    // Closed to others, whatever the umask made of it.
    if (::chmod(name.constData(), 0700) != 0) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(folder), systemError());
        return false;
    }
    return true;
}

JournalFile::JournalFile(const QString &databasePath, const QString &databaseId)
    : databasePath_(QFileInfo(databasePath).absoluteFilePath()),
      databaseId_(databaseId)
{
}

bool JournalFile::append(const Item &item, QString *error)
{
    QByteArray lines;
    // The first append of this object picks the file name and puts the database line before the
    // item, so both go out in one write.
    if (path_.isEmpty()) {
        const QString folder = journalFolder(databasePath_);
        if (!ensurePrivateFolder(folder, error))
            return false;
        // Names sort by time; the process id keeps two programs apart, the
        // count two journals of one program (the stations of a line each
        // have a store of their own) begun in the same millisecond.
        static std::atomic<int> begun{0};
        path_ = folder + QLatin1Char('/')
                + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz")) + QLatin1Char('-')
                + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
                + QString::number(begun.fetch_add(1) + 1) + kSuffix;
        lines = QJsonDocument(
                    QJsonObject{{QStringLiteral("database"), databaseId_}, {QStringLiteral("path"), databasePath_}})
                    .toJson(QJsonDocument::Compact)
                + '\n';
    }
    lines += QJsonDocument(toJson(item)).toJson(QJsonDocument::Compact) + '\n';

    const QByteArray name = QFile::encodeName(path_);
    // `O_NOFOLLOW` refuses a symbolic link at the path, `O_APPEND` puts every write at the end,
    // and 0600 applies only when the file is newly created.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path_), systemError());
        return false;
    }
    struct stat st {};
    // The open file must belong to this user, and it is set to 0600 even if it already existed
    // with wider bits.
    const bool ours = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && ::fchmod(fd, 0600) == 0;
    // `start` is where these bytes begin, so the read-back below compares exactly this call's
    // lines.
    const off_t start = ours ? ::lseek(fd, 0, SEEK_END) : -1;
    qsizetype written = 0;
    // Loops because `write` may take only part of the buffer; zero or an error ends the loop and
    // leaves `written` short.
    while (ours && start >= 0 && written < lines.size()) {
        const ssize_t n = ::write(fd, lines.constData() + written, size_t(lines.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    const bool synced = written == lines.size() && ::fsync(fd) == 0;
    // Taken before `close`, which could change errno.
    const QString why = systemError();
    ::close(fd);
    if (!ours || !synced) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path_),
                                              ours ? why : QStringLiteral("not this user's file"));
        return false;
    }
    // Read back: what is on disk is what was meant.
    QFile check(path_);
    // A short file, a failed seek or any differing byte counts as not written.
    if (!check.open(QIODevice::ReadOnly) || !check.seek(start) || check.read(lines.size()) != lines) {
        *error = QStringLiteral("%1 does not read back what was written").arg(QDir::toNativeSeparators(path_));
        return false;
    }
    return true;
}

QStringList findJournals(const QString &databasePath)
{
    QStringList files;
    const QDir folder(journalFolder(databasePath));
    // Sorting by name is sorting by the creation time at the front of each name, so the oldest
    // journal comes first.
    for (const QString &name : folder.entryList({QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name))
        files << folder.filePath(name);
    return files;
}

bool readJournal(const QString &file, const QString &databaseId, QList<Item> *items, QString *error)
{
    items->clear();
    // Both the containing folder and the file itself must pass the ownership and write-bit checks.
    if (!ownedPrivately(QFileInfo(file).absolutePath(), error) || !ownedPrivately(file, error))
        return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    QList<QByteArray> lines = f.readAll().split('\n');
    // Drops empty lines, including the one after the final newline.
    lines.removeAll(QByteArray());
    bool first = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QJsonParseError parse;
        const QJsonObject o = QJsonDocument::fromJson(lines.at(i), &parse).object();
        if (parse.error != QJsonParseError::NoError) {
            // A line cut short by a crash can only be the last one; it was
            // never reported as written.
            if (i == lines.size() - 1 && !first)
                break;
            *error = parse.errorString();
            items->clear();
            return false;
        }
        if (first) {
            first = false;
            // The first valid line must carry this database's id; an empty `databaseId` never
            // matches.
            if (o.value(QStringLiteral("database")).toString() != databaseId || databaseId.isEmpty()) {
                *error = QStringLiteral("it belongs to another database");
                return false;
            }
            continue;
        }
        const std::optional<Item> item = fromJson(o);
        if (!item) {
            *error = QStringLiteral("an item is incomplete");
            items->clear();
            return false;
        }
        items->append(*item);
    }
    // An empty file, or one with only blank lines, has no database line and is rejected.
    if (first) {
        *error = QStringLiteral("it names no database");
        return false;
    }
    return true;
}

} // namespace records::detail
