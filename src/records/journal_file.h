#pragma once

#include "records/item.h"

#include <QList>
#include <QString>
#include <QStringList>

// Items that the bench's database could not take while an operation ran
// (the file locked, the disk full ...) go to a journal instead: a file of
// JSON lines in a folder beside the database that only this user can enter
// (0700), itself 0600, each line flushed, synced and read back before the
// call returns. Its first line names the database it belongs to (the
// database's id). The next time that database opens, the journal is saved
// into it and removed, but only when it names this database and is this
// user's own, not writable by anybody else. Nothing goes to the shared
// temporary folder. Internal to the store.
namespace records::detail {

// The journals' folder for the database at databasePath.
QString journalFolder(const QString &databasePath);

class JournalFile {
public:
    JournalFile(const QString &databasePath, const QString &databaseId);
    // Appends the item; false (and *error) when it is not safely on disk.
    bool append(const Item &item, QString *error);
    // The file, once something was written; empty before.
    QString path() const { return path_; }

private:
    QString databasePath_;
    QString databaseId_;
    QString path_;
};

// The journals waiting for the database at databasePath, oldest first.
QStringList findJournals(const QString &databasePath);

// Reads one journal whole; false (and *error) when it cannot be read, does
// not name databaseId, is not the user's own or others may write to it or
// its folder.
bool readJournal(const QString &file, const QString &databaseId, QList<Item> *items, QString *error);

// Makes the folder (0700) if it is missing, and checks it is this user's and
// closed to others; false (and *error) when it is not.
bool ensurePrivateFolder(const QString &folder, QString *error);

} // namespace records::detail
