#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace records {

// The kinds of event a record holds. The store keeps any kind it is given;
// these are the ones the program writes and the history understands.
namespace kind {
inline constexpr char AsFoundImage[] = "as-found-image";    // the board's parameters as read on arrival
inline constexpr char AsLeftImage[] = "as-left-image";      // ... and as written when done
inline constexpr char DacCalibration[] = "dac-calibration"; // measured currents, codes before and after
inline constexpr char Collect[] = "collect";                // point, standard value, collected value
inline constexpr char Normalisation[] = "normalisation";
inline constexpr char ApplyParameters[] = "apply-parameters";
inline constexpr char WriteAll[] = "write-all"; // with the verification result of the write
// A verification run with every reading. Its data holds
//   "as": "found" or "left"   which state of the board was verified
//   "passed": true/false      the run's overall result
//   "tolerance", "points": [{ "percent", "reference", "expected", "measured",
//     "loopCurrent", "expectedCurrent", "errorPercent", "currentErrorPercent",
//     "passed" }, ...]
// Only "as", "completed" and "passed" are read by the store (for the
// verdict); a run whose "passed" is missing or not a boolean counts as
// failed, one whose "as" is neither "found" nor "left" or that says it was
// not completed gives no verdict.
inline constexpr char Verification[] = "verification";
inline constexpr char Ended[] = "ended"; // the connection to the board ended
// A correction record's first event: {"reason", "changes": [{"field", "old", "new"}, ...]}.
inline constexpr char Correction[] = "correction";
// A setting changed: {"setting", "old", "new", "reason"}; a secret's value is
// never kept: {"setting", "changed": true, "reason"}.
inline constexpr char ConfigurationChanged[] = "configuration-changed";
// Written and committed before the first exchange that changes the board (and
// before a verification's first point): {"operation": "write-all" |
// "apply-parameters" | "dac-calibration" | "collect" | "normalisation" |
// "verification", and what is planned: "fields" (key -> text to write), or
// "points", "valueTolerance", "currentTolerance", or the DAC targets}.
inline constexpr char OperationStarted[] = "operation-started";
// One point of a running verification, or one DAC reading, as it is measured.
inline constexpr char VerificationPoint[] = "verification-point";
inline constexpr char DacReading[] = "dac-reading";
// The program was told to stop (a signal) while the record was open:
// {"signal": "SIGINT" | "SIGTERM" | "SIGHUP"}; an "ended" event follows.
inline constexpr char Interrupted[] = "interrupted";
// A signature of the finished record by a reviewer: {"meaning": "reviewed" or
// "approved", "by", "printedName", "role"}; "selfApproval": true when the
// performer approved their own work on a bench that allows it.
inline constexpr char Review[] = "review";
} // namespace kind

// The product type of the bench's configuration records: each change of a
// setting that decides a calibration's outcome (tolerances, verification
// points, records URL, access code, operator) is a record of its own with
// this product type and no board, holding "configuration-changed" events,
// so that it is kept, chained and forwarded like any other record. The
// history of calibrations leaves them out (Filter::configuration).
inline constexpr char kConfigurationProduct[] = "configuration";

// Text from a record made safe for a terminal or a line of text: control
// characters (C0, DEL, C1), line and paragraph separators and bidirectional
// controls become escapes (\n, \t, \r, \x1b, \u202e), and, when
// escapeBackslash is set, a backslash becomes \\ so that an escape in a
// name cannot pass for one made here. Everything else stays as it is.
QString printable(const QString &text, bool escapeBackslash = true);

// "corrected by <operator> <uuid> <time>" (UTC, ISO 8601); empty when uuid is empty.
QString correctedByText(const QString &uuid, const QString &operatorName, const QDateTime &at);

// A record is interrupted when it holds an "interrupted" event, or when it
// has no "ended" event and no program holds it open. A program holds open
// the records its store began (or continued) and has not ended; the store
// knows only its own, so a record another program is still writing shows
// as interrupted to a third one until that program ends it (its "ended"
// event comes with the end of every run, and the killed run never writes
// one).

// A record's verdict: its last as-left verification passed or failed, or it
// had none. The same for the as-found verifications.
enum class Verdict { None, Pass, Fail };

QString verdictText(Verdict verdict); // "none", "pass", "fail"

// Why a person's name (an operator, a user, a reviewer) cannot go into a
// record; empty when it can. A record is evidence and its names are printed
// and exported: no empty name, no control characters (C0, C1, line and
// paragraph separators), no bidirectional or other format characters that
// would make a name read differently from what is stored, at most
// kMaxNameLength characters. Judged on the trimmed name: callers store
// name.trimmed().
inline constexpr int kMaxNameLength = 64;
QString operatorNameProblem(const QString &name);

// An event's data as the program now writes it. Events stored before the
// board's parameters had names key them by their old keys ("fields" of a
// read all, write all or as-found image, "codes" of apply parameters,
// "values" of a normalisation); they are read with the names instead, so
// that old and new records show and export alike. The stored text is not
// changed. Keys that are no parameter's old key stay as they are.
QJsonObject withParameterNames(const QJsonObject &data);

struct RecordHeader {
    QString boardId;
    QString productType;
    QString toolVersion;    // the tool's "VER" reply
    QString programVersion; // empty: the application's version
    QString hostName;       // empty: this machine's host name
    QString operatorName;
    QString operatorRole;   // the signed-in user's role; empty on a bench without users
    QString osUser;         // empty: the account this program runs under
    QDateTime startedAt;    // invalid: now
    QString correctsRecord; // uuid of the record this one corrects, or empty
};

struct Event {
    QString kind;
    QDateTime at; // invalid: now
    QJsonObject data;
    int seq = 0; // set by the store: 1, 2, ... within the record
    // When the factory's server received it, by the server's clock; invalid
    // when read from the bench's database (or received before the server
    // stamped receipts).
    QDateTime receivedAt{};
};

struct Record {
    QString uuid;
    RecordHeader header;
    QList<Event> events; // in the order they happened
    Verdict verdict = Verdict::None;
    Verdict asFound = Verdict::None;
    // The newest record that corrects this one, who made it and when; empty
    // and invalid when none does.
    QString correctedBy;
    QString correctedByOperator;
    QDateTime correctedAt;
    QDateTime receivedAt;     // the header's receipt on the server, as Event::receivedAt
    bool interrupted = false; // see above
};

// One line of the history list.
struct Summary {
    QString uuid;
    RecordHeader header;
    QDateTime endedAt; // invalid while the record has no "ended" event
    Verdict verdict = Verdict::None;
    Verdict asFound = Verdict::None;
    QString correctedBy;         // the newest record that corrects this one, or empty
    QString correctedByOperator; // ... who made it
    QDateTime correctedAt;       // ... and when it was begun
    // In a list from the server: the record (or some of its events) is still
    // only on this bench, waiting to be sent; the line is the bench's.
    bool pending = false;
    bool interrupted = false; // see above
};

struct Filter {
    QString boardId;      // exact; empty: any board
    QString operatorName; // exact; empty: anyone
    QDateTime from;       // records started at or after; invalid: no bound
    QDateTime to;         // records started before; invalid: no bound
    std::optional<Verdict> verdict;
    // false: the calibration records; true: the configuration records only.
    bool configuration = false;
    // exact; empty: any. Only the records with a verification that named
    // this reference standard (a recall), finished or not.
    QString referenceSerial;
};

// One page of the history, newest record first.
struct Page {
    QList<Summary> rows;
    qint64 total = 0;        // records matching the filter on all pages
    bool fromServer = false; // false: the records kept on this bench
    QString error;           // why the page is empty or only local; empty when all went well
};

} // namespace records
