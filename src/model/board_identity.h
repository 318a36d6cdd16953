#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace model {

class BoardModel;

// Which board the tool talks to. A connection (and every reconnect) makes
// it unknown; confirm() reads the board's ID and product type before an
// operation relies on them, and read all makes the board it read known.
// Every identification is told to the journal as "board-identified"
// ({"boardId", "productType", "previousBoardId", "changed"}).
class BoardIdentity : public QObject {
    Q_OBJECT
public:
    explicit BoardIdentity(BoardModel &m, QObject *parent = nullptr);

    // Inside an operation: when the board is not confirmed since the last
    // connection, reads its ID and type (configuration mode, block reads).
    // False, with the reason shown, when the board cannot be read.
    bool confirm();
    bool confirmed() const { return confirmed_; }
    QString boardId() const { return boardId_; }
    QString productType() const { return productType_; }

private:
    void onJournal(const QString &kind, const QJsonObject &data);
    void identified(const QString &boardId, const QString &productType);

    BoardModel &m_;
    bool confirmed_ = false;
    QString boardId_;
    QString productType_;
};

} // namespace model
