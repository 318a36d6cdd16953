/*
 * Carries what the operator sees: status text in a panel, progress in a bar, and message boxes,
 * questions, choices and a cancellable wait dialog. Each interactive method first checks its
 * optional callback (messageBox, question, choice, waiting) and, when one is set, uses it instead
 * of a dialog, passing text already run through language::display. The untranslated status text is
 * kept in status_ so that retranslate can show it again in the current language. Every dialog runs
 * while a CursorOff object exists; keepWaiting makes its dialog on the first call, and endWait,
 * also run by the destructor, removes it.
 */
#include "ui/window/window_operator.h"

#include "model/link/connection.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"
#include "ui/window/cursor_off.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace ui {

WindowOperator::WindowOperator(QWidget *window, QLabel *statusPanel, QProgressBar *progress)
    : window_(window),
      panel_(statusPanel),
      progress_(progress)
{
}

WindowOperator::~WindowOperator()
{
    endWait();
}

void WindowOperator::showStatus(const QString &text)
{
    // statusTap receives the raw text before the panel changes, and statusShown after it.
    if (statusTap)
        statusTap(text);
    status_ = text;
    if (panel_) {
        panel_->setText(language::display(text));
        // repaint draws the panel at once, so the text appears even if the caller does not return
        // to the event loop soon.
        panel_->repaint();
    }
    if (statusShown)
        statusShown(text);
}

void WindowOperator::retranslate()
{
    if (panel_)
        panel_->setText(language::display(status_));
}

QString WindowOperator::statusText() const
{
    // This returns the displayed text, already translated, not the raw text held in status_.
    return panel_ ? panel_->text() : QString();
}

void WindowOperator::showProgress(int value, int maximum)
{
    if (!progress_)
        return;
    // The maximum is set only when it changes.
    if (progress_->maximum() != maximum)
        progress_->setMaximum(maximum);
    progress_->setValue(value);
}

void WindowOperator::message(const QString &text)
{
    showBox(text, false);
}

void WindowOperator::warning(const QString &text)
{
    showBox(text, true);
}

void WindowOperator::showBox(const QString &text, bool warning)
{
    if (messageShown)
        messageShown(text);
    // messageShown is still told about the text; a messageBox callback then replaces the dialog
    // entirely.
    if (messageBox) {
        messageBox(language::display(text));
        return;
    }
    const CursorOff cursorOff;
    const QString title = language::display(model::Connection::caption());
    if (warning)
        QMessageBox::warning(window_, title, language::display(text), QMessageBox::Ok);
    else
        QMessageBox::information(window_, title, language::display(text), QMessageBox::Ok);
}

bool WindowOperator::ask(const QString &text)
{
    if (question)
        return question(language::display(text));
    const CursorOff cursorOff;
    return QMessageBox::question(window_, language::display(model::Connection::caption()), language::display(text),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

int WindowOperator::choose(const QString &text, const QStringList &answers)
{
    // With no answers there is nothing to choose from, so 0 is returned and nothing is shown.
    if (answers.isEmpty())
        return 0;
    if (choice) {
        QStringList shown;
        for (const QString &answer : answers)
            shown << language::display(answer);
        // The callback's result is forced into range; for example, with 3 answers a result of 7
        // becomes 2 and -1 becomes 0.
        return std::clamp(choice(language::display(text), shown), 0, int(answers.size()) - 1);
    }
    const CursorOff cursorOff;
    QMessageBox box(QMessageBox::Question, language::display(model::Connection::caption()), language::display(text),
                    QMessageBox::NoButton, window_);
    std::vector<QPushButton *> buttons;
    for (const QString &answer : answers)
        buttons.push_back(box.addButton(language::display(answer), QMessageBox::ActionRole));
    box.setDefaultButton(buttons.front());
    // Escape picks the last answer.
    box.setEscapeButton(buttons.back());
    box.exec();
    const auto it = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    // A box closed without one of the added buttons counts as the last answer, the same as Escape.
    return it == buttons.end() ? int(answers.size()) - 1 : int(it - buttons.begin());
}

bool WindowOperator::keepWaiting(const QString &text, int elapsedMs, int limitMs)
{
    if (waiting)
        return waiting(language::display(text));
    if (!wait_) {
        // Only the first call makes the dialog and its CursorOff; later calls just update the
        // label and the value.
        waitCursorOff_ = std::make_unique<CursorOff>();
        wait_ = new QProgressDialog(window_);
        wait_->setWindowTitle(language::display(model::Connection::caption()));
        wait_->setCancelButtonText(language::display(ui::Tr::tr("取消")));
        wait_->setWindowModality(Qt::WindowModal);
        // With auto-close and auto-reset off, reaching the maximum neither hides nor resets the
        // dialog, so it stays until endWait.
        wait_->setAutoClose(false);
        wait_->setAutoReset(false);
        wait_->setMinimumDuration(0);
    }
    wait_->setLabelText(language::display(text));
    // A limit of 0 or less gives a maximum of 1; for example, an elapsed time of 1500 with a limit
    // of 1000 shows 1000 of 1000.
    wait_->setMaximum(std::max(limitMs, 1));
    wait_->setValue(std::clamp(elapsedMs, 0, std::max(limitMs, 1)));
    wait_->show();
    // Once the operator has cancelled, every later call returns false until endWait removes the
    // dialog.
    return !wait_->wasCanceled();
}

void WindowOperator::endWait()
{
    if (wait_) {
        wait_->hide();
        // deleteLater leaves the actual deletion to the event loop, and clear drops the pointer
        // now, so the next keepWaiting builds a new dialog.
        wait_->deleteLater();
        wait_.clear();
    }
    // The CursorOff goes only after the dialog is hidden.
    waitCursorOff_.reset();
}

} // namespace ui
