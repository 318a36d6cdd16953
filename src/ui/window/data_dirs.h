#pragma once

#include <QString>
#include <QStringList>

// Where the program finds the files it ships with (skins, translations).
//
// In the build tree, and in a folder copied whole as on a Windows bench, they
// lie beside the program: the skins in its own directory, the translations in
// "translations" under it or in the directory itself. A package puts the program into <prefix>/bin and
// these files into <prefix>/share/vm8kp/<kind>, which the program finds from
// its own directory, so that any prefix works (/usr, /opt/vm8kp, ~/.local).
namespace ui::data_dirs {

// <programDir>/../share/vm8kp/<kind>, cleaned; empty for an empty programDir.
QString installedDir(const QString &programDir, const QString &kind);

// Whether the program runs from an installed prefix: no skin file lies
// beside it, and the installed skin folder exists.
bool runsInstalled(const QString &programDir);

// The folders to look in for a translation file (.qm), in this order. An
// installed program: <prefix>/share/vm8kp/translations. Otherwise beside the
// program, as the skins: <programDir>/translations, then <programDir> itself
// (where the build leaves them).
QStringList translationDirs(const QString &programDir);

// The same for the running program (QCoreApplication::applicationDirPath()).
QStringList translationDirs();

} // namespace ui::data_dirs
