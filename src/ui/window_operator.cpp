/*
 * Carries out the operator calls on the window: status texts go to the status panel, progress goes
 * to the bar, and messages and yes/no questions go to message boxes, unless a test hook is set, in
 * which case the hook takes the place of the box. The widgets are held through QPointer, so each
 * call quietly skips a widget that has already been destroyed.
 */
#include "ui/window_operator.h"

#include "model/connection.h"
#include "ui/cursor_off.h"
#include "ui/language.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QWidget>

#include <vector>


WindowOperator::WindowOperator(QWidget *window, QLabel *statusPanel, QProgressBar *progress)
    : window_(window), panel_(statusPanel), progress_(progress)
{
}

void WindowOperator::showStatus(const QString &text)
{
    // The tap gets the model's own text, before translation, even when the panel is gone.
    if (statusTap)
        statusTap(text);
    // Keeps the untranslated text so that retranslate() can show it again in another language.
    status_ = text;
    if (panel_) {
        panel_->setText(language::display(text));
        // repaint() paints at once instead of waiting for the event loop, because the operation
        // that set the text usually keeps running without returning to the loop.
        panel_->repaint();
    }
    // Runs after the panel shows the text, whether or not a test tap is set.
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
    // Returns the text as displayed, already translated, or an empty string once the panel is
    // gone.
    return panel_ ? panel_->text() : QString();
}

void WindowOperator::showProgress(int value, int maximum)
{
    if (!progress_)
        return;
    // The maximum is set only when it changes, so repeated calls with the same maximum only move
    // the value.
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
    // Listeners hear every message before the test hook or the box, so they are told even while a
    // test records.
    if (messageShown)
        messageShown(text);
    // The test hook receives the translated text, and no box opens.
    if (messageBox) {
        messageBox(language::display(text));
        return;
    }
    // The CursorOff lives until the box returns, as in WriteAllPreview::ask.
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
    // No is the default button, and only a Yes answer gives true.
    return QMessageBox::question(window_, language::display(model::Connection::caption()),
                                 language::display(text),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}
