/*
 * Keeps calibration records on the bench and passes them to a server. Each new header or event
 * becomes an Item that waits in memory_ until it is written to the bench's SQLite database, one
 * transaction per item, through an ItemWriter. When that write fails, the item goes to a journal
 * file beside the database until the database can be written again; when the server address is
 * configured, the writer also queues each item in an outbox that a Forwarder on its own thread
 * sends. Reads prefer the server through a separate "-query" connection, merge in what still waits
 * on the bench, and fall back to the bench's "-local" connection. Problems live in separate text
 * slots that setProblem reports and lastError joins, and a timer drives retryNow until everything
 * is saved.
 */
#include "records/record_store.h"

#include "records/certificate_numbers.h"
#include "records/chain.h"
#include "records/connections.h"
#include "records/forwarder.h"
#include "records/journal_file.h"
#include "records/record_check.h"
#include "records/record_sql.h"
#include "records/schema.h"
#include "records/sql_util.h"
#include "records/tr.h"
#include "records/users.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTimeZone>
#include <QUuid>

#include <atomic>
#include <limits>

#include <sys/statvfs.h>
#include <unistd.h>

// The category every warning and critical message of the store is logged under.
Q_LOGGING_CATEGORY(lcRecords, "vm8kp.records")

namespace records {

using namespace detail;

namespace {

// How long closing the program waits for a send in progress to give up.
constexpr int kStopWaitMs = 1000;
// Upper bound on a page that list() hands out; listAll() bypasses it by calling listRows directly.
constexpr int kMaxPageRows = 1000;
// Below this much free space on the database's disk a board-changing
// operation is not begun: its record might not fit.
constexpr qint64 kMinFreeBytes = 1024 * 1024;

// The space this account may still fill on the disk that holds folder.
qint64 systemFreeBytes(const QString &folder)
{
    // Zero-initialised so no field is read uninitialised if the call fails part way.
    struct statvfs fs {};
    // A failed query yields -1, which refusal() treats as "unknown" and does not count as a full
    // disk.
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    // f_bavail counts only the blocks open to unprivileged users, in units of f_frsize: for
    // example, 2048 blocks of 4096 bytes give 8,388,608 bytes.
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

// Gives each store its own Qt connection names, so two stores in one process never share a
// connection. The atomic counter lets stores be made on any thread: the first gets
// "vm8kp-records-1", whose connections are then "vm8kp-records-1-local" and
// "vm8kp-records-1-query".
QString nextConnectionPrefix()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("vm8kp-records-%1").arg(++counter);
}

QDateTime nowUtc()
{
    return QDateTime::currentDateTimeUtc();
}

} // namespace

// Falls back to a dot folder in the home directory when Qt reports no application data location.
QString StoreConfig::defaultLocalPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.vm8kp");
    return folder + QStringLiteral("/records.sqlite");
}

// Reads only the server address and the database path; every other StoreConfig field keeps its
// default.
StoreConfig StoreConfig::fromSettings(const QSettings &settings)
{
    StoreConfig config;
    config.serverUrl = settings.value(QStringLiteral("records/databaseUrl")).toString();
    config.localPath = settings.value(QStringLiteral("records/localPath")).toString();
    return config;
}

// freeBytes_ can be replaced through the config; otherwise statvfs answers. A negative busy
// timeout is raised to 0.
RecordStore::RecordStore(const StoreConfig &config, QObject *parent)
    : QObject(parent),
      localPath_(config.localPath.isEmpty() ? StoreConfig::defaultLocalPath() : config.localPath),
      keyPath_(config.keyPath.isEmpty() ? BenchKey::defaultPath() : config.keyPath),
      busyTimeoutMs_(qMax(0, config.busyTimeoutMs)),
      connectTimeoutS_(config.connectTimeoutS),
      freeBytes_(config.freeBytes ? config.freeBytes : systemFreeBytes),
      programVersion_(QCoreApplication::applicationVersion()),
      connectionPrefix_(nextConnectionPrefix())
{
    // urlConfigured_ stays true even when the address does not parse, so items are still queued in
    // the outbox. server_ stays empty in that case, so no forwarder is started and the server is
    // never asked.
    urlConfigured_ = !config.serverUrl.trimmed().isEmpty();
    if (urlConfigured_) {
        QString error;
        server_ = parseServerUrl(config.serverUrl, &error);
        if (!server_)
            configProblem_ = error + QStringLiteral(" Records are kept on this bench only.");
    }

    // A database that does not open here is not fatal: the problem lands in localProblem_, and the
    // retry timer tries again.
    ensureLocal();

    if (server_) {
        Forwarder::Settings settings;
        settings.localPath = localPath_;
        settings.server = *server_;
        settings.busyTimeoutMs = busyTimeoutMs_;
        settings.connectTimeoutS = connectTimeoutS_;
        settings.programVersion = programVersion_;
        settings.connectionPrefix = connectionPrefix_;
        // The forwarder lives on its own thread and is deleted there through deleteLater once the
        // thread finishes. Its progress signal crosses threads, so onForwardProgress runs in this
        // object's thread.
        forwardThread_ = new QThread;
        forwardThread_->setObjectName(QStringLiteral("vm8kp-records-forward"));
        forwarder_ = new Forwarder(settings);
        forwarder_->moveToThread(forwardThread_);
        connect(forwardThread_, &QThread::finished, forwarder_, &QObject::deleteLater);
        connect(forwarder_, &Forwarder::progress, this, &RecordStore::onForwardProgress);
        forwardThread_->start();
        // Whatever an earlier run left in the outbox goes out now.
        kickForwarder();
    }

    // Raised to at least 1 ms, so a zero or negative setting does not make a timer that fires on
    // every idle pass.
    retryTimer_.setInterval(qMax(1, config.retryIntervalMs));
    connect(&retryTimer_, &QTimer::timeout, this, &RecordStore::retryNow);
    retryTimer_.start();
}

// Makes one last attempt to save what waits in memory before anything is closed, then logs
// whatever is only in the journal or only in memory.
RecordStore::~RecordStore()
{
    retryTimer_.stop();
    flushMemory();
    if (journalActive_) {
        qCWarning(lcRecords,
                  "calibration record items could not be saved in %s (%s); they wait in %s "
                  "and are saved when the database next opens",
                  qPrintable(localPath_), qPrintable(localProblem_), qPrintable(journalPath()));
    }
    if (!memory_.isEmpty()) {
        qCCritical(lcRecords,
                   "%d calibration record item(s) could not be saved in %s nor in its journal (%s) and are lost",
                   int(memory_.size()), qPrintable(localPath_), qPrintable(localProblem_));
    }
    // The forwarder is asked to stop before its thread's event loop is told to quit. Either way
    // both pointers are cleared, so nothing later touches them.
    if (forwardThread_) {
        forwarder_->requestStop();
        forwardThread_->quit();
        if (forwardThread_->wait(kStopWaitMs)) {
            delete forwardThread_;
        } else {
            // A send blocked on the network; the program ends regardless and
            // what was not acknowledged is sent at the next start.
            qCWarning(lcRecords, "the records server did not answer in time; leaving its thread behind");
        }
        forwarder_ = nullptr;
        forwardThread_ = nullptr;
    }
    // The query connection is closed before the local one; the local writer is released inside
    // closeLocal.
    closeServerQuery();
    closeLocal();
}

// Joins every non-empty problem slot, one per line, in this fixed order.
QString RecordStore::lastError() const
{
    QStringList problems;
    for (const QString *p : {&configProblem_, &readOnlyMessage_, &corruptProblem_, &replacedProblem_, &localProblem_,
                             &keyProblem_, &journalProblem_, &serverProblem_, &refusal_}) {
        if (!p->isEmpty())
            problems << *p;
    }
    return problems.join(QLatin1Char('\n'));
}

// Items still in memory count always, while the outbox count is added only when a server is
// configured; items already in the journal are not counted.
int RecordStore::pendingForward() const
{
    return int(memory_.size() + (server_ ? outboxPending_ : 0));
}

// Emits only when the text changes, so a failure repeated on every retry tick is reported once.
// Clearing a slot with an empty text emits nothing.
void RecordStore::setProblem(QString &slot, const QString &text)
{
    if (slot == text)
        return;
    slot = text;
    if (!text.isEmpty()) {
        qCWarning(lcRecords, "%s", qPrintable(text));
        emit errorOccurred(text);
    }
}

// Emits queueChanged only when the count differs from the last one announced.
void RecordStore::announceQueue()
{
    const int pending = pendingForward();
    if (pending == announcedPending_)
        return;
    announcedPending_ = pending;
    emit queueChanged(pending);
}

// Opening means: open the file, migrate its schema, restrict its permissions, count the outbox,
// check integrity once, then (unless the schema is newer than this program) check the database's
// identity, load the bench key, make the writer and import journals. It returns true even for a
// newer or damaged database; readOnlyMessage_ and corruptProblem_ then stop writes.
bool RecordStore::ensureLocal()
{
    if (localOpen_)
        return true;
    const QString name = connectionPrefix_ + QStringLiteral("-local");
    QString error;
    if (!openSqlite(name, localPath_, busyTimeoutMs_, &error)) {
        setProblem(localProblem_, error);
        return false;
    }
    // A migration failure drops the connection, so the next call starts from scratch.
    const SchemaCheck schema = migrate(QSqlDatabase::database(name, false), Dialect::Sqlite, programVersion_);
    if (!schema.ok) {
        dropConnection(name);
        setProblem(
            localProblem_,
            QStringLiteral("The records database %1: %2").arg(QDir::toNativeSeparators(localPath_), schema.error));
        return false;
    }
    // Set before checkIdentity, which can call acceptNewStore, so that call does not try to open
    // the database again.
    localOpen_ = true;
    // The file is private to this user (the folder is made by openSqlite).
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFile::exists(localPath_ + suffix))
            QFile::setPermissions(localPath_ + suffix, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    recountOutbox();
    QSqlDatabase db = QSqlDatabase::database(name, false);
    // integrityChecked_ keeps the quick check to one per store, even when the connection is
    // reopened after a failure.
    if (!integrityChecked_) {
        // A damaged page is found before anything is written on top of it.
        integrityChecked_ = true;
        const QString damage = quickCheck(db);
        if (!damage.isEmpty()) {
            setProblem(corruptProblem_, records::Tr::tr("校准记录数据库 %1 已损坏（%2），不能再写入；记录仍可查看。")
                                            .arg(QDir::toNativeSeparators(localPath_), damage));
        }
    }
    // With a newer schema no writer is made and no journal is imported, so this program never
    // writes to that file.
    if (schema.newer()) {
        setProblem(readOnlyMessage_, newerSchemaMessage(QDir::toNativeSeparators(localPath_), schema.version));
    } else {
        checkIdentity(db);
        // The key is loaded once per store; a failed load is tried again on the next open, since
        // benchKey_ stays empty.
        if (!benchKey_) {
            QString keyError;
            benchKey_ = BenchKey::loadOrCreate(keyPath_, &keyError);
            // Records are still kept without the key, unsigned and unchained
            // (the check reports them); losing them would be worse.
            setProblem(keyProblem_, benchKey_ ? QString()
                                              : QStringLiteral("Records cannot be signed: %1. They are kept "
                                                               "unchained and unsigned.")
                                                    .arg(keyError));
        }
        // With a server address given, even one refused, every item is
        // queued for it: once the address is put right, they go out.
        localWriter_ = std::make_unique<ItemWriter>(db, urlConfigured_, benchKey_ ? &*benchKey_ : nullptr);
        // Journal files left by an earlier failure go into the database as soon as the writer
        // exists.
        saveJournals();
    }
    return true;
}

// The remembered identity sits beside the database: for example, "/data/records.sqlite" gives
// "/data/records.sqlite.bench-id".
QString RecordStore::benchIdPath(const QString &databasePath)
{
    return QFileInfo(databasePath).absoluteFilePath() + QStringLiteral(".bench-id");
}

// With no remembered identity file yet, the current database is accepted as the bench's own. A
// file that cannot be opened reads as empty, which never equals a real identity, so it is reported
// as a replaced database. databaseId_ is set only when an identity was read, and journals need it.
void RecordStore::checkIdentity(const QSqlDatabase &db)
{
    QString error;
    const QString id = detail::databaseId(db, &error);
    if (id.isEmpty()) {
        setProblem(
            replacedProblem_,
            records::Tr::tr("校准记录数据库 %1 没有标识（%2）。").arg(QDir::toNativeSeparators(localPath_), error));
        return;
    }
    databaseId_ = id;
    QFile known(benchIdPath(localPath_));
    if (!known.exists()) {
        QString ignored;
        acceptNewStore(&ignored);
        return;
    }
    QByteArray remembered;
    if (known.open(QIODevice::ReadOnly))
        remembered = known.readAll().trimmed();
    if (QString::fromLatin1(remembered) != id) {
        setProblem(replacedProblem_,
                   records::Tr::tr("校准记录数据库 %1 不是本工位原来的数据库（原标识 %2，现为 %3）：它被删除或替换了。"
                                   "确认之前不能进行改写板卡的操作（vm8kp-cli records accept-new-store）。")
                       .arg(QDir::toNativeSeparators(localPath_), QString::fromLatin1(remembered), id));
    } else {
        setProblem(replacedProblem_, QString());
    }
}

// Records the current database's identity as the bench's own. The file is written under a
// temporary name and forced to disk before it takes the place of the old one.
bool RecordStore::acceptNewStore(QString *error)
{
    QString ignored;
    // Callers may pass a null error; the message then goes to a local string nobody reads.
    QString &why = error ? *error : ignored;
    if (databaseId_.isEmpty() && !ensureLocal()) {
        why = localProblem_;
        return false;
    }
    // Still no identity after opening means the database has none or its schema is newer
    // (checkIdentity is then skipped); the matching message is returned.
    if (databaseId_.isEmpty()) {
        why = replacedProblem_.isEmpty() ? readOnlyMessage_ : replacedProblem_;
        return false;
    }
    const QString path = benchIdPath(localPath_);
    const QString temporary = path + QStringLiteral(".new");
    // A leftover from an earlier failed attempt is removed first, because NewOnly refuses a file
    // that already exists.
    QFile::remove(temporary);
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(databaseId_.toLatin1() + '\n') < 0 || !file.flush() || ::fsync(file.handle()) != 0) {
        why = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(temporary), file.errorString());
        file.close();
        QFile::remove(temporary);
        return false;
    }
    file.close();
    // QFile::rename does not replace an existing file, so the old one is removed first.
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        why = QStringLiteral("%1 could not be written").arg(QDir::toNativeSeparators(path));
        return false;
    }
    replacedProblem_.clear();
    return true;
}

QString RecordStore::journalPath() const
{
    return journal_ ? journal_->path() : QString();
}

// Journals are read against databaseId_, so without an identity, or without a writer, nothing is
// imported.
void RecordStore::saveJournals()
{
    if (!localWriter_ || databaseId_.isEmpty())
        return;
    QStringList problems;
    bool saved = false;
    for (const QString &file : findJournals(localPath_)) {
        QList<Item> items;
        QString error;
        const bool readable = readJournal(file, databaseId_, &items, &error);
        if (!readable) {
            // Not this bench's own (another database's, another user's, open
            // to others): never taken in, left where it is.
            problems
                << records::Tr::tr("日志文件 %1 未导入（%2），保留原处。").arg(QDir::toNativeSeparators(file), error);
            continue;
        }
        bool ok = true;
        // Stops at the first item that fails. The items before it are already committed, and
        // writing them again next time changes nothing, because the writer leaves an item that is
        // already present alone.
        for (qsizetype i = 0; ok && i < items.size(); ++i)
            ok = writeToLocal(items[i], &error);
        // Saving twice changes nothing, so a file is removed only once all of
        // it is in the database, and tried again next time otherwise.
        if (ok && QFile::remove(file)) {
            saved = true;
            // When the imported file is the journal this store was writing, the store stops using
            // it, so the next failure starts a fresh journal.
            if (journal_ && journal_->path() == file) {
                journal_.reset();
                journalActive_ = false;
                // What failed is in the database now.
                if (memory_.isEmpty())
                    setProblem(localProblem_, QString());
            }
        } else if (!ok) {
            problems << QStringLiteral("Records waiting in %1 could not be saved in the database (%2); the file is "
                                       "kept and tried again.")
                            .arg(QDir::toNativeSeparators(file), error);
        }
    }
    // Always set, even to empty, so earlier journal problems clear once every file is imported.
    setProblem(journalProblem_, problems.join(QLatin1Char('\n')));
    // Imported items entered the outbox, so the count is refreshed and the forwarder is woken.
    if (saved) {
        recountOutbox();
        kickForwarder();
    }
}

// Returns why a board-changing operation must not begin, or an empty string when nothing stands in
// the way. A configuration problem, a database that does not open, a read-only, damaged or
// replaced database each stop it, as do items that still cannot be saved, a nearly full disk, a
// file or folder that cannot be written, and a write lock that cannot be taken.
QString RecordStore::refusal()
{
    QStringList why;
    if (!configProblem_.isEmpty())
        why << configProblem_;
    if (!ensureLocal()) {
        why << localProblem_;
        return why.join(QLatin1Char('\n'));
    }
    for (const QString *p : {&readOnlyMessage_, &corruptProblem_, &replacedProblem_}) {
        if (!p->isEmpty())
            why << *p;
    }
    // Any problem so far, even only a bad server address, returns before the disk and lock checks
    // run.
    if (!why.isEmpty())
        return why.join(QLatin1Char('\n'));
    // Items still waiting get one save attempt first; only if some are still unsaved afterwards is
    // the operation refused.
    if (!memory_.isEmpty() || journalActive_)
        retryNow();
    if (!memory_.isEmpty() || journalActive_) {
        why << (localProblem_.isEmpty()
                    ? records::Tr::tr("校准记录数据库 %1 暂时不能写入。").arg(QDir::toNativeSeparators(localPath_))
                    : localProblem_);
        return why.join(QLatin1Char('\n'));
    }
    const QString folder = QFileInfo(localPath_).absolutePath();
    // An unknown free space (-1) passes; only a known amount below 1 MiB refuses. For example, 512
    // KiB free refuses.
    if (const qint64 free = freeBytes_(folder); free >= 0 && free < kMinFreeBytes) {
        why << records::Tr::tr("校准记录数据库所在的磁盘（%1）已满。").arg(QDir::toNativeSeparators(folder));
    }
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0
        || ::access(QFile::encodeName(localPath_).constData(), W_OK) != 0) {
        why << records::Tr::tr("校准记录数据库 %1 或其文件夹不可写。").arg(QDir::toNativeSeparators(localPath_));
    } else {
        // The write lock, within the busy bound, and given back at once.
        const QSqlDatabase db = QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-local"), false);
        QString error;
        // BEGIN IMMEDIATE takes SQLite's write lock at once, so a lock held by another program
        // shows here rather than halfway through the operation.
        if (!execute(db, QStringLiteral("BEGIN IMMEDIATE"), &error)) {
            why << records::Tr::tr("校准记录数据库 %1 不能写入（%2）。")
                       .arg(QDir::toNativeSeparators(localPath_), error);
        } else {
            execute(db, QStringLiteral("ROLLBACK"), &error);
        }
    }
    return why.join(QLatin1Char('\n'));
}

// The writer's prepared queries use this connection, so the writer is released before the
// connection is dropped.
void RecordStore::closeLocal()
{
    localWriter_.reset();
    if (localOpen_)
        dropConnection(connectionPrefix_ + QStringLiteral("-local"));
    localOpen_ = false;
}

// Writes a single item in its own transaction. It works on a copy because insert fills in the
// item's link, and the queued item must stay as it was, so that a retry or the journal gets the
// original.
bool RecordStore::writeToLocal(const Item &queued, QString *error)
{
    Item item = queued;
    const QSqlDatabase db = QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-local"), false);
    // BEGIN IMMEDIATE takes the write lock before the insert, so a busy database fails here and
    // nothing is half written.
    if (!execute(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    if (localWriter_->insert(item, error) && execute(db, QStringLiteral("COMMIT"), error))
        return true;
    QString ignored;
    // The rollback's own error is dropped, so the caller sees the first failure.
    execute(db, QStringLiteral("ROLLBACK"), &ignored);
    return false;
}

// Moves memory_ to the database, or, once the database has failed, to the journal, keeping order.
// Example: memory holds A, B, C; A is written, B fails, so B and C go to the journal, and
// journalActive_ then sends a later D to the journal behind them rather than into the database
// ahead of them. A read-only database keeps everything in memory.
void RecordStore::flushMemory()
{
    if (memory_.isEmpty() || readOnly()) {
        announceQueue();
        return;
    }
    // A database that cannot even be opened keeps the items in memory,
    // unless it was open before: then they go to its journal.
    const bool local = !journalActive_ && ensureLocal();
    // A database that never opened has no known identity, and a journal needs one, so the items
    // stay in memory.
    if (!local && !journalActive_ && databaseId_.isEmpty()) {
        announceQueue();
        return;
    }
    bool wrote = false;
    QString error;
    while (!memory_.isEmpty()) {
        if (local && !journalActive_ && writeToLocal(memory_.constFirst(), &error)) {
            memory_.removeFirst();
            wrote = true;
            // Mirrors the outbox row the writer just added, so the count is right without a query.
            if (server_)
                ++outboxPending_;
            continue;
        }
        if (local && !journalActive_) {
            setProblem(localProblem_,
                       QStringLiteral("Records could not be saved in %1: %2. They go to a journal beside it and "
                                      "are saved as soon as the database can be written.")
                           .arg(QDir::toNativeSeparators(localPath_), error));
            // The next attempt starts on a fresh connection, whatever broke.
            closeLocal();
        }
        // The database failed: the journal keeps the items, in order.
        if (databaseId_.isEmpty())
            break;
        if (!journal_)
            journal_ = std::make_unique<JournalFile>(localPath_, databaseId_);
        QString journalError;
        // Only the first item is written to the journal and removed from memory each pass, so a
        // failure leaves that item and all after it in memory.
        if (!journal_->append(memory_.constFirst(), &journalError)) {
            setProblem(journalProblem_, QStringLiteral("Records could not be written to the journal either (%1); they "
                                                       "are kept in memory.")
                                            .arg(journalError));
            // Set even on failure, so later items do not go to the database ahead of this one.
            journalActive_ = true;
            break;
        }
        journalActive_ = true;
        memory_.removeFirst();
    }
    // localProblem_ is cleared only when nothing waits outside the database.
    if (memory_.isEmpty() && !journalActive_)
        setProblem(localProblem_, QString());
    if (wrote)
        kickForwarder();
    announceQueue();
}

// Every item passes through memory_, so the order of calls is the order of saving.
void RecordStore::enqueue(Item item)
{
    memory_.append(std::move(item));
    flushMemory();
}

void RecordStore::kickForwarder()
{
    if (forwarder_)
        forwarder_->kick();
}

// Driven by the retry timer. It reopens the database if needed, imports the journal before memory
// so older items come first, then flushes memory and wakes the forwarder.
void RecordStore::retryNow()
{
    if (!localOpen_)
        ensureLocal();
    // What waits in the journal goes into the database first.
    if (journalActive_ && localOpen_ && localWriter_)
        saveJournals();
    flushMemory();
    kickForwarder();
}

// Blocks, while still running events, until nothing is pending or timeoutMs has passed, and
// returns what is still pending. Without a forwarder it returns at once. Each pass runs a local
// event loop that ends on the forwarder's progress signal or after at most 1 s: with timeoutMs
// 2500 and 2000 ms gone, the wake comes after 500 ms.
int RecordStore::waitForForwarding(int timeoutMs)
{
    if (!forwarder_)
        return pendingForward();
    // A failed attempt is tried again after this long (the retry timer's
    // interval is for a program that runs on).
    constexpr int kAgainMs = 1000;
    QElapsedTimer clock;
    clock.start();
    flushMemory();
    while (pendingForward() > 0 && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer wake;
        wake.setSingleShot(true);
        // The store's own slot, connected first, counts before the loop ends.
        connect(forwarder_, &Forwarder::progress, &loop, &QEventLoop::quit);
        connect(&wake, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Raised to at least 1 ms so a timeout that is already spent still gives a valid
        // single-shot interval.
        wake.start(int(qMin<qint64>(kAgainMs, qMax<qint64>(1, timeoutMs - clock.elapsed()))));
        if (!memory_.isEmpty())
            flushMemory();
        kickForwarder();
        loop.exec();
    }
    return pendingForward();
}

// Returns the new record's uuid, or an empty string when the database is read-only or the
// corrected record is not named by a uuid. The header takes seq 0 and events count from 1. The
// uuid is returned even when the item could not yet be saved, since it waits in memory or in the
// journal.
QString RecordStore::beginRecord(const RecordHeader &header)
{
    if (readOnly()) {
        emit errorOccurred(readOnlyMessage_);
        return QString();
    }
    Item item;
    item.header = header;
    if (!header.correctsRecord.isEmpty()) {
        const QUuid corrected = QUuid::fromString(header.correctsRecord);
        if (corrected.isNull()) {
            setProblem(refusal_, QStringLiteral("A correction must name the record it corrects by its uuid; "
                                                "\"%1\" is not one.")
                                     .arg(header.correctsRecord));
            return QString();
        }
        // The corrected uuid is stored without braces, whichever form the caller gave.
        item.header.correctsRecord = corrected.toString(QUuid::WithoutBraces);
    }
    setProblem(refusal_, QString());
    if (item.header.programVersion.isEmpty())
        item.header.programVersion = programVersion_;
    if (item.header.hostName.isEmpty())
        item.header.hostName = QSysInfo::machineHostName();
    if (item.header.osUser.isEmpty())
        item.header.osUser = osUserName();
    if (!item.header.startedAt.isValid())
        item.header.startedAt = nowUtc();
    // A new uuid for every record; nextSeq_ and openHere_ make it one that append accepts.
    item.recordUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    item.seq = 0;
    nextSeq_.insert(item.recordUuid, 1);
    openHere_.insert(item.recordUuid);
    const QString uuid = item.recordUuid;
    recorded_ = true;
    enqueue(std::move(item));
    return uuid;
}

// Adds an event only to a record begun or continued by this store, with the next sequence number.
// An "ended" event removes the record from openHere_ but keeps its counter, so later events are
// still accepted and numbered.
bool RecordStore::append(const QString &recordUuid, const Event &event)
{
    if (readOnly()) {
        emit errorOccurred(readOnlyMessage_);
        return false;
    }
    const auto next = nextSeq_.find(recordUuid);
    if (next == nextSeq_.end()) {
        setProblem(refusal_, QStringLiteral("The record \"%1\" was not begun by this program; events are added "
                                            "only to the records it begins.")
                                 .arg(recordUuid));
        return false;
    }
    setProblem(refusal_, QString());
    Item item;
    item.recordUuid = recordUuid;
    // Post-increment: this event takes the current number, and the next event takes one more.
    item.seq = next.value()++;
    item.event = event;
    item.event.seq = item.seq;
    if (!item.event.at.isValid())
        item.event.at = nowUtc();
    recorded_ = true;
    if (event.kind == QLatin1String(kind::Ended))
        openHere_.remove(recordUuid);
    enqueue(std::move(item));
    return true;
}

// Lets this store add events to a record already in the bench's database. *notFound is true only
// when the record is absent and the read raised no error.
std::optional<Record> RecordStore::continueRecord(const QString &recordUuid, QString *error, bool *notFound)
{
    auto fail = [&](const QString &problem, bool missing) -> std::optional<Record> {
        if (error)
            *error = problem;
        if (notFound)
            *notFound = missing;
        return std::nullopt;
    };
    if (readOnly())
        return fail(readOnlyMessage_, false);
    // Only the bench's own database numbers this record's events; a record
    // of another bench is continued there.
    if (!ensureLocal())
        return fail(localProblem_, false);
    QString problem;
    const std::optional<Record> found = detail::readRecord(
        QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-local"), false), recordUuid, &problem);
    if (!found) {
        if (!problem.isEmpty())
            return fail(problem, false);
        return fail(QStringLiteral("There is no record \"%1\" in this bench's database.").arg(recordUuid), true);
    }
    // The next number is one above the highest event seq, at least 1: events 1, 2 and 5 give 6.
    // Taking the larger of this and the existing counter means a record begun in this run, whose
    // latest items may still wait in memory, never reuses a number.
    int next = 1;
    for (const Event &e : found->events)
        next = qMax(next, e.seq + 1);
    int &seq = nextSeq_[found->uuid];
    seq = qMax(seq, next);
    openHere_.insert(found->uuid);
    if (error)
        error->clear();
    if (notFound)
        *notFound = false;
    return found;
}

// Counts the outbox from the database; on a query error (-1) the previous count stays.
void RecordStore::recountOutbox()
{
    if (!server_ || !localOpen_)
        return;
    QString ignored;
    const qint64 pending = outboxPending(QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-local"), false),
                                         &ignored);
    if (pending >= 0)
        outboxPending_ = pending;
}

void RecordStore::onForwardProgress(qint64 pending, const QString &error, bool reachable)
{
    // The forwarder's count may be older than this program's latest writes
    // (or another program's on the same file); counting here is current.
    if (pending >= 0)
        outboxPending_ = pending;
    recountOutbox();
    // listRows and readAnyRecord ask the server only while this is true, so an unreachable server
    // does not hold up the caller.
    serverReachable_ = reachable;
    setProblem(serverProblem_, error);
    announceQueue();
}

// The query connection is kept open between calls. A server whose schema version is 0 is refused
// with the old-schema message, and any failure drops the connection so the next call reconnects.
bool RecordStore::ensureServerQuery(QString *error)
{
    if (serverQueryOpen_)
        return true;
    const QString name = connectionPrefix_ + QStringLiteral("-query");
    if (!openPostgres(name, *server_, connectTimeoutS_, error))
        return false;
    const SchemaCheck schema = readSchemaVersion(QSqlDatabase::database(name, false), Dialect::Postgres);
    if (!schema.ok || schema.version == 0) {
        *error = schema.ok ? oldServerSchemaMessage(server_->display(), 0) : schema.error;
        dropConnection(name);
        return false;
    }
    serverQueryOpen_ = true;
    return true;
}

void RecordStore::closeServerQuery()
{
    if (serverQueryOpen_)
        dropConnection(connectionPrefix_ + QStringLiteral("-query"));
    serverQueryOpen_ = false;
}

namespace {

// The history's order: newest start first, then uuid.
bool listedBefore(const Summary &a, const Summary &b)
{
    // Ties on the start time fall back to the uuid in descending order, so the order is total and
    // pages do not overlap.
    const qint64 at = a.header.startedAt.toMSecsSinceEpoch();
    const qint64 bt = b.header.startedAt.toMSecsSinceEpoch();
    return at != bt ? at > bt : a.uuid > b.uuid;
}

} // namespace

// The server's page with this bench's unsent records in their places. A
// record the server has in part shows as the bench has it; one the server
// lacks is added where it sorts. The pending records are few (what waits for
// the server), so all of them are read, and the server's page is widened by
// as many rows before the offset as there are pending records the server
// lacks: a record of those that sorts before the first row read lies before
// the page, so each row read knows its place.
Page RecordStore::serverPageWithPending(const QSqlDatabase &server, const Filter &filter, int offset, int limit)
{
    QList<Summary> pending;
    QString localError;
    // A read-only database is not read for pending records, so only the server's rows show.
    if (ensureLocal() && !readOnly()) {
        const Page unsent = listRecords(QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-local"), false),
                                        filter, 0, std::numeric_limits<int>::max(), true);
        pending = unsent.rows;
        localError = unsent.error;
    } else if (!localOpen_) {
        localError = localProblem_;
    }
    QHash<QString, Summary> partlySent;
    QList<Summary> unsentRecords;
    if (!pending.isEmpty()) {
        QStringList uuids;
        for (const Summary &s : std::as_const(pending))
            uuids << s.uuid;
        QString error;
        // Which of the pending records the server already has; an error here fails the whole page
        // so the caller can retry or fall back.
        const QSet<QString> present = recordsPresent(server, uuids, &error);
        if (!error.isEmpty()) {
            Page failed;
            failed.error = error;
            return failed;
        }
        for (Summary s : std::as_const(pending)) {
            // Every bench row is marked pending, both the ones that replace a server row and the
            // ones merged in.
            s.pending = true;
            if (present.contains(s.uuid))
                partlySent.insert(s.uuid, s);
            else
                unsentRecords << s;
        }
    }

    // Example: offset 20, limit 10, 3 records the server lacks. The server is read from row 17 for
    // 13 rows, because at most 3 bench records can sort before its row 20. The merge below relies
    // on the bench rows and the server rows both being in listedBefore order.
    const int extra = int(unsentRecords.size());
    const int first = qMax(0, offset - extra);
    Page fromServer = listRecords(server, filter, first, limit + (offset - first));
    if (!fromServer.error.isEmpty())
        return fromServer;
    Page page;
    page.fromServer = true;
    // The total counts the server's rows plus the bench records it lacks; records the server has
    // in part are already in its total.
    page.total = fromServer.total + extra;
    if (!localError.isEmpty())
        page.error = QStringLiteral("The records still waiting on this bench could not be read (%1); the list "
                                    "shows only what the server has.")
                         .arg(localError);
    // Past the end of the server's rows with the offset widened, no row can be placed, so only the
    // total is returned.
    if (fromServer.rows.isEmpty() && first > 0)
        return page;
    qsizetype j = 0;
    // Bench records that sort before the first server row read lie before position first + j. In
    // the example, if 2 sort before server row 17, counting starts at 19.
    if (first > 0) {
        while (j < unsentRecords.size() && listedBefore(unsentRecords[j], fromServer.rows.constFirst()))
            ++j;
    }
    qint64 position = first + j;
    qsizetype i = 0;
    // Merges the two sorted lists, counting positions from first and keeping only those from
    // offset to offset + limit - 1.
    while (position < qint64(offset) + limit && (i < fromServer.rows.size() || j < unsentRecords.size())) {
        Summary next;
        // A server row is taken when the bench records are used up or the server row sorts first.
        // A bench row the server has in part takes that row's place.
        if (j >= unsentRecords.size()
            || (i < fromServer.rows.size() && listedBefore(fromServer.rows[i], unsentRecords[j]))) {
            next = fromServer.rows[i++];
            if (const auto own = partlySent.constFind(next.uuid); own != partlySent.cend())
                next = own.value();
        } else {
            next = unsentRecords[j++];
        }
        if (position >= offset)
            page.rows.append(next);
        ++position;
    }
    return page;
}

Page RecordStore::list(const Filter &filter, int offset, int limit)
{
    // A negative offset becomes 0 and the limit is held to 0..1000.
    return listRows(filter, qMax(0, offset), qBound(0, limit, kMaxPageRows));
}

Page RecordStore::listAll(const Filter &filter)
{
    return listRows(filter, 0, std::numeric_limits<int>::max());
}

// Asks the server when one is configured and was last reachable, and otherwise, or on failure,
// reads the bench's database. In that case the page's error says the list is the bench's only.
Page RecordStore::listRows(const Filter &filter, int offset, int limit)
{
    QString serverError;
    if (server_ && serverReachable_) {
        // A kept connection may have died with a server restart: one more
        // try on a new one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool wasOpen = serverQueryOpen_;
            if (!ensureServerQuery(&serverError)) {
                // Not again from this thread until the forwarder, which does
                // not hold up the window, has reached the server.
                serverReachable_ = false;
                break;
            }
            QSqlDatabase db = QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-query"), false);
            Page page = serverPageWithPending(db, filter, offset, limit);
            if (page.error.isEmpty()) {
                page.fromServer = true;
                applyOpenMarks(page.rows);
                return page;
            }
            serverError = page.error;
            closeServerQuery();
            if (!wasOpen)
                break;
        }
    } else if (server_) {
        // The forwarder's last error explains why the server was not asked; "it did not answer"
        // stands in when it gave none.
        serverError = serverProblem_.isEmpty() ? QStringLiteral("it did not answer") : serverProblem_;
    }

    Page page;
    if (!ensureLocal()) {
        page.error = localProblem_;
        return page;
    }
    QSqlDatabase db = QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-local"), false);
    page = listRecords(db, filter, offset, limit);
    // A record still open here is not shown as interrupted on the local page either.
    applyOpenMarks(page.rows);
    // A local read error takes precedence over the server's, which is then not mentioned.
    if (!page.error.isEmpty()) {
        page.error = QStringLiteral("The records could not be read from %1: %2")
                         .arg(QDir::toNativeSeparators(localPath_), page.error);
    } else if (!serverError.isEmpty()) {
        page.error = QStringLiteral("The records server could not be asked (%1); the list shows only the "
                                    "records kept on this bench.")
                         .arg(serverError);
    }
    return page;
}

void RecordStore::applyOpenMarks(QList<Summary> &rows) const
{
    // A record still open here has no "ended" event yet: it is not interrupted
    // (unless it says so itself, which ends it).
    for (Summary &row : rows) {
        if (openHere_.contains(row.uuid))
            row.interrupted = false;
    }
}

std::optional<Record> RecordStore::record(const QString &uuid, QString *error)
{
    std::optional<Record> found = readAnyRecord(uuid, error);
    if (found && openHere_.contains(found->uuid))
        found->interrupted = false;
    return found;
}

// Gives a record its certificate number. A read-only or damaged database only returns a number
// already given, and fails otherwise; otherwise the number comes from issueCertificateNumber.
QString RecordStore::certificateNumber(const QString &recordUuid, const QString &prefix, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    if (!ensureLocal())
        return fail(localProblem_);
    const QSqlDatabase db = QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-local"), false);
    QString problem;
    // A number given before is read even from a database this program
    // must not write.
    if (readOnly() || !corruptProblem_.isEmpty()) {
        const QString given = certificateNumberOf(db, recordUuid, &problem);
        if (!given.isEmpty())
            return given;
        return fail(readOnly() ? readOnlyMessage_ : corruptProblem_);
    }
    const QString number = issueCertificateNumber(db, recordUuid, prefix, &problem);
    if (number.isEmpty())
        return fail(records::Tr::tr("证书编号未能取得（%1）。").arg(problem));
    if (error)
        error->clear();
    return number;
}

// Fills *stations with the bench's answers, then lets the server's answers overwrite the same
// uuids. When the bench's database cannot be opened but fromServer is set, the server alone
// answers. *error is written without a null check.
bool RecordStore::stations(const QDateTime &from, const QDateTime &to, bool fromServer,
                           QHash<QString, QString> *stations, QString *error)
{
    QString problem;
    // The bench's own first: the server's answer takes their place for
    // the records it has.
    if (ensureLocal()) {
        if (!readStations(QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-local"), false), from, to,
                          stations, &problem)) {
            *error = problem;
            return false;
        }
    } else if (!fromServer) {
        *error = localProblem_;
        return false;
    }
    if (fromServer) {
        if (!ensureServerQuery(&problem)
            || !readStations(QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-query"), false), from, to,
                             stations, &problem)) {
            // Any server failure drops the query connection, so the next call reconnects.
            closeServerQuery();
            *error = problem;
            return false;
        }
    }
    return true;
}

// Reads a record from the server when it was reachable, and from the bench otherwise or when the
// server lacks it. A failed server connection clears serverReachable_ and falls through to the
// bench. When neither has the record, the result is nullopt with the server's or the bench's
// error, or with an empty error if neither failed.
std::optional<Record> RecordStore::readAnyRecord(const QString &uuid, QString *error)
{
    QString problem;
    const bool askServer = server_ && serverReachable_;
    if (askServer && !ensureServerQuery(&problem))
        serverReachable_ = false;
    if (askServer && serverReachable_) {
        QSqlDatabase db = QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-query"), false);
        std::optional<Record> found = readRecord(db, uuid, &problem);
        if (found) {
            // The server's receipt times; a server without them still
            // shows the record.
            QString ignored;
            readReceipts(db, &*found, &ignored);
            // Events of it still waiting on this bench: the bench's copy is
            // the whole record, with the receipts of what the server has.
            if (ensureLocal()) {
                QSqlDatabase local = QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-local"), false);
                // When the bench still has items of this record to send, its own copy is the
                // complete one. Example: the server holds events 1 to 3, the bench 1 to 5; the
                // result has all five events, with receipt times on 1 to 3.
                if (outboxPendingOf(local, uuid, &ignored) > 0) {
                    if (std::optional<Record> own = readRecord(local, uuid, &ignored)) {
                        own->receivedAt = found->receivedAt;
                        for (Event &e : own->events) {
                            for (const Event &sent : std::as_const(found->events)) {
                                // Receipt times are matched to the bench's events by sequence
                                // number.
                                if (sent.seq == e.seq)
                                    e.receivedAt = sent.receivedAt;
                            }
                        }
                        found = std::move(own);
                    }
                }
            }
            if (error)
                error->clear();
            return found;
        }
        // Only a real error drops the query connection; a record the server simply lacks leaves it
        // open.
        if (!problem.isEmpty())
            closeServerQuery();
    }
    // Not on the server (yet): it may still wait in the bench's outbox.
    if (ensureLocal()) {
        QSqlDatabase db = QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-local"), false);
        QString localProblem;
        std::optional<Record> found = readRecord(db, uuid, &localProblem);
        if (found) {
            if (error)
                error->clear();
            return found;
        }
        // The bench's error replaces the server's only when there is one, so a record the bench
        // simply lacks still reports the server's problem.
        if (!localProblem.isEmpty())
            problem = localProblem;
    } else {
        problem = localProblem_;
    }
    if (error)
        *error = problem;
    return std::nullopt;
}

// Checks the bench's whole database, with its key's id, and the server's when one is configured.
// When both could be read, it also compares what the bench marked as sent against the server. The
// report lists the bench first, then the server.
CheckReport RecordStore::check()
{
    CheckReport report;
    const QString localName = QDir::toNativeSeparators(localPath_);
    DatabaseCheck local;
    if (ensureLocal()) {
        local = checkDatabase(QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-local"), false),
                              Dialect::Sqlite, true, {}, localName, benchKey_ ? benchKey_->id() : QString());
    } else {
        local.where = localName;
        local.error = localProblem_;
    }
    if (server_) {
        DatabaseCheck remote;
        remote.where = server_->display();
        QString problem;
        if (ensureServerQuery(&problem)) {
            const QSqlDatabase db = QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-query"), false);
            remote = checkDatabase(db, Dialect::Postgres, false, {}, server_->display());
            if (remote.read && local.read)
                checkSentAgainstServer(QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-local"), false), db,
                                       local);
            // A server that could not be read gets a fresh connection next time.
            if (!remote.read)
                closeServerQuery();
        } else {
            remote.error = problem;
        }
        report.databases << local << remote;
    } else {
        report.databases << local;
    }
    return report;
}

// Checks just the given records: on the server when fromServer is set and a server is configured,
// and on the bench otherwise. An empty list gives an empty report.
CheckReport RecordStore::checkRecords(const QStringList &uuids, bool fromServer)
{
    CheckReport report;
    if (uuids.isEmpty())
        return report;
    QString problem;
    if (fromServer && server_) {
        DatabaseCheck remote;
        if (ensureServerQuery(&problem))
            remote = checkDatabase(QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-query"), false),
                                   Dialect::Postgres, false, uuids, server_->display());
        else
            remote.error = problem;
        report.databases << remote;
        return report;
    }
    DatabaseCheck local;
    if (ensureLocal())
        local = checkDatabase(QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-local"), false),
                              Dialect::Sqlite, true, uuids, QDir::toNativeSeparators(localPath_),
                              benchKey_ ? benchKey_->id() : QString());
    else
        local.error = localProblem_;
    report.databases << local;
    return report;
}

} // namespace records
