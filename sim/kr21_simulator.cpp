/*
 * Turns the bytes the PC sends into reply plans: receive() feeds them to the framer and hands each
 * completed frame to answer(), which numbers the request, asks the hook, runs the command, frames
 * and scrambles the payload and shapes delay, stray bytes and chunks from the fault switches. Each
 * frame leaves exactly one trace entry, even when the port is gone or there is no reply. The save
 * signals are emitted only after that entry is appended.
 */
#include "sim/kr21_simulator.h"

#include "tool_link/frame_codec.h"

#include <QLoggingCategory>

#include <algorithm>

namespace sim {

// Every request and reply; enable with QT_LOGGING_RULES="vm8kp.sim.debug=true".
Q_LOGGING_CATEGORY(lcSim, "vm8kp.sim", QtWarningMsg)

QString requestKeyword(const QString &command)
{
    // OWIR and OWIW carry their parameters with no '=' right after the keyword, so only their
    // first four characters count: "OWIRA=16N=2" counts as "OWIR", not "OWIRA". Other commands
    // count by the text before the first '=', or by the whole text when there is none.
    if (command.startsWith(QLatin1String("OWIR")) || command.startsWith(QLatin1String("OWIW")))
        return command.left(4);
    const qsizetype eq = command.indexOf(QLatin1Char('='));
    return eq < 0 ? command : command.left(eq);
}

Kr21Simulator::Kr21Simulator(QObject *parent) : QObject(parent) {}

void Kr21Simulator::setOffsetMode(OffsetMode mode, int fixedOffset)
{
    offsetMode_ = mode;
    // A fixed offset outside 0..kMaxReplyOffset is pulled into range, so -3 becomes 0.
    fixedOffset_ = std::clamp(fixedOffset, 0, core::frame::kMaxReplyOffset);
}

void Kr21Simulator::setRequestHook(RequestHook hook)
{
    hook_ = std::move(hook);
    // A new hook counts from zero, so the index and keywordIndex it sees refer only to requests
    // after it was set.
    requestCount_ = 0;
    keywordCounts_.clear();
}

double Kr21Simulator::loopCurrentMa() const
{
    return faults_.isOn(Fault::BoardAbsent) ? 0.0 : board_.loopCurrentMa();
}

int Kr21Simulator::replyOffset(int key)
{
    switch (offsetMode_) {
    case OffsetMode::Fixed:
        return fixedOffset_;
    case OffsetMode::Random:
        // bounded(n) draws from 0..n-1, so the +1 makes kMaxReplyOffset itself possible.
        return int(random_.bounded(core::frame::kMaxReplyOffset + 1));
    case OffsetMode::Agreed:
        break;
    }
    return core::frame::kReplyOffsetTable[size_t(key)];
}

QList<ReplyPlan> Kr21Simulator::receive(const QByteArray &bytes)
{
    QList<ReplyPlan> plans;
    for (const RequestFramer::Frame &f : framer_.feed(bytes))
        plans << answer(f);
    return plans;
}

namespace {

void addFault(QStringList &names, Fault f)
{
    const QString n = faultName(f);
    if (!names.contains(n))
        names << n;
}

} // namespace

ReplyPlan Kr21Simulator::answer(const RequestFramer::Frame &frame)
{
    Request request;
    request.text = frame.command;
    request.keyword = requestKeyword(frame.command);
    request.index = requestCount_++;
    // Counted before the hook is asked, so the first request has index 0, and the first of each
    // keyword has keywordIndex 0.
    request.keywordIndex = keywordCounts_[request.keyword]++;
    request.key = frame.key;

    const std::optional<HookAction> action = hook_ ? hook_(request) : std::nullopt;

    QStringList applied;
    // A fault counts when its switch is on or the hook names it for this request. Each fault that
    // counts is listed once in the trace entry, in the order it was asked about.
    auto active = [&](Fault f) {
        const bool on = faults_.isOn(f) || (action && action->fault == f);
        if (on)
            addFault(applied, f);
        return on;
    };

    TraceEntry entry;
    entry.timeMs = trace_.nowMs();
    entry.key = frame.key;
    entry.request = frame.command;
    entry.requestBytes = frame.bytes;

    ReplyPlan plan;
    // The port-gone fault is latched into the switch so it stays on. The request is traced but not
    // run, and its plan is empty.
    if (active(Fault::PortGone)) {
        faults_.set(Fault::PortGone);
        entry.faults = applied;
        trace_.append(entry);
        return plan;
    }

    const bool noReply = active(Fault::NoReply);
    // A hook action decides on its own whether the command runs, even under NoReply. Without one,
    // NoReply also means the command is not run.
    bool execute = action ? action->execute : !noReply;
    // Without a board, one-wire commands answer NOACK and reach nothing.
    const bool absent = active(Fault::BoardAbsent);
    QString payload;
    // Cleared first so that the signals below report only what this request did.
    savedBoard_ = savedMeters_ = false;
    if (absent && (request.keyword == QLatin1String("OWIR") || request.keyword == QLatin1String("OWIW"))) {
        payload = QStringLiteral("NOACK");
        execute = false;
    }
    // A hook payload replaces the reply text, while the command may still run for its effect on
    // the board.
    if (action && action->payload) {
        if (execute)
            run(frame.command);
        payload = *action->payload;
    } else if (execute) {
        payload = run(frame.command);
    }

    if (!noReply) {
        const int agreed = core::frame::kReplyOffsetTable[size_t(frame.key)];
        if (active(Fault::Malformed)) {
            // The PC cannot see the offset in a first character other than
            // "{", so the frame must follow the agreed offset to be read.
            const QString body = QLatin1Char('#') + payload;
            const QString decoded = body + core::frame::parityXorb(body + QStringLiteral("00}"))
                                    + QLatin1Char(core::frame::kReplyEnd);
            entry.offset = agreed;
            plan.bytes = core::frame::scrambleDecodedText(decoded, agreed);
        } else {
            entry.offset = replyOffset(frame.key);
            if (active(Fault::WrongCheck)) {
                // XOR with 0x5A always changes the value. The result is written as two upper-case
                // hex digits.
                const int right = core::frame::checkValueOf(payload).toInt(nullptr, 16);
                const QString wrong = QStringLiteral("%1").arg(right ^ 0x5A, 2, 16, QLatin1Char('0')).toUpper();
                plan.bytes = core::frame::scrambleDecodedText(QLatin1Char(core::frame::kReplyStart) + payload + wrong
                                                                  + QLatin1Char(core::frame::kReplyEnd),
                                                              entry.offset);
            } else {
                plan.bytes = core::frame::scrambleReply(payload, entry.offset);
            }
        }
        entry.reply = payload;
        entry.replyBytes = plan.bytes;

        const FaultSettings &s = faults_.settings();
        // A negative slowExtraMs adds no delay.
        if (active(Fault::SlowReply))
            plan.extraDelayMs = std::max(0, s.slowExtraMs);
        if (active(Fault::StrayBytes))
            plan.strayBefore = s.strayBytes;
        if (active(Fault::SplitReply)) {
            const int total = int(plan.bytes.size());
            // A splitAfter inside the reply cuts it in two. Otherwise the reply is cut into
            // splitChunkBytes pieces, the last one shorter: 10 bytes at 4 give 4, 4, 2. A step
            // below 1 becomes 1.
            if (s.splitAfter > 0 && s.splitAfter < total) {
                plan.chunkSizes = {s.splitAfter, total - s.splitAfter};
            } else {
                const int step = std::max(1, s.splitChunkBytes);
                for (int at = 0; at < total; at += step)
                    plan.chunkSizes << std::min(step, total - at);
            }
        }
    }

    entry.faults = applied;
    qCDebug(lcSim).noquote() << entry.toLine();
    trace_.append(entry);
    if (savedBoard_)
        emit boardSaved();
    if (savedMeters_)
        emit meterPointsSaved();
    return plan;
}

} // namespace sim
