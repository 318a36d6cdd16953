#pragma once

// A scripted stand-in for the KR21 tool on a serial port, running in
// virtual time. It decodes every request, records it, and answers with the
// chunks a script returns, each at its own moment.

#include "tool_link/frame_codec.h"
#include "tool_link/serial_link.h"
#include "tool_link/wait_service.h"

#include <QCoreApplication>
#include <QList>

#include <functional>
#include <map>
#include <utility>

// Virtual time with scheduled events: a wait that would pass an event's
// moment stops there and runs it (a delivery wakes the waiter, as bytes on
// a real port would).
class ScriptedClock : public core::VirtualWaitService {
public:
    using core::VirtualWaitService::VirtualWaitService;

    void at(qint64 timeMs, std::function<void()> action) { events_.emplace(timeMs, std::move(action)); }

    bool waitUntil(qint64 deadlineMs) override
    {
        if (!pendingWake_)
            QCoreApplication::processEvents();
        while (!pendingWake_ && !events_.empty() && events_.begin()->first <= deadlineMs) {
            auto event = events_.extract(events_.begin());
            if (event.key() > nowMs())
                advance(event.key() - nowMs());
            event.mapped()();
        }
        const bool woken = core::VirtualWaitService::waitUntil(deadlineMs);
        pendingWake_ = false;
        return woken;
    }

    void wake() override
    {
        pendingWake_ = true;
        core::VirtualWaitService::wake();
    }

private:
    bool pendingWake_ = false;
    std::multimap<qint64, std::function<void()>> events_;
};

struct FakeRequest {
    qint64 atMs = 0;
    int key = -1;
    QString text; // the command between "}" and 0x01
    QByteArray bytes;
};

struct FakeChunk {
    qint64 afterMs = 0; // after the request was written; 0 = inside write()
    QByteArray bytes;
};
using FakeReply = QList<FakeChunk>;

class FakeLink : public core::SerialLink {
public:
    explicit FakeLink(ScriptedClock &clock) : clock_(clock) {}

    // Switches.
    bool opens = true;
    OpenError openFailure = OpenError::NotFound;
    bool acceptsWrites = true;
    bool outputStalls = false;
    qint64 drainAfterMs = 0;
    std::function<FakeReply(const FakeRequest &)> respond;

    // What happened.
    QList<FakeRequest> requests;
    int openCount = 0;
    int writeCount = 0;

    // Bytes that are already waiting, as from an earlier conversation.
    void inject(const QByteArray &bytes) { rx_ += bytes; }
    // The adapter is pulled out at the given moment.
    void loseAt(qint64 timeMs)
    {
        clock_.at(timeMs, [this] {
            if (!open_)
                return;
            open_ = false;
            rx_.clear();
            pending_ = 0;
            emit portLost();
        });
    }

    QString portName() const override { return QStringLiteral("FAKE"); }
    bool open() override
    {
        if (open_)
            return true;
        ++openCount;
        open_ = opens;
        return open_;
    }
    void close() override
    {
        open_ = false;
        rx_.clear();
        pending_ = 0;
    }
    bool isOpen() const override { return open_; }
    OpenError lastOpenError() const override { return opens ? OpenError::None : openFailure; }

    bool write(const QByteArray &bytes) override
    {
        ++writeCount;
        if (!open_ || !acceptsWrites)
            return false;
        FakeRequest request;
        request.atMs = clock_.nowMs();
        request.key = core::frame::detectRequestKey(bytes);
        const QString frameText = core::frame::descrambleRequest(bytes, request.key);
        request.text = frameText.mid(1, frameText.size() - 2);
        request.bytes = bytes;
        requests.append(request);

        if (outputStalls) {
            pending_ = bytes.size();
            return true;
        }
        if (drainAfterMs > 0) {
            pending_ = bytes.size();
            clock_.at(request.atMs + drainAfterMs, [this] {
                pending_ = 0;
                emit outputDrained();
            });
        }
        if (respond) {
            for (const FakeChunk &chunk : respond(request)) {
                if (chunk.afterMs <= 0)
                    deliver(chunk.bytes);
                else
                    clock_.at(request.atMs + chunk.afterMs, [this, b = chunk.bytes] { deliver(b); });
            }
        }
        return true;
    }
    qint64 bytesWaiting() const override { return rx_.size(); }
    QByteArray takeAll() override { return std::exchange(rx_, {}); }
    qint64 pendingOutput() const override { return pending_; }

private:
    void deliver(const QByteArray &bytes)
    {
        if (!open_)
            return;
        rx_ += bytes;
        emit dataArrived();
    }

    ScriptedClock &clock_;
    bool open_ = false;
    QByteArray rx_;
    qint64 pending_ = 0;
};

// The tool's answer with its agreed offset for the request's key.
inline QByteArray toolReply(const QString &payload, int key)
{
    return core::frame::scrambleReply(payload, core::frame::kReplyOffsetTable[key]);
}

// A decoded reply text exactly as given (for broken replies), scrambled the
// tool's way.
inline QByteArray toolRawReply(const QString &decoded, int key)
{
    return core::frame::scrambleDecodedText(decoded, core::frame::kReplyOffsetTable[key]);
}

// A reply whose check value is right but which does not start with "{".
inline QString malformedReplyText(const QString &body)
{
    return body + core::frame::parityXorb(body + QStringLiteral("00}")) + QLatin1Char('}');
}

// Splits bytes into chunks of the given sizes (the rest forms the last
// chunk), the first arriving firstMs after the request and each further
// one stepMs later.
inline FakeReply splitReply(const QByteArray &bytes, const QList<int> &sizes, qint64 firstMs, qint64 stepMs)
{
    FakeReply chunks;
    qsizetype pos = 0;
    qint64 at = firstMs;
    for (int size : sizes) {
        if (pos >= bytes.size())
            break;
        chunks.append({at, bytes.mid(pos, size)});
        pos += size;
        at += stepMs;
    }
    if (pos < bytes.size())
        chunks.append({at, bytes.mid(pos)});
    return chunks;
}
