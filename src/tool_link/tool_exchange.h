#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "tool_link/serial_link.h"

class StatusSink;
class WaitService;

// The one way the program talks to the KR21 tool: a command text goes out
// as a scrambled frame, the checked reply payload comes back, or "Err".
// One exchange at a time, on the window's thread.
class ToolExchange {
public:
    ToolExchange(WaitService &wait, StatusSink &status);

    // The port of every later exchange; not owned. May be null (every
    // exchange then gives "Err").
    void setLink(SerialLink *link);
    SerialLink *link() const { return link_; }

    // Sends the command unchanged and returns the reply payload or "Err".
    // Status texts: "通信超时！" on a time-out, "接受数据不符合规范。" on each
    // malformed reply; nothing otherwise.
    QString Comm_Send(const QString &command, int timeoutMs);

    // Composes a keyed command ("OWIR-08-03" -> "OWIRA=8N=3") and sends it.
    QString PC_COMMAND(const QString &keyed, int timeoutMs);

    // Replaces the random draw of the key index (0..3), for tests.
    void setKeyIndexSource(std::function<int()> source);

    WaitService &waitService() { return wait_; }
    StatusSink &statusSink() { return status_; }

    // After a time-out (or a reply with a wrong check value) the next
    // exchange first lets one more time-out of the failed command pass from
    // its deadline, then waits until the line has been quiet this long,
    // discarding whatever arrives, and only then sends.
    static constexpr qint64 kQuietBeforeSendMs = 20;

private:
    // A reply that may still be on its way after its command failed.
    struct LateReply {
        QPointer<SerialLink> link;
        qint64 watchedUntilMs = 0; // the failed exchange saw every byte until then
        qint64 untilMs = 0;        // its deadline plus one more time-out
    };
    bool letLateReplyPass(SerialLink &link, const std::function<bool()> &portGone, QByteArray &discarded);

    WaitService &wait_;
    StatusSink &status_;
    // Guarded: the shell may replace and delete a link between exchanges.
    QPointer<SerialLink> link_;
    std::function<int()> keyIndex_;
    // An exchange waits in a nested event loop; a second exchange started
    // from there would take the first one's reply.
    bool busy_ = false;
    std::optional<LateReply> lateReply_;
};

// The text a keyed command becomes on the wire (pure).
QString composeKeyedCommand(const QString &keyed);
