/*
 * Carries the board's one-wire traffic through the tool exchange, with the board memory image as
 * the shared state between every call. Each writer stores its value into the image first; writeRun
 * then turns the start address and byte count into an OWI_WRITE, which sends the image bytes as an
 * "OWIW" keyed command. Reads go the other way: blockRead sends an "OWIR" for four bytes and
 * copies them into the image only when blockBytes can parse all four, and drfloat decodes the
 * float from the image afterwards. Mailbox commands are four-byte writes to 0xF0 that count as
 * done only on the reply "OK".
 */
#include "board/board.h"
#include "board/board_texts.h"
#include "board/parameter_table.h"
#include "board/tr.h"

#include "text/number_text.h"
#include "tool_link/status_sink.h"
#include "tool_link/tool_exchange.h"

#include <QLoggingCategory>
#include <QStringList>

#include <array>
#include <cmath>
#include <optional>

namespace core {

// Board reads and writes; enable with QT_LOGGING_RULES="vm8kp.board.debug=true".
Q_LOGGING_CATEGORY(lcBoard, "vm8kp.board", QtInfoMsg)

namespace {

using boardtext::kErr;
using boardtext::kFloatReadFailed;
QString computeEnableText()
{
    return board::Tr::tr("计算使能。");
}
QString saveText()
{
    return board::Tr::tr("保存数据。");
}

constexpr int kMailboxAddress = params::kMailbox;
constexpr int kDacCodeAddress = params::kDacCodeRegister;
constexpr int kBlockBytes = 4;
constexpr int kMaxWriteBytes = 4;

// The address an address text names: one or two hex digits, either case.
std::optional<int> addressOfText(const QString &text)
{
    // More than two characters is refused, which keeps the value within 0..255; toInt accepts a
    // leading sign, so "+F" and "-1" are refused by the check below.
    if (text.isEmpty() || text.size() > 2)
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    if (!ok || text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
        return std::nullopt;
    return value;
}

// A reply number as the board's byte: the number at the start of the field
// (none reads as 0), to the nearest integer; it must be a byte.
std::optional<quint8> replyByte(const QString &field)
{
    // Example: "12.5" rounds half to even to 12, while "300" lies outside 0..255 and gives
    // nothing, which makes the whole block reply unusable.
    const auto value = numtext::roundHalfEvenInRange(numtext::leadingNumber(field), 0, 255);
    if (!value)
        return std::nullopt;
    return quint8(*value);
}

} // namespace

Board::Board(ToolExchange &exchange, StatusSink &status) : exchange_(exchange), status_(status) {}

QString Board::OWI_WRITE(const QString &addressText, int n)
{
    const auto address = addressOfText(addressText);
    // n is the last offset, not the count: n = 3 sends four bytes, and fits checks address through
    // address + n.
    if (!address || n < 0 || n >= kMaxWriteBytes || !BoardImage::fits(*address, n + 1)) {
        qCWarning(lcBoard).noquote() << "write of" << addressText << "n =" << n
                                     << "refused: not a run of 1 to 4 bytes inside the board memory";
        return kErr;
    }
    // Example: address "F0", n 3, gives "OWIW-F0-3" followed by one hex field per image byte
    // F0..F3.
    QString keyed = QStringLiteral("OWIW-") + addressText + QLatin1Char('-') + QString::number(n);
    for (int i = 0; i <= n; ++i)
        keyed += QLatin1Char('-') + numtext::hexText(image_.byte(*address + i));
    const QString reply = exchange_.PC_COMMAND(keyed, kWriteTimeoutMs);
    qCDebug(lcBoard).noquote() << "write" << keyed << "->" << reply;
    return reply;
}

QString Board::blockRead(int address)
{
    if (!BoardImage::fits(address, kBlockBytes)) {
        qCWarning(lcBoard) << "block read at" << address << "refused: outside the board memory";
        return kErr;
    }
    // The count field "03" is the last offset, so the tool is asked for four bytes, matching
    // kBlockBytes.
    const QString keyed = QStringLiteral("OWIR-") + numtext::hexTwoDigits(quint32(address)) + QStringLiteral("-03");
    const QString reply = exchange_.PC_COMMAND(keyed, kReadTimeoutMs);
    if (reply == kErr) {
        qCDebug(lcBoard).noquote() << "read" << keyed << "-> Err";
        return kErr;
    }

    // Only a reply that carries all four bytes may change the image; a short
    // or garbled one counts as a failed read.
    const auto bytes = blockBytes(reply);
    if (!bytes) {
        qCWarning(lcBoard).noquote() << "read" << keyed << "got an unusable reply" << reply;
        return kErr;
    }
    for (int i = 0; i < kBlockBytes; ++i)
        image_.setByte(address + i, (*bytes)[std::size_t(i)]);
    qCDebug(lcBoard).noquote() << "read" << keyed << "->" << reply;
    return reply;
}

std::optional<std::array<quint8, 4>> Board::blockBytes(const QString &reply)
{
    if (reply == kErr)
        return std::nullopt;
    // Empty parts are kept, so a doubled space still takes a field position; fields after the
    // fourth are ignored.
    const QStringList fields = reply.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (fields.size() < kBlockBytes)
        return std::nullopt;
    std::array<quint8, kBlockBytes> bytes{};
    for (int i = 0; i < kBlockBytes; ++i) {
        const auto b = replyByte(fields.at(i));
        if (!b)
            return std::nullopt;
        bytes[std::size_t(i)] = *b;
    }
    return bytes;
}

bool Board::linkTest()
{
    // VM8KP_RD leaves the image alone, so the link test changes nothing the program holds.
    return blockBytes(VM8KP_RD(0, 3)).has_value();
}

QString Board::drfloat(int address)
{
    if (blockRead(address) == kErr) {
        status_.showStatus(boardtext::readFailed());
        return kFloatReadFailed;
    }
    // blockRead has just stored the four bytes at address, so this decodes the value just read.
    const QString text = numtext::floatText(double(image_.rawFloat(address)));
    status_.showStatus(boardtext::readOk());
    return text;
}

QString Board::VM8KP_RD(int address, int count)
{
    const QString keyed = QStringLiteral("OWIR-") + numtext::hexTwoDigits(quint32(address)) + QLatin1Char('-')
                          + numtext::hexTwoDigits(quint32(count));
    const QString reply = exchange_.PC_COMMAND(keyed, kReadTimeoutMs);
    qCDebug(lcBoard).noquote() << "read" << keyed << "->" << reply;
    return reply;
}

bool Board::writeMailbox(quint8 b0, quint8 b1, quint8 b2, quint8 b3)
{
    // OWI_WRITE sends what the image holds, so the command word must be in the image before the
    // write.
    image_.setByte(kMailboxAddress, b0);
    image_.setByte(kMailboxAddress + 1, b1);
    image_.setByte(kMailboxAddress + 2, b2);
    image_.setByte(kMailboxAddress + 3, b3);
    return writeRun(kMailboxAddress, 4) == boardtext::kOk;
}

bool Board::EnterConfig()
{
    return writeMailbox(0x01, 0x02, 0x03, 0x04);
}

bool Board::LeaveConfig()
{
    return writeMailbox(0x01, 0x02, 0x03, 0x05);
}

bool Board::DacMode()
{
    return writeMailbox(0x01, 0x02, 0x03, 0x06);
}

bool Board::ComputeEnable()
{
    // The status text is shown only after "OK", so a refused command shows nothing.
    if (!writeMailbox(0x05, 0x08, 0xAA, 0xAA))
        return false;
    status_.showStatus(computeEnableText());
    return true;
}

bool Board::SaveParameters()
{
    if (!writeMailbox(0x05, 0x08, 0xAA, 0x09))
        return false;
    status_.showStatus(saveText());
    return true;
}

QString Board::writeRun(int address, int count)
{
    // Converts a byte count into the last offset OWI_WRITE takes: count 4 becomes n 3.
    return OWI_WRITE(numtext::hexTwoDigits(quint32(address)), count - 1);
}

QString Board::wr_char(quint8 value, int address)
{
    if (!BoardImage::fits(address, 1))
        return kErr;
    image_.setByte(address, value);
    return writeRun(address, 1);
}

QString Board::wr_int(qint16 value, int address)
{
    if (!BoardImage::fits(address, 2))
        return kErr;
    image_.storeInt16(address, value);
    return writeRun(address, 2);
}

QString Board::wr_long(qint32 value, int address)
{
    if (!BoardImage::fits(address, 4))
        return kErr;
    image_.storeInt32(address, value);
    return writeRun(address, 4);
}

QString Board::wr_float(float value, int address)
{
    // The board has no use for an infinity or a NaN; such a value never
    // leaves the PC.
    if (!BoardImage::fits(address, 4) || !std::isfinite(value))
        return kErr;
    // The normalised value is what both the image and the board receive, not the value passed in.
    image_.storeFloat32(address, numtext::normaliseFloat(value));
    return writeRun(address, 4);
}

QString Board::writeDacCode(double value)
{
    if (!std::isfinite(value))
        return kErr;
    // The register takes the lower 16 bits, negative codes in two's complement.
    double code = std::fmod(numtext::roundHalfEven(value), 65536.0);
    if (code < 0)
        code += 65536.0;
    const auto bits = static_cast<quint16>(code);
    // The high byte goes to the lower address, 0xFE, and the low byte to 0xFF.
    image_.setByte(kDacCodeAddress, quint8(bits >> 8));
    image_.setByte(kDacCodeAddress + 1, quint8(bits & 0xFF));
    return writeRun(kDacCodeAddress, 2);
}

QString Board::powerOffCommand()
{
    // This uses the longest of the three time-outs.
    return exchange_.PC_COMMAND(QStringLiteral("POWER_OFF!"), kPowerOffTimeoutMs);
}

} // namespace core
