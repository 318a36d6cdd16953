#include "ui/window/data_dirs.h"

#include "ui/skins/skins.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ui::data_dirs {

QString installedDir(const QString &programDir, const QString &kind)
{
    if (programDir.isEmpty())
        return {};
    return QDir::cleanPath(programDir + QStringLiteral("/../share/vm8kp/") + kind);
}

bool runsInstalled(const QString &programDir)
{
    if (programDir.isEmpty())
        return false;
    const QDir dir(programDir);
    for (const QString &name : skins::entryNames()) {
        if (QFileInfo::exists(dir.filePath(name)))
            return false;
    }
    return QFileInfo(installedDir(programDir, QStringLiteral("skins"))).isDir();
}

QStringList translationDirs(const QString &programDir)
{
    if (programDir.isEmpty())
        return {};
    // Decided by the skins, so that skins and translations always come from
    // the same place: a build tree inside a prefix keeps its own.
    if (runsInstalled(programDir))
        return {installedDir(programDir, QStringLiteral("translations"))};
    return {QDir(programDir).filePath(QStringLiteral("translations")), QDir::cleanPath(programDir)};
}

QStringList translationDirs()
{
    return translationDirs(QCoreApplication::applicationDirPath());
}

} // namespace ui::data_dirs
