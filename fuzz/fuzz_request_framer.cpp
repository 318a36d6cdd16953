// The simulated tool's receiver on any byte stream, cut into any pieces,
// and the simulator on every request it finds, with any of its reply
// faults on: every frame found is answered by exactly one plan, the plan's
// chunks add up to its reply, and a reply without a fault that spoils it
// decodes, as the program decodes it, to what the trace says was answered.

#include "sim/kr21_simulator.h"
#include "sim/request_framer.h"
#include "tool_link/frame_codec.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_request_framer: %s\n", what);
        std::abort();
    }
}

constexpr sim::Fault kFaults[] = {
    sim::Fault::NoReply,   sim::Fault::WrongCheck, sim::Fault::Malformed,  sim::Fault::BoardAbsent,
    sim::Fault::SlowReply, sim::Fault::StrayBytes, sim::Fault::SplitReply, sim::Fault::PortGone,
};

void checkPlan(const sim::Kr21Simulator &tool, const sim::ReplyPlan &plan, int key)
{
    qsizetype total = 0;
    for (const QByteArray &chunk : plan.chunks())
        total += chunk.size();
    require(total == plan.bytes.size(), "the chunks do not add up to the reply");
    require(plan.extraDelayMs >= 0, "a reply due before its request");

    const sim::TraceEntry &entry = tool.trace().last();
    const bool spoilt = tool.faults().isOn(sim::Fault::WrongCheck) || tool.faults().isOn(sim::Fault::Malformed);
    if (plan.bytes.isEmpty() || spoilt)
        return;
    require(entry.reply.has_value(), "a reply that the trace does not know");
    core::frame::ReplyDecoder decoder;
    decoder.reset(core::frame::kReplyOffsetTable[size_t(key)]);
    decoder.feed(plan.bytes);
    const core::frame::Verdict verdict = core::frame::judgeReply(decoder.text(), decoder.corrupt());
    // Replies of printable ASCII short enough for the frame format.
    bool sendable = true;
    for (QChar c : *entry.reply)
        sendable = sendable && c.unicode() >= 0x20 && c.unicode() < 0x7F && c != QLatin1Char('}');
    sendable = sendable && entry.reply->size() <= 20;
    if (sendable) {
        require(verdict.kind == core::frame::Verdict::Payload, "the tool's reply does not decode");
        require(verdict.payload == *entry.reply, "the tool's reply decodes to another text");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    sim::Kr21Simulator tool;
    for (sim::Fault fault : kFaults) {
        if (input.ConsumeIntegralInRange<int>(0, 7) == 0)
            tool.faults().set(fault);
    }
    sim::FaultSettings &settings = tool.faults().settings();
    settings.slowExtraMs = input.ConsumeIntegralInRange<int>(-10, 2000);
    settings.splitAfter = input.ConsumeIntegralInRange<int>(-2, 40);
    settings.splitChunkBytes = input.ConsumeIntegralInRange<int>(-2, 8);
    settings.strayBytes = QByteArray::fromStdString(input.ConsumeRandomLengthString(6));
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        break;
    case 1:
        tool.setOffsetMode(sim::Kr21Simulator::OffsetMode::Fixed, input.ConsumeIntegralInRange<int>(-3, 12));
        break;
    default:
        tool.setOffsetMode(sim::Kr21Simulator::OffsetMode::Random);
        break;
    }

    // Either raw bytes in pieces of any size, or command texts (one a line)
    // sent as the program sends them, each in two pieces, with lines that
    // start with "#" going out as they are (noise).
    QList<QByteArray> pieces;
    if (input.ConsumeBool()) {
        const QList<QByteArray> lines = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString()).split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray &line = lines.at(i);
            const std::optional<QByteArray> request =
                line.startsWith('#')
                    ? std::nullopt
                    : core::frame::scrambleRequest(QString::fromLatin1(line),
                                                   core::frame::kKeyTable[size_t(i % core::frame::kDrawableKeys)]);
            const QByteArray bytes = request ? *request : line.mid(1);
            const qsizetype cut = line.size() % (bytes.size() + 1);
            pieces << bytes.left(cut) << bytes.mid(cut);
        }
    } else {
        while (input.remaining_bytes() > 0)
            pieces << QByteArray::fromStdString(input.ConsumeRandomLengthString(64));
    }

    sim::RequestFramer framer;
    int framesFound = 0;
    qint64 bytesFed = 0;
    for (const QByteArray &bytes : std::as_const(pieces)) {
        bytesFed += bytes.size();
        for (const sim::RequestFramer::Frame &frame : framer.feed(bytes)) {
            ++framesFound;
            require(frame.key >= 0 && frame.key <= sim::RequestFramer::kMaxKey, "a key the tool does not know");
            require(frame.bytes.size() == frame.command.size() + 2, "a frame of another length");
            const QList<sim::ReplyPlan> plans = tool.receive(frame.bytes);
            require(plans.size() == 1, "a request not answered by exactly one plan");
            checkPlan(tool, plans.first(), frame.key);
        }
    }
    require(framer.droppedBytes() <= bytesFed, "more bytes dropped than received");
    require(tool.trace().size() == framesFound, "the trace misses a request");
    return 0;
}
