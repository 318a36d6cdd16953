/*
 * Drives core::ToolExchange::Comm_Send against a FakeLink in virtual time and checks the returned
 * string, the frames the link saw, the keys used and what reached the status sink. Each test
 * builds a Rig, which opens the fake port, attaches it to the exchange and makes key draws
 * predictable. The test then sets link.respond, which turns each request into timed reply chunks.
 * The cases cover decoding at every reply offset, resends after malformed replies, time-outs
 * measured on the scripted clock, chunked and stale input, port failures, refused nested calls,
 * and how a failed exchange delays the next request.
 */
#include "core/tool_link/fake_link.h"
#include "tool_link/status_sink.h"
#include "tool_link/tool_exchange.h"

#include <QSet>
#include <QtTest>

namespace {

// Status text the sink must hold after a time-out; timeOut compares status.last with it.
const QString kTimeoutText = QStringLiteral("通信超时！");
// Status text reported for a malformed reply; malformedRepliesAreResent expects one report per
// malformed reply and this text as the last.
const QString kMalformedText = QStringLiteral("接受数据不符合规范。");

// One exchange over a scripted tool, in virtual time, the port open.
struct Rig {
    // Shared by the link and the exchange, so delays, deadlines and send moments are whole virtual
    // milliseconds that tests can compare exactly.
    ScriptedClock clock;
    // Counts status reports and keeps the last text; tests read count and last.
    core::RecordingStatusSink status;
    // Declared after clock because members are built in declaration order, and the link takes the
    // clock when it is built.
    FakeLink link{clock};
    // Also built from clock and status, so it must stay declared below both.
    core::ToolExchange exchange{clock, status};
    // Number of key indexes drawn so far; both key sources bump it, so a test can compare it with
    // the number of frames sent.
    int keyDraws = 0;

    Rig()
    {
        // The port is opened before it is attached, so a test starts with a ready link unless it
        // closes it itself.
        link.open();
        exchange.setLink(&link);
        // Key indexes 0, 1, 2, 3, 0, … so every resend's key is known.
        exchange.setKeyIndexSource([this] { return keyDraws++ % core::frame::kDrawableKeys; });
    }
    // Returns the same index on every draw but still counts draws, so every frame, resends
    // included, carries kKeyTable[index].
    void fixKeyIndex(int index)
    {
        exchange.setKeyIndexSource([this, index] {
            ++keyDraws;
            return index;
        });
    }
    // The tool answers every request with payload after delayMs.
    void answer(const QString &payload, qint64 delayMs = 0)
    {
        // payload and delayMs are captured by value because the lambda is kept in the link after
        // this call returns; each reply is built with the request's own key.
        link.respond = [payload, delayMs](const FakeRequest &r) {
            return FakeReply{{delayMs, toolReply(payload, r.key)}};
        };
    }
};

} // namespace

// QtTest runs each slot once per row that the matching _data slot adds.
class TestExchange : public QObject {
    Q_OBJECT
private slots:
    void replyDecodes_data();
    void replyDecodes();
    void wrongCheckEndsAtOnce();
    void malformedRepliesAreResent_data();
    void malformedRepliesAreResent();
    void timeOut_data();
    void timeOut();
    void replyCompletedByDeadlineCounts_data();
    void replyCompletedByDeadlineCounts();
    void replyInChunks_data();
    void replyInChunks();
    void staleBytesAreNeverDecoded_data();
    void staleBytesAreNeverDecoded();
    void unsendableCommand_data();
    void unsendableCommand();
    void portFaults_data();
    void portFaults();
    void portLostMidExchangeThenReopens();
    void nestedExchangeIsRefused();
    void keysAreDrawnFromTheFirstFour();
    void lateReplyIsLetPassBeforeTheNext_data();
    void lateReplyIsLetPassBeforeTheNext();
    void onlyAFailureDelaysTheNext_data();
    void onlyAFailureDelaysTheNext();
};

// One row per reply offset from 0 to kMaxReplyOffset, then an empty payload and a version string;
// decoded is the frame as text: brace, payload, two check characters, brace.
void TestExchange::replyDecodes_data()
{
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    for (int o = 0; o <= core::frame::kMaxReplyOffset; ++o)
        QTest::addRow("{OK7F} offset %d", o) << "{OK7F}" << o << "OK";
    QTest::newRow("{7B} empty payload") << "{7B}" << 7 << "";
    QTest::newRow("version") << "{KR21V1.042C}" << 3 << "KR21V1.04";
}

// The tool may scramble its reply with any offset 0..9; the first byte tells.
void TestExchange::replyDecodes()
{
    QFETCH(QString, decoded);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    // Checks the table itself: the two characters before the closing brace must equal parityXorb
    // of the row, e.g. for {OK7F}, mid(6 - 3, 2) is "7F".
    QCOMPARE(core::frame::parityXorb(decoded), decoded.mid(decoded.size() - 3, 2)); // the row itself is sound

    Rig rig;
    // Each reply comes 2 ms after the request, scrambled with the row's offset; the exchange is
    // never told that offset.
    rig.link.respond = [&](const FakeRequest &) {
        return FakeReply{{2, core::frame::scrambleDecodedText(decoded, offset)}};
    };
    QCOMPARE(rig.exchange.Comm_Send(QStringLiteral("VER"), 400), expected);
    // A good reply takes one frame, the command text goes out unchanged, and no status is posted.
    QCOMPARE(rig.link.requests.size(), 1);
    QCOMPARE(rig.link.requests.at(0).text, QStringLiteral("VER"));
    QCOMPARE(rig.status.count, 0);
}

// {OK7E} is well formed, but its check differs from the 7F of {OK7F}. A wrong check ends in Err
// after one frame and no status, whereas a malformed reply is sent again.
void TestExchange::wrongCheckEndsAtOnce()
{
    Rig rig;
    rig.link.respond = [](const FakeRequest &r) {
        return FakeReply{{1, toolRawReply(QStringLiteral("{OK7E}"), r.key)}};
    };
    QCOMPARE(rig.exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("Err"));
    QCOMPARE(rig.link.requests.size(), 1);
    QCOMPARE(rig.status.count, 0);
}

void TestExchange::malformedRepliesAreResent_data()
{
    // Counts the malformed replies before a good one. frames is the number of requests expected:
    // one per malformed reply plus one more, capped at six.
    QTest::addColumn<int>("malformed"); // malformed replies before a good one
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("frames");
    QTest::newRow("one") << 1 << "OK" << 2;
    QTest::newRow("five, the last resend answered") << 5 << "OK" << 6;
    // Six malformed replies use up the first send and five resends; there is no seventh frame, and
    // the result is Err.
    QTest::newRow("six: no seventh frame") << 6 << "Err" << 6;
}

void TestExchange::malformedRepliesAreResent()
{
    QFETCH(int, malformed);
    QFETCH(QString, expected);
    QFETCH(int, frames);

    Rig rig;
    rig.link.respond = [&](const FakeRequest &r) {
        // requests already holds the current request when respond runs, so size() <= malformed
        // makes frames 1 to malformed bad and the next one good, e.g. malformed 1 gives a bad
        // first frame and a good second.
        if (rig.link.requests.size() <= malformed)
            return FakeReply{{3, toolRawReply(malformedReplyText(QStringLiteral("XOK")), r.key)}};
        return FakeReply{{3, toolReply(QStringLiteral("OK"), r.key)}};
    };
    QCOMPARE(rig.exchange.Comm_Send(QStringLiteral("VER"), 400), expected);
    QCOMPARE(rig.link.requests.size(), frames);
    // Each frame draws one key. With the Rig's cycling source, frame i carries kKeyTable[i %
    // kDrawableKeys], so the fifth frame (i = 4) goes back to kKeyTable[0].
    QCOMPARE(rig.keyDraws, frames);
    for (int i = 0; i < frames; ++i) {
        QCOMPARE(rig.link.requests.at(i).key, core::frame::kKeyTable[i % core::frame::kDrawableKeys]);
        QCOMPARE(rig.link.requests.at(i).text, QStringLiteral("VER"));
    }
    // One malformed report per malformed reply, even in the row that ends in Err.
    QCOMPARE(rig.status.count, malformed);
    QCOMPARE(rig.status.last, kMalformedText);
}

// No respond is set, so the tool never answers; drainMs is how long the request takes to leave the
// port.
void TestExchange::timeOut_data()
{
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("drainMs");
    QTest::newRow("400 ms") << 400 << 0;
    QTest::newRow("800 ms") << 800 << 0;
    QTest::newRow("0 ms") << 0 << 0;
    QTest::newRow("300 ms, output leaves after 5 ms") << 300 << 5;
}

// The time-out runs from 16 ms after the request has left the port.
void TestExchange::timeOut()
{
    QFETCH(int, timeoutMs);
    QFETCH(int, drainMs);
    Rig rig;
    rig.link.drainAfterMs = drainMs;
    const qint64 start = rig.clock.nowMs();
    QCOMPARE(rig.exchange.Comm_Send(QStringLiteral("VER"), timeoutMs), QStringLiteral("Err"));
    // Elapsed virtual time is drain + 16 + time-out: 400 + 16 = 416 ms for the first row, 5 + 16 +
    // 300 = 321 for the last, and even a 0 ms time-out waits 16 ms.
    QCOMPARE(rig.clock.nowMs() - start, qint64(drainMs + 16 + timeoutMs));
    QCOMPARE(rig.status.last, kTimeoutText);
    // Exactly one time-out report, and no resend follows a time-out.
    QCOMPARE(rig.status.count, 1);
    QCOMPARE(rig.link.requests.size(), 1);
}

void TestExchange::replyCompletedByDeadlineCounts_data()
{
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("replyAfterMs");
    QTest::addColumn<QString>("expected");
    // The deadline is 16 + 400 = 416 ms after sending, so a closing byte at 416 completes the
    // reply in time and one at 417 is too late.
    QTest::newRow("400: last byte at the deadline") << 400 << 416 << "OK";
    QTest::newRow("400: last byte 1 ms late") << 400 << 417 << "Err";
    QTest::newRow("0: reply already there") << 0 << 0 << "OK";
    // With a 0 ms time-out, only the 16 ms grace remains: a closing byte at 16 counts, one at 17
    // does not.
    QTest::newRow("0: within the grace") << 0 << 16 << "OK";
    QTest::newRow("0: after the grace") << 0 << 17 << "Err";
}

void TestExchange::replyCompletedByDeadlineCounts()
{
    QFETCH(int, timeoutMs);
    QFETCH(int, replyAfterMs);
    QFETCH(QString, expected);
    Rig rig;
    // The reply's head comes early, its closing byte at the given moment.
    rig.link.respond = [&](const FakeRequest &r) {
        const QByteArray bytes = toolReply(QStringLiteral("OK"), r.key);
        // The first three bytes arrive at once and the rest at replyAfterMs, so only the moment
        // the frame completes decides the outcome.
        return FakeReply{{0, bytes.left(3)}, {replyAfterMs, bytes.mid(3)}};
    };
    QCOMPARE(rig.exchange.Comm_Send(QStringLiteral("VER"), timeoutMs), expected);
    // Only a failure posts a status, and then exactly one.
    QCOMPARE(rig.status.count, expected == QLatin1String("Err") ? 1 : 0);
}

void TestExchange::replyInChunks_data()
{
    QTest::addColumn<int>("keyIndex");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QList<int>>("sizes");
    // One group of rows per drawable key, because fixKeyIndex makes that key both the request key
    // and the key the reply is built with.
    for (int k = 0; k < core::frame::kDrawableKeys; ++k) {
        // With the closing "}" alone, the later chunk starts with a byte
        // that would itself pass for a "{" under some offset.
        QTest::addRow("key %d, OK, closing byte alone", core::frame::kKeyTable[k]) << k << "OK" << QList<int>{5};
        // QList<int>(6, 1) cuts the six characters of {OK7F} into single bytes; the version frame
        // {KR21V1.042C} has thirteen, hence QList<int>(13, 1).
        QTest::addRow("key %d, OK, byte by byte", core::frame::kKeyTable[k]) << k << "OK" << QList<int>(6, 1);
        QTest::addRow("key %d, version, byte by byte", core::frame::kKeyTable[k])
            << k << "KR21V1.04" << QList<int>(13, 1);
    }
    QTest::newRow("two chunks after the first byte") << 1 << "66 246 233 121" << QList<int>{1};
}

void TestExchange::replyInChunks()
{
    QFETCH(int, keyIndex);
    QFETCH(QString, payload);
    QFETCH(QList<int>, sizes);
    Rig rig;
    rig.fixKeyIndex(keyIndex);
    rig.link.respond = [&](const FakeRequest &r) { return splitReply(toolReply(payload, r.key), sizes, 2, 1); };
    // OWIRA=8N=3 is the text composeKeyedCommand makes of OWIR-08-03 in tst_keyed_command.
    QCOMPARE(rig.exchange.Comm_Send(QStringLiteral("OWIRA=8N=3"), 500), payload);
    QCOMPARE(rig.link.requests.size(), 1);
    QCOMPARE(rig.status.count, 0);
}

// Without an answer the result must be Err, never the OK held in the stale bytes.
void TestExchange::staleBytesAreNeverDecoded_data()
{
    QTest::addColumn<bool>("toolAnswers");
    QTest::newRow("tool answers") << true;
    QTest::newRow("tool silent") << false;
}

void TestExchange::staleBytesAreNeverDecoded()
{
    QFETCH(bool, toolAnswers);
    Rig rig;
    // Key index 0 gives the stale reply the same key the new request uses, so the key cannot tell
    // the two apart.
    rig.fixKeyIndex(0);
    // A complete, valid reply from some earlier exchange is still waiting.
    rig.link.inject(toolReply(QStringLiteral("OK"), core::frame::kKeyTable[0]));
    if (toolAnswers)
        rig.answer(QStringLiteral("KR21V1.04"), 5);
    QCOMPARE(rig.exchange.Comm_Send(QStringLiteral("VER"), 400),
             toolAnswers ? QStringLiteral("KR21V1.04") : QStringLiteral("Err"));
}

void TestExchange::unsendableCommand_data()
{
    QTest::addColumn<QString>("command");
    // Each row is a command the exchange refuses to encode: a non-ASCII letter, a Chinese
    // character, and a 140-character text.
    QTest::newRow("accented letter") << QStringLiteral("V\u00C9R");
    QTest::newRow("Chinese") << QStringLiteral("读");
    QTest::newRow("too long for a byte") << QString(140, QLatin1Char('x'));
}

void TestExchange::unsendableCommand()
{
    QFETCH(QString, command);
    Rig rig;
    rig.answer(QStringLiteral("OK"));
    QCOMPARE(rig.exchange.Comm_Send(command, 400), QStringLiteral("Err"));
    // A refused command never reaches the port (writeCount stays 0) and posts no status.
    QCOMPARE(rig.link.writeCount, 0);
    QCOMPARE(rig.status.count, 0);
}

void TestExchange::portFaults_data()
{
    QTest::addColumn<QString>("fault");
    // Whether the port must be closed once Comm_Send returns; with no link attached, the fake is
    // never touched and stays open.
    QTest::addColumn<bool>("closedAfter");
    QTest::newRow("no link") << "no link" << false;
    QTest::newRow("port does not open") << "no open" << true;
    QTest::newRow("write refused") << "write" << true;
    QTest::newRow("output never leaves") << "stall" << true;
}

// Every port failure gives "Err" and leaves the status text alone; no
// failure hangs the exchange.
void TestExchange::portFaults()
{
    QFETCH(QString, fault);
    QFETCH(bool, closedAfter);
    Rig rig;
    rig.answer(QStringLiteral("OK"));
    if (fault == QLatin1String("no link")) {
        rig.exchange.setLink(nullptr);
    } else if (fault == QLatin1String("no open")) {
        // The exchange reopens a closed port, as portLostMidExchangeThenReopens shows; opens =
        // false makes that attempt fail.
        rig.link.close();
        rig.link.opens = false;
    } else if (fault == QLatin1String("write")) {
        rig.link.acceptsWrites = false;
    } else if (fault == QLatin1String("stall")) {
        rig.link.outputStalls = true;
        // The stall makes the exchange log a warning; QtTest fails the test if the warning never
        // comes and keeps it out of the output when it does.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not send its output")));
    }
    QCOMPARE(rig.exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("Err"));
    QCOMPARE(rig.status.count, 0);
    QCOMPARE(!rig.link.isOpen(), closedAfter);
    // At most the one request reaches the fake, so no fault leads to a resend.
    QVERIFY(rig.link.requests.size() <= 1);
}

void TestExchange::portLostMidExchangeThenReopens()
{
    Rig rig;
    rig.answer(QStringLiteral("OK"), 50);
    // The port is lost at 10 ms, before the reply due at 50 ms. The exchange must stop at once:
    // Err, no status, port closed, and the clock still short of 50.
    rig.link.loseAt(10);
    QCOMPARE(rig.exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("Err"));
    QCOMPARE(rig.status.count, 0);
    QVERIFY(!rig.link.isOpen());
    QVERIFY(rig.clock.nowMs() < 50);

    const int opened = rig.link.openCount;
    QCOMPARE(rig.exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("OK"));
    // The next call reopens the port exactly once and then succeeds.
    QCOMPARE(rig.link.openCount, opened + 1);
    QCOMPARE(rig.status.count, 0);
}

// An exchange started while another waits would take the other's reply.
void TestExchange::nestedExchangeIsRefused()
{
    Rig rig;
    rig.answer(QStringLiteral("OK"), 20);
    QString nested;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("A_ADC.*refused")));
    // The clock runs this at 5 ms, while the outer exchange waits for its reply due at 20 ms. The
    // inner call must return Err with a warning naming A_ADC, and only VER reaches the link.
    rig.clock.at(5, [&] { nested = rig.exchange.Comm_Send(QStringLiteral("A_ADC"), 400); });
    QCOMPARE(rig.exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("OK"));
    QCOMPARE(nested, QStringLiteral("Err"));
    QCOMPARE(rig.link.requests.size(), 1);
}

void TestExchange::keysAreDrawnFromTheFirstFour()
{
    Rig rig;
    // nullptr leaves the exchange to draw keys itself. Across 200 sends, the keys used must be
    // exactly the first four table entries, no more and no fewer.
    rig.exchange.setKeyIndexSource(nullptr);
    rig.answer(QStringLiteral("OK"));
    QSet<int> keys;
    for (int i = 0; i < 200; ++i)
        QCOMPARE(rig.exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("OK"));
    for (const FakeRequest &r : rig.link.requests)
        keys.insert(r.key);
    const QSet<int> drawable{core::frame::kKeyTable[0], core::frame::kKeyTable[1], core::frame::kKeyTable[2],
                             core::frame::kKeyTable[3]};
    QCOMPARE(keys, drawable);
}

void TestExchange::lateReplyIsLetPassBeforeTheNext_data()
{
    QTest::addColumn<bool>("wrongCheck");         // a reply with a wrong check value comes first
    QTest::addColumn<QList<int>>("lateChunksMs"); // moments of the late reply's chunks, after the deadline
    QTest::addColumn<int>("pauseMs");             // between the two exchanges, after the deadline
    // Across the rows, the next request waits until 300 ms after the deadline. When late bytes
    // turn up, it goes 20 ms after the last of them (290 to 310, 315 to 335). A reply found
    // waiting after a pause pushes it 20 ms past that moment (2000 to 2020).
    QTest::addColumn<int>("sendAtMs");            // when the next request goes out, after the deadline
    // The first command has a 300 ms time-out.
    QTest::newRow("no late reply") << false << QList<int>{} << 0 << 300;
    QTest::newRow("just after the deadline") << false << QList<int>{1} << 0 << 300;
    QTest::newRow("at the end of the extra time-out") << false << QList<int>{300} << 0 << 320;
    QTest::newRow("near the end: the line must be quiet") << false << QList<int>{290} << 0 << 310;
    QTest::newRow("dribbling past the end") << false << QList<int>{250, 280, 299, 315} << 0 << 335;
    QTest::newRow("operator paused, nothing came") << false << QList<int>{} << 2000 << 2000;
    // Found waiting: it may have come just now.
    QTest::newRow("operator paused, reply found waiting") << false << QList<int>{100} << 2000 << 2020;
    // What failed its check may have been noise ahead of the reply.
    QTest::newRow("wrong check, nothing more") << true << QList<int>{} << 0 << 300;
    // A wrong check at 3 ms ends the first call early, yet the next request still waits for the
    // late reply.
    QTest::newRow("wrong check, then the real reply late") << true << QList<int>{290} << 0 << 310;
}

// Replies carry no sequence number: a reply that comes after its command
// failed must never be taken for the next command's answer.
void TestExchange::lateReplyIsLetPassBeforeTheNext()
{
    QFETCH(bool, wrongCheck);
    QFETCH(QList<int>, lateChunksMs);
    QFETCH(int, pauseMs);
    QFETCH(int, sendAtMs);
    Rig rig;
    // The first exchange's deadline: 16 ms grace plus its 300 ms time-out. Every moment in the
    // rows counts from here.
    const qint64 deadline = 16 + 300;
    rig.link.respond = [&](const FakeRequest &r) {
        if (r.text == QLatin1String("A_ADL")) {
            FakeReply chunks;
            if (wrongCheck)
                chunks.append({3, toolRawReply(QStringLiteral("{OK7E}"), r.key)});
            // A valid reply, split over the given moments.
            const QByteArray bytes = toolReply(QStringLiteral("4000"), r.key);
            for (int i = 0; i < lateChunksMs.size(); ++i) {
                const bool last = i + 1 == lateChunksMs.size();
                // Each chunk but the last carries one byte and the last carries the rest. With
                // {290}, the whole reply lands at 316 + 290 = 606 ms; with four moments, three
                // single bytes dribble in and the remainder comes at 631.
                chunks.append({deadline + lateChunksMs.at(i), last ? bytes.mid(i) : bytes.mid(i, 1)});
            }
            return chunks;
        }
        // Every other command, here A_ADH, is answered 3 ms after it is sent.
        return FakeReply{{3, toolReply(QStringLiteral("20000"), r.key)}};
    };
    QCOMPARE(rig.exchange.Comm_Send(QStringLiteral("A_ADL"), 300), QStringLiteral("Err"));
    if (pauseMs > 0)
        rig.clock.sleepMs(int(deadline + pauseMs - rig.clock.nowMs()));

    QCOMPARE(rig.exchange.Comm_Send(QStringLiteral("A_ADH"), 400), QStringLiteral("20000"));
    QCOMPARE(rig.link.requests.size(), 2);
    // The second request's send moment, e.g. 316 + 310 = 626 ms for the row whose late reply ends
    // at 290.
    QCOMPARE(rig.link.requests.at(1).atMs, deadline + sendAtMs);
    QCOMPARE(rig.status.count, wrongCheck ? 0 : 1); // the time-out only
}

void TestExchange::onlyAFailureDelaysTheNext_data()
{
    // What the first call is. In every row the second request must go out the moment the first
    // call returns.
    QTest::addColumn<QString>("first");
    QTest::newRow("after a reply") << "reply";
    QTest::newRow("after malformed replies and a good one") << "malformed";
    QTest::newRow("after a time-out on another port") << "other port";
}

void TestExchange::onlyAFailureDelaysTheNext()
{
    QFETCH(QString, first);
    Rig rig;
    // A second fake on the same clock, with no respond set, so VER on it times out; a failure
    // there must not delay the next request on rig.link.
    FakeLink other(rig.clock);
    other.open();
    rig.link.respond = [&](const FakeRequest &r) {
        // Frames 1 and 2 get malformed replies and frame 3 a good one, so the first call ends in
        // OK after two resends.
        if (first == QLatin1String("malformed") && rig.link.requests.size() <= 2)
            return FakeReply{{2, toolRawReply(malformedReplyText(QStringLiteral("XOK")), r.key)}};
        return FakeReply{{2, toolReply(QStringLiteral("OK"), r.key)}};
    };
    if (first == QLatin1String("other port")) {
        rig.exchange.setLink(&other);
        QCOMPARE(rig.exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("Err"));
        rig.exchange.setLink(&rig.link);
    } else {
        QCOMPARE(rig.exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("OK"));
    }
    const qint64 end = rig.clock.nowMs();
    QCOMPARE(rig.exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("OK"));
    // atMs equal to end means no wait was put before the request.
    QCOMPARE(rig.link.requests.last().atMs, end);
}

QTEST_MAIN(TestExchange)
#include "tst_exchange.moc"
