/*
 * Chooses the command line's language from `--lang`, or from the system locale when `--lang` is
 * empty. Chinese needs no file. English installs `vm8kp_en.qm` from the first of three directories
 * that holds it. A file that is missing or unreadable falls back to Chinese with a notice, and an
 * unknown code returns an error.
 */
#include "cli/cli_language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTranslator>

namespace cli {

namespace {

QString forLocale(const QLocale &locale)
{
    const QLocale::Language language = locale.language();
    // The C locale counts as Chinese, and every other language maps to English.
    if (language == QLocale::Chinese || language == QLocale::C)
        return QStringLiteral("zh");
    return QStringLiteral("en");
}

QStringList translationDirs()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    // With no program directory the search list is empty, so English falls back to Chinese.
    if (programDir.isEmpty())
        return {};
    return {QDir(programDir).filePath(QStringLiteral("translations")),
            QDir::cleanPath(programDir + QStringLiteral("/../share/vm8kp/translations")), QDir::cleanPath(programDir)};
}

} // namespace

LanguageProblem applyLanguage(const QString &commandLine)
{
    QString code = commandLine;
    if (code.isEmpty())
        code = forLocale(QLocale::system());
    else if (code != QLatin1String("zh") && code != QLatin1String("en"))
        return {QStringLiteral("--lang %1: unknown language (known: zh, en)").arg(commandLine), {}, {}};
    // Chinese returns before any translation file is looked up.
    if (code == QLatin1String("zh"))
        return {{}, {}, code};
    const QString name = QStringLiteral("vm8kp_%1.qm").arg(code);
    for (const QString &dir : translationDirs()) {
        const QString file = QDir(dir).filePath(name);
        if (!QFileInfo::exists(file))
            continue;
        // Lives as long as the program.
        auto *translator = new QTranslator(QCoreApplication::instance());
        // A file that exists but does not load ends the search, and later directories are not
        // tried.
        if (!translator->load(file)) {
            delete translator;
            return {{},
                    QStringLiteral("The translation file %1 cannot be read (damaged?); Chinese is used.").arg(file),
                    QStringLiteral("zh")};
        }
        QCoreApplication::installTranslator(translator);
        return {{}, {}, code};
    }
    return {{},
            QStringLiteral("The translation file %1 is missing (looked in %2); Chinese is used.")
                .arg(name, translationDirs().join(QStringLiteral(", "))),
            QStringLiteral("zh")};
}

} // namespace cli
