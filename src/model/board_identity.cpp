/*
 * Tracks which board is connected, by watching the model's journal and, on request, reading the
 * board's id and product type directly. A "connected" entry drops confirmation. A successful full
 * read that carries a board id records it when the board is unconfirmed or the id differs. confirm
 * enters config mode, checks that the board answers, reads only the blocks covering the two
 * fields, and decodes them from the model's image. Every identification passes through identified,
 * which stores the values and journals whether the id changed.
 */
#include "model/board_identity.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "board/parameter_table.h"
#include "model/board_model.h"
#include "model/session.h"

#include <set>
#include <vector>

namespace model {

namespace {

constexpr int kAfterPowerOffMs = 100;
constexpr int kAfterEnterConfigMs = 35;

// The find result is dereferenced without a check, so the key must exist in the parameter table.
const params::Field &field(const char *key)
{
    return *params::find(QString::fromLatin1(key));
}

} // namespace

BoardIdentity::BoardIdentity(BoardModel &m, QObject *parent) : QObject(parent), m_(m)
{
    connect(&m_, &BoardModel::journal, this, &BoardIdentity::onJournal);
}

void BoardIdentity::onJournal(const QString &kind, const QJsonObject &data)
{
    // A new connection may be a different board, so the next identification is taken afresh.
    if (kind == QLatin1String("connected")) {
        confirmed_ = false;
    } else if (kind == QLatin1String("read-all") && data.value(QStringLiteral("ok")).toBool(true)
               && data.contains(QStringLiteral("boardId"))) {
        const QString id = data.value(QStringLiteral("boardId")).toString();
        // The same id on an already confirmed board is not journaled again.
        if (!confirmed_ || id != boardId_)
            identified(id, data.value(QStringLiteral("productType")).toString());
    }
}

bool BoardIdentity::confirm()
{
    if (confirmed_)
        return true;
    // If the board does not answer, confirm returns false without stopping the session. If the
    // board answers but entering config failed, the session is stopped below.
    const bool entered = session::enterConfig(m_, kAfterPowerOffMs, kAfterEnterConfigMs, false);
    if (!session::boardAnswers(m_))
        return false;
    const params::Field &id = field("Text_id");
    const params::Field &type = field("ComboBox_type");
    std::set<int> blocks;
    // Each byte address is rounded down to its read block; with 16-byte blocks, for example,
    // 0x2E..0x31 needs blocks 0x20 and 0x30. The set removes duplicates and keeps the blocks
    // ascending.
    for (const params::Field *f : {&id, &type}) {
        for (int a = f->address; a < f->address + f->width(); ++a)
            blocks.insert(a & ~(params::kReadBlockBytes - 1));
    }
    if (!entered || !session::readBlocks(m_, std::vector<int>(blocks.begin(), blocks.end()), false)) {
        session::stop(m_, boardtext::kBoardSilent);
        return false;
    }
    const BoardImage &image = m_.image();
    const int code = image.byte(type.address);
    const QStringList types = params::itemTexts(type);
    // A code beyond the field's item texts is shown as its number.
    identified(QString::number(image.rlong(id.address)), code < types.size() ? types.at(code) : QString::number(code));
    return true;
}

void BoardIdentity::identified(const QString &boardId, const QString &productType)
{
    const QString previous = boardId_;
    // The first identification, with no previous id, never counts as a change.
    const bool changed = !previous.isEmpty() && previous != boardId;
    confirmed_ = true;
    boardId_ = boardId;
    productType_ = productType;
    m_.note(QStringLiteral("board-identified"), {{QStringLiteral("boardId"), boardId},
                                                 {QStringLiteral("productType"), productType},
                                                 {QStringLiteral("previousBoardId"), previous},
                                                 {QStringLiteral("changed"), changed}});
}

} // namespace model
