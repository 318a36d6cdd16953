#pragma once

#include "tool_link/status_sink.h"

#include <QPointer>

#include <functional>

class QLabel;

// Panel 1 of the window's status bar. The text is painted at once, because
// the operation that set it usually goes on waiting for the tool.
class StatusBarSink : public StatusSink {
public:
    explicit StatusBarSink(QLabel *panel);
    void showStatus(const QString &text) override;
    QString text() const;

    // Also told every text (tests record the history here).
    std::function<void(const QString &)> tap;

private:
    QPointer<QLabel> panel_;
};
