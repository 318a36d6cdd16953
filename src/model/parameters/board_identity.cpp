#include "model/parameters/board_identity.h"
#include "model/tr.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "board/parameter_table.h"
#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "model/link/session.h"
#include "model/parameters/parameter_operations.h"

#include <QJsonObject>

#include <array>

namespace model {

namespace {

constexpr int kIdentityAfterPowerOffMs = 80;

constexpr int kTypeAddress = 0x03;
constexpr int kIdAddress = 0x8E;

QString unreadable()
{
    return model::Tr::tr("无法确认板卡ID，没有写入任何参数。");
}

// The bytes at address..address+count-1, read in blocks of four without
// touching the image (the operation that follows keeps its own view).
std::optional<QByteArray> readBytes(core::Board &board, int address, int count)
{
    const int first = address & ~(core::params::kReadBlockBytes - 1);
    QByteArray block;
    for (int a = first; a < address + count; a += core::params::kReadBlockBytes) {
        const auto bytes = core::Board::blockBytes(board.VM8KP_RD(a, core::params::kReadBlockBytes - 1));
        if (!bytes)
            return std::nullopt;
        for (quint8 b : *bytes)
            block.append(char(b));
    }
    return block.mid(address - first, count);
}

} // namespace

BoardIdentity::BoardIdentity(BoardModel &m) : m_(m) {}

QString BoardIdentity::changeText(const QString &oldId, const QString &newId)
{
    return model::Tr::tr("另一块板卡：ID %1 → %2").arg(oldId, newId);
}

QString BoardIdentity::otherBoardsValuesText(const QString &valuesId, const QString &boardId)
{
    return model::Tr::tr("校准前参数属于板卡 ID %1，现在连接的是板卡 ID %2，不能恢复到另一块板卡上。板卡未改变。")
        .arg(valuesId, boardId);
}

QString BoardIdentity::productType() const
{
    if (type_ < 0)
        return QString();
    const core::params::Field *field = &core::params::field("product_type");
    const QStringList items = field ? core::params::itemTexts(*field) : QStringList();
    return type_ < items.size() ? items.at(type_) : QString::number(type_);
}

bool BoardIdentity::confirm()
{
    if (confirmed_)
        return true;

    // In calibration mode the board is in its configuration mode already;
    // a power cycle now would drop the points collected but not yet saved.
    const bool inConfig = m_.calibration().isOn();
    if (!inConfig)
        session::enterConfig(m_, kIdentityAfterPowerOffMs, session::kAfterEnterConfigMs, false);
    const auto type = readBytes(m_.board(), kTypeAddress, 1);
    const auto id = type ? readBytes(m_.board(), kIdAddress, 4) : std::nullopt;
    if (!inConfig)
        m_.board().LeaveConfig();
    if (!type || !id) {
        session::stop(m_, core::boardtext::boardSilent() + QLatin1Char('\n') + unreadable());
        return false;
    }
    const auto *b = reinterpret_cast<const uchar *>(id->constData());
    const qint32 value = qint32(quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]));
    identify(value, quint8(type->at(0)), false);
    return true;
}

void BoardIdentity::setFromReadAll()
{
    const core::BoardImage &image = m_.image();
    identify(image.rlong(kIdAddress), image.byte(kTypeAddress), true);
}

void BoardIdentity::identify(qint32 id, int type, bool readAll)
{
    const QString before = boardId();
    changed_ = id_.has_value() && (*id_ != id || type_ != type);
    id_ = id;
    type_ = type;
    confirmed_ = true;
    if (changed_)
        previous_ = before;
    // Read all has just filled the form from the new board; it needs no
    // warning and its values are the ones to compare with.
    if (changed_ && !readAll) {
        // What was read from the old board says nothing about this one.
        m_.parameters().forgetBoardValues();
        const QString text = changeText(before, boardId());
        m_.status(text);
        m_.warning(text);
    }
    m_.note(QStringLiteral("board-identified"), {{QStringLiteral("boardId"), boardId()},
                                                 {QStringLiteral("productType"), productType()},
                                                 {QStringLiteral("previousBoardId"), changed_ ? before : QString()},
                                                 {QStringLiteral("changed"), changed_}});
}

} // namespace model
