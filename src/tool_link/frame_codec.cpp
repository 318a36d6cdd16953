/*
 * Scrambles request frames (and unscrambles them for the simulator), builds and scrambles reply
 * frames, and decodes and judges replies as their bytes arrive. A request raises byte k by k +
 * key; a reply lowers byte j by offset + j, and ReplyDecoder undoes that while carrying its
 * running offset from one chunk to the next. Call reset() before the first feed() of each reply,
 * then pass the decoded text and corrupt() to judgeReply().
 */
#include "tool_link/frame_codec.h"

namespace core::frame {

std::optional<QByteArray> scrambleRequest(const QString &command, int key)
{
    QByteArray out;
    out.reserve(command.size() + 2);
    const QString text = QLatin1Char(kRequestStart) + command + QLatin1Char(kRequestEnd);
    for (int k = 0; k < text.size(); ++k) {
        const int code = text.at(k).unicode();
        // Refusing anything outside ASCII keeps every character within one byte before the shift
        // is added.
        if (code > 0x7F)
            return std::nullopt;
        // With key 3 the leading "}" (125) becomes 128, which detectRequestKey reads back as 128 -
        // 125 = 3.
        const int byte = code + k + key;
        if (byte < 0 || byte > 0xFF)
            return std::nullopt;
        out.append(char(byte));
    }
    return out;
}

QString descrambleRequest(const QByteArray &bytes, int key)
{
    QString text;
    text.reserve(bytes.size());
    for (int k = 0; k < bytes.size(); ++k)
        text.append(QChar((int(quint8(bytes.at(k))) - k - key) & 0xFF));
    return text;
}

int detectRequestKey(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return -1;
    const int key = int(quint8(bytes.at(0))) - kRequestStart;
    return key >= 0 && key <= 0xFF ? key : -1;
}

QString checkValueOf(const QString &payload)
{
    // Starting from "{" makes this equal to parityXorb over the decoded "{" + payload; an empty
    // payload gives "7B".
    int x = kReplyStart;
    for (QChar c : payload)
        x ^= c.unicode();
    return QStringLiteral("%1").arg(x & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QString parityXorb(const QString &decoded)
{
    // Characters 1 .. n-3 (counted from 1): "{" and the payload.
    int x = 0;
    for (int i = 0; i + 3 < decoded.size(); ++i)
        x ^= decoded.at(i).unicode();
    return QStringLiteral("%1").arg(x & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QByteArray scrambleDecodedText(const QString &decoded, int offset)
{
    QByteArray out;
    out.reserve(decoded.size());
    for (int j = 0; j < decoded.size(); ++j)
        out.append(char((decoded.at(j).unicode() - offset - j) & 0xFF));
    return out;
}

QByteArray scrambleReply(const QString &payload, int offset)
{
    return scrambleDecodedText(QLatin1Char(kReplyStart) + payload + checkValueOf(payload) + QLatin1Char(kReplyEnd),
                               offset);
}

void ReplyDecoder::reset(int startOffset)
{
    text_.clear();
    offset_ = startOffset;
    corrupt_ = false;
}

void ReplyDecoder::feed(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    if (text_.isEmpty()) {
        const int first = quint8(chunk.at(0));
        // If no offset up to kMaxReplyOffset turns the first byte into "{", the offset given to
        // reset() is kept.
        for (int o = 0; o <= kMaxReplyOffset; ++o) {
            if (first + o == kReplyStart) {
                offset_ = o;
                break;
            }
        }
    }
    for (char b : chunk) {
        int code = int(quint8(b)) + offset_;
        if (code > 0xFF) {
            corrupt_ = true;
            code &= 0xFF;
        }
        text_.append(QChar(code));
        // The offset advances by one per byte across calls, so a reply split into chunks decodes
        // the same as in one piece.
        offset_ = (offset_ + 1) & 0xFF;
    }
}

Verdict judgeReply(const QString &decoded, bool corrupt)
{
    const qsizetype n = decoded.size();
    // A text shorter than three characters has no room for the two check characters and the final
    // character.
    if (corrupt || n < 3 || decoded.mid(n - 3, 2) != parityXorb(decoded))
        return {Verdict::BadCheck, {}};
    if (!decoded.startsWith(QLatin1Char(kReplyStart)))
        return {Verdict::Malformed, {}};
    if (n < 4)
        return {Verdict::BadCheck, {}};
    // For "{A3A}" (n = 5) the check "3A" is 0x7B ^ 0x41, and the payload is mid(1, 1) = "A".
    return {Verdict::Payload, decoded.mid(1, n - 4)};
}

} // namespace core::frame
