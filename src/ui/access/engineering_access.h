#pragma once

#include "ui/access/access_code.h"

#include <QObject>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>

#include <functional>
#include <optional>

class QStatusBar;
class QTabWidget;
class QToolButton;

namespace ui {

// The raw memory page is an engineer's tool: hidden from operators, shown
// when the program starts with `--engineering`, or after "工程师" in the
// status bar was given the access code of the tool-meter frames (the same
// salted hash, see AccessCode). Once shown, the page's tab stays for the
// rest of the run.
class EngineeringAccess : public QObject {
    Q_OBJECT
public:
    static constexpr int kRawMemoryTab = 2;

    // The button goes into bar; the caller places it.
    EngineeringAccess(QTabWidget *tabs, QStatusBar *bar, QObject *parent = nullptr);

    bool isOn() const { return on_; }
    // Shows the raw memory page's tab; with showPage it becomes the page shown.
    void switchOn(bool showPage);

    // "工程师": asks for the access code; a right one switches on and shows
    // the page. False when the code was not given or wrong.
    bool askForCode();

    QToolButton *button() const { return button_; }
    void setAccessCode(const AccessCode &code) { code_ = code; }
    // Tests answer the question here instead of a dialog (nullopt: cancelled).
    std::function<std::optional<QString>()> codeEntry;

signals:
    // A wrong code was given; the text tells the operator so.
    void refused(const QString &text);

private:
    QPointer<QTabWidget> tabs_;
    QPointer<QToolButton> button_;
    AccessCode code_;
    bool on_ = false;
};

} // namespace ui
