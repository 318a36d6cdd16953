/*
 * Builds the language combo box in the main window's status bar and switches the running program
 * when the operator picks an entry, and picks the starting language at launch. The box lists
 * language::codes() with their native names and keeps each code as item data, which choose() hands
 * to language::apply(). startUp() tries the command line, then the settings, then the system
 * locale, and gathers every problem into one line for standard error and the caller.
 */
#include "ui/language/language_selector.h"

#include "ui/language/language.h"

#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>

#include <cstdio>

namespace ui {

LanguageSelector::LanguageSelector(QMainWindow *window) : QComboBox(window->statusBar())
{
    setObjectName(QStringLiteral("languageSelector"));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setFocusPolicy(Qt::NoFocus);
    for (const QString &code : language::codes())
        addItem(language::nativeName(code), code);
    // apply() only ever stores a code from codes() or "zh", so findData() finds a row here.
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
            // Blocks currentIndexChanged while the box is set back, so the reset is not reported
            // as a new choice.
            const QSignalBlocker quiet(this);
            setCurrentIndex(findData(language::current()));
        }
        QMessageBox::warning(window(), window()->windowTitle(), error);
        return;
    }
    // Kept only after a successful switch, so a language that failed to load is not retried at the
    // next start.
    QSettings().setValue(QString::fromLatin1(language::kSettingsKey), code);
}

namespace language {

QString startUp(const QString &commandLine)
{
    QStringList problems;
    QString code;
    if (!commandLine.isEmpty()) {
        if (codes().contains(commandLine))
            code = commandLine;
        else
            problems << QStringLiteral("--lang %1: unknown language (known: zh, en); ignored.").arg(commandLine);
    }
    // A key that is absent stays silent; only a stored value outside codes() is reported.
    if (code.isEmpty()) {
        const QSettings settings;
        const QString key = QString::fromLatin1(kSettingsKey);
        const QString kept = settings.value(key).toString();
        if (codes().contains(kept))
            code = kept;
        else if (settings.contains(key))
            problems << QStringLiteral("The settings hold an unknown language \"%1\" (%2); the system's language "
                                       "is used.")
                            .arg(kept, key);
    }
    if (code.isEmpty())
        code = forLocale(QLocale::system());
    // On failure apply() has already left the program in Chinese; its message joins the others.
    const QString error = apply(code);
    if (!error.isEmpty())
        problems << error;
    const QString said = problems.join(QLatin1Char(' '));
    if (!said.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(said));
    return said;
}

} // namespace language

} // namespace ui
