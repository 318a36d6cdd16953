#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

#include "tool_link/serial_link.h"

namespace core {

class StatusSink;
class WaitService;

// One frame sent and what came of it: the exchange's trace. Told once per
// frame to the exchange's observer and to the logging category "vm8kp.link"
// (QT_LOGGING_RULES="vm8kp.link.debug=true").
struct ExchangeRecord {
    enum class Outcome {
        Payload,   // a checked reply
        TimedOut,  // no complete reply in time
        BadCheck,  // a complete reply with the wrong check value
        Malformed, // right check value, no "{": sent again (or given up)
        PortLost,  // the port went away meanwhile
        NotSent,   // no port, a port that does not open, a command that
                   // cannot be framed, output that never left
    };

    QTime at;            // wall clock when the exchange started
    QString command;     // as handed over ("OWIRA=8N=3")
    int key = -1;        // scramble key of the frame (-1: none drawn)
    QByteArray sent;     // the frame on the wire
    QByteArray stale;    // bytes found or discarded before sending
    QByteArray received; // the reply's bytes as they came
    QString decoded;     // the reply decoded ("{OK7F}")
    Outcome outcome = Outcome::NotSent;
    QString result;    // the payload, or "Err" with the reason
    qint64 tookMs = 0; // from the exchange's start to this frame's end

    QString toLine() const;
};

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

    // Told every frame's record (the exchange trace view).
    void setObserver(std::function<void(const ExchangeRecord &)> observer) { observer_ = std::move(observer); }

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

    // The three steps of one frame. Each fills the record; false ends the
    // exchange with "Err" (the record says why).
    bool sendAndDrain(SerialLink &link, const std::function<bool()> &portGone, ExchangeRecord &r);
    bool collect(SerialLink &link, const std::function<bool()> &portGone, int timeoutMs, ExchangeRecord &r);
    // The reply judged: its payload, nothing for "Err", or a resend.
    enum class Judged { Payload, Err, Resend };
    Judged judge(SerialLink &link, int frames, ExchangeRecord &r);
    void record(ExchangeRecord &r, qint64 startMs);

    WaitService &wait_;
    StatusSink &status_;
    // Guarded: the shell may replace and delete a link between exchanges.
    QPointer<SerialLink> link_;
    std::function<int()> keyIndex_;
    // An exchange waits in a nested event loop; a second exchange started
    // from there would take the first one's reply.
    bool busy_ = false;
    std::optional<LateReply> lateReply_;
    // The reply deadline of the frame being collected.
    qint64 deadline_ = 0;
    int timeoutMs_ = 0;
    bool corrupt_ = false;
    std::function<void(const ExchangeRecord &)> observer_;
};

// The text a keyed command becomes on the wire (pure).
QString composeKeyedCommand(const QString &keyed);

} // namespace core
