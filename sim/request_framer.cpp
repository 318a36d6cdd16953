/*
 * Cuts the received byte stream into request frames. feed() learns the key from a frame's first
 * byte and collects bytes until one decodes to the end marker. It then descrambles the frame and
 * keeps the text between its markers. reset() discards a partial frame and counts its bytes as
 * dropped.
 */
#include "sim/request_framer.h"

#include "tool_link/frame_codec.h"

namespace sim {

RequestFramer::RequestFramer()
{
    lastByte_.start();
}

void RequestFramer::reset()
{
    dropped_ += partial_.size();
    partial_.clear();
}

QList<RequestFramer::Frame> RequestFramer::feed(const QByteArray &bytes)
{
    QList<Frame> frames;
    if (!partial_.isEmpty() && lastByte_.elapsed() > kGapLimitMs)
        reset();
    lastByte_.restart();

    for (char c : bytes) {
        const int b = quint8(c);
        if (partial_.isEmpty()) {
            const int key = b - core::frame::kRequestStart;
            if (key < 0 || key > kMaxKey) {
                ++dropped_;
                continue;
            }
            key_ = key;
            partial_.append(c);
            continue;
        }
        const int position = int(partial_.size());
        partial_.append(c);
        // Byte i was raised by i + key, so subtracting both (mod 256) recovers it; e.g. with key 2
        // at position 5, the received byte is the end marker plus 7.
        if (((b - position - key_) & 0xFF) == core::frame::kRequestEnd) {
            const QString text = core::frame::descrambleRequest(partial_, key_);
            frames.append({key_, text.mid(1, text.size() - 2), partial_});
            partial_.clear();
        } else if (partial_.size() > kMaxFrameBytes) {
            reset();
        }
    }
    return frames;
}

} // namespace sim
