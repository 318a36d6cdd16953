#pragma once

#include <QString>

#include <optional>

namespace model {

class BoardModel;

// Which board the tool has behind it: its ID (0x8E, int32) and product type
// (0x03). Every operation that writes to the board asks confirm() before
// its first write, so that nothing meant for one board lands on another
// without a word.
//
// The identity is unconfirmed after every connection (the "connected"
// journal note: a connect, and every reconnect, after which another board
// may sit behind the tool). Read all, and confirm(), make it known and
// confirmed. When the board found differs from the one read before, the
// operator is told once ("另一块板卡：ID … → …"), what was read from the
// old board is forgotten (ParameterOperations::forgetBoardValues()), and
// the new board counts as unread.
//
// Each identification is told to the journal as "board-identified"
// ({boardId, productType, previousBoardId, changed}).
class BoardIdentity {
public:
    explicit BoardIdentity(BoardModel &m);

    // Inside an operation, before its first write. Unconfirmed, it reads
    // the board's ID and type with block reads in configuration mode (when
    // calibration mode is on the board is there already and is not power-
    // cycled, which would drop its unsaved points). False when the board
    // could not be read: the operation has been stopped with a message
    // saying so, and must write nothing.
    bool confirm();

    // Read all found this board (the image holds its parameter block).
    void setFromReadAll();
    // A new connection: the board behind the tool is unknown again.
    void reset() { confirmed_ = false; }

    bool isConfirmed() const { return confirmed_; }
    // Whether any board was identified since the program started.
    bool isKnown() const { return id_.has_value(); }
    // The last board identified (empty / -1 when none).
    QString boardId() const { return id_ ? QString::number(*id_) : QString(); }
    int productCode() const { return type_; }
    // The product type as the form's list shows it ("压力类型"), or the code.
    QString productType() const;
    // The board before the last change of board (empty when none).
    QString previousBoardId() const { return previous_; }
    // Whether the last identification found another board than before.
    bool changed() const { return changed_; }

    // "另一块板卡：ID <old> → <new>".
    static QString changeText(const QString &oldId, const QString &newId);
    // The refusal to put one board's values (its as-found image) onto another.
    static QString otherBoardsValuesText(const QString &valuesId, const QString &boardId);

private:
    void identify(qint32 id, int type, bool readAll);

    BoardModel &m_;
    std::optional<qint32> id_;
    int type_ = -1;
    QString previous_;
    // Nothing can be written before the first connection, which resets it;
    // a link attached without one (a test's) has no board to tell apart.
    bool confirmed_ = true;
    bool changed_ = false;
};

} // namespace model
