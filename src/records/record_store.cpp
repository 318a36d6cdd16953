#include "records/record_store.h"

#include "records/connections.h"
#include "records/forwarder.h"
#include "records/record_sql.h"
#include "records/rescue_file.h"
#include "records/schema.h"
#include "records/sql_util.h"
#include "records/users.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTimeZone>
#include <QUuid>

#include <atomic>

Q_LOGGING_CATEGORY(lcRecords, "vm8kp.records")

namespace records {

using namespace detail;

namespace {

// How long closing the program waits for a send in progress to give up.
constexpr int kStopWaitMs = 1000;
constexpr int kMaxPageRows = 1000;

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

QString StoreConfig::defaultLocalPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.vm8kp");
    return folder + QStringLiteral("/records.sqlite");
}

StoreConfig StoreConfig::fromSettings(const QSettings &settings)
{
    StoreConfig config;
    config.serverUrl = settings.value(QStringLiteral("records/databaseUrl")).toString();
    config.localPath = settings.value(QStringLiteral("records/localPath")).toString();
    return config;
}

RecordStore::RecordStore(const StoreConfig &config, QObject *parent)
    : QObject(parent),
      localPath_(config.localPath.isEmpty() ? StoreConfig::defaultLocalPath() : config.localPath),
      busyTimeoutMs_(qMax(0, config.busyTimeoutMs)),
      connectTimeoutS_(config.connectTimeoutS),
      programVersion_(QCoreApplication::applicationVersion()),
      connectionPrefix_(nextConnectionPrefix())
{
    if (!config.serverUrl.trimmed().isEmpty()) {
        QString error;
        server_ = parseServerUrl(config.serverUrl, &error);
        if (!server_)
            configProblem_ = error + QStringLiteral(" Records are kept on this bench only.");
    }

    ensureLocal();

    if (server_) {
        Forwarder::Settings settings;
        settings.localPath = localPath_;
        settings.server = *server_;
        settings.busyTimeoutMs = busyTimeoutMs_;
        settings.connectTimeoutS = connectTimeoutS_;
        settings.programVersion = programVersion_;
        settings.connectionPrefix = connectionPrefix_;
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

    retryTimer_.setInterval(qMax(1, config.retryIntervalMs));
    connect(&retryTimer_, &QTimer::timeout, this, &RecordStore::retryNow);
    retryTimer_.start();
}

RecordStore::~RecordStore()
{
    retryTimer_.stop();
    flushMemory();
    if (!memory_.isEmpty()) {
        QString error;
        const QString rescue = writeRescueFile(localPath_, memory_, &error);
        if (!rescue.isEmpty()) {
            qCWarning(lcRecords,
                      "%d calibration record item(s) could not be saved in %s (%s); they wait in %s "
                      "and are saved when the database next opens",
                      int(memory_.size()), qPrintable(localPath_), qPrintable(localProblem_), qPrintable(rescue));
        } else {
            qCCritical(lcRecords,
                       "%d calibration record item(s) could not be saved in %s (%s) nor in a rescue "
                       "file (%s) and are lost",
                       int(memory_.size()), qPrintable(localPath_), qPrintable(localProblem_), qPrintable(error));
        }
    }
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
    closeServerQuery();
    closeLocal();
}

QString RecordStore::lastError() const
{
    QStringList problems;
    for (const QString *p :
         {&configProblem_, &readOnlyMessage_, &localProblem_, &rescueProblem_, &serverProblem_, &refusal_}) {
        if (!p->isEmpty())
            problems << *p;
    }
    return problems.join(QLatin1Char('\n'));
}

int RecordStore::pendingForward() const
{
    return int(memory_.size() + (server_ ? outboxPending_ : 0));
}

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

void RecordStore::announceQueue()
{
    const int pending = pendingForward();
    if (pending == announcedPending_)
        return;
    announcedPending_ = pending;
    emit queueChanged(pending);
}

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
    const SchemaCheck schema = migrate(QSqlDatabase::database(name, false), Dialect::Sqlite, programVersion_);
    if (!schema.ok) {
        dropConnection(name);
        setProblem(
            localProblem_,
            QStringLiteral("The records database %1: %2").arg(QDir::toNativeSeparators(localPath_), schema.error));
        return false;
    }
    localOpen_ = true;
    recountOutbox();
    if (schema.newer()) {
        setProblem(readOnlyMessage_, newerSchemaMessage(QDir::toNativeSeparators(localPath_), schema.version));
    } else {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        localWriter_ = std::make_unique<ItemWriter>(db, server_.has_value());
        saveRescuedItems();
    }
    return true;
}

void RecordStore::saveRescuedItems()
{
    QStringList problems;
    bool saved = false;
    for (const QString &file : findRescueFiles(localPath_)) {
        QList<Item> items;
        QString error;
        bool ok = readRescueFile(file, &items, &error);
        for (qsizetype i = 0; ok && i < items.size(); ++i)
            ok = writeToLocal(items[i], &error);
        // Saving twice changes nothing, so a file is removed only once all of
        // it is in the database, and tried again next time otherwise.
        if (ok && QFile::remove(file)) {
            saved = true;
        } else if (!ok) {
            problems << QStringLiteral("Records waiting in %1 could not be saved in the database (%2); the file is "
                                       "kept and tried again.")
                            .arg(QDir::toNativeSeparators(file), error);
        }
    }
    setProblem(rescueProblem_, problems.join(QLatin1Char('\n')));
    if (saved) {
        recountOutbox();
        kickForwarder();
    }
}

void RecordStore::closeLocal()
{
    localWriter_.reset();
    if (localOpen_)
        dropConnection(connectionPrefix_ + QStringLiteral("-local"));
    localOpen_ = false;
}

bool RecordStore::writeToLocal(const Item &item, QString *error)
{
    const QSqlDatabase db = QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-local"), false);
    if (!execute(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    if (localWriter_->insert(item, error) && execute(db, QStringLiteral("COMMIT"), error))
        return true;
    QString ignored;
    execute(db, QStringLiteral("ROLLBACK"), &ignored);
    return false;
}

void RecordStore::flushMemory()
{
    if (memory_.isEmpty() || !ensureLocal() || readOnly()) {
        announceQueue();
        return;
    }
    bool wrote = false;
    QString error;
    while (!memory_.isEmpty()) {
        if (!writeToLocal(memory_.constFirst(), &error)) {
            setProblem(localProblem_,
                       QStringLiteral("Records could not be saved in %1: %2. They are kept in memory and saved "
                                      "as soon as the database can be written.")
                           .arg(QDir::toNativeSeparators(localPath_), error));
            // The next attempt starts on a fresh connection, whatever broke.
            closeLocal();
            break;
        }
        memory_.removeFirst();
        wrote = true;
        if (server_)
            ++outboxPending_;
    }
    if (memory_.isEmpty())
        setProblem(localProblem_, QString());
    if (wrote)
        kickForwarder();
    announceQueue();
}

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

void RecordStore::retryNow()
{
    if (!localOpen_)
        ensureLocal();
    flushMemory();
    kickForwarder();
}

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
    item.recordUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    item.seq = 0;
    nextSeq_.insert(item.recordUuid, 1);
    const QString uuid = item.recordUuid;
    enqueue(std::move(item));
    return uuid;
}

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
    item.seq = next.value()++;
    item.event = event;
    item.event.seq = item.seq;
    if (!item.event.at.isValid())
        item.event.at = nowUtc();
    enqueue(std::move(item));
    return true;
}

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
    int next = 1;
    for (const Event &e : found->events)
        next = qMax(next, e.seq + 1);
    int &seq = nextSeq_[found->uuid];
    seq = qMax(seq, next);
    if (error)
        error->clear();
    if (notFound)
        *notFound = false;
    return found;
}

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
    serverReachable_ = reachable;
    setProblem(serverProblem_, error);
    announceQueue();
}

bool RecordStore::ensureServerQuery(QString *error)
{
    if (serverQueryOpen_)
        return true;
    const QString name = connectionPrefix_ + QStringLiteral("-query");
    if (!openPostgres(name, *server_, connectTimeoutS_, error))
        return false;
    const SchemaCheck schema = readSchemaVersion(QSqlDatabase::database(name, false), Dialect::Postgres);
    if (!schema.ok || schema.version == 0) {
        *error = schema.ok ? QStringLiteral("the server holds no records yet") : schema.error;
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

Page RecordStore::list(const Filter &filter, int offset, int limit)
{
    offset = qMax(0, offset);
    limit = qBound(0, limit, kMaxPageRows);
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
            Page page = listRecords(db, filter, offset, limit);
            if (page.error.isEmpty()) {
                page.fromServer = true;
                return page;
            }
            serverError = page.error;
            closeServerQuery();
            if (!wasOpen)
                break;
        }
    } else if (server_) {
        serverError = serverProblem_.isEmpty() ? QStringLiteral("it did not answer") : serverProblem_;
    }

    Page page;
    if (!ensureLocal()) {
        page.error = localProblem_;
        return page;
    }
    QSqlDatabase db = QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-local"), false);
    page = listRecords(db, filter, offset, limit);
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

std::optional<Record> RecordStore::record(const QString &uuid, QString *error)
{
    QString problem;
    const bool askServer = server_ && serverReachable_;
    if (askServer && !ensureServerQuery(&problem))
        serverReachable_ = false;
    if (askServer && serverReachable_) {
        QSqlDatabase db = QSqlDatabase::database(connectionPrefix_ + QStringLiteral("-query"), false);
        std::optional<Record> found = readRecord(db, uuid, &problem);
        if (found) {
            if (error)
                error->clear();
            return found;
        }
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
        if (!localProblem.isEmpty())
            problem = localProblem;
    } else {
        problem = localProblem_;
    }
    if (error)
        *error = problem;
    return std::nullopt;
}

} // namespace records
