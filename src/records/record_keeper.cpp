/*
 * Turns the board model's journal into stored calibration records. Each journal entry becomes an
 * event of the current board's open record, and events seen before any board is known are held
 * until one is. Nothing is written directly: begin and add queue steps in waiting_, and flush
 * hands them to the RecordStore in order, both after each journal entry and when the runner falls
 * idle. A header step fills a uuid string shared with its record's later steps, so events queued
 * before their record existed are filed under it. The keeper also keeps the board's as-found
 * values for filling or restoring the parameter form, and files corrections as records of their
 * own.
 */
#include "records/record_keeper.h"
#include "records/tr.h"

#include "board/parameter_table.h"
#include "model/board_model.h"
#include "model/link/connection.h"
#include "model/link/operation_runner.h"
#include "model/link/session.h"
#include "model/parameters/board_identity.h"
#include "model/state/control_names.h"
#include "records/record_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QSysInfo>

namespace records {

namespace {

// Journal kinds this keeper reacts to by name.
const QString kConnected = QStringLiteral("connected");
const QString kReadAll = QStringLiteral("read-all");
const QString kWriteAll = QStringLiteral("write-all");
const QString kCorrection = QStringLiteral("correction");
const QString kIdentified = QStringLiteral("board-identified");
const QString kContinued = QStringLiteral("continued");

// The operations that change the board.
bool changesBoard(const QString &kind)
{
    // Any of these marks a record as changed when it comes before the record's as-found image.
    for (const char *k : {"dac-calibration", "collect", "normalisation", "apply-parameters", "write-all"}) {
        if (kind == QLatin1String(k))
            return true;
    }
    return false;
}

QString keyOf(const core::params::Field &field)
{
    return core::params::stateKey(field);
}

// The parts of a read all's (or write all's) note that describe the board.
QJsonObject boardImage(const QJsonObject &data)
{
    QJsonObject image;
    // Only keys present in the note are copied, so a missing one is absent rather than null.
    for (const char *key : {"boardId", "productType", "fields", "image"}) {
        const QString k = QString::fromLatin1(key);
        if (data.contains(k))
            image.insert(k, data.value(k));
    }
    return image;
}

} // namespace

RecordKeeper::RecordKeeper(model::BoardModel &model, RecordStore *store, QObject *parent)
    : QObject(parent),
      m_(model),
      store_(store)
{
    connect(&m_, &model::BoardModel::journal, this, &RecordKeeper::onJournal);
    // An operation's events are stored once the runner goes idle as well as after each journal
    // entry.
    connect(&m_.runner(), &model::OperationRunner::becameIdle, this, &RecordKeeper::flush);
    connect(&m_.runner(), &model::OperationRunner::operationStarted, this, &RecordKeeper::onOperationStarted);
    // The guard runs only when records are kept; a non-empty text refuses the change.
    if (store_)
        m_.setChangeGuard([this](bool after) { return changeRefusal(after); });
}

// Called with after false before an operation starts and with after true once its
// operation-started event is in the journal; an empty result lets the operation go on.
QString RecordKeeper::changeRefusal(bool after)
{
    if (!store_)
        return QString();
    if (!after) {
        const QString why = store_->refusal();
        return why.isEmpty() ? QString() : records::Tr::tr("校准记录无法保存，操作未开始：%1").arg(why);
    }
    // The "operation-started" event was just handed over: it must be kept.
    if (!open_ || !open_->uuid || open_->uuid->isEmpty() || store_->unsaved() > 0) {
        // By then the started event has been flushed. So no open record, an open record whose uuid
        // is still empty, or any event the store holds unsaved means the record was not kept, and
        // the store's last error says why.
        const QString why = store_->lastError();
        return records::Tr::tr("校准记录无法保存，操作未开始：%1")
            .arg(why.isEmpty() ? records::Tr::tr("记录未能开始。") : why);
    }
    return QString();
}

void RecordKeeper::interrupt(const QString &signalName)
{
    // With nothing open and nothing held, there is no record to end.
    if (!open_ && held_.isEmpty())
        return;
    // Held events without an open record are filed by close under a record with no board ID.
    add(QString::fromLatin1(kind::Interrupted), {{QStringLiteral("signal"), signalName}});
    end(QString::fromLatin1(ending::Interrupted));
}

void RecordKeeper::onOperationStarted()
{
    // Only the outermost operation counts; nested ones keep the time of the operation enclosing
    // them.
    if (m_.runner().operationDepth() != 1)
        return;
    operationStartedAt_ = QDateTime::currentDateTimeUtc();
    // pendingSince_ keeps the earliest operation since the last record ended, as the next record's
    // start.
    if (!open_ && !pendingSince_.isValid())
        pendingSince_ = operationStartedAt_;
}

RecordKeeper::~RecordKeeper()
{
    // The guard captures this, so it is removed before the keeper goes.
    if (store_)
        m_.setChangeGuard({});
    // Whatever is open or held is ended and flushed.
    end(QString::fromLatin1(ending::ProgramEnd));
}

QString RecordKeeper::recordUuid() const
{
    return open_ && open_->uuid ? *open_->uuid : QString();
}

void RecordKeeper::onJournal(const QString &kind, const QJsonObject &data)
{
    // A new connection ends the open record; the tool version and port are kept for the next
    // record's header and as-found image.
    if (kind == kConnected) {
        close({{QStringLiteral("reason"), QString::fromLatin1(ending::NewConnection)}});
        toolVersion_ = data.value(QStringLiteral("toolVersion")).toString();
        port_ = data.value(QStringLiteral("port")).toString();
        flush();
        return;
    }
    if (kind == kReadAll) {
        onReadAll(data);
        flush();
        return;
    }
    if (kind == kIdentified) {
        onIdentified(data);
        flush();
        return;
    }

    // Work on a board known but without a record (its record ended) begins
    // the board's next record before its plan goes in.
    if (kind == QLatin1String(kind::OperationStarted) && !open_ && m_.identity().isKnown())
        begin(m_.identity().boardId(), m_.identity().productType());

    QJsonObject event = data;
    // A write-all made by restoreAsFound is marked as restoring the as-found values.
    if (kind == kWriteAll && restoring_)
        event.insert(QStringLiteral("restoresAsFound"), true);
    add(kind, event);
    // Only a write-all that succeeded moves the open record to the written board ID; a verified
    // one also records the as-left image.
    if (kind == kWriteAll && data.value(QStringLiteral("ok")).toBool()) {
        // The board now carries the ID that was written, which may be a new
        // one: reading it back is still the same board.
        if (open_)
            open_->boardId = data.value(QStringLiteral("boardId")).toString();
        if (data.value(QStringLiteral("verified")).toBool())
            add(QString::fromLatin1(kind::AsLeftImage), boardImage(data));
    }
    flush();
}

void RecordKeeper::onIdentified(const QJsonObject &data)
{
    const QString id = data.value(QStringLiteral("boardId")).toString();
    // The same board again keeps its record.
    if (open_ && open_->boardId == id)
        return;
    if (open_) {
        close({{QStringLiteral("reason"), QString::fromLatin1(ending::AnotherBoard)},
               {QStringLiteral("nextBoardId"), id}});
        // The next board's record starts with the operation that found it.
        if (m_.runner().inOperation())
            pendingSince_ = operationStartedAt_;
    }
    // begin always opens a record, so open_ is set once this returns.
    begin(id, data.value(QStringLiteral("productType")).toString());
}

void RecordKeeper::onReadAll(const QJsonObject &data)
{
    const QString id = data.value(QStringLiteral("boardId")).toString();
    // Once the as-found image of this board is taken, a further read-all is a plain event;
    // otherwise this read becomes the as-found image.
    if (open_ && open_->boardId == id && open_->asFoundTaken) {
        add(kReadAll, data);
        return;
    }
    if (!open_ || open_->boardId != id)
        onIdentified(data);

    QJsonObject asFound = boardImage(data);
    if (!port_.isEmpty())
        asFound.insert(QStringLiteral("port"), port_);
    // afterChanges flags an as-found image taken after board-changing work in the same record.
    if (open_->changed)
        asFound.insert(QStringLiteral("afterChanges"), true);
    add(QString::fromLatin1(kind::AsFoundImage), asFound);
    open_->asFoundTaken = true;
    // The form's as-found values follow the newest as-found read.
    setAsFound(data.value(QStringLiteral("fields")).toObject());
}

bool RecordKeeper::continueRecord(const QString &uuid, const QString &boardId, QString *error, bool *refused)
{
    // refused is true only when the record belongs to another board or, as the store reports it,
    // was not found; other failures leave it false.
    auto fail = [&](const QString &problem, bool wrongBoard) {
        if (error)
            *error = problem;
        if (refused)
            *refused = wrongBoard;
        return false;
    };
    if (open_)
        return fail(QStringLiteral("A record is open already."), false);
    if (!store_)
        return fail(QStringLiteral("No records are kept in this run."), false);
    // Steps still queued go to the store before the continued record gets new events.
    flush();
    QString problem;
    bool notFound = false;
    const std::optional<Record> record = store_->continueRecord(uuid, &problem, &notFound);
    if (!record)
        return fail(problem, notFound);
    if (record->header.boardId != boardId) {
        return fail(records::Tr::tr("记录 %1 属于板卡 ID %2，当前板卡 ID 为 %3。")
                        .arg(record->uuid, record->header.boardId, boardId),
                    true);
    }
    if (toolVersion_.isEmpty())
        toolVersion_ = m_.connection().toolVersion();
    // The uuid is already known, so no header step is queued and events go straight under it.
    open_ = Open{boardId, std::make_shared<QString>(record->uuid)};
    lastUuid_ = open_->uuid;
    pendingSince_ = QDateTime();
    QJsonObject fields;
    // Scans up to the first as-found image: board-changing events before it set changed, and its
    // fields become the as-found values again.
    for (const Event &e : record->events) {
        if (e.kind == QLatin1String(kind::AsFoundImage)) {
            open_->asFoundTaken = true;
            fields = e.data.value(QStringLiteral("fields")).toObject();
            break;
        }
        if (changesBoard(e.kind))
            open_->changed = true;
    }
    QJsonObject continued{{QStringLiteral("operator"), operator_},
                          {QStringLiteral("toolVersion"), toolVersion_},
                          {QStringLiteral("programVersion"), programVersion()},
                          {QStringLiteral("hostName"), QSysInfo::machineHostName()}};
    if (!port_.isEmpty())
        continued.insert(QStringLiteral("port"), port_);
    add(kContinued, continued);
    // Events held before the record was continued go after the continued event.
    for (const Event &event : std::as_const(held_))
        waiting_.append({open_->uuid, std::nullopt, event});
    held_.clear();
    setAsFound(fields);
    flush();
    if (error)
        error->clear();
    return true;
}

QString RecordKeeper::programVersion() const
{
    if (!programVersion_.isEmpty())
        return programVersion_;
    const QString application = QCoreApplication::applicationVersion();
    // The version set on the keeper wins, then the application's version, then the built-in one.
    return application.isEmpty() ? QString::fromLatin1(kProgramVersion) : application;
}

void RecordKeeper::begin(const QString &boardId, const QString &productType)
{
    RecordHeader header;
    header.boardId = boardId;
    header.productType = productType;
    header.toolVersion = toolVersion_;
    header.programVersion = programVersion();
    header.hostName = QSysInfo::machineHostName();
    header.operatorName = operator_;
    header.operatorRole = operatorRole_;
    // The record begins when its first operation did, not when the board
    // was found in it (the end of a command-line run's verification).
    header.startedAt = pendingSince_.isValid() ? pendingSince_ : QDateTime::currentDateTimeUtc();
    // Held events done before that time move the start earlier, to the oldest of them.
    for (const Event &event : std::as_const(held_)) {
        if (event.at.isValid() && event.at < header.startedAt)
            header.startedAt = event.at;
    }
    // The pending start is used only once.
    pendingSince_ = QDateTime();

    if (toolVersion_.isEmpty())
        header.toolVersion = toolVersion_ = m_.connection().toolVersion();
    // The uuid starts empty and is filled when flush stores the header step; every step of this
    // record shares the pointer.
    open_ = Open{boardId, std::make_shared<QString>()};
    lastUuid_ = open_->uuid;
    waiting_.append({open_->uuid, header, {}});
    // What was done before the board was known belongs to this board.
    for (const Event &event : std::as_const(held_)) {
        waiting_.append({open_->uuid, std::nullopt, event});
        // The record counts as changed if any held event changed the board.
        open_->changed = open_->changed || changesBoard(event.kind);
    }
    held_.clear();
}

void RecordKeeper::add(const QString &kind, const QJsonObject &data)
{
    Event event;
    event.kind = kind;
    event.at = QDateTime::currentDateTimeUtc();
    event.data = data;
    if (open_) {
        waiting_.append({open_->uuid, std::nullopt, event});
        // Changes made after the as-found image do not make that image an after-changes one.
        if (changesBoard(kind) && !open_->asFoundTaken)
            open_->changed = true;
    } else {
        // Without a record, events wait in held_ for the next begin.
        held_.append(event);
    }
}

void RecordKeeper::close(const QJsonObject &ended)
{
    // Operations without a read all still happened to some board.
    if (!open_ && !held_.isEmpty())
        begin(QString(), QString());
    // Every ended record gets an Ended event carrying the reason; the as-found values and the
    // pending start are cleared with it.
    if (open_) {
        add(QString::fromLatin1(kind::Ended), ended);
        open_.reset();
    }
    pendingSince_ = QDateTime();
    setAsFound({});
}

void RecordKeeper::end(const QString &reason)
{
    close({{QStringLiteral("reason"), reason}});
    flush();
}

void RecordKeeper::setAsFound(const QJsonObject &fields)
{
    // Emits only when there was or is an as-found set, so clearing an empty one stays silent.
    const bool had = hasAsFound();
    asFound_ = fields;
    if (had || hasAsFound())
        emit asFoundChanged(hasAsFound());
}

void RecordKeeper::flush()
{
    // A flush reached from within a store call returns at once, and the running loop drains what
    // was added.
    if (flushing_)
        return;
    if (!store_) {
        // Without a store, queued steps are dropped.
        waiting_.clear();
        return;
    }
    flushing_ = true;
    while (!waiting_.isEmpty()) {
        // Steps go in queue order, so a header is always stored before its record's events.
        const Step step = waiting_.takeFirst();
        if (step.header)
            *step.uuid = store_->beginRecord(*step.header);
        else if (!step.uuid->isEmpty())
            store_->append(*step.uuid, step.event);
        // A record the store refused to begin takes its events with it; the
        // store has said why (a database of a newer program is read only).
    }
    flushing_ = false;
}

bool RecordKeeper::fillAsFound()
{
    if (!hasAsFound())
        return false;
    model::ParameterOperations &p = m_.parameters();
    const QJsonObject fields = asFound_;
    // Fields without an as-found value keep the form's current text.
    p.fillFrom([&p, &fields](const core::params::Field &field) {
        const auto it = fields.constFind(keyOf(field));
        return it != fields.constEnd() ? it->toString() : p.formText(field);
    });
    return true;
}

bool RecordKeeper::restoreAsFound(const Confirm &confirm)
{
    if (!hasAsFound())
        return false;
    // The as-found values are one board's own: never onto another board.
    // Their ID is taken first: finding another board ends their record.
    const QString foundId = asFound_.value(model::parameterKey("board_id")).toString();
    // When the identity cannot be confirmed, nothing is filled or written.
    if (!m_.identity().confirm())
        return false;
    if (foundId != m_.identity().boardId()) {
        // Another board's ID stops the session with a message naming both IDs, and nothing is
        // written.
        model::session::stop(m_, model::BoardIdentity::otherBoardsValuesText(foundId, m_.identity().boardId()));
        return false;
    }
    model::ParameterOperations &p = m_.parameters();
    // The form's texts of the read-all fields are saved, so that a declined confirmation can put
    // them back.
    QHash<QString, QString> before;
    for (const core::params::Field &field : core::params::fields()) {
        if (field.has(core::params::ReadAll))
            before.insert(keyOf(field), p.formText(field));
    }
    fillAsFound();
    // Without a confirm callback, the values are written unasked.
    if (confirm && !confirm(p.pendingChanges())) {
        p.fillFrom([&p, &before](const core::params::Field &field) {
            const auto it = before.constFind(keyOf(field));
            return it != before.constEnd() ? *it : p.formText(field);
        });
        return false;
    }
    // While this is set, onJournal marks the write-all it produces as restoring.
    restoring_ = true;
    const bool ok = p.writeAll(true);
    restoring_ = false;
    return ok;
}

QString RecordKeeper::correct(const QString &recordUuid, const QString &reason, const QList<Event> &events,
                              QString *error)
{
    if (!store_) {
        if (error)
            *error = QStringLiteral("No records are kept in this run.");
        return QString();
    }
    // What already waits goes first: the store numbers in the order it is given.
    flush();
    return correctRecord(*store_, recordUuid, reason, operator_, programVersion(), events, error);
}

QString correctRecord(RecordStore &store, const QString &recordUuid, const QString &reason, const QString &operatorName,
                      const QString &programVersion, const QList<Event> &events, QString *error,
                      const QList<FieldChange> &changes)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return QString();
    };
    // A reason of only spaces counts as none.
    if (reason.trimmed().isEmpty())
        return fail(QStringLiteral("A correction needs its reason."));
    QString problem;
    const std::optional<Record> corrected = store.record(recordUuid, &problem);
    if (!corrected) {
        return fail(problem.isEmpty() ? QStringLiteral("There is no record \"%1\" to correct.").arg(recordUuid)
                                      : problem);
    }

    // The correction copies the board, product and tool version of the corrected record, while its
    // program, host, operator and start are its own.
    RecordHeader header;
    header.boardId = corrected->header.boardId;
    header.productType = corrected->header.productType;
    header.toolVersion = corrected->header.toolVersion;
    header.programVersion = programVersion;
    header.hostName = QSysInfo::machineHostName();
    header.operatorName = operatorName;
    header.startedAt = QDateTime::currentDateTimeUtc();
    header.correctsRecord = corrected->uuid;
    // The correction is filed under the board and product it puts right.
    QJsonArray changed;
    // A change of boardId from A to B files the correction under B and lists old A and new B in
    // the note.
    for (const FieldChange &c : changes) {
        if (c.field == QLatin1String("boardId"))
            header.boardId = c.newValue.toString();
        else if (c.field == QLatin1String("productType"))
            header.productType = c.newValue.toString();
        changed.append(QJsonObject{{QStringLiteral("field"), c.field},
                                   {QStringLiteral("old"), c.oldValue},
                                   {QStringLiteral("new"), c.newValue}});
    }
    // An empty uuid means the store refused, and its last error is returned.
    const QString uuid = store.beginRecord(header);
    if (uuid.isEmpty())
        return fail(store.lastError());

    Event note;
    note.kind = kCorrection;
    note.data = {{QStringLiteral("reason"), reason}};
    if (!changed.isEmpty())
        note.data.insert(QStringLiteral("changes"), changed);
    // Events follow in this order: the correction note, the given events, then an Ended event with
    // the reason correction.
    store.append(uuid, note);
    for (const Event &event : events)
        store.append(uuid, event);
    Event ended;
    ended.kind = QString::fromLatin1(kind::Ended);
    ended.data = {{QStringLiteral("reason"), kCorrection}};
    store.append(uuid, ended);
    if (error)
        error->clear();
    return uuid;
}

} // namespace records
