#pragma once

#include "model/parameters/parameter_operations.h"
#include "records/audit.h"
#include "records/record_types.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace model {
class BoardModel;
}

namespace records {

class RecordStore;

// The program's version in the records when the application sets none.
inline constexpr char kProgramVersion[] = "1.0.0";

// Why a record ended, in its "ended" event ("reason").
namespace ending {
inline constexpr char AnotherBoard[] = "another-board";   // another board ID was read or identified
inline constexpr char NewConnection[] = "new-connection"; // the tool was connected again
inline constexpr char ProgramEnd[] = "program-end";
inline constexpr char Interrupted[] = "interrupted"; // a signal stopped the program (after an "interrupted" event)
} // namespace ending

// Writes the calibration record of every board the model works on, as it
// happens, from the model's journal:
//
// - The first identification of the board after a connection (its
//   "board-identified" note, or the first read all) begins a record keyed
//   by that board ID and product type, with the tool's version, this
//   program's version, the host, the operator and the time the operation
//   in which it happened started (the first operation since the
//   connection). The record's first read all adds an "as-found-image"
//   event: that read all's fields and parameter image.
// - Then every operation on the board, in order, with its result:
//   "dac-calibration", "collect", "normalisation", "apply-parameters",
//   "write-all" (with its read-back result), "verification" runs, later
//   "read-all"s; a write all that saved and passed its read-back adds an
//   "as-left-image" event.
// - The record ends with an "ended" event (its "reason": see ending) when
//   another board ID is identified or read (which begins the next record),
//   when the tool is connected again, and when the program ends (end()).
//
// Operations that come before the board is known wait in memory and go
// into the record the identification begins; its as-found image says
// "afterChanges" when something changed the board before it. If the board
// is never identified, they get a record of their own without a board ID
// when the connection ends.
//
// A record can be continued (continueRecord()): a scripted calibration of
// one board in separate runs of the command line keeps one record.
//
// Every event is handed to the store as it happens, also in the middle of
// an operation (the store commits it before the call returns, or journals
// it when the database fails): a killed program leaves what it did on the
// board in the record. Before a board-changing operation the model says
// "operation-started" with its plan (BoardModel::startChange()): the keeper
// writes it at once, and its guard refuses the work before that when the
// store cannot keep evidence (RecordStore::refusal()) and after it when the
// event could not be kept, so that nothing changes a board without its
// record. Measured points ("verification-point", "dac-reading") go in one
// by one as they are measured.
class RecordKeeper : public QObject {
    Q_OBJECT
public:
    // store may be null: the keeper then follows the boards (the as-found
    // image, for restoring) and records nothing. Both must outlive it.
    RecordKeeper(model::BoardModel &model, RecordStore *store, QObject *parent = nullptr);
    // Ends the open record (ending::ProgramEnd).
    ~RecordKeeper() override;

    void setOperatorName(const QString &name) { operator_ = name.trimmed(); }
    QString operatorName() const { return operator_; }
    // The signed-in operator's role (records::roleKey); empty on a bench without users.
    void setOperatorRole(const QString &role) { operatorRole_ = role; }
    QString operatorRole() const { return operatorRole_; }
    // Empty: QCoreApplication::applicationVersion(), else kProgramVersion.
    void setProgramVersion(const QString &version) { programVersion_ = version; }

    // Whether the next read all begins a record (none is open).
    bool beginsRecord() const { return !open_; }
    // The open record's board ID, and its uuid once the store has it.
    QString boardId() const { return open_ ? open_->boardId : QString(); }
    QString recordUuid() const;
    // The uuid of the last record begun or continued, also once it ended;
    // empty until the store has it.
    QString lastRecordUuid() const { return lastUuid_ ? *lastUuid_ : QString(); }

    // The fields of the open record's as-found image (control name -> the
    // text read all put into it); empty when none.
    QJsonObject asFoundFields() const { return asFound_; }
    bool hasAsFound() const { return !asFound_.isEmpty(); }

    // Puts the as-found texts into the form, as read all puts them; fields
    // the image does not name keep their text. False when there is none.
    bool fillAsFound();
    // "恢复校准前参数": the as-found texts into the form, then write all
    // with its read-back. confirm (when set) sees what would change first;
    // when it declines, the form gets its texts back and nothing is sent.
    // True when the board saved them and gave them back.
    using Confirm = std::function<bool(const model::ParameterOperations::PendingChanges &)>;
    bool restoreAsFound(const Confirm &confirm);

    // Ends the open record with an "ended" event and hands everything
    // waiting to the store at once (also in the middle of an operation:
    // the program is about to end).
    void end(const QString &reason = QString::fromLatin1(ending::ProgramEnd));
    // The program was told to stop (signalName: "SIGTERM" ...): an
    // "interrupted" event, then end(ending::Interrupted).
    void interrupt(const QString &signalName);

    // Why board-changing work may not start now (the model's change
    // guard); empty when it may. after: the "operation-started" event was
    // handed over and must have been kept.
    QString changeRefusal(bool after);

    // Takes up the stored record uuid for the board boardId that the
    // connection has identified: what follows is added to it (a
    // "continued" event first), its as-found image becomes the one to
    // restore. Refused (nothing changes, error says why, refused set when
    // the record is of another board rather than unreadable) while a record
    // is open, when the record cannot be read or is of another board.
    bool continueRecord(const QString &uuid, const QString &boardId, QString *error = nullptr, bool *refused = nullptr);

    // A correction: records are never changed, so a mistake in one is put
    // right by a new record for the same board that names it
    // (RecordHeader::correctsRecord), by this operator, with a "correction"
    // event ({"reason"}), the given events and an "ended" event. Returns
    // its uuid; empty, with error saying why, when the record cannot be
    // read or the store refuses.
    QString correct(const QString &recordUuid, const QString &reason, const QList<Event> &events,
                    QString *error = nullptr);

signals:
    // The as-found image of the board now connected came or went.
    void asFoundChanged(bool available);

private:
    struct Open {
        QString boardId;
        std::shared_ptr<QString> uuid; // filled when the store begins it
        bool asFoundTaken = false;     // its first read all was recorded
        bool changed = false;          // something changed the board before that
    };
    struct Step {
        std::shared_ptr<QString> uuid;
        std::optional<RecordHeader> header; // begins the record
        Event event;
    };

    void onJournal(const QString &kind, const QJsonObject &data);
    void onReadAll(const QJsonObject &data);
    void onIdentified(const QJsonObject &data);
    void onOperationStarted();
    void begin(const QString &boardId, const QString &productType);
    // Ends the open record (an "ended" event with this data) without
    // handing anything to the store yet.
    void close(const QJsonObject &ended);
    QString programVersion() const;
    void add(const QString &kind, const QJsonObject &data);
    void setAsFound(const QJsonObject &fields);
    void flush();

    model::BoardModel &m_;
    QPointer<RecordStore> store_;
    QString operator_;
    QString operatorRole_;
    QString programVersion_;
    QString toolVersion_;
    QString port_;
    std::optional<Open> open_;
    QList<Event> held_;   // before the first read all of a connection
    QList<Step> waiting_; // for the store, in order
    QJsonObject asFound_;
    // When the first operation since the record before (or the connection)
    // started: the next record's start.
    QDateTime pendingSince_;
    std::shared_ptr<QString> lastUuid_;
    QDateTime operationStartedAt_;
    bool restoring_ = false;
    bool flushing_ = false;
};

// The same correction without a board model (the command-line client):
// a new record for the corrected record's board, naming it, with the
// "correction" event (with the changed values, old and new: see
// correctionChange()), the given events and an "ended" event. A corrected
// board ID or product type is also the new record's own.
QString correctRecord(RecordStore &store, const QString &recordUuid, const QString &reason, const QString &operatorName,
                      const QString &programVersion, const QList<Event> &events, QString *error = nullptr,
                      const QList<FieldChange> &changes = {});

} // namespace records
