// The keyed-command composer and the request scrambling on any text: the
// composed text keeps its keyword and gets at most six keyed decimal
// fields; every key scrambles it into bytes that unscramble to the same
// frame, and that the tool's receiver reads back as the same command; a
// text that cannot be sent is refused, never sent mangled.

#include "sim/request_framer.h"
#include "tool_link/frame_codec.h"
#include "tool_link/tool_exchange.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_keyed_command: %s\n", what);
        std::abort();
    }
}

void checkScrambling(const QString &command)
{
    bool sendable = true;
    for (qsizetype k = 0; k < command.size() + 2 && sendable; ++k) {
        const int code = k == 0                    ? core::frame::kRequestStart
                         : k == command.size() + 1 ? core::frame::kRequestEnd
                                                   : command.at(k - 1).unicode();
        sendable = code <= 0x7F && code + k + 8 <= 0xFF;
    }
    for (int index = 0; index < core::frame::kDrawableKeys; ++index) {
        const int key = core::frame::kKeyTable[size_t(index)];
        const std::optional<QByteArray> bytes = core::frame::scrambleRequest(command, key);
        if (!bytes) {
            require(!sendable, "a sendable command was refused");
            continue;
        }
        for (QChar c : command)
            require(c.unicode() <= 0x7F, "a character outside ASCII was sent");
        require(bytes->size() == command.size() + 2, "the frame is not the command and two bytes");
        require(core::frame::detectRequestKey(*bytes) == key, "the first byte does not reveal the key");
        const QString frameText = QLatin1Char(core::frame::kRequestStart) + command
                                  + QLatin1Char(core::frame::kRequestEnd);
        require(core::frame::descrambleRequest(*bytes, key) == frameText, "the frame does not unscramble");

        // The tool's receiver finds the frame where the command holds no
        // character that reads as the frame's end.
        if (!command.contains(QLatin1Char(core::frame::kRequestEnd))) {
            sim::RequestFramer framer;
            const QList<sim::RequestFramer::Frame> frames = framer.feed(*bytes);
            require(frames.size() == 1, "the tool did not find exactly one frame");
            require(frames.first().key == key, "the tool read another key");
            require(frames.first().command == command, "the tool read another command");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool utf8 = input.ConsumeBool();
    const std::string text = input.ConsumeRemainingBytesAsString();
    const QString keyed = utf8 ? QString::fromUtf8(text.data(), qsizetype(text.size()))
                               : QString::fromLatin1(text.data(), qsizetype(text.size()));

    const QString composed = core::composeKeyedCommand(keyed);
    const QStringList fields = keyed.split(QLatin1Char('-'));
    require(composed.startsWith(fields.first()), "the keyword was not kept");
    if (fields.size() == 1)
        require(composed == keyed, "a keyword alone was changed");
    // Everything after the keyword: "A=" <number> "N=" <number> ... in order.
    static const char *const keys[] = {"A=", "N=", "D=", "E=", "F=", "G="};
    QString expected;
    for (qsizetype i = 1; i < fields.size() && i <= 6; ++i)
        expected += QLatin1String(keys[i - 1]) + QStringLiteral("<n>");
    static const QRegularExpression number(QStringLiteral("(?<==)-?(0|[1-9][0-9]*)"));
    QString shape = composed.mid(fields.first().size());
    shape.replace(number, QStringLiteral("<n>"));
    require(shape == expected, "the fields are not keyed decimal numbers");

    checkScrambling(composed);
    checkScrambling(keyed);
    return 0;
}
