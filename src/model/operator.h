#pragma once

#include "tool_link/status_sink.h"

#include <QString>
#include <QStringList>

namespace model {

// How an operation talks to the person running it: the status line (the
// texts the link and the board show as they go), the progress of the
// operation, a message that must be acknowledged (the window's message box
// with its single OK button; the command line's stderr) and a yes/no
// question. The window and the command-line client each implement it.
class Operator : public StatusSink {
public:
    // The progress bar: value out of maximum.
    virtual void showProgress(int value, int maximum) = 0;
    // A message the operator acknowledges; an operation that stops shows
    // why through it.
    virtual void message(const QString &text) = 0;
    // A message that says something failed or was refused (an operation
    // that stopped, a value that was not taken): the window shows it as a
    // warning. Whoever makes no such difference shows it as a message.
    virtual void warning(const QString &text) { message(text); }
    // A question with the answers yes and no. Whoever cannot be asked
    // answers no.
    virtual bool ask(const QString &question) = 0;
};

// An operator that records everything and answers no (tests, and code that
// runs with nobody to ask).
class RecordingOperator : public Operator {
public:
    void showStatus(const QString &text) override
    {
        statuses << text;
    }
    void showProgress(int value, int maximum) override
    {
        progress = value;
        progressMaximum = maximum;
    }
    void message(const QString &text) override { messages << text; }
    bool ask(const QString &question) override
    {
        questions << question;
        return answer;
    }

    QStringList statuses;
    QStringList messages;
    QStringList questions;
    int progress = 0;
    int progressMaximum = 100;
    bool answer = false;
};

} // namespace model
