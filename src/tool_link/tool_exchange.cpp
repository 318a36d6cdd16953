#include "tool_link/tool_exchange.h"
#include "tool_link/tr.h"

#include "tool_link/frame_codec.h"
#include "tool_link/serial_link.h"
#include "tool_link/status_sink.h"
#include "tool_link/wait_service.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <iterator>

namespace core {

namespace {

// The exchange trace; enable with QT_LOGGING_RULES="vm8kp.link.debug=true".
Q_LOGGING_CATEGORY(lcLink, "vm8kp.link", QtInfoMsg)

const QString kFailedReply = QStringLiteral("Err");
QString timeoutText()
{
    return tool_link::Tr::tr("通信超时！");
}
QString malformedText()
{
    return tool_link::Tr::tr("接受数据不符合规范。");
}

// The tool is given this long after the request has left the port before
// its reply time-out starts to run.
constexpr qint64 kReplyGraceMs = 16;
// The first frame and up to five resends after malformed replies.
constexpr int kMaxFrames = 6;
// A port that still holds output this long after the bytes' own wire time
// has stalled (flow control stuck, driver gone); the exchange gives up
// rather than hang the window.
constexpr qint64 kDrainSlackMs = 1000;
constexpr qint64 kBitsPerByte = 10; // 8N1 with start bit
constexpr qint64 kBaud = 38400;

qint64 wireTimeMs(qint64 bytes)
{
    return (bytes * kBitsPerByte * 1000 + kBaud - 1) / kBaud;
}

int readHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// The number in the leading hexadecimal digits of a field: up to four
// digits are a 16-bit two's-complement number, five to eight a 32-bit one.
qint64 readHexField(const QString &field)
{
    quint64 value = 0;
    int digits = 0;
    for (QChar c : field) {
        const int d = readHexDigit(c);
        if (d < 0)
            break;
        value = (value << 4) | quint64(d);
        ++digits;
    }
    if (digits == 0)
        return 0;
    if (digits <= 4)
        return qint16(quint16(value & 0xFFFFu));
    // Longer fields never occur; they keep their last eight digits.
    return qint32(quint32(value & 0xFFFFFFFFu));
}

} // namespace

QString composeKeyedCommand(const QString &keyed)
{
    static constexpr const char *kFieldKeys[] = {"A=", "N=", "D=", "E=", "F=", "G="};
    constexpr int kFieldCount = int(std::size(kFieldKeys));

    const QStringList fields = keyed.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    QString text = fields.at(0);
    for (int i = 1; i < fields.size() && i <= kFieldCount; ++i) {
        text += QLatin1String(kFieldKeys[i - 1]);
        text += QString::number(readHexField(fields.at(i)));
    }
    return text;
}

ToolExchange::ToolExchange(WaitService &wait, StatusSink &status) : wait_(wait), status_(status) {}

void ToolExchange::setLink(SerialLink *link)
{
    link_ = link;
}

void ToolExchange::setKeyIndexSource(std::function<int()> source)
{
    keyIndex_ = std::move(source);
}

QString ToolExchange::PC_COMMAND(const QString &keyed, int timeoutMs)
{
    return Comm_Send(composeKeyedCommand(keyed), timeoutMs);
}

QString ExchangeRecord::toLine() const
{
    return QStringLiteral("%1 cmd=\"%2\" key=%3 sent=%4 stale=%5 recv=%6 decoded=\"%7\" result=%8 took=%9ms")
        .arg(at.toString(QStringLiteral("HH:mm:ss.zzz")), command)
        .arg(key)
        .arg(QString::fromLatin1(sent.toHex(' ')), QString::fromLatin1(stale.toHex(' ')),
             QString::fromLatin1(received.toHex(' ')), decoded, result)
        .arg(tookMs);
}

void ToolExchange::record(ExchangeRecord &r, qint64 startMs)
{
    r.tookMs = wait_.nowMs() - startMs;
    qCDebug(lcLink).noquote() << r.toLine();
    if (observer_)
        observer_(r);
}

QString ToolExchange::Comm_Send(const QString &command, int timeoutMs)
{
    const qint64 startMs = wait_.nowMs();
    ExchangeRecord r;
    r.at = QTime::currentTime();
    r.command = command;
    auto fail = [&](const QString &reason) {
        r.result = QStringLiteral("Err (%1)").arg(reason);
        record(r, startMs);
        return kFailedReply;
    };

    if (busy_) {
        qCWarning(lcLink).noquote() << "exchange of" << command << "refused: another exchange is still waiting";
        return kFailedReply;
    }
    busy_ = true;
    const auto release = qScopeGuard([this] { busy_ = false; });

    // The link may be deleted while the exchange waits; keep our own guard.
    const QPointer<SerialLink> link = link_;
    if (!link)
        return fail(QStringLiteral("no port"));
    if (!link->isOpen() && !link->open())
        return fail(QStringLiteral("port %1 does not open").arg(link->portName()));

    bool lost = false;
    const QMetaObject::Connection onData = QObject::connect(link, &SerialLink::dataArrived, &wait_, &WaitService::wake);
    const QMetaObject::Connection onDrained = QObject::connect(link, &SerialLink::outputDrained, &wait_,
                                                               &WaitService::wake);
    const QMetaObject::Connection onLost = QObject::connect(link, &SerialLink::portLost, &wait_, [this, &lost] {
        lost = true;
        wait_.wake();
    });
    const auto unwire = qScopeGuard([&] {
        QObject::disconnect(onData);
        QObject::disconnect(onDrained);
        QObject::disconnect(onLost);
    });
    const std::function<bool()> portGone = [&] { return lost || !link || !link->isOpen(); };

    // The first frame and a resend after each malformed reply.
    for (int frames = 1;; ++frames) {
        r.key = -1;
        r.sent.clear();
        r.stale.clear();
        r.received.clear();
        r.decoded.clear();
        if (!sendAndDrain(*link, portGone, r) || !collect(*link, portGone, timeoutMs, r)) {
            record(r, startMs);
            return kFailedReply;
        }
        switch (judge(*link, frames, r)) {
        case Judged::Payload:
            record(r, startMs);
            return r.result;
        case Judged::Err:
            record(r, startMs);
            return kFailedReply;
        case Judged::Resend:
            record(r, startMs);
            break;
        }
    }
}

// Step one: a frame with a freshly drawn key goes out on a quiet line, and
// the port is given the time its bytes need on the wire.
bool ToolExchange::sendAndDrain(SerialLink &link, const std::function<bool()> &portGone, ExchangeRecord &r)
{
    r.outcome = ExchangeRecord::Outcome::NotSent;
    const int keyIndex = keyIndex_ ? keyIndex_() : int(QRandomGenerator::global()->bounded(frame::kDrawableKeys));
    if (keyIndex < 0 || keyIndex >= frame::kDrawableKeys) {
        r.result = QStringLiteral("Err (key index %1)").arg(keyIndex);
        return false;
    }
    r.key = frame::kKeyTable[keyIndex];
    const std::optional<QByteArray> request = frame::scrambleRequest(r.command, r.key);
    if (!request) {
        r.result = QStringLiteral("Err (command not sendable)");
        return false;
    }

    // Whatever came before this request (a late reply, line noise) is
    // not its answer.
    if (!letLateReplyPass(link, portGone, r.stale)) {
        r.outcome = ExchangeRecord::Outcome::PortLost;
        r.result = QStringLiteral("Err (port lost)");
        return false;
    }
    if (link.bytesWaiting() > 0)
        r.stale += link.takeAll();

    if (!link.write(*request)) {
        link.close(); // the next exchange opens it afresh
        r.result = QStringLiteral("Err (write refused)");
        return false;
    }
    r.sent = *request;
    const qint64 drainLimit = wait_.nowMs() + wireTimeMs(link.pendingOutput()) + kDrainSlackMs;
    while (!portGone() && link.pendingOutput() > 0) {
        if (wait_.nowMs() >= drainLimit) {
            qCWarning(lcLink).noquote() << "port" << link.portName() << "does not send its output; closing it";
            link.close();
            r.result = QStringLiteral("Err (output stalled)");
            return false;
        }
        wait_.waitUntil(drainLimit);
    }
    return true;
}

// Step two: the reply's bytes as they come, until it ends in "}", the port
// goes away, or the time-out passes. The time-out runs from a fixed grace
// after the request left; a reply completed by the deadline still counts.
bool ToolExchange::collect(SerialLink &link, const std::function<bool()> &portGone, int timeoutMs, ExchangeRecord &r)
{
    timeoutMs_ = timeoutMs;
    deadline_ = wait_.nowMs() + kReplyGraceMs + timeoutMs;
    frame::ReplyDecoder decoder;
    decoder.reset(frame::kReplyOffsetTable[r.key]);
    for (;;) {
        if (!portGone() && link.bytesWaiting() > 0) {
            const QByteArray chunk = link.takeAll();
            r.received += chunk;
            decoder.feed(chunk);
            if (decoder.complete())
                break;
        }
        if (portGone()) {
            r.decoded = decoder.text();
            r.outcome = ExchangeRecord::Outcome::PortLost;
            r.result = QStringLiteral("Err (port lost)");
            return false;
        }
        if (wait_.nowMs() >= deadline_) {
            r.decoded = decoder.text();
            lateReply_ = LateReply{&link, wait_.nowMs(), deadline_ + std::max(0, timeoutMs)};
            status_.showStatus(timeoutText());
            r.outcome = ExchangeRecord::Outcome::TimedOut;
            r.result = QStringLiteral("Err (time-out)");
            return false;
        }
        wait_.waitUntil(deadline_);
    }
    r.decoded = decoder.text();
    // A byte decoded beyond 255 can only fail the check.
    corrupt_ = decoder.corrupt();
    return true;
}

// Step three: the check value and the frame's start decide.
ToolExchange::Judged ToolExchange::judge(SerialLink &link, int frames, ExchangeRecord &r)
{
    const frame::Verdict verdict = frame::judgeReply(r.decoded, corrupt_);
    switch (verdict.kind) {
    case frame::Verdict::Payload:
        r.outcome = ExchangeRecord::Outcome::Payload;
        r.result = verdict.payload;
        return Judged::Payload;
    case frame::Verdict::BadCheck:
        // What ended in "}" may have been noise, or a reply cut short by
        // a misread byte: the rest, or the real reply, may still come.
        lateReply_ = LateReply{&link, wait_.nowMs(), deadline_ + std::max(0, timeoutMs_)};
        r.outcome = ExchangeRecord::Outcome::BadCheck;
        r.result = QStringLiteral("Err (check value)");
        return Judged::Err;
    case frame::Verdict::Malformed:
        status_.showStatus(malformedText());
        r.outcome = ExchangeRecord::Outcome::Malformed;
        if (frames >= kMaxFrames) {
            r.result = QStringLiteral("Err (malformed, no more resends)");
            return Judged::Err;
        }
        r.result = QStringLiteral("malformed, resending");
        return Judged::Resend;
    }
    return Judged::Err;
}

// The replies carry no sequence number: a reply that comes after its
// command timed out would be taken for the answer to the next command, and
// a late block read has a valid check value. So after a time-out the
// failed command's reply is given one more time-out to arrive and be
// thrown away, and the request goes out only on a quiet line. The same
// holds after a wrong check value: what was judged may have been noise
// ahead of the reply, or a reply whose end was misread, its rest still on
// the line. A reply later than that is not caught (see README).
bool ToolExchange::letLateReplyPass(SerialLink &link, const std::function<bool()> &portGone, QByteArray &discarded)
{
    if (!lateReply_)
        return true;
    if (lateReply_->link != &link) {
        // Another port: the late reply cannot arrive here.
        lateReply_.reset();
        return true;
    }
    qint64 lastArrivalMs = lateReply_->watchedUntilMs;
    for (;;) {
        if (portGone())
            return false;
        if (link.bytesWaiting() > 0) {
            // Bytes found waiting may have come at any moment since the
            // last look; counting them as just arrived is the safe side.
            discarded += link.takeAll();
            lastArrivalMs = wait_.nowMs();
        }
        const qint64 sendAt = std::max(lateReply_->untilMs, lastArrivalMs + kQuietBeforeSendMs);
        if (wait_.nowMs() >= sendAt)
            break;
        wait_.waitUntil(sendAt);
    }
    lateReply_.reset();
    return true;
}

} // namespace core
