#pragma once

#include "records/record_keeper.h"
#include "records/record_store.h"
#include "records/users.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>

class QSettings;

namespace model {
class BoardModel;
}

// The records' store as the command line configures it: the bench's
// settings (records/databaseUrl, records/localPath), with --records URL
// taking the settings' place. What is wrong from the start goes to stderr.
std::unique_ptr<records::RecordStore> openRecordStore(const QSettings &settings, const QString &urlOption,
                                                      std::FILE *err = stderr);

// The record of the board a command works on, as the window writes it:
// begun by the command's read all, ended when the command ends. The
// operator is --operator NAME or the setting records/operator; the client
// never asks.
class CliRecords {
public:
    CliRecords(model::BoardModel &model, records::RecordStore &store, const QString &operatorName,
               std::FILE *err = stderr, const QString &operatorRole = QString());
    // Ends the record and says when items still wait for the server.
    ~CliRecords();

    records::RecordKeeper &keeper() { return keeper_; }

private:
    records::RecordStore &store_;
    records::RecordKeeper keeper_;
    std::FILE *err_;
};

// "records list|show|export": the history, without a tool or a board.
struct RecordsCommand {
    QStringList args; // after "records": the subcommand and its arguments
    bool json = false;
    QString board;
    QString from;
    QString to;
    QString verdict;
    QString operatorName;
    QString limit;       // empty: the default
    QString output;      // -o FILE; empty: stdout
    QString reason;      // --reason, for correct
    QString correctedBy; // who corrects: --operator, else the setting records/operator
    // records review: the meaning ("reviewed", "approved") and the reviewer
    // with the password given for this signature.
    QString meaning;
    QString reviewer;
    QByteArray reviewPassword;
    records::Users *users = nullptr;
    bool allowSelfApproval = false; // the setting records/allowSelfApproval
    // Which filters were given at all (an empty value is still a mistake).
    QStringList given;
};
// Returns the exit status: 0 done, 2 wrong usage (a record that is not
// there included), 3 the records store could not answer (stderr says why).
// With json a failure prints {"ok":false,"exit":N,"error":"..."}.
int runRecordsCommand(const RecordsCommand &command, records::RecordStore &store, std::FILE *out = stdout,
                      std::FILE *err = stderr);

// A date of the record filters (--from, --to): a whole day (the end of a
// range takes all of it) or a moment; nothing when the text is not wholly one.
std::optional<QDateTime> parseRecordDate(const QString &text, bool endOfRange);
