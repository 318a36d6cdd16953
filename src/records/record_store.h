#pragma once

#include "records/chain.h"
#include "records/item.h"
#include "records/record_check.h"
#include "records/record_types.h"
#include "records/server_url.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class QSettings;
class QSqlDatabase;
class QThread;

namespace records {

namespace detail {
class ItemWriter;
class JournalFile;
class Forwarder;
} // namespace detail

struct StoreConfig {
    // The bench's SQLite database; empty: defaultLocalPath().
    QString localPath;
    // The factory's PostgreSQL database, postgresql://user@host[:port]/database;
    // empty: records stay on the bench. Never with a password (see parseServerUrl).
    // Records made while no server was set stay on the bench.
    QString serverUrl;
    // The bench's signing key (see chain.h); empty: BenchKey::defaultPath().
    QString keyPath;
    // How long a write waits for another program's write to the same file.
    int busyTimeoutMs = 2000;
    // How often a queue that could not be written or sent is tried again.
    int retryIntervalMs = 30000;
    int connectTimeoutS = 5;
    // The free bytes of the disk that holds folder, -1 when they cannot be
    // told; nullptr: the system's count. Tests give a disk of their own.
    qint64 (*freeBytes)(const QString &folder) = nullptr;

    // records.sqlite in the user's data folder for this application.
    static QString defaultLocalPath();
    // From the keys "records/databaseUrl" and "records/localPath".
    static StoreConfig fromSettings(const QSettings &settings);
};

// The calibration records: one per board per connection, each a header and
// the events that follow it, written as they happen and never changed.
//
// Every begun record and every event is committed to the bench's SQLite
// database before the call returns (WAL, full sync: a closed program or a
// power cut keeps it). With a server configured, the same items are queued in
// the bench's database and a background thread sends them to PostgreSQL in
// order, each exactly once; while the server is away they wait, and go out
// when it is back (retry timer, retryNow()). If even the bench's database
// cannot be written (locked, full, unwritable folder), the items go, in
// order, to a journal in a private folder beside the database (see
// journal_file.h: 0700 folder, 0600 file, each item synced and read back),
// and from the journal into the database at the next retry or the next
// time it opens; only when even that fails do they wait in memory. Nothing
// goes to the shared temporary folder.
//
// Before work that changes a board the caller asks refusal(): a store that
// cannot keep evidence now (a newer program's database, a server address
// that was refused, a damaged file, a full disk, a database locked beyond
// the busy bound or unwritable, a database that is not the one this bench
// kept) says why, and the work does not start. Reading still works.
//
// The bench remembers its database's id in a file beside it (the
// database's name + ".bench-id", 0600). When the database at the path has
// another id (it was deleted and made anew, or replaced), the store says so
// and refuses board-changing work until acceptNewStore().
//
// Nothing here throws or stops the caller: a problem becomes a message
// (lastError(), errorOccurred()) and the items are kept. Corrections are
// new records that name the one they correct.
//
// One store per program, used from the thread that made it.
class RecordStore : public QObject {
    Q_OBJECT
public:
    explicit RecordStore(const StoreConfig &config, QObject *parent = nullptr);
    ~RecordStore() override;

    // Starts a record and returns its uuid; empty (and lastError() says why)
    // only when the database is read-only or correctsRecord is not a uuid.
    QString beginRecord(const RecordHeader &header);
    // Adds an event to a record begun by this store; false (and lastError()
    // says why) when the record is unknown or the database is read-only.
    bool append(const QString &recordUuid, const Event &event);
    // Takes up a record of this bench's database again (a scripted
    // calibration whose steps are separate runs of the command line): the
    // events appended from now on follow its last one. Records stay
    // append-only. The record as it is; nothing when the bench's database
    // does not hold it (notFound set) or cannot be read (error says why).
    std::optional<Record> continueRecord(const QString &recordUuid, QString *error = nullptr, bool *notFound = nullptr);

    // The bench's database was made by a newer program: records are read,
    // not written.
    bool readOnly() const { return !readOnlyMessage_.isEmpty(); }
    // Why this store cannot take the evidence of board-changing work now,
    // one cause a line; empty when it can. Asks the database (a write lock
    // taken and given back at once, the free space of its disk).
    QString refusal();
    // The operator accepts that the database at the path is not the one the
    // bench kept before (deleted, replaced): it becomes the bench's. False
    // (and *error) when the database cannot be opened or the id not kept.
    bool acceptNewStore(QString *error = nullptr);
    // What PRAGMA quick_check found damaged when the database opened; empty
    // when it is sound (or was not opened).
    QString damage() const { return corruptProblem_; }
    // The id the bench's database names itself with; empty until opened.
    QString databaseId() const { return databaseId_; }
    // The same, opening the bench's database first; empty when it cannot be.
    QString openedDatabaseId()
    {
        ensureLocal();
        return databaseId_;
    }
    // The journal this store wrote to while the database failed; empty when none.
    QString journalPath() const;
    // The file beside the database that remembers its id.
    static QString benchIdPath(const QString &databasePath);
    bool usesServer() const { return server_.has_value(); }
    // What is wrong now, one problem per line; empty when all is well.
    QString lastError() const;
    // Items (headers and events) not yet in their final database: waiting in
    // memory for the bench's database, and, with a server, waiting to be sent.
    int pendingForward() const;
    // Of those, the ones only in memory.
    int unsaved() const { return int(memory_.size()); }
    // Writes what waits in memory and sends what waits for the server now.
    void retryNow();
    // Whether this store has begun a record or added an event.
    bool recordedSomething() const { return recorded_; }
    // With a server: sends what waits and returns once nothing does, or
    // after about timeoutMs, whatever the server does; returns
    // pendingForward() then. Without a server it returns at once.
    int waitForForwarding(int timeoutMs);

    QString localPath() const { return localPath_; }

    // The history: the server's records when there is one and it answers,
    // with this bench's records that still wait to be sent merged in (as
    // the bench has them, Summary::pending), else the bench's own
    // (Page::fromServer, Page::error say which and why). offset and limit
    // (at most 1000) page through the records, newest first.
    Page list(const Filter &filter, int offset, int limit);
    // Every record the filter selects, as list() gives them, in one read:
    // for counting over the whole history (a page at a time would read
    // the rows before each page again).
    Page listAll(const Filter &filter);
    // The station each record started in [from, to) was calibrated at (the
    // name its last "station" event gives), by record uuid, from the
    // database list() read (fromServer: the server's, and the bench's for
    // what it still holds). False (and error says why) when it could not
    // be read.
    bool stations(const QDateTime &from, const QDateTime &to, bool fromServer, QHash<QString, QString> *stations,
                  QString *error);
    // One record with all its events; nullopt when there is none (error
    // says why if it could not be read).
    std::optional<Record> record(const QString &uuid, QString *error = nullptr);

    // The certificate number of the record, given by this bench's database:
    // the one it was given before, else the next of prefix
    // ("<prefix>-000001", ...), kept at once. The same record always gets
    // the same number. Empty (and error says why) when the database cannot
    // give one (it cannot be opened, is read-only or damaged).
    QString certificateNumber(const QString &recordUuid, const QString &prefix, QString *error = nullptr);

    // Verifies every record of the bench's database, and of the server's
    // when there is one and it answers: hash chains, signatures, the
    // history's marks, the outbox (see record_check.h).
    CheckReport check();
    // The same for a few records (a page of the history), in whichever
    // database list() read them from.
    CheckReport checkRecords(const QStringList &uuids, bool fromServer);

signals:
    // A new problem; the same problem is not repeated at every event.
    void errorOccurred(const QString &message);
    // pendingForward() changed.
    void queueChanged(int pending);

private:
    bool ensureLocal();
    void closeLocal();
    bool writeToLocal(const detail::Item &item, QString *error);
    void saveJournals();
    void checkIdentity(const QSqlDatabase &db);
    void applyOpenMarks(QList<Summary> &rows) const;
    std::optional<Record> readAnyRecord(const QString &uuid, QString *error);
    void flushMemory();
    void enqueue(detail::Item item);
    void kickForwarder();
    void recountOutbox();
    void onForwardProgress(qint64 pending, const QString &error, bool reachable);
    bool ensureServerQuery(QString *error);
    Page listRows(const Filter &filter, int offset, int limit);
    Page serverPageWithPending(const QSqlDatabase &server, const Filter &filter, int offset, int limit);
    void closeServerQuery();
    void setProblem(QString &slot, const QString &text);
    void announceQueue();

    QString localPath_;
    QString keyPath_;
    std::optional<detail::BenchKey> benchKey_;
    int busyTimeoutMs_;
    std::optional<ServerAddress> server_;
    int connectTimeoutS_;
    qint64 (*freeBytes_)(const QString &folder);
    QString programVersion_;
    QString connectionPrefix_;

    bool localOpen_ = false;
    std::unique_ptr<detail::ItemWriter> localWriter_;
    QList<detail::Item> memory_;
    QHash<QString, int> nextSeq_;

    detail::Forwarder *forwarder_ = nullptr;
    QThread *forwardThread_ = nullptr;
    qint64 outboxPending_ = 0;
    bool serverReachable_ = true;
    bool serverQueryOpen_ = false;

    QString configProblem_;
    QString readOnlyMessage_;
    QString localProblem_;
    QString serverProblem_;
    QString journalProblem_;
    QString corruptProblem_;
    QString replacedProblem_;
    QString databaseId_;
    bool urlConfigured_ = false;
    bool integrityChecked_ = false;
    // Once one item went to the journal, the rest follow it there until it
    // is saved in the database, so that their order holds.
    bool journalActive_ = false;
    std::unique_ptr<detail::JournalFile> journal_;
    // The records begun or continued here and not yet ended: open, not
    // interrupted.
    QSet<QString> openHere_;
    QString keyProblem_;
    QString refusal_; // why the last call was refused
    int announcedPending_ = 0;
    bool recorded_ = false;
    QTimer retryTimer_;
};

// The records as CSV (RFC 4180: comma separated, CRLF line ends, fields with
// a comma, quote or line break in quotes, quotes doubled), one line per event
// with its record's header repeated, and one line for a record without
// events. UTF-8; withBom puts a byte-order mark first, which spreadsheet
// programs need to read Chinese text correctly. A cell beginning with = + -
// @, a tab or a carriage return gets a single quote in front, so that a
// spreadsheet program shows it as text and never runs it as a formula; the
// column corrected_by says "corrected by <operator> <uuid> <time>".
QByteArray toCsv(const QList<Record> &records, bool withBom = false);

} // namespace records
