/*
 * Checks the frame codec directly, without a port. scrambleRequest is tested against fixed hex and
 * round-tripped through detectRequestKey and descrambleRequest. Reply bytes from scrambleReply go
 * through ReplyDecoder, split at every point and then byte by byte. judgeReply sorts decoded text
 * into payload, bad check or malformed.
 */
#include "tool_link/frame_codec.h"

#include <QtTest>

class TestFrameCodec : public QObject {
    Q_OBJECT
private slots:
    void requestBytes_data();
    void requestBytes();
    void replyDecodesAcrossAnySplit_data();
    void replyDecodesAcrossAnySplit();
    void judge_data();
    void judge();
};

void TestFrameCodec::requestBytes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("hex"); // empty: cannot be sent
    QTest::newRow("VER key 3") << "VER" << 3 << QByteArray("805a4a5808");
    QTest::newRow("VER key 8") << "VER" << 8 << QByteArray("855f4f5d0d");
    QTest::newRow("block read key 6") << "OWIRA=8N=3" << 6 << QByteArray("83565f525c4c49455c4c4312");
    QTest::newRow("write key 1") << "OWIWA=254N=1D=14E=178" << 1
                                 << QByteArray("7e515a4d5c47443a3e3e59493e524c41455750454c4e18");
    QTest::newRow("empty command") << "" << 1 << QByteArray("7e03");
    // "*" skips the hex comparison but keeps the length and round-trip checks; at key 8, 159
    // characters still encode and 160 do not.
    QTest::newRow("longest that fits, key 8") << QString(159, QLatin1Char('X')) << 8 << QByteArray("*");
    QTest::newRow("one character too long") << QString(160, QLatin1Char('X')) << 8 << QByteArray();
    QTest::newRow("non-ASCII") << QStringLiteral("V\u00E9R") << 1 << QByteArray();
}

void TestFrameCodec::requestBytes()
{
    QFETCH(QString, command);
    QFETCH(int, key);
    QFETCH(QByteArray, hex);
    // An empty optional means the command cannot be encoded.
    const std::optional<QByteArray> bytes = core::frame::scrambleRequest(command, key);
    if (hex.isEmpty()) {
        QVERIFY(!bytes);
        return;
    }
    QVERIFY(bytes);
    if (hex != "*")
        QCOMPARE(bytes->toHex(), hex);
    // Two bytes more than the command, the leading } and the trailing \x01 checked below: VER
    // gives five bytes, and the empty command two.
    QCOMPARE(bytes->size(), command.size() + 2);
    // The tool's side finds the key from the leading "}" and reads it back.
    QCOMPARE(core::frame::detectRequestKey(*bytes), key);
    QCOMPARE(core::frame::descrambleRequest(*bytes, key), QLatin1Char('}') + command + QLatin1Char('\x01'));
}

void TestFrameCodec::replyDecodesAcrossAnySplit_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<int>("offset");
    for (int o = 0; o <= core::frame::kMaxReplyOffset; ++o) {
        QTest::addRow("OK, offset %d", o) << "OK" << o;
        QTest::addRow("empty, offset %d", o) << "" << o;
    }
    QTest::newRow("block read") << "66 246 233 121" << 5;
}

// The offset comes from the first byte of a reply; however its bytes are
// split into chunks, the reply decodes the same.
void TestFrameCodec::replyDecodesAcrossAnySplit()
{
    QFETCH(QString, payload);
    QFETCH(int, offset);
    const QByteArray bytes = core::frame::scrambleReply(payload, offset);
    const QString decoded = QLatin1Char('{') + payload + core::frame::checkValueOf(payload) + QLatin1Char('}');
    // The decoder is started at offset 0 and at 9, the ends of the range, and the same text must
    // come out either way.
    for (int startOffset : {0, 9}) {
        core::frame::ReplyDecoder decoder;
        // Splits run from 0 to size inclusive, so an empty chunk is fed first in one pass and last
        // in another.
        for (qsizetype split = 0; split <= bytes.size(); ++split) {
            decoder.reset(startOffset);
            decoder.feed(bytes.left(split));
            decoder.feed(bytes.mid(split));
            QCOMPARE(decoder.text(), decoded);
        }
        decoder.reset(startOffset);
        for (char b : bytes) {
            // The decoder reports complete only once the final byte has been fed.
            QVERIFY(!decoder.complete());
            decoder.feed(QByteArray(1, b));
        }
        QVERIFY(decoder.complete());
        const core::frame::Verdict verdict = core::frame::judgeReply(decoder.text(), decoder.corrupt());
        QCOMPARE(verdict.kind, core::frame::Verdict::Payload);
        QCOMPARE(verdict.payload, payload);
    }
}

void TestFrameCodec::judge_data()
{
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<bool>("corrupt");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("payload");
    QTest::newRow("{OK7F}") << "{OK7F}" << false << int(core::frame::Verdict::Payload) << "OK";
    QTest::newRow("{7B}") << "{7B}" << false << int(core::frame::Verdict::Payload) << "";
    // The check comparison is case-sensitive, so 7f fails where 7F passes.
    QTest::newRow("lowercase check") << "{OK7f}" << false << int(core::frame::Verdict::BadCheck) << "";
    QTest::newRow("wrong check") << "{OK7E}" << false << int(core::frame::Verdict::BadCheck) << "";
    QTest::newRow("no \"{\"") << "XOK5C}" << false << int(core::frame::Verdict::Malformed) << "";
    // The corrupt flag alone gives BadCheck, even for text that would pass.
    QTest::newRow("byte beyond 255") << "{OK7F}" << true << int(core::frame::Verdict::BadCheck) << "";
    // Text too short to hold a check counts as a bad check, not as malformed; an empty payload
    // comes back on every failure.
    QTest::newRow("lone \"}\"") << "}" << false << int(core::frame::Verdict::BadCheck) << "";
    QTest::newRow("two characters") << "7}" << false << int(core::frame::Verdict::BadCheck) << "";
}

void TestFrameCodec::judge()
{
    QFETCH(QString, decoded);
    QFETCH(bool, corrupt);
    QFETCH(int, kind);
    QFETCH(QString, payload);
    const core::frame::Verdict verdict = core::frame::judgeReply(decoded, corrupt);
    QCOMPARE(int(verdict.kind), kind);
    QCOMPARE(verdict.payload, payload);
}

QTEST_MAIN(TestFrameCodec)
#include "tst_frame_codec.moc"
