// The reply decoder and judge on whatever the line may carry: any bytes,
// cut into any chunks, must decode the same as in one piece, and the
// verdict must be consistent with the decoded text. A reply as the tool
// sends it must come back as its payload however it is cut.

#include "tool_link/frame_codec.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_reply_decoder: %s\n", what);
        std::abort();
    }
}

// Feeds bytes in the chunk sizes the provider chooses; stops at the first
// chunk that completes the reply when asked to, as the exchange does.
void feedInChunks(core::frame::ReplyDecoder &decoder, const QByteArray &bytes, FuzzedDataProvider &chunks,
                  bool stopWhenComplete)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype size = chunks.ConsumeIntegralInRange<qsizetype>(0, bytes.size() - at);
        decoder.feed(bytes.mid(at, size));
        at += size;
        if (size == 0 && chunks.remaining_bytes() == 0) {
            decoder.feed(bytes.mid(at));
            at = bytes.size();
        }
        if (stopWhenComplete && decoder.complete())
            return;
    }
}

void checkVerdict(const QString &decoded, bool corrupt)
{
    const core::frame::Verdict verdict = core::frame::judgeReply(decoded, corrupt);
    const qsizetype n = decoded.size();
    switch (verdict.kind) {
    case core::frame::Verdict::Payload:
        require(!corrupt, "a corrupt reply gave a payload");
        require(n >= 4 && decoded.startsWith(QLatin1Char('{')), "a payload without its frame");
        require(verdict.payload == decoded.mid(1, n - 4), "the payload is not the text inside the frame");
        require(core::frame::checkValueOf(verdict.payload) == decoded.mid(n - 3, 2), "a payload with a wrong check");
        break;
    case core::frame::Verdict::Malformed:
        require(!corrupt && !decoded.startsWith(QLatin1Char('{')), "malformed, yet a sound frame start");
        require(core::frame::parityXorb(decoded) == decoded.mid(n - 3, 2), "malformed without a right check");
        break;
    case core::frame::Verdict::BadCheck:
        require(verdict.payload.isEmpty(), "a bad check carries a payload");
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int startOffset = input.ConsumeIntegralInRange<int>(0, core::frame::kMaxReplyOffset);
    const bool asTheToolSends = input.ConsumeBool();
    const int toolOffset = input.ConsumeIntegralInRange<int>(0, core::frame::kMaxReplyOffset);
    const std::string body = input.ConsumeRandomLengthString(64);
    const std::vector<uint8_t> rest = input.ConsumeRemainingBytes<uint8_t>();
    FuzzedDataProvider chunks(rest.data(), rest.size());

    if (!asTheToolSends) {
        // Any bytes at all.
        const QByteArray bytes(body.data(), qsizetype(body.size()));
        core::frame::ReplyDecoder whole;
        whole.reset(startOffset);
        whole.feed(bytes);
        core::frame::ReplyDecoder cut;
        cut.reset(startOffset);
        feedInChunks(cut, bytes, chunks, false);
        require(whole.text() == cut.text(), "a reply cut into chunks decodes differently");
        require(whole.corrupt() == cut.corrupt(), "a reply cut into chunks is judged differently");
        require(whole.text().size() == bytes.size(), "a byte was lost or added");
        checkVerdict(whole.text(), whole.corrupt());
        return 0;
    }

    // A payload of printable characters, without the "}" that ends a frame.
    QString payload;
    for (char c : body) {
        const char printable = char(0x20 + (quint8(c) % 0x5F));
        if (printable != '}')
            payload.append(QLatin1Char(printable));
    }
    const QByteArray bytes = core::frame::scrambleReply(payload, toolOffset);
    core::frame::ReplyDecoder decoder;
    decoder.reset(startOffset);
    feedInChunks(decoder, bytes, chunks, true);
    require(decoder.complete(), "a whole reply is not complete");
    checkVerdict(decoder.text(), decoder.corrupt());
    // A byte that would decode beyond 255 only where the scrambling wrapped
    // below 0, which a reply short enough never does.
    bool wrapped = false;
    const QString decoded = QLatin1Char('{') + payload + core::frame::checkValueOf(payload) + QLatin1Char('}');
    for (int j = 0; j < decoded.size(); ++j)
        wrapped = wrapped || decoded.at(j).unicode() < toolOffset + j;
    const core::frame::Verdict verdict = core::frame::judgeReply(decoder.text(), decoder.corrupt());
    if (wrapped) {
        require(verdict.kind == core::frame::Verdict::BadCheck, "a reply scrambled below 0 passed");
    } else {
        require(verdict.kind == core::frame::Verdict::Payload, "the tool's reply was not accepted");
        require(verdict.payload == payload, "the tool's reply came back changed");
    }
    return 0;
}
