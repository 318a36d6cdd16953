/*
 * Hands each status text to the optional tap, then to the label while the label still exists.
 */
#include "shell/status_bar_sink.h"

#include <QLabel>

StatusBarSink::StatusBarSink(QLabel *panel) : panel_(panel) {}

void StatusBarSink::showStatus(const QString &text)
{
    if (tap)
        tap(text);
    if (!panel_)
        return;
    panel_->setText(text);
    panel_->repaint();
}

QString StatusBarSink::text() const
{
    // Gives an empty text once the label is gone.
    return panel_ ? panel_->text() : QString();
}
