/*
 * Builds the status bar's language combo box, switches the program on the operator's choice, and
 * picks the starting language at launch. The box keeps each code as item data for
 * language::apply(); startUp() tries the command line, then the settings, then the system locale.
 */
#include "ui/language_selector.h"

#include "ui/language.h"

#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>

#include <cstdio>

LanguageSelector::LanguageSelector(QMainWindow *window) : QComboBox(window->statusBar())
{
    setObjectName(QStringLiteral("languageSelector"));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setFocusPolicy(Qt::NoFocus);
    for (const QString &code : language::codes())
        addItem(language::nativeName(code), code);
    // apply() only ever stores a code from codes() or "zh", so a matching row exists.
    setCurrentIndex(findData(language::current()));
    window->statusBar()->addPermanentWidget(this);
    connect(this, &QComboBox::activated, this, &LanguageSelector::choose);
}

void LanguageSelector::choose(int index)
{
    const QString code = itemData(index).toString();
    const QString error = language::apply(code);
    if (!error.isEmpty()) {
        {
            // Blocks currentIndexChanged while the box goes back to the language actually in
            // force.
            const QSignalBlocker quiet(this);
            setCurrentIndex(findData(language::current()));
        }
        QMessageBox::warning(window(), window()->windowTitle(), error);
        return;
    }
    // Saved only after a successful switch, so a failing language is not kept for the next start.
    QSettings().setValue(QString::fromLatin1(language::kSettingsKey), code);
}

namespace language {

void startUp(const QString &commandLine)
{
    QString code;
    if (!commandLine.isEmpty()) {
        if (codes().contains(commandLine))
            code = commandLine;
        else
            std::fprintf(stderr, "--lang %s: unknown language (known: zh, en); ignored.\n", qPrintable(commandLine));
    }
    // Only reached when the command line gave no known code; an absent key is not reported.
    if (code.isEmpty()) {
        const QSettings settings;
        const QString key = QString::fromLatin1(kSettingsKey);
        const QString kept = settings.value(key).toString();
        if (codes().contains(kept))
            code = kept;
        else if (settings.contains(key))
            std::fprintf(stderr, "The settings hold an unknown language \"%s\" (%s); the system's language is "
                                 "used.\n",
                         qPrintable(kept), qPrintable(key));
    }
    if (code.isEmpty())
        code = forLocale(QLocale::system());
    // A failed load already leaves the program in Chinese; nothing is returned, the message goes
    // only to standard error.
    const QString error = apply(code);
    if (!error.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(error));
}

} // namespace language
