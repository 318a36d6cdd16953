/*
 * Tests composeKeyedCommand, which turns a dash-separated keyed command into the tool's text, and
 * PC_COMMAND, which composes that text and sends it through ToolExchange. As the rows show, fields
 * after the keyword are read as hex and named A, N, D, E, F, G in turn.
 */
#include "core/tool_link/fake_link.h"
#include "tool_link/status_sink.h"
#include "tool_link/tool_exchange.h"

#include <QtTest>

class TestKeyedCommand : public QObject {
    Q_OBJECT
private slots:
    void compose_data();
    void compose();
    void sendsComposedTextAndPassesReplyOn_data();
    void sendsComposedTextAndPassesReplyOn();
};

void TestKeyedCommand::compose_data()
{
    QTest::addColumn<QString>("keyed");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("block read") << "OWIR-08-03" << "OWIRA=8N=3";
    QTest::newRow("mailbox read") << "OWIR-F0-03" << "OWIRA=240N=3";
    QTest::newRow("two-byte write") << "OWIW-FE-1-E-B2" << "OWIWA=254N=1D=14E=178";
    QTest::newRow("EnterConfig") << "OWIW-F0-3-1-2-3-4" << "OWIWA=240N=3D=1E=2F=3G=4";
    QTest::newRow("keyword alone") << "POWER_OFF!" << "POWER_OFF!";
    QTest::newRow("padded address") << "OWIR-0A-03" << "OWIRA=10N=3";
    QTest::newRow("bare address") << "OWIR-A-03" << "OWIRA=10N=3";
    QTest::newRow("lowercase digits") << "OWIR-fe-03" << "OWIRA=254N=3";
    QTest::newRow("zeros") << "OWIW-20-0-0" << "OWIWA=32N=0D=0";
    // Only six value fields, A to G, are named, so a seventh value is dropped.
    QTest::newRow("eighth field dropped") << "OWIW-1-2-3-4-5-6-7" << "OWIWA=1N=2D=3E=4F=5G=6";
    QTest::newRow("empty field") << "OWIR--03" << "OWIRA=0N=3";
    QTest::newRow("trailing dash") << "OWIR-" << "OWIRA=0";
    // Only the leading hex digits of a field count: 1Gx reads as 1 and 3.5 as 3; a field with none
    // reads as 0.
    QTest::newRow("leading digits only") << "OWIR-1Gx-3.5" << "OWIRA=1N=3";
    QTest::newRow("no digits") << "OWIR-zz-03" << "OWIRA=0N=3";
    // Up to four hex digits read as signed 16-bit (FFFF gives -1, 8000 gives -32768), five to
    // eight as signed 32-bit (FFFFF gives 1048575, FFFFFFFF gives -1).
    QTest::newRow("16-bit: FFFF") << "X-FFFF" << "XA=-1";
    QTest::newRow("16-bit: 8000") << "X-8000" << "XA=-32768";
    QTest::newRow("16-bit: 7FFF") << "X-7FFF" << "XA=32767";
    QTest::newRow("32-bit: 5 digits") << "X-FFFFF" << "XA=1048575";
    QTest::newRow("32-bit: 8 digits") << "X-FFFFFFFF" << "XA=-1";
    QTest::newRow("32-bit: 80000000") << "X-80000000" << "XA=-2147483648";
    // The first dash separates an empty field, read as 0, and the 1 becomes N.
    QTest::newRow("sign is not a digit") << "X--1" << "XA=0N=1";
    // clang-format on
}

void TestKeyedCommand::compose()
{
    QFETCH(QString, keyed);
    QFETCH(QString, text);
    QCOMPARE(core::composeKeyedCommand(keyed), text);
}

void TestKeyedCommand::sendsComposedTextAndPassesReplyOn_data()
{
    QTest::addColumn<bool>("toolAnswers");
    QTest::newRow("reply") << true;
    QTest::newRow("time-out") << false;
}

void TestKeyedCommand::sendsComposedTextAndPassesReplyOn()
{
    QFETCH(bool, toolAnswers);
    ScriptedClock clock;
    core::RecordingStatusSink status;
    // The link is never opened here; for the request to go out, the exchange must open it itself.
    FakeLink link(clock);
    core::ToolExchange exchange(clock, status);
    exchange.setLink(&link);
    if (toolAnswers) {
        link.respond = [](const FakeRequest &r) {
            return FakeReply{{1, toolReply(QStringLiteral("66 246 233 121"), r.key)}};
        };
    }
    QCOMPARE(exchange.PC_COMMAND(QStringLiteral("OWIR-08-03"), 500),
             toolAnswers ? QStringLiteral("66 246 233 121") : QStringLiteral("Err"));
    QCOMPARE(link.requests.size(), 1);
    // The tool sees the composed text, not the keyed form.
    QCOMPARE(link.requests.at(0).text, QStringLiteral("OWIRA=8N=3"));
    QCOMPARE(status.count, toolAnswers ? 0 : 1);
}

QTEST_MAIN(TestKeyedCommand)
#include "tst_keyed_command.moc"
