/*
 * Limits the program's files to the account that owns them. makeFolder creates folders 0700 and
 * can narrow an existing own folder. create makes an empty 0600 file or narrows an existing one,
 * and restrict narrows a file that exists. restrictDatabase and secureSettings apply these to a
 * database with its companion files and to the settings file, logging failures instead of
 * returning them. Every change goes through setMode, which acts and logs only when the mode
 * differs.
 */
#include "records/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>

namespace records::private_files {

namespace {

// Only warnings show by default, so the info line setMode writes when it narrows a mode stays
// hidden unless the category is enabled.
Q_LOGGING_CATEGORY(lcFiles, "vm8kp.records", QtWarningMsg)

constexpr QFile::Permissions kFileMode = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kFolderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Only the owner's bits count: Qt's "user" bits are the current user's.
QFile::Permissions modeOf(const QString &path)
{
    // The mask drops Qt's user bits, so a mode equals kFileMode or kFolderMode exactly when its
    // owner, group and other bits match.
    return QFile::permissions(path)
           & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
              | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

bool setMode(const QString &path, QFile::Permissions mode, QString *error)
{
    // An unchanged mode returns before setPermissions, so nothing is logged when nothing is
    // narrowed.
    if (modeOf(path) == mode)
        return true;
    if (!QFile::setPermissions(path, mode)) {
        if (error)
            *error = QStringLiteral("The permissions of %1 could not be narrowed to its owner.")
                         .arg(QDir::toNativeSeparators(path));
        return false;
    }
    qCInfo(lcFiles, "narrowed %s to its owner", qPrintable(QDir::toNativeSeparators(path)));
    return true;
}

} // namespace

bool isOwnFolder(const QString &folder)
{
    // Both sides are made absolute and cleaned, so trailing slashes or "." and ".." parts do not
    // defeat the comparison. A location Qt cannot determine comes back empty and is skipped.
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    for (const auto location :
         {QStandardPaths::AppDataLocation, QStandardPaths::AppConfigLocation, QStandardPaths::AppLocalDataLocation}) {
        const QString own = QStandardPaths::writableLocation(location);
        if (!own.isEmpty() && QDir::cleanPath(own) == path)
            return true;
    }
    return false;
}

bool makeFolder(const QString &folder, bool own, QString *error)
{
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo::exists(path)) {
        if (!QFileInfo(path).isDir()) {
            if (error)
                *error = QStringLiteral("%1 is no folder.").arg(QDir::toNativeSeparators(path));
            return false;
        }
        // An existing folder is narrowed only when own is set; otherwise it is accepted as it is.
        return !own || setMode(path, kFolderMode, error);
    }
    // The parents it lacks, outermost first.
    QStringList missing;
    // The walk goes up until it finds an existing folder. At the filesystem root the parent equals
    // the path, and the walk stops.
    for (QString p = path; !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).absolutePath();
        if (parent == p)
            break;
        p = parent;
    }
    for (const QString &p : std::as_const(missing)) {
        // Made closed from the start: narrowing after mkdir would leave a
        // moment in which another account could enter it.
        if (!QDir().mkdir(p, kFolderMode) && !QFileInfo(p).isDir()) {
            if (error)
                *error = QStringLiteral("The folder %1 could not be created.").arg(QDir::toNativeSeparators(p));
            return false;
        }
        // The mode is set again after mkdir. This also narrows a folder another process created
        // between the checks, in which case mkdir failed but isDir held.
        if (!setMode(p, kFolderMode, error))
            return false;
    }
    return true;
}

bool restrict(const QString &file, QString *error)
{
    if (!QFileInfo::exists(file))
        return true;
    return setMode(file, kFileMode, error);
}

bool create(const QString &file, QString *error)
{
    if (QFileInfo::exists(file))
        return restrict(file, error);
    QFile f(file);
    // NewOnly: never opens a file another program put there meanwhile.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kFileMode)) {
        // Opening fails when the file appeared after the exists check; that file is then narrowed
        // like any file found in place.
        if (QFileInfo::exists(file))
            return restrict(file, error);
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file), f.errorString());
        return false;
    }
    // The umask may have taken bits away; it cannot have added any.
    return setMode(file, kFileMode, error);
}

void restrictDatabase(const QString &file)
{
    // The empty suffix is the database itself. Missing companion files are no failure, since
    // restrict accepts a missing file.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        QString error;
        if (!restrict(file + QLatin1String(suffix), &error))
            qCWarning(lcFiles, "%s", qPrintable(error));
    }
}

void secureSettings(const QSettings &settings)
{
    // Native-format settings whose file name is not an absolute path live in the registry, where
    // file modes do not apply.
    if (settings.format() == QSettings::NativeFormat && !QFileInfo(settings.fileName()).isAbsolute())
        return; // the registry
    const QString file = settings.fileName();
    QString error;
    // The settings folder is treated as the program's own and narrowed too. Failures are logged,
    // not returned.
    if (!makeFolder(QFileInfo(file).absolutePath(), true, &error) || !create(file, &error))
        qCWarning(lcFiles, "%s", qPrintable(error));
}

} // namespace records::private_files
