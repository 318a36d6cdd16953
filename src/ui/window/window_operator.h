#pragma once

#include "model/state/operator.h"

#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QProgressDialog;
class QWidget;

namespace ui {

class CursorOff;

// The window as the operations' operator: panel 1 of the status bar for the
// status texts (painted at once, because the operation that set it usually
// goes on waiting for the tool), the progress bar below the pages, message
// boxes with a single OK button, and yes/no questions. Texts are shown in
// the window's language; the taps get what the boxes show, the status tap
// the model's own text.
class WindowOperator : public model::Operator {
public:
    WindowOperator(QWidget *window, QLabel *statusPanel, QProgressBar *progress);
    ~WindowOperator() override;

    void showStatus(const QString &text) override;
    void showProgress(int value, int maximum) override;
    void message(const QString &text) override;
    // As message(), with the warning icon.
    void warning(const QString &text) override;
    bool ask(const QString &question) override;
    // A message box with a button for each answer, the first the default,
    // Escape and the close box the last.
    int choose(const QString &question, const QStringList &answers) override;
    // A small window with the text, the time waited and "取消", shown from
    // the first call until endWait(); the window goes on painting meanwhile
    // (the operation waits through the wait service).
    bool keepWaiting(const QString &text, int elapsedMs, int limitMs) override;
    void endWait() override;

    // The text shown in the status panel (in the window's language).
    QString statusText() const;
    // Shows the last status text again in the present language.
    void retranslate();

    // Tests record here instead of showing boxes: every status text, every
    // message and the answer to every question.
    std::function<void(const QString &)> statusTap;
    std::function<void(const QString &)> messageBox;
    std::function<bool(const QString &)> question;
    // A choice: the question and its answers, the index chosen.
    std::function<int(const QString &, const QStringList &)> choice;
    // A wait's every step: false cancels it.
    std::function<bool(const QString &)> waiting;

    // The window's own listeners, told whether or not a test records: each
    // status text after the panel shows it, each message before its box.
    std::function<void(const QString &)> statusShown;
    std::function<void(const QString &)> messageShown;

private:
    void showBox(const QString &text, bool warning);

    QPointer<QWidget> window_;
    QPointer<QLabel> panel_;
    QPointer<QProgressBar> progress_;
    QString status_;
    // The wait the operator may cancel, while one runs.
    QPointer<QProgressDialog> wait_;
    std::unique_ptr<CursorOff> waitCursorOff_;
};

} // namespace ui
