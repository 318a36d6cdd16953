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
    // Ends the record, gives the server up to the forward wait to take it
    // (forwardBeforeExit) and says what still waits.
    ~CliRecords();

    records::RecordKeeper &keeper() { return keeper_; }
    void setForwardWait(int seconds) { forwardWaitS_ = seconds; }

private:
    records::RecordStore &store_;
    records::RecordKeeper keeper_;
    std::FILE *err_;
    int forwardWaitS_ = 0;
};

// The default of --forward-wait, and its largest value.
inline constexpr int kDefaultForwardWaitS = 10;
inline constexpr int kMaxForwardWaitS = 3600;

// Before the command line ends: when this run recorded something and a
// server is set, waits up to waitSeconds (0: not at all) for what the bench
// holds to reach the server, and says on err how many items still wait.
// The records are safe on the bench either way: the exit status stays.
void forwardBeforeExit(records::RecordStore &store, int waitSeconds, std::FILE *err = stderr);

// "records list|show|export|correct|audit|certificate|label|stats": the history, without a tool or a board.
struct RecordsCommand {
    QStringList args; // after "records": the subcommand and its arguments
    bool json = false;
    QString board;
    QString from;
    QString to;
    QString verdict;
    QString operatorName;
    QString reference;   // --reference SERIAL: the records whose verification named it
    QString limit;       // empty: the default
    QString output;      // -o FILE; empty: stdout
    QString reason;      // --reason, for correct
    QStringList sets;    // --set FIELD=VALUE, for correct
    QString correctedBy; // who corrects: --operator, else the setting records/operator
    // records review: the meaning ("reviewed", "approved") and the reviewer
    // with the password given for this signature.
    QString meaning;
    QString reviewer;
    QByteArray reviewPassword;
    records::Users *users = nullptr;
    bool allowSelfApproval = false; // the setting records/allowSelfApproval
    // records certificate: --format pdf|json (empty: pdf), --customer, and
    // the language the command line speaks ("zh", "en").
    QString format;
    QString customer;
    QString language;
    // records stats: --station NAME ("(工作台)": the bench's own records).
    QString station;
    // Which filters were given at all (an empty value is still a mistake).
    QStringList given;
    // server-setup: --print, --apply, --bench-role, --records.
    bool print = false;
    bool apply = false;
    QString benchRole; // empty: records::kDefaultBenchRole
    QString serverUrl;
};
// Returns the exit status: 0 done, 2 wrong usage (a record that is not
// there included), 3 the records store could not answer (stderr says why).
// With json a failure prints {"ok":false,"exit":N,"error":"..."}.
int runRecordsCommand(const RecordsCommand &command, records::RecordStore &store, std::FILE *out = stdout,
                      std::FILE *err = stderr);

// "records server-setup": prints the factory server's setup SQL, or applies
// it (--apply --records URL, as the schema's owner). Opens no store of the
// bench. Exit status as runRecordsCommand; 3 when the server refused.
int runServerSetupCommand(const RecordsCommand &command, std::FILE *out = stdout, std::FILE *err = stderr);

// A date of the record filters (--from, --to): a whole day (the end of a
// range takes all of it) or a moment; nothing when the text is not wholly one.
std::optional<QDateTime> parseRecordDate(const QString &text, bool endOfRange);
