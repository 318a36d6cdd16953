#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

// The frame format agreed with the KR21 tool. Pure functions: bytes in,
// text out. Shared by the program's exchange and by the simulator.
namespace core::frame {

// Keys that scramble an outgoing frame. Only the first four are ever drawn.
inline constexpr std::array<int, 5> kKeyTable{3, 6, 1, 8, 4};
inline constexpr int kDrawableKeys = 4;
// Starting offset of a reply, indexed by the key value of its request.
inline constexpr std::array<int, 9> kReplyOffsetTable{7, 2, 9, 4, 0, 5, 1, 8, 3};
inline constexpr int kMaxReplyOffset = 9;

inline constexpr char kRequestStart = '}';
inline constexpr char kRequestEnd = '\x01';
inline constexpr char kReplyStart = '{';
inline constexpr char kReplyEnd = '}';

// "}" + command + 0x01, byte k raised by k + key. Empty when a byte would
// leave 0..255 (a character outside ASCII, or a very long command).
std::optional<QByteArray> scrambleRequest(const QString &command, int key);

// Undoes scrambleRequest when the key is known (the simulator detects it
// from the first byte, which is always "}" + key).
QString descrambleRequest(const QByteArray &bytes, int key);
// The key that makes the first byte a "}", or -1.
int detectRequestKey(const QByteArray &bytes);

// Exclusive-or of "{" and the payload as two uppercase hex digits.
// decoded is the whole decoded reply text "{" + payload + check + "}".
QString parityXorb(const QString &decoded);
// Check value of "{" + payload.
QString checkValueOf(const QString &payload);

// The reply frame "{" + payload + check + "}" with byte j lowered by
// offset + j (the tool's side).
QByteArray scrambleReply(const QString &payload, int offset);
// Scrambles an already composed decoded text (for malformed or wrong-check
// replies in the simulator).
QByteArray scrambleDecodedText(const QString &decoded, int offset);

// Decodes a reply as its chunks arrive. The offset is detected on the
// first byte of the first chunk only; later chunks continue the running
// offset, so a reply split anywhere decodes the same as in one piece.
class ReplyDecoder {
public:
    void reset(int startOffset);
    void feed(const QByteArray &chunk);
    bool complete() const { return text_.endsWith(QLatin1Char(kReplyEnd)); }
    const QString &text() const { return text_; }
    // A byte decoded beyond 255: the reply can only fail its check.
    bool corrupt() const { return corrupt_; }

private:
    QString text_;
    int offset_ = 0;
    bool corrupt_ = false;
};

struct Verdict {
    enum Kind { Payload, BadCheck, Malformed };
    Kind kind;
    QString payload;
};

// Judges a complete decoded reply: wrong check value, no "{" at the
// start (malformed), or the payload between "{" and the check.
Verdict judgeReply(const QString &decoded, bool corrupt = false);

} // namespace core::frame
