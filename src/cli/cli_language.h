#pragma once

#include <QString>

namespace cli {

// The language the command line speaks, as the window chooses its own:
// --lang zh|en, otherwise the system's locale (Chinese for a Chinese locale
// or none, C/POSIX; English otherwise). Chinese is the source language;
// English comes from the window's translation file, vm8kp_en.qm, found in
// translations/ beside the program or, once installed, in
// share/vm8kp/translations.
//
// Returns what went wrong: a language it does not know ("usage", nothing
// is done), or a translation file it cannot load (a warning: the command
// goes on in Chinese).
struct LanguageProblem {
    QString usage;
    QString warning;
    QString language; // the language in effect: "zh" or "en"
};
LanguageProblem applyLanguage(const QString &commandLine);

} // namespace cli
