// The ring of the last exchanges: bounded, in order, every frame once.

#include "core/tool_link/fake_link.h"
#include "tool_link/exchange_ring.h"
#include "tool_link/status_sink.h"
#include "tool_link/tool_exchange.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Fills every field with a fixed, distinct value so the ring's copy can be checked field by field;
// only command, outcome and result vary, and stale is left unset.
core::ExchangeRecord record(const QString &command,
                            core::ExchangeRecord::Outcome outcome = core::ExchangeRecord::Outcome::Payload,
                            const QString &result = QStringLiteral("OK"))
{
    core::ExchangeRecord r;
    r.at = QTime(10, 20, 30, 456);
    r.command = command;
    r.key = 3;
    r.sent = QByteArray("\x80\x52\x56\x55", 4);
    r.received = QByteArray("\x7b\x4f\x4b", 3);
    r.decoded = QStringLiteral("{OK7F}");
    r.outcome = outcome;
    r.result = result;
    r.tookMs = 42;
    return r;
}

// Lists the held commands from index 0, the oldest, to the newest.
QStringList commandsHeld(const core::ExchangeRing &ring)
{
    QStringList commands;
    for (int i = 0; i < ring.size(); ++i)
        commands << ring.at(i).command();
    return commands;
}

} // namespace

class TestExchangeRing : public QObject {
    Q_OBJECT
private slots:
    void keepsTheLastInOrder_data();
    void keepsTheLastInOrder();
    void keepsEveryField();
    void cutsOverlongFields();
    void clearKeepsNumbering();
    void outcomeWords_data();
    void outcomeWords();
    void everyFrameOnceFromTheExchange();
};

// Append counts below, at, above and far above the capacity, plus a ring that holds one entry.
void TestExchangeRing::keepsTheLastInOrder_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("appended");
    QTest::newRow("not full") << 5 << 3;
    QTest::newRow("exactly full") << 5 << 5;
    QTest::newRow("wrapped once") << 5 << 7;
    QTest::newRow("wrapped many times") << 5 << 53;
    QTest::newRow("capacity one") << 1 << 4;
}

void TestExchangeRing::keepsTheLastInOrder()
{
    QFETCH(int, capacity);
    QFETCH(int, appended);
    core::ExchangeRing ring(capacity);
    QSignalSpy spy(&ring, &core::ExchangeRing::appended);
    for (int i = 0; i < appended; ++i)
        ring.append(record(QStringLiteral("C%1").arg(i)));

    // Sequence numbers count every append, not only those held: capacity 5 with 7 appended gives
    // size 5, nextSeq 7, firstSeq 2, and C2 to C6 held.
    const int held = std::min(capacity, appended);
    QCOMPARE(ring.size(), held);
    QCOMPARE(ring.nextSeq(), qint64(appended));
    QCOMPARE(ring.firstSeq(), qint64(appended - held));
    QStringList expected;
    for (int i = appended - held; i < appended; ++i)
        expected << QStringLiteral("C%1").arg(i);
    QCOMPARE(commandsHeld(ring), expected);
    // Held entries carry consecutive numbers starting at firstSeq.
    for (int i = 0; i < held; ++i)
        QCOMPARE(ring.at(i).seq(), ring.firstSeq() + i);

    // Entries that left are gone, those held are found by their number.
    QCOMPARE(ring.find(ring.firstSeq() - 1), nullptr);
    // nextSeq is the number the next append will get, so nothing is found under it yet.
    QCOMPARE(ring.find(ring.nextSeq()), nullptr);
    QCOMPARE(ring.find(appended - 1)->command(), QStringLiteral("C%1").arg(appended - 1));

    // appended fires once per append and carries the new entry's number, the last being appended -
    // 1.
    QCOMPARE(spy.size(), appended);
    QCOMPARE(spy.last().at(0).toLongLong(), qint64(appended - 1));
}

void TestExchangeRing::keepsEveryField()
{
    core::ExchangeRing ring(4);
    core::ExchangeRecord r = record(QStringLiteral("OWIRA=8N=3"), core::ExchangeRecord::Outcome::TimedOut,
                                    QStringLiteral("Err (time-out)"));
    // stale is set here because record() leaves it empty, so this test also covers it.
    r.stale = QByteArray("\x01\x02", 2);
    r.decoded = QStringLiteral("{12");
    ring.append(r);

    const core::ExchangeRing::Entry &e = ring.at(0);
    QCOMPARE(e.at(), QTime(10, 20, 30, 456));
    QCOMPARE(e.command(), QStringLiteral("OWIRA=8N=3"));
    QCOMPARE(e.key(), 3);
    QCOMPARE(e.sent(), r.sent);
    QCOMPARE(e.stale(), r.stale);
    QCOMPARE(e.received(), r.received);
    QCOMPARE(e.decoded(), QStringLiteral("{12"));
    QCOMPARE(e.outcome(), core::ExchangeRecord::Outcome::TimedOut);
    QCOMPARE(e.result(), QStringLiteral("Err (time-out)"));
    QCOMPARE(e.tookMs(), qint64(42));
    // Every field fits within the limit, so nothing is cut and truncated() stays false.
    QVERIFY(!e.truncated());
}

// Noise on the line can make a frame's bytes as long as the time-out lets
// them be; the ring keeps a bounded part, and a text is never cut inside a
// character.
void TestExchangeRing::cutsOverlongFields()
{
    core::ExchangeRing ring(2);
    core::ExchangeRecord r = record(QStringLiteral("VER"));
    // 5000 bytes are more than kMaxFieldBytes and must be cut to exactly kMaxFieldBytes.
    r.received = QByteArray(5000, '\x55');
    r.result = QString(core::ExchangeRing::kMaxFieldBytes, QChar(u'读')); // 3 bytes a character in UTF-8
    ring.append(r);

    const core::ExchangeRing::Entry &e = ring.at(0);
    QVERIFY(e.truncated());
    QCOMPARE(e.received(), QByteArray(core::ExchangeRing::kMaxFieldBytes, '\x55'));
    // Only whole characters are kept: kMaxFieldBytes / 3 of them, rounded down by the integer
    // division.
    QCOMPARE(e.result(), QString(core::ExchangeRing::kMaxFieldBytes / 3, QChar(u'读')));
    // Short fields are copied whole even when another field of the same record is cut.
    QCOMPARE(e.command(), QStringLiteral("VER"));
    QCOMPARE(e.sent(), r.sent);
}

void TestExchangeRing::clearKeepsNumbering()
{
    // Four appends to a ring of three leave the entries numbered 1 to 3. Clearing empties the ring
    // and emits cleared once, but numbering goes on, so B gets 4.
    core::ExchangeRing ring(3);
    QSignalSpy cleared(&ring, &core::ExchangeRing::cleared);
    for (int i = 0; i < 4; ++i)
        ring.append(record(QStringLiteral("A%1").arg(i)));
    ring.clear();
    QCOMPARE(cleared.size(), 1);
    QVERIFY(ring.isEmpty());
    // Sequence number 3 was held before the clear and is no longer found.
    QCOMPARE(ring.find(3), nullptr);

    ring.append(record(QStringLiteral("B")));
    QCOMPARE(commandsHeld(ring), QStringList{"B"});
    // A viewer that held rows numbered before the clear never mistakes the
    // new entry for one of them.
    QCOMPARE(ring.at(0).seq(), qint64(4));
    QCOMPARE(ring.firstSeq(), qint64(4));
}

void TestExchangeRing::outcomeWords_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("word");
    using O = core::ExchangeRecord::Outcome;
    QTest::newRow("payload") << int(O::Payload) << "OK";
    QTest::newRow("time-out") << int(O::TimedOut) << "超时";
    QTest::newRow("check value") << int(O::BadCheck) << "校验值错误";
    QTest::newRow("malformed") << int(O::Malformed) << "格式错误";
    QTest::newRow("port lost") << int(O::PortLost) << "串口断开";
    // NotSent shows the same Err the exchange returns.
    QTest::newRow("not sent") << int(O::NotSent) << "Err";
}

void TestExchangeRing::outcomeWords()
{
    QFETCH(int, outcome);
    QFETCH(QString, word);
    // The rows store the outcome as int, so it is cast back to the enum here.
    QCOMPARE(core::outcomeText(core::ExchangeRecord::Outcome(outcome)), word);
}

// The exchange tells each frame once; a resend after a malformed reply is
// a frame of its own, and an exchange without a port still leaves a trace.
void TestExchangeRing::everyFrameOnceFromTheExchange()
{
    ScriptedClock clock;
    core::RecordingStatusSink status;
    FakeLink link{clock};
    core::ToolExchange exchange{clock, status};
    core::ExchangeRing ring;
    // The observer is called with each record the exchange makes; the ring keeps a copy of each.
    exchange.setObserver([&ring](const core::ExchangeRecord &r) { ring.append(r); });

    // No link is attached yet, and the failed call still leaves one NotSent record whose result
    // mentions the missing port.
    QCOMPARE(exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("Err"));
    QCOMPARE(ring.size(), 1);
    QCOMPARE(ring.at(0).outcome(), core::ExchangeRecord::Outcome::NotSent);
    QVERIFY(ring.at(0).result().contains(QLatin1String("no port")));

    link.open();
    exchange.setLink(&link);
    int replies = 0;
    link.respond = [&replies](const FakeRequest &r) {
        // The first reply lacks its "{": the exchange sends again.
        if (replies++ == 0)
            return FakeReply{{0, toolRawReply(malformedReplyText(QStringLiteral("OK")), r.key)}};
        return FakeReply{{0, toolReply(QStringLiteral("OK"), r.key)}};
    };
    QCOMPARE(exchange.Comm_Send(QStringLiteral("OWIWA=32N=0D=1"), 400), QStringLiteral("OK"));
    // A malformed frame and its resend add two records, three in all, each holding the bytes of
    // the request it came from.
    QCOMPARE(ring.size(), 3);
    QCOMPARE(ring.at(1).outcome(), core::ExchangeRecord::Outcome::Malformed);
    QCOMPARE(ring.at(2).outcome(), core::ExchangeRecord::Outcome::Payload);
    QCOMPARE(ring.at(2).result(), QStringLiteral("OK"));
    QCOMPARE(ring.at(2).command(), QStringLiteral("OWIWA=32N=0D=1"));
    QCOMPARE(ring.at(2).sent(), link.requests.last().bytes);
    QCOMPARE(ring.at(1).sent(), link.requests.at(0).bytes);
}

QTEST_MAIN(TestExchangeRing)
#include "tst_exchange_ring.moc"
