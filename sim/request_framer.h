#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

namespace sim {

// The tool's receiver: finds request frames in the byte stream. A frame is
// "}" + command + 0x01 with byte i raised by i + key, so its first byte
// reveals the key (byte - 0x7D, 0..8 for the keys the tool knows) and it ends
// at the byte that decodes to 0x01. Bytes that cannot start a frame are
// dropped; a frame left unfinished for longer than the gap limit, or grown
// absurdly long, is dropped too.
class RequestFramer {
public:
    struct Frame {
        int key = 0;
        QString command;  // between "}" and 0x01
        QByteArray bytes; // the frame as received
    };

    RequestFramer();

    // Frames completed by these bytes, in order.
    QList<Frame> feed(const QByteArray &bytes);
    void reset();

    // Bytes dropped so far because they belonged to no frame.
    qint64 droppedBytes() const { return dropped_; }

    static constexpr int kMaxKey = 8;
    static constexpr int kMaxFrameBytes = 300;
    static constexpr int kGapLimitMs = 100;

private:
    QByteArray partial_;
    int key_ = 0;
    qint64 dropped_ = 0;
    QElapsedTimer lastByte_;
};

} // namespace sim
