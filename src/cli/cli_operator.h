#pragma once

#include "model/state/operator.h"

#include <QString>
#include <QStringList>

#include <cstdio>

// The command line as the operations' operator: status texts and messages
// go to stderr as the window would show them, the progress is a bar on
// stderr when it is a terminal, and the client never waits for input: a
// yes/no question is answered no, a choice takes its default (the first,
// safe answer; e.g. a collect while the reading moves waits for it to
// settle, and gives up at the operation's own limit), and a wait is never
// cancelled but runs to its end or its limit. Each is written to stderr
// with the answer taken.
class CliOperator : public model::Operator {
public:
    explicit CliOperator(std::FILE *err = stderr);

    void showStatus(const QString &text) override;
    void showProgress(int value, int maximum) override;
    void message(const QString &text) override;
    bool ask(const QString &question) override;
    int choose(const QString &question, const QStringList &answers) override;
    bool keepWaiting(const QString &text, int elapsedMs, int limitMs) override;
    void endWait() override { waitShown_ = false; }

    // Quiet: only messages, no status lines (for --json runs that keep
    // stderr for errors).
    void setQuiet(bool quiet) { quiet_ = quiet; }
    // Messages shown so far (what made the operation stop).
    const QStringList &messages() const { return messages_; }
    // Ends a drawn progress bar's line.
    void finishProgress();

private:
    void writeLine(const QString &text);

    std::FILE *err_;
    bool terminal_ = false;
    bool quiet_ = false;
    bool barShown_ = false;
    bool waitShown_ = false;
    QString lastStatus_;
    QString lastLine_; // the line written last
    QStringList messages_;
};
