/*
 * Tests the kr21 simulator in process, with a SimulatedLink in place of the serial port. Each
 * request is scrambled, sent, decoded and judged by the same frame codec the program uses. init
 * builds a fresh simulator and opened link for each test and cleanup deletes them, so board
 * memory, meter points, faults, hooks and trace start from their defaults. The anonymous-namespace
 * helpers build OWIWA write commands from bytes and floats and decode four-byte replies back into
 * floats. The test groups walk the command catalogue, framing, board memory and mailbox, live
 * values, DAC and loop current, injected faults, the trace, line timing and the state file. Two of
 * them run the program's own ToolExchange on a virtual clock.
 */
#include "sim/board_map.h"
#include "sim/kr21_simulator.h"
#include "sim/sensor.h"
#include "sim/sim_state.h"
#include "sim/simulated_link.h"
#include "tool_link/frame_codec.h"
#include "tool_link/status_sink.h"
#include "tool_link/tool_exchange.h"
#include "tool_link/wait_service.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>

using sim::Fault;
using sim::Kr21Simulator;
using sim::SimulatedLink;
using sim::Vm8kpBoard;
namespace addr = sim::addr;

namespace {

// What reached the PC for one request: the chunks as they arrived and the
// reply decoded the way the program decodes it.
struct Received {
    // Each entry is one dataArrived delivery, so the list size shows how the reply was split.
    QList<QByteArray> chunks;
    QString decoded;
    bool complete = false;
    // The default verdict is BadCheck with an empty payload. It is replaced only when the reply
    // completed, so a timed-out exchange never looks like a payload.
    core::frame::Verdict verdict{core::frame::Verdict::BadCheck, {}};
    QByteArray all() const { return chunks.isEmpty() ? QByteArray() : chunks.join(); }
};

// Sends one command through the link and collects what comes back, taking
// each chunk the moment it arrives. Waits at most waitMs for the reply's end.
Received exchange(SimulatedLink &link, const QString &command, int key = 3, int waitMs = 3000)
{
    Received r;
    // Dropping what is left in the link's buffer keeps bytes from an earlier exchange out of this
    // decoder.
    link.takeAll();
    core::frame::ReplyDecoder decoder;
    // The reply offset is looked up by the request key, so key must be a valid index into
    // kReplyOffsetTable.
    decoder.reset(core::frame::kReplyOffsetTable[size_t(key)]);
    // context owns the connection, which ends when context is destroyed at return. Later arrivals
    // therefore never touch the locals captured by reference.
    QObject context;
    QObject::connect(&link, &core::SerialLink::dataArrived, &context, [&] {
        const QByteArray chunk = link.takeAll();
        if (chunk.isEmpty())
            return;
        r.chunks << chunk;
        decoder.feed(chunk);
    });
    const std::optional<QByteArray> request = core::frame::scrambleRequest(command, key);
    // A request that cannot be scrambled or written returns with complete false and the default
    // verdict.
    if (!request || !link.write(*request))
        return r;
    r.complete = QTest::qWaitFor([&] { return decoder.complete(); }, waitMs);
    // The decoded text is kept even when incomplete, so tests can look at partial or malformed
    // frames.
    r.decoded = decoder.text();
    if (r.complete)
        r.verdict = core::frame::judgeReply(decoder.text(), decoder.corrupt());
    return r;
}

QString payloadOf(SimulatedLink &link, const QString &command, int key = 3)
{
    const Received r = exchange(link, command, key);
    // Any failure gives "<no payload>", which no expected reply equals, so a QCOMPARE shows the
    // failure plainly.
    return r.complete && r.verdict.kind == core::frame::Verdict::Payload ? r.verdict.payload
                                                                         : QStringLiteral("<no payload>");
}

float floatFromReply(const QString &reply)
{
    // The reply is four decimal bytes, most significant first. For example "66 200 0 0" gives the
    // bits 0x42C80000, which is 100.0f.
    const QStringList parts = reply.split(QLatin1Char(' '));
    // Any other shape gives NaN, which compares unequal to every expected value.
    if (parts.size() != 4)
        return std::nanf("");
    quint32 bits = 0;
    for (const QString &p : parts)
        bits = (bits << 8) | quint32(p.toUInt());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

QString writeCommand(int address, const QByteArray &bytes)
{
    static const char *keys[] = {"D=", "E=", "F=", "G="};
    // N is the byte count minus one, and the bytes fill D, E, F and G in order. For example
    // writeCommand(32, {1, 2}) gives "OWIWA=32N=1D=1E=2".
    QString text = QStringLiteral("OWIWA=%1N=%2").arg(address).arg(bytes.size() - 1);
    for (int i = 0; i < bytes.size(); ++i)
        text += QLatin1String(keys[i]) + QString::number(quint8(bytes.at(i)));
    return text;
}

QByteArray bytesOf(std::initializer_list<int> values)
{
    // Each int keeps only its low byte.
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

QByteArray floatBytes(float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    QByteArray b(4, 0);
    // Bytes come out most significant first, the order floatFromReply reads, so floatBytes(100.0f)
    // is 0x42 0xC8 0x00 0x00.
    for (int i = 0; i < 4; ++i)
        b[i] = char(bits >> (24 - 8 * i));
    return b;
}

// Words written to addr::kMailbox with writeCommand. The mailbox test checks which board command
// each one sets.
const QByteArray kEnterConfig = QByteArray::fromHex("01020304");
const QByteArray kLeaveConfig = QByteArray::fromHex("01020305");
const QByteArray kDacMode = QByteArray::fromHex("01020306");
const QByteArray kCompute = QByteArray::fromHex("0508AAAA");
const QByteArray kSave = QByteArray::fromHex("0508AA09");

// The program's own derivation of the millivolts from a raw ADC value.
double millivoltsFromRaw(double raw, double gain, double vref)
{
    // 524288 is 2^19. The raw value is taken as a fraction of 2^19, scaled by 1.21211 and by vref
    // in millivolts, then divided by the gain and by two.
    const double u = raw / 524288.0 * 1.21211;
    return u * vref * 1000.0 / gain / 2.0;
}

} // namespace

class TstSimulator : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commands_data();
    void commands();
    void requestFraming_data();
    void requestFraming();
    void garbageAndPiecesAreFramed();
    void offsetModes();

    void oneWireRoundTripAndPowerCycle();
    void mailbox_data();
    void mailbox();
    void saveParametersStoresFlash();

    void liveRawValue_data();
    void liveRawValue();
    void liveNormalisedAndCalibrated_data();
    void liveNormalisedAndCalibrated();
    void temperatureInput();

    void dacModeLoopCurrent_data();
    void dacModeLoopCurrent();
    void loopFollowsMeasurement_data();
    void loopFollowsMeasurement();
    void meterPointsShapeTheReading();

    void replyFaults_data();
    void replyFaults();
    void noReplyLeavesBoardAlone();
    void strayBytesComeFirst();
    void slowReply();
    void splitReplyArrivesInPieces_data();
    void splitReplyArrivesInPieces();
    void portGone();
    void hookTargetsOneRequest();
    void programExchangeMeetsFaults_data();
    void programExchangeMeetsFaults();
    void lateRepliesAreNeverTaken_data();
    void lateRepliesAreNeverTaken();

    void traceRecordsEveryRequest();
    void lineTimingPacesTheReply();
    void stateFileRoundTrip();

private:
    Kr21Simulator *sim_ = nullptr;
    SimulatedLink *link_ = nullptr;
};

void TstSimulator::init()
{
    // A new simulator and link per test keep faults, hooks, trace and board contents from one test
    // out of the next.
    sim_ = new Kr21Simulator;
    link_ = new SimulatedLink(*sim_);
    QVERIFY(link_->open());
}

void TstSimulator::cleanup()
{
    // The link is deleted before the simulator it was built on.
    delete link_;
    delete sim_;
    link_ = nullptr;
    sim_ = nullptr;
}

// ---- the command catalogue ----

void TstSimulator::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reply");

    // clang-format off
    QTest::newRow("version") << "VER" << "KR21V1.04";
    QTest::newRow("power off") << "POWER_OFF!" << "OK";
    QTest::newRow("ammeter mode") << "AVS_MA0" << "OK";
    QTest::newRow("read signature") << "OWIRA=0N=3" << "86 77 56 0";
    QTest::newRow("read BSL BSH") << "OWIRA=12N=3" << "19 50 73 53";
    QTest::newRow("read DAC targets") << "OWIRA=148N=3" << "15 160 78 32";
    QTest::newRow("read one byte") << "OWIRA=8N=0" << "7";
    QTest::newRow("read last byte") << "OWIRA=255N=0" << "0";
    // Address 254 with N=3 would need bytes 254 to 257, past 255, the last address the row above
    // reads.
    QTest::newRow("read past the end") << "OWIRA=254N=3" << "ERR PARAM";
    QTest::newRow("read without count") << "OWIRA=8" << "ERR PARAM";
    QTest::newRow("read negative") << "OWIRA=-1N=3" << "ERR PARAM";
    QTest::newRow("write one byte") << "OWIWA=32N=0D=7" << "OK";
    // A write must carry exactly N+1 bytes, each at most 255, and no more than four of them.
    QTest::newRow("write missing byte") << "OWIWA=32N=1D=1" << "ERR PARAM";
    QTest::newRow("write extra byte") << "OWIWA=32N=0D=1E=2" << "ERR PARAM";
    QTest::newRow("write byte too big") << "OWIWA=32N=0D=256" << "ERR PARAM";
    QTest::newRow("write five bytes") << "OWIWA=32N=4D=1E=2F=3G=4" << "ERR PARAM";
    QTest::newRow("ammeter ADL") << "A_ADL" << "4000";
    QTest::newRow("ammeter ADH") << "A_ADH" << "20000";
    QTest::newRow("ammeter DSL") << "A_DSL" << "4.000";
    QTest::newRow("ammeter DSH") << "A_DSH" << "20.000";
    QTest::newRow("ammeter reading") << "A_ADP" << "12.000";
    QTest::newRow("ammeter ADC") << "A_ADC" << "12000";
    QTest::newRow("voltmeter ADL") << "V_ADL" << "0";
    QTest::newRow("voltmeter DSH") << "V_DSH" << "24.000";
    QTest::newRow("voltmeter reading") << "V_ADP" << "24.000";
    QTest::newRow("voltmeter ADC") << "V_ADC" << "24000";
    QTest::newRow("write DSL") << "W_A_DSL=4.5" << "4.500";
    // A value is read as its leading number, and the ADC point shows it rounded, so 23999.6abc
    // becomes 24000.
    QTest::newRow("write ADH leading number") << "W_V_ADH=23999.6abc" << "24000";
    QTest::newRow("write empty") << "W_A_ADL=" << "ERR VAL";
    QTest::newRow("write no number") << "W_A_DSH=x" << "ERR VAL";
    // ADP has no write form, so the request is refused as a command, unlike a bad value, which
    // gives ERR VAL.
    QTest::newRow("write ADP") << "W_A_ADP=1" << "ERR CMD";
    QTest::newRow("save meters") << "A_V_SAVE!" << "SAVE OK";
    // Commands are case sensitive.
    QTest::newRow("lower case") << "ver" << "ERR CMD";
    QTest::newRow("empty") << "" << "ERR CMD";
    // clang-format on
}

void TstSimulator::commands()
{
    QFETCH(QString, command);
    QFETCH(QString, reply);
    QCOMPARE(payloadOf(*link_, command), reply);
}

// ---- framing ----

void TstSimulator::requestFraming_data()
{
    QTest::addColumn<int>("key");
    for (int key = 0; key <= 8; ++key)
        QTest::addRow("key %d", key) << key;
}

void TstSimulator::requestFraming()
{
    QFETCH(int, key);
    const QByteArray request = *core::frame::scrambleRequest(QStringLiteral("VER"), key);
    // The request in single bytes, as a slow port hands it over.
    QList<sim::ReplyPlan> plans;
    // Feeding the request a byte at a time checks two things: the simulator keeps partial frames
    // between receive calls, and it yields exactly one reply plan once the last byte arrives.
    for (char b : request)
        plans += sim_->receive(QByteArray(1, b));
    QCOMPARE(plans.size(), 1);
    const int offset = core::frame::kReplyOffsetTable[size_t(key)];
    // The reply is scrambled with the offset that the request's key selects in kReplyOffsetTable.
    QCOMPARE(plans[0].bytes, core::frame::scrambleReply(QStringLiteral("KR21V1.04"), offset));
    QCOMPARE(sim_->trace().last().key, key);
    QCOMPARE(sim_->trace().last().offset, offset);
}

void TstSimulator::garbageAndPiecesAreFramed()
{
    // Noise that cannot start a frame, then two requests in one write.
    QByteArray bytes = QByteArray::fromHex("00ff10");
    bytes += *core::frame::scrambleRequest(QStringLiteral("VER"), 6);
    bytes += *core::frame::scrambleRequest(QStringLiteral("AVS_MA0"), 1);
    const QList<sim::ReplyPlan> plans = sim_->receive(bytes);
    QCOMPARE(plans.size(), 2);
    QCOMPARE(sim_->trace().requests(), (QStringList{"VER", "AVS_MA0"}));
    QCOMPARE(sim_->droppedBytes(), 3);
}

void TstSimulator::offsetModes()
{
    for (int fixed = 0; fixed <= 9; ++fixed) {
        sim_->setOffsetMode(Kr21Simulator::OffsetMode::Fixed, fixed);
        const Received r = exchange(*link_, QStringLiteral("VER"));
        // 0x7B is '{', the first byte of an unscrambled reply, so a fixed offset shifts it down by
        // exactly that amount. For example offset 4 gives 0x77.
        QCOMPARE(int(quint8(r.all().at(0))), 0x7B - fixed);
        QCOMPARE(r.verdict.payload, QStringLiteral("KR21V1.04"));
    }
    // In random mode, 60 exchanges must show more than three distinct offsets, each within 0..9,
    // and every reply must still decode.
    sim_->setOffsetMode(Kr21Simulator::OffsetMode::Random);
    QSet<int> seen;
    for (int i = 0; i < 60; ++i) {
        const Received r = exchange(*link_, QStringLiteral("VER"));
        QCOMPARE(r.verdict.payload, QStringLiteral("KR21V1.04"));
        seen.insert(sim_->trace().last().offset);
    }
    QVERIFY(seen.size() > 3);
    for (int o : seen)
        QVERIFY(o >= 0 && o <= 9);
}

// ---- board memory and mailbox ----

void TstSimulator::oneWireRoundTripAndPowerCycle()
{
    // The write reaches RAM only, so the flash byte at 35 stays 0.
    QCOMPARE(payloadOf(*link_, QStringLiteral("OWIWA=32N=3D=1E=2F=3G=250")), QStringLiteral("OK"));
    QCOMPARE(payloadOf(*link_, QStringLiteral("OWIRA=32N=3")), QStringLiteral("1 2 3 250"));
    QCOMPARE(sim_->board().flashByte(35), quint8(0));

    // Power-off drops the unsaved RAM write, so the four bytes read back as zeros.
    QCOMPARE(payloadOf(*link_, QStringLiteral("POWER_OFF!")), QStringLiteral("OK"));
    QCOMPARE(payloadOf(*link_, QStringLiteral("OWIRA=32N=3")), QStringLiteral("0 0 0 0"));
}

void TstSimulator::mailbox_data()
{
    QTest::addColumn<QList<QByteArray>>("words");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("config");
    QTest::addColumn<bool>("dac");

    using C = Vm8kpBoard::Command;
    // Each row sends its words in order, then checks the last command the board recognised and the
    // modes it is left in. "leave ends dac" shows that leaving config mode also ends DAC mode, and
    // an unknown word turns on neither mode.
    QTest::newRow("enter") << QList<QByteArray>{kEnterConfig} << int(C::EnterConfig) << true << false;
    QTest::newRow("dac") << QList<QByteArray>{kEnterConfig, kDacMode} << int(C::DacMode) << true << true;
    QTest::newRow("leave ends dac") << QList<QByteArray>{kEnterConfig, kDacMode, kLeaveConfig} << int(C::LeaveConfig)
                                    << false << false;
    QTest::newRow("compute") << QList<QByteArray>{kEnterConfig, kCompute} << int(C::ComputeEnable) << true << false;
    QTest::newRow("unknown word") << QList<QByteArray>{QByteArray::fromHex("01020307")} << int(C::Unknown) << false
                                  << false;
}

void TstSimulator::mailbox()
{
    QFETCH(QList<QByteArray>, words);
    QFETCH(int, command);
    QFETCH(bool, config);
    QFETCH(bool, dac);
    for (const QByteArray &w : words)
        QCOMPARE(payloadOf(*link_, writeCommand(addr::kMailbox, w)), QStringLiteral("OK"));
    QCOMPARE(int(sim_->board().lastCommand()), command);
    QCOMPARE(sim_->board().inConfigMode(), config);
    QCOMPARE(sim_->board().inDacMode(), dac);

    // Power-off always ends both modes.
    payloadOf(*link_, QStringLiteral("POWER_OFF!"));
    QVERIFY(!sim_->board().inConfigMode());
    QVERIFY(!sim_->board().inDacMode());
}

void TstSimulator::saveParametersStoresFlash()
{
    QSignalSpy saved(sim_, &Kr21Simulator::boardSaved);
    // The float goes to RAM at kCalFull, and flash keeps its default 100.0f until the save word
    // arrives.
    payloadOf(*link_, writeCommand(addr::kMailbox, kEnterConfig));
    payloadOf(*link_, writeCommand(addr::kCalFull, floatBytes(250.0f)));
    QCOMPARE(sim_->board().flashFloat(addr::kCalFull), 100.0f);
    payloadOf(*link_, writeCommand(addr::kMailbox, kSave));
    // One save word emits boardSaved once and copies the RAM value into flash.
    QCOMPARE(saved.count(), 1);
    QCOMPARE(sim_->board().flashFloat(addr::kCalFull), 250.0f);
    // The command word itself is not kept.
    QCOMPARE(sim_->board().flashByte(addr::kMailbox + 3), quint8(0));

    payloadOf(*link_, QStringLiteral("POWER_OFF!"));
    // After power-off, RAM is reloaded from flash, so the four bytes at 29 are expected to decode
    // to the saved 250.
    QCOMPARE(floatFromReply(payloadOf(*link_, QStringLiteral("OWIRA=29N=3"))), 250.0f);
}

// ---- live values ----

void TstSimulator::liveRawValue_data()
{
    QTest::addColumn<int>("gainCode");
    QTest::addColumn<int>("vrefCode");
    QTest::addColumn<double>("millivolts");

    // Each row gives a gain code, whose gain is 2 to that power (code 7 is 128), a vref code, and
    // the applied signal, which may be negative.
    QTest::newRow("gain 128, 2.4 V") << 7 << 3 << 2.1671;
    QTest::newRow("gain 1, code 0 (3 V)") << 0 << 0 << 1000.0;
    QTest::newRow("gain 16, 1.5 V, negative") << 4 << 1 << -3.0;
    QTest::newRow("gain 256, 2.0 V") << 8 << 2 << 1.25;
}

void TstSimulator::liveRawValue()
{
    QFETCH(int, gainCode);
    QFETCH(int, vrefCode);
    QFETCH(double, millivolts);
    // The four bytes at kGainCode are the gain code, a 3, a 0 and the vref code. The raw ADC value
    // is then read as the float at 101.
    payloadOf(*link_, writeCommand(addr::kGainCode, bytesOf({gainCode, 3, 0, vrefCode})));
    sim_->board().setInputMillivolts(millivolts);

    const float raw = floatFromReply(payloadOf(*link_, QStringLiteral("OWIRA=101N=3")));
    // The reading back uses gain 2^gainCode and vrefForCode(vrefCode). The check allows a relative
    // error of 1e-4, but never less than 1e-4 mV absolute.
    const double gain = std::ldexp(1.0, gainCode);
    const double vref = sim::vrefForCode(vrefCode);
    // Reading it back the program's way gives the applied signal.
    QVERIFY2(std::abs(millivoltsFromRaw(raw, gain, vref) - millivolts) < 1e-4 * std::max(1.0, std::abs(millivolts)),
             qPrintable(QString::number(raw)));
}

void TstSimulator::liveNormalisedAndCalibrated_data()
{
    QTest::addColumn<QList<float>>("collected"); // three points, standards 0, 50, 100
    QTest::addColumn<QList<float>>("normPair");  // cjl, cjh, dsl, dsh
    QTest::addColumn<double>("millivolts");
    QTest::addColumn<double>("normalised");
    QTest::addColumn<double>("calibrated");

    // The normalisation pair maps the raw ADC values for 0.5 mV and 8.5 mV (gain 128, 2.4 V) to 0
    // and 100000, so each millivolt adds 12500.
    const double rawLow = sim::adcForMillivolts(0.5, 128, 2.4);
    const double rawHigh = sim::adcForMillivolts(8.5, 128, 2.4);
    const QList<float> pair{float(rawLow), float(rawHigh), 0.0f, 100000.0f};
    const QList<float> linear{0.0f, 50000.0f, 100000.0f};
    const QList<float> bent{0.0f, 40000.0f, 100000.0f};

    // 4.5 mV lies half-way, at 50000, which the linear points put at standard 50.
    QTest::newRow("default board at 50 kPa") << linear << pair << 4.5 << 50000.0 << 50.0;
    // The bent points are 0, 40000 and 100000 at standards 0, 50 and 100. 2.1 mV gives 20000, half
    // the first segment, so 25. 6.1 mV gives 70000, half the second segment, so 75.
    QTest::newRow("bent points, first segment") << bent << pair << 2.1 << 20000.0 << 25.0;
    QTest::newRow("bent points, second segment") << bent << pair << 6.1 << 70000.0 << 75.0;
    // Outside the points the nearest segment is extended. 9.3 mV gives 110000, 10000 past the last
    // point on a slope of 50 per 60000. 0.1 mV gives -5000, so -5000 * 50 / 40000 = -6.25.
    QTest::newRow("extrapolated above") << bent << pair << 9.3 << 110000.0 << 100.0 + 10000.0 * 50 / 60000;
    QTest::newRow("extrapolated below") << bent << pair << 0.1 << -5000.0 << -6.25;
    // When both raw values of the pair are equal (1000 and 1000), the normalised value is the raw
    // value itself. The points 0, raw and twice raw then put it at 50.
    const double raw = sim::adcForMillivolts(4.5, 128, 2.4);
    QTest::newRow("pair not set: raw") << QList<float>{0.0f, float(raw), 2 * float(raw)}
                                       << QList<float>{1000.0f, 1000.0f, 0.0f, 100000.0f} << 4.5 << raw << 50.0;
}

void TstSimulator::liveNormalisedAndCalibrated()
{
    QFETCH(QList<float>, collected);
    QFETCH(QList<float>, normPair);
    QFETCH(double, millivolts);
    QFETCH(double, normalised);
    QFETCH(double, calibrated);

    // Collected points are floats four bytes apart, starting at kCollected0.
    for (int i = 0; i < collected.size(); ++i)
        payloadOf(*link_, writeCommand(addr::kCollected0 + 4 * i, floatBytes(collected[i])));
    const int pairAddress[] = {addr::kNormRawLow, addr::kNormRawHigh, addr::kNormStdLow, addr::kNormStdHigh};
    for (int i = 0; i < 4; ++i)
        payloadOf(*link_, writeCommand(pairAddress[i], floatBytes(normPair[i])));
    sim_->board().setInputMillivolts(millivolts);

    // The normalised value is read at 97 and the calibrated one at 105. The 0.05 tolerance allows
    // for float rounding of values near 100000.
    const float norm = floatFromReply(payloadOf(*link_, QStringLiteral("OWIRA=97N=3")));
    const float cal = floatFromReply(payloadOf(*link_, QStringLiteral("OWIRA=105N=3")));
    QVERIFY2(std::abs(norm - normalised) < 0.05, qPrintable(QString::number(norm)));
    QVERIFY2(std::abs(cal - calibrated) < 1e-3, qPrintable(QString::number(cal)));
}

void TstSimulator::temperatureInput()
{
    Vm8kpBoard &b = sim_->board();
    b.setInputTemperature(100.0);
    // 100 °C gives 138.5055 Ω, and the expected 138.5055 * 0.5 mV means the board starts with a
    // 0.5 mA excitation.
    QVERIFY(std::abs(b.inputMillivolts() - 138.5055 * 0.5) < 1e-3);
    // The excitation code chooses 0.3 mA, and the signal follows it.
    payloadOf(*link_, writeCommand(addr::kCurrentCode, QByteArray(1, 1)));
    // The signal follows the new excitation code without the temperature being set again.
    QVERIFY(std::abs(b.inputMillivolts() - 138.5055 * 0.3) < 1e-3);

    // IEC 60751 reference resistances.
    const std::pair<double, double> table[] = {{-200, 18.5201}, {-100, 60.2558}, {0, 100.0},     {100, 138.5055},
                                               {200, 175.8560}, {400, 247.0920}, {850, 390.4811}};
    // Each reference point must match within 1e-3 Ω.
    for (const auto &[t, r] : table)
        QVERIFY2(std::abs(sim::pt100Resistance(t) - r) < 1e-3, qPrintable(QString::number(t)));
}

// ---- DAC and loop ----

void TstSimulator::dacModeLoopCurrent_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("ammeter");
    QTest::addColumn<QString>("adc");

    // clang-format off
    QTest::newRow("first calibration code") << 5000 << "4.100" << "4100";
    QTest::newRow("second calibration code") << 19000 << "20.300" << "20300";
    QTest::newRow("BSL") << 4914 << "4.000" << "4000";
    QTest::newRow("BSH") << 18741 << "20.000" << "20000";
    QTest::newRow("code 0 carries nothing") << 0 << "0.000" << "0";
    // clang-format on
}

void TstSimulator::dacModeLoopCurrent()
{
    QFETCH(int, code);
    QFETCH(QString, ammeter);
    QFETCH(QString, adc);
    // Power-off first clears any mode. Entering config and then DAC mode lets the code at kDacCode
    // drive the loop.
    payloadOf(*link_, QStringLiteral("POWER_OFF!"));
    payloadOf(*link_, writeCommand(addr::kMailbox, kEnterConfig));
    payloadOf(*link_, writeCommand(addr::kMailbox, kDacMode));
    // The code is written as two bytes, high byte first: 5000 becomes 19 and 136.
    payloadOf(*link_, writeCommand(addr::kDacCode, bytesOf({code >> 8, code & 0xFF})));
    QCOMPARE(payloadOf(*link_, QStringLiteral("A_ADP")), ammeter);
    QCOMPARE(payloadOf(*link_, QStringLiteral("A_ADC")), adc);
}

void TstSimulator::loopFollowsMeasurement_data()
{
    QTest::addColumn<double>("millivolts");
    QTest::addColumn<bool>("limit");
    QTest::addColumn<double>("current");

    // 0.5 .. 8.5 mV is 0 .. 100 kPa, the output range.
    QTest::newRow("output zero") << 0.5 << false << 4.0;
    QTest::newRow("output full") << 8.5 << false << 20.0;
    QTest::newRow("mid range") << 4.5 << false << 12.0;
    QTest::newRow("below, no limit") << 0.1 << false << 3.2;
    QTest::newRow("below, limited") << 0.1 << true << 3.8;
    QTest::newRow("above, limited") << 9.3 << true << 20.5;
}

void TstSimulator::loopFollowsMeasurement()
{
    QFETCH(double, millivolts);
    QFETCH(bool, limit);
    QFETCH(double, current);
    // After a DAC session the board is back on its measurement.
    payloadOf(*link_, writeCommand(addr::kMailbox, kEnterConfig));
    payloadOf(*link_, writeCommand(addr::kMailbox, kDacMode));
    payloadOf(*link_, writeCommand(addr::kMailbox, kLeaveConfig));
    // A single byte at kLimitEnable turns the limit on or off.
    payloadOf(*link_, writeCommand(addr::kLimitEnable, QByteArray(1, limit ? 1 : 0)));
    sim_->board().setInputMillivolts(millivolts);
    QVERIFY2(std::abs(sim_->loopCurrentMa() - current) < 0.002, qPrintable(QString::number(sim_->loopCurrentMa())));
    // The ammeter shows three decimals, so its tolerance is wider than that of the direct loop
    // check.
    const double shown = payloadOf(*link_, QStringLiteral("A_ADP")).toDouble();
    QVERIFY(std::abs(shown - current) < 0.0025);
}

void TstSimulator::meterPointsShapeTheReading()
{
    QSignalSpy saved(sim_, &Kr21Simulator::meterPointsSaved);
    // Mid range the loop carries 12.000 mA: ADC 12000.
    QCOMPARE(payloadOf(*link_, QStringLiteral("W_A_ADL=4000")), QStringLiteral("4000"));
    QCOMPARE(payloadOf(*link_, QStringLiteral("W_A_ADH=20000")), QStringLiteral("20000"));
    QCOMPARE(payloadOf(*link_, QStringLiteral("W_A_DSL=0")), QStringLiteral("0.000"));
    QCOMPARE(payloadOf(*link_, QStringLiteral("W_A_DSH=100")), QStringLiteral("100.000"));
    QCOMPARE(payloadOf(*link_, QStringLiteral("A_ADP")), QStringLiteral("50.000"));
    // The written points act at once, but savedPoints keeps the old DSH of 20 until A_V_SAVE!,
    // which emits meterPointsSaved once.
    QCOMPARE(sim_->meters().ammeter().savedPoints().dsh, 20.0);
    QCOMPARE(payloadOf(*link_, QStringLiteral("A_V_SAVE!")), QStringLiteral("SAVE OK"));
    QCOMPARE(saved.count(), 1);
    QCOMPARE(sim_->meters().ammeter().savedPoints().dsh, 100.0);
    // Two equal ADC points give no reading at all.
    payloadOf(*link_, QStringLiteral("W_A_ADH=4000"));
    QCOMPARE(payloadOf(*link_, QStringLiteral("A_ADP")), QStringLiteral("ERR CAL"));
}

// ---- faults ----

void TstSimulator::replyFaults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("payload");

    // -1 means no fault is set. With the board absent, only one-wire requests answer NOACK. VER is
    // still answered by the tool, and the ammeter reads 0.000 with no loop current.
    QTest::newRow("none") << -1 << "VER" << int(core::frame::Verdict::Payload) << "KR21V1.04";
    QTest::newRow("wrong check") << int(Fault::WrongCheck) << "VER" << int(core::frame::Verdict::BadCheck) << "";
    QTest::newRow("malformed") << int(Fault::Malformed) << "VER" << int(core::frame::Verdict::Malformed) << "";
    QTest::newRow("board absent, read") << int(Fault::BoardAbsent) << "OWIRA=0N=3" << int(core::frame::Verdict::Payload)
                                        << "NOACK";
    QTest::newRow("board absent, write") << int(Fault::BoardAbsent) << "OWIWA=32N=0D=9"
                                         << int(core::frame::Verdict::Payload) << "NOACK";
    QTest::newRow("board absent, tool") << int(Fault::BoardAbsent) << "VER" << int(core::frame::Verdict::Payload)
                                        << "KR21V1.04";
    QTest::newRow("board absent, no loop")
        << int(Fault::BoardAbsent) << "A_ADP" << int(core::frame::Verdict::Payload) << "0.000";
}

void TstSimulator::replyFaults()
{
    QFETCH(int, fault);
    QFETCH(QString, command);
    QFETCH(int, verdict);
    QFETCH(QString, payload);
    if (fault >= 0)
        sim_->faults().set(Fault(fault));
    const Received r = exchange(*link_, command);
    QVERIFY(r.complete);
    QCOMPARE(int(r.verdict.kind), verdict);
    QCOMPARE(r.verdict.payload, payload);
    // A malformed reply still completes, and its decoded text starts with '#'.
    if (verdict == core::frame::Verdict::Malformed)
        QVERIFY(r.decoded.startsWith(QLatin1Char('#')));
    // Without a board nothing was written.
    QCOMPARE(sim_->board().ramByte(32), quint8(0));
}

void TstSimulator::noReplyLeavesBoardAlone()
{
    sim_->faults().set(Fault::NoReply);
    // A 30 ms wait is enough here, since no reply will come.
    const Received r = exchange(*link_, QStringLiteral("OWIWA=32N=0D=9"), 3, 30);
    QVERIFY(r.chunks.isEmpty());
    QCOMPARE(sim_->board().ramByte(32), quint8(0));
    // The trace keeps the request with no reply and names the fault that was on.
    QVERIFY(!sim_->trace().last().reply.has_value());
    QCOMPARE(sim_->trace().last().faults, QStringList{"no-reply"});

    // Once the fault is cleared, the next request is answered as usual.
    sim_->faults().clear(Fault::NoReply);
    QCOMPARE(payloadOf(*link_, QStringLiteral("VER")), QStringLiteral("KR21V1.04"));
}

void TstSimulator::strayBytesComeFirst()
{
    sim_->faults().set(Fault::StrayBytes);
    // The stray bytes come from the fault settings and arrive as their own chunk ahead of the
    // reply.
    sim_->faults().settings().strayBytes = QByteArray::fromHex("00ff31");
    QList<QByteArray> chunks;
    connect(link_, &core::SerialLink::dataArrived, this, [&] { chunks << link_->takeAll(); });
    QVERIFY(link_->write(*core::frame::scrambleRequest(QStringLiteral("VER"), 3)));
    QTRY_COMPARE_WITH_TIMEOUT(chunks.size(), 2, 3000);
    QCOMPARE(chunks.first(), QByteArray::fromHex("00ff31"));
    // Offset 4 is the one this key 3 request gets; lineTimingPacesTheReply starts its decoder from
    // the same offset.
    QCOMPARE(chunks.last(), core::frame::scrambleReply(QStringLiteral("KR21V1.04"), 4));
    // Disconnecting the lambda keeps it from taking the bytes injected below.
    link_->disconnect(this);

    // Noise on an idle line is simply there for the next reader.
    QSignalSpy arrived(link_, &core::SerialLink::dataArrived);
    // Bytes injected with no request raise one dataArrived and wait in the buffer for takeAll.
    link_->injectReceived("xyz");
    QCOMPARE(arrived.count(), 1);
    QCOMPARE(link_->takeAll(), QByteArray("xyz"));
}

void TstSimulator::slowReply()
{
    sim_->faults().set(Fault::SlowReply);
    sim_->faults().settings().slowExtraMs = 40;
    QSignalSpy arrived(link_, &core::SerialLink::dataArrived);
    QVERIFY(link_->write(*core::frame::scrambleRequest(QStringLiteral("VER"), 3)));
    // The slow reply is not delivered during write. It arrives in one chunk once the extra 40 ms
    // have passed.
    QCOMPARE(arrived.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 2000);
    QCOMPARE(link_->takeAll(), core::frame::scrambleReply(QStringLiteral("KR21V1.04"), 4));
}

void TstSimulator::splitReplyArrivesInPieces_data()
{
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("chunkBytes");
    QTest::addColumn<int>("chunks");

    // "{KR21V1.042C}" is 13 bytes.
    QTest::newRow("byte by byte") << 0 << 1 << 13;
    QTest::newRow("after the first byte") << 1 << 1 << 2;
    QTest::newRow("closing brace alone") << 12 << 1 << 2;
    QTest::newRow("fives") << 0 << 5 << 3;
}

void TstSimulator::splitReplyArrivesInPieces()
{
    QFETCH(int, after);
    QFETCH(int, chunkBytes);
    QFETCH(int, chunks);
    sim_->faults().set(Fault::SplitReply);
    sim_->faults().settings().splitAfter = after;
    sim_->faults().settings().splitChunkBytes = chunkBytes;
    const Received r = exchange(*link_, QStringLiteral("VER"));
    QCOMPARE(r.chunks.size(), chunks);
    QCOMPARE(r.verdict.payload, QStringLiteral("KR21V1.04"));
}

void TstSimulator::portGone()
{
    QSignalSpy lost(link_, &core::SerialLink::portLost);
    // Turning the fault on loses the port at once: one portLost, a closed link and failing writes.
    // open then reports NotFound without a second signal.
    sim_->faults().set(Fault::PortGone);
    QCOMPARE(lost.count(), 1);
    QVERIFY(!link_->isOpen());
    QVERIFY(!link_->write(*core::frame::scrambleRequest(QStringLiteral("VER"), 3)));
    QVERIFY(!link_->open());
    QCOMPARE(link_->lastOpenError(), core::SerialLink::OpenError::NotFound);
    QCOMPARE(lost.count(), 1);

    sim_->faults().clear(Fault::PortGone);
    // With the fault cleared, the same link opens again and carries requests.
    QVERIFY(link_->open());
    QCOMPARE(payloadOf(*link_, QStringLiteral("VER")), QStringLiteral("KR21V1.04"));

    // Unplugged in the middle of a request: the write fails.
    sim_->setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.keyword == QLatin1String("OWIR"))
            return sim::HookAction::withFault(Fault::PortGone);
        return std::nullopt;
    });
    // The hook turns the fault on while the OWIR request is handled. The write fails, portLost
    // fires a second time, and the fault stays on.
    QVERIFY(!link_->write(*core::frame::scrambleRequest(QStringLiteral("OWIRA=0N=3"), 3)));
    QCOMPARE(lost.count(), 2);
    QVERIFY(sim_->faults().isOn(Fault::PortGone));
}

void TstSimulator::hookTargetsOneRequest()
{
    sim_->setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
        // keywordIndex counts requests with the same keyword from 0, so index 2 is the third OWIW.
        // The VER sent before each write does not advance it.
        if (r.keyword == QLatin1String("OWIW") && r.keywordIndex == 2)
            return sim::HookAction::reply(QStringLiteral("ERR"));
        // Matching on the text singles out the read at 80, so the read at 8 below is still
        // answered.
        if (r.text.startsWith(QLatin1String("OWIRA=80N=")))
            return sim::HookAction::withFault(Fault::NoReply);
        if (r.keyword == QLatin1String("A_ADP"))
            return sim::HookAction::withFault(Fault::WrongCheck);
        return std::nullopt;
    });
    QStringList replies;
    for (int a = 0; a < 4; ++a) {
        payloadOf(*link_, QStringLiteral("VER")); // other requests do not count as OWIW
        replies << payloadOf(*link_, QStringLiteral("OWIWA=%1N=0D=9").arg(32 + a));
    }
    QCOMPARE(replies, (QStringList{"OK", "OK", "ERR", "OK"}));
    // The third write, to 34, got ERR and was not applied, while the fourth, to 35, was.
    QCOMPARE(sim_->board().ramByte(34), quint8(0)); // the refused write did not happen
    QCOMPARE(sim_->board().ramByte(35), quint8(9));

    // 30 ms is enough for a reply that never comes.
    QVERIFY(exchange(*link_, QStringLiteral("OWIRA=80N=3"), 3, 30).chunks.isEmpty());
    QCOMPARE(payloadOf(*link_, QStringLiteral("OWIRA=8N=3")), QStringLiteral("7 3 0 3"));
    QCOMPARE(int(exchange(*link_, QStringLiteral("A_ADP")).verdict.kind), int(core::frame::Verdict::BadCheck));
}

void TstSimulator::programExchangeMeetsFaults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("splitAfter");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("frames");

    // These are the status texts the sink must record last in the rows that fail by time-out or by
    // a malformed reply.
    const QString timeout = QStringLiteral("通信超时！");
    const QString malformed = QStringLiteral("接受数据不符合规范。");
    // clang-format off
    QTest::newRow("none") << -1 << 0 << "VER" << "KR21V1.04" << "" << 1;
    QTest::newRow("byte by byte") << int(Fault::SplitReply) << 0 << "VER" << "KR21V1.04" << "" << 1;
    QTest::newRow("closing brace alone") << int(Fault::SplitReply) << 12 << "VER" << "KR21V1.04" << "" << 1;
    QTest::newRow("wrong check") << int(Fault::WrongCheck) << 0 << "VER" << "Err" << "" << 1;
    QTest::newRow("malformed") << int(Fault::Malformed) << 0 << "VER" << "Err" << malformed << 6;
    QTest::newRow("no reply") << int(Fault::NoReply) << 0 << "VER" << "Err" << timeout << 1;
    QTest::newRow("slow beyond the time-out") << int(Fault::SlowReply) << 0 << "VER" << "Err" << timeout << 1;
    QTest::newRow("stray bytes") << int(Fault::StrayBytes) << 0 << "VER" << "Err" << timeout << 1;
    QTest::newRow("board absent") << int(Fault::BoardAbsent) << 0 << "OWIRA=0N=3" << "NOACK" << "" << 1;
    QTest::newRow("port gone") << int(Fault::PortGone) << 0 << "VER" << "Err" << "" << 0;
    // clang-format on
}

// The program's own exchange, in virtual time, against the simulator.
void TstSimulator::programExchangeMeetsFaults()
{
    QFETCH(int, fault);
    QFETCH(int, splitAfter);
    QFETCH(QString, command);
    QFETCH(QString, result);
    QFETCH(QString, status);
    QFETCH(int, frames);

    // The virtual wait service lets time-outs pass without real waiting.
    core::VirtualWaitService wait;
    core::RecordingStatusSink sink;
    core::ToolExchange exchange(wait, sink);
    exchange.setLink(link_);
    // splitAfter is set for every row but acts only when SplitReply is on.
    sim_->faults().settings().splitAfter = splitAfter;
    if (fault >= 0)
        sim_->faults().set(Fault(fault));
    QCOMPARE(exchange.Comm_Send(command, 400), result);
    QCOMPARE(sink.last, status);
    // The trace size is the number of requests that reached the simulator during the exchange.
    QCOMPARE(int(sim_->trace().size()), frames);
}

void TstSimulator::lateRepliesAreNeverTaken_data()
{
    QTest::addColumn<bool>("lineTiming");
    QTest::addColumn<int>("slowEvery");   // every n-th exchange is slow
    QTest::addColumn<double>("lateness"); // the slow delay in time-outs
    for (bool timing : {false, true}) {
        for (int every : {1, 2, 3}) {
            // Just past the deadline (the time-out runs from 16 ms after
            // the request), half-way, and at twice the time-out.
            for (double lateness : {1.06, 1.5, 2.0}) {
                QTest::addRow("%s, every %d, %.2f time-outs late", timing ? "line timing" : "no timing", every,
                              lateness)
                    << timing << every << lateness;
            }
        }
    }
}

// A tool that answers later than the time-out, but within twice it: each
// exchange gives its own command's answer or "Err", never another
// command's, whatever comes in between.
void TstSimulator::lateRepliesAreNeverTaken()
{
    QFETCH(bool, lineTiming);
    QFETCH(int, slowEvery);
    QFETCH(double, lateness);

    core::VirtualWaitService wait;
    core::RecordingStatusSink sink;
    core::ToolExchange exchange(wait, sink);
    link_->setLineTiming(lineTiming);
    link_->setClock(&wait);
    exchange.setLink(link_);

    // Reads of different blocks and meter points with different answers.
    struct Step {
        QString keyed;
        int timeoutMs;
    };
    const QList<Step> steps = {
        {"OWIR-00-03", 500}, {"A_ADL", 300},      {"OWIR-0C-03", 500}, {"A_ADH", 400},
        {"OWIR-19-03", 500}, {"OWIR-1D-03", 500}, {"V_DSH", 400},      {"OWIR-94-03", 500},
        {"A_DSL", 400},      {"OWIR-08-03", 500}, {"V_ADH", 400},      {"OWIR-71-03", 500},
    };
    int answered = 0;
    int failed = 0;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < steps.size(); ++i) {
            const Step &step = steps.at(i);
            // composeKeyedCommand turns the keyed form into the full command. execute gives the
            // answer a prompt reply would carry, which the result is compared with.
            const QString command = core::composeKeyedCommand(step.keyed);
            const QString right = sim_->execute(command);
            // Exchange n, counted across both rounds, is slow when n is a multiple of slowEvery.
            const bool slow = (round * steps.size() + i) % slowEvery == 0;
            sim_->faults().set(Fault::SlowReply, slow);
            // The extra delay is the step's own time-out times lateness. For example, 500 ms at
            // 1.5 gives 750 ms.
            sim_->faults().settings().slowExtraMs = int(step.timeoutMs * lateness);
            const QString result = exchange.PC_COMMAND(step.keyed, step.timeoutMs);
            QVERIFY2(result == right || result == QLatin1String("Err"),
                     qPrintable(QStringLiteral("%1 answered \"%2\", not \"%3\"").arg(step.keyed, result, right)));
            // Adds one to whichever counter the result selects.
            ++(result == right ? answered : failed);
        }
    }
    // The slow ones fail, the others get through.
    QCOMPARE(failed, (2 * int(steps.size()) + slowEvery - 1) / slowEvery);
    QCOMPARE(answered, 2 * int(steps.size()) - failed);
}

// ---- trace and line ----

void TstSimulator::traceRecordsEveryRequest()
{
    QList<sim::TraceEntry> heard;
    // The listener is called once for each trace entry as it is recorded.
    sim_->trace().setListener([&](const sim::TraceEntry &e) { heard << e; });
    sim_->faults().set(Fault::NoReply);
    // With no reply and a zero wait, the entry records no reply and offset -1.
    exchange(*link_, QStringLiteral("VER"), 1, 0);
    sim_->faults().clear(Fault::NoReply);
    payloadOf(*link_, QStringLiteral("OWIRA=8N=3"), 6);
    payloadOf(*link_, QStringLiteral("OWIWA=32N=0D=1"), 8);

    const sim::Trace &t = sim_->trace();
    QCOMPARE(t.size(), 3);
    QCOMPARE(heard.size(), 3);
    QCOMPARE(t.requests(), (QStringList{"VER", "OWIRA=8N=3", "OWIWA=32N=0D=1"}));
    // requests and count filter by the leading keyword text, so "OWI" matches both one-wire
    // requests.
    QCOMPARE(t.requests(QStringLiteral("OWIW")), QStringList{"OWIWA=32N=0D=1"});
    QCOMPARE(t.count(QStringLiteral("OWI")), 2);
    QVERIFY(!t.entries()[0].reply);
    QCOMPARE(t.entries()[0].offset, -1);
    QCOMPARE(*t.entries()[1].reply, QStringLiteral("7 3 0 3"));
    QCOMPARE(t.entries()[1].key, 6);
    QCOMPARE(t.entries()[1].offset, core::frame::kReplyOffsetTable[6]);
    QCOMPARE(t.entries()[2].replyBytes,
             core::frame::scrambleReply(QStringLiteral("OK"), core::frame::kReplyOffsetTable[8]));
    QVERIFY(t.entries()[1].timeMs <= t.entries()[2].timeMs);
    // section from field 1 drops the line's first space-separated field, leaving key, offset,
    // request and reply.
    QCOMPARE(t.entries()[1].toLine().section(QLatin1Char(' '), 1),
             QStringLiteral("key=6 off=1 > OWIRA=8N=3 < 7 3 0 3"));

    sim_->trace().clear();
    QVERIFY(sim_->trace().isEmpty());
}

void TstSimulator::lineTimingPacesTheReply()
{
    link_->setLineTiming(true);
    // outputDrained must fire once, when the request has left the simulated wire.
    QSignalSpy drained(link_, &core::SerialLink::outputDrained);
    QElapsedTimer clock;
    clock.start();
    const QByteArray request = *core::frame::scrambleRequest(QStringLiteral("VER"), 3);
    Received r;
    core::frame::ReplyDecoder decoder;
    decoder.reset(4);
    connect(link_, &core::SerialLink::dataArrived, this, [&] {
        const QByteArray chunk = link_->takeAll();
        r.chunks << chunk;
        decoder.feed(chunk);
    });
    QVERIFY(link_->write(request));
    // The request itself is on the wire for a while, and nothing came back
    // yet. A busy machine may have let that while pass before the pending
    // count is read: it is judged only when the clock, read after it, says
    // the request cannot have left yet.
    const qsizetype pending = link_->pendingOutput();
    // Each byte takes 10 bit times at 38400 baud, about 260 µs. The pending count is judged only
    // if less than the request's wire time, minus 600 µs, has passed.
    const double requestUs = request.size() * 10 * 1e6 / 38400;
    if (clock.nsecsElapsed() / 1000 < requestUs - 600)
        QVERIFY(pending > 0);
    QVERIFY(r.chunks.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(decoder.complete(), 2000);
    const qint64 elapsedUs = clock.nsecsElapsed() / 1000;
    QCOMPARE(drained.count(), 1);
    QCOMPARE(link_->pendingOutput(), 0);
    QCOMPARE(core::frame::judgeReply(decoder.text()).payload, QStringLiteral("KR21V1.04"));
    // Request and reply bytes at 38400 baud plus the turnaround, less the
    // half millisecond a timer may deliver early.
    const double wireUs = (request.size() + 13) * 10 * 1e6 / 38400 + 1000;
    // The 13-byte reply alone takes 13 * 10 / 38400 s, about 3385 µs. That time is added to the
    // request's wire time and the 1000 µs turnaround.
    QVERIFY2(elapsedUs >= wireUs - 600, qPrintable(QString::number(elapsedUs)));
}

void TstSimulator::stateFileRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kr21.json"));
    // The float is written to RAM and saved to flash directly, without the mailbox.
    sim_->board().setRamFloat(addr::kCalFull, 42.0f);
    sim_->board().saveToFlash();
    // The meter point is written and then saved, so the state file carries it as a saved point.
    payloadOf(*link_, QStringLiteral("W_V_DSH=30"));
    payloadOf(*link_, QStringLiteral("A_V_SAVE!"));
    QVERIFY(sim::state::save(*sim_, path));

    Kr21Simulator other;
    QVERIFY(sim::state::load(other, path));
    // The loaded simulator must have the same flash, the RAM value that flash holds, and the saved
    // voltmeter point.
    QCOMPARE(other.board().flashImage(), sim_->board().flashImage());
    QCOMPARE(other.board().ramFloat(addr::kCalFull), 42.0f);
    QCOMPARE(other.meters().voltmeter().points().dsh, 30.0);

    // A broken file changes nothing.
    QFile broken(dir.filePath(QStringLiteral("broken.json")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // Load refuses a flash image of one byte and reports the reason in why.
    broken.write("{\"flash\": \"00\"}");
    broken.close();
    Kr21Simulator fresh;
    QString why;
    QVERIFY(!sim::state::load(fresh, broken.fileName(), &why));
    QVERIFY(!why.isEmpty());
    // fresh keeps its default 100.0f at kCalFull.
    QCOMPARE(fresh.board().flashFloat(addr::kCalFull), 100.0f);
}

QTEST_MAIN(TstSimulator)
#include "tst_simulator.moc"
