#pragma once

#include "tool_link/status_sink.h"

#include <QString>
#include <QStringList>

namespace model {

// How an operation talks to the person running it: the status line (the
// texts the link and the board show as they go), the progress of the
// operation, a message that must be acknowledged (the window's message box
// with its single OK button; the command line's stderr), a yes/no
// question, a choice among named answers, and a wait the operator may end.
// The window and the command-line client each implement it.
class Operator : public core::StatusSink {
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

    // A question with named answers; returns the index of the one chosen.
    // The first answer is the default and the one whoever cannot be asked
    // takes, so it must be the safe one. Closing the question without an
    // answer (Escape, the close box) gives the last answer, so the answer
    // that does nothing goes last.
    virtual int choose(const QString &question, const QStringList &answers)
    {
        Q_UNUSED(question);
        Q_UNUSED(answers);
        return 0;
    }

    // A wait the operator may end early. The operation calls it again and
    // again while it waits (text: what it waits for; elapsedMs of at most
    // limitMs so far) and stops waiting once it returns false. endWait()
    // follows on every way out. Whoever cannot be asked never cancels: the
    // operation's own limit ends the wait.
    virtual bool keepWaiting(const QString &text, int elapsedMs, int limitMs)
    {
        Q_UNUSED(elapsedMs);
        Q_UNUSED(limitMs);
        showStatus(text);
        return true;
    }
    virtual void endWait() {}
};

// An operator that records everything and answers no (tests, and code that
// runs with nobody to ask): the default of every choice, and a wait that
// goes on until its limit.
class RecordingOperator : public Operator {
public:
    void showStatus(const QString &text) override { statuses << text; }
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
    int choose(const QString &question, const QStringList &answers) override
    {
        questions << question;
        return choice >= 0 && choice < answers.size() ? choice : 0;
    }

    QStringList statuses;
    QStringList messages;
    QStringList questions;
    int progress = 0;
    int progressMaximum = 100;
    bool answer = false;
    int choice = 0;
};

} // namespace model
