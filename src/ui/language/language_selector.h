#pragma once

#include <QComboBox>

class QMainWindow;

namespace ui {

// The language choice at the right of the window's status bar. A choice
// takes effect at once and is kept in the settings (language::kSettingsKey);
// a language that cannot be loaded is reported and the list goes back.
class LanguageSelector : public QComboBox {
    Q_OBJECT
public:
    explicit LanguageSelector(QMainWindow *window);

private:
    void choose(int index);
};

namespace language {
// The language to start in: the command line's (--lang), else the one kept
// in the settings, else the system's. A bad value is passed over, a
// translation that cannot be loaded leaves the program in Chinese; either
// is reported on standard error and returned, for the status bar.
QString startUp(const QString &commandLine);
} // namespace language

} // namespace ui
