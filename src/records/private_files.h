#pragma once

#include <QString>

class QSettings;

// The bench's own files (settings, records database, journals, keys) are
// for the account that runs the program alone: each file 0600 in a folder
// 0700, whatever the umask. Folders the program creates are made 0700;
// files it finds with wider modes are narrowed when it opens them (and the
// program says so once, on the vm8kp.records logging category).
namespace records::private_files {

// Creates folder and the parents it lacks, each new one 0700. An existing
// folder keeps its mode unless own is set (the program's own folder, such
// as its data or settings folder), which is then narrowed to 0700 too.
bool makeFolder(const QString &folder, bool own, QString *error = nullptr);

// Narrows an existing file to 0600; a missing file is no problem.
bool restrict(const QString &file, QString *error = nullptr);

// Creates an empty file 0600 when there is none (so that the program that
// fills it later, such as SQLite, keeps that mode), else restricts it.
bool create(const QString &file, QString *error = nullptr);

// A SQLite database and the files beside it (-wal, -shm, -journal).
void restrictDatabase(const QString &file);

// The settings file: its folder (the program's own) 0700, the file 0600,
// created empty when missing so that QSettings keeps the mode when it
// rewrites it. Nothing for settings that are no file (the registry).
void secureSettings(const QSettings &settings);

// Whether folder is one of the program's own data folders.
bool isOwnFolder(const QString &folder);

} // namespace records::private_files
