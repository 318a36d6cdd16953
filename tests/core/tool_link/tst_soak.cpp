// Many exchanges with the simulated tool while its faults come and go: no
// exchange may ever return another command's answer or a corrupted one,
// and the program's memory must not grow.

#include "sim/board_map.h"
#include "sim/kr21_simulator.h"
#include "sim/simulated_link.h"
#include "tool_link/frame_codec.h"
#include "tool_link/status_sink.h"
#include "tool_link/tool_exchange.h"
#include "tool_link/wait_service.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

#include <array>
#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define VM8KP_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VM8KP_UNDER_ASAN 1
#endif
#endif

namespace {

constexpr int kExchanges = 20'000;
constexpr int kWarmUp = 2'000;
// Line timing on and off in turns of this many exchanges.
constexpr int kTimingTurn = 2'500;
constexpr int kTraceKept = 500;
constexpr qint64 kRssGrowthLimitBytes = 2 * 1024 * 1024;

// Resident memory of this process, where the system tells it.
std::optional<qint64> residentBytes()
{
#ifndef Q_OS_UNIX
    return std::nullopt;
#else
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    bool ok = false;
    const qint64 pages = fields.size() > 1 ? fields.at(1).toLongLong(&ok) : 0;
    if (!ok)
        return std::nullopt;
    return pages * qint64(sysconf(_SC_PAGESIZE));
#endif
}

struct Command {
    QString keyed; // as the program writes it; sent through PC_COMMAND
    int timeoutMs;
    QString right; // the tool's answer with the board present
    bool oneWire;  // answered "NOACK" without a board
};

// Faults that come and go, with how often they switch on and off before an
// exchange. Port-gone is left out: reopening is tested on its own.
struct Switching {
    sim::Fault fault;
    double on;
    double off;
};
constexpr std::array<Switching, 7> kSwitching{{
    {sim::Fault::SlowReply, 0.04, 0.30},
    {sim::Fault::StrayBytes, 0.03, 0.30},
    {sim::Fault::SplitReply, 0.05, 0.20},
    {sim::Fault::Malformed, 0.02, 0.40},
    {sim::Fault::WrongCheck, 0.02, 0.40},
    {sim::Fault::NoReply, 0.02, 0.40},
    {sim::Fault::BoardAbsent, 0.02, 0.20},
}};

} // namespace

class TestSoak : public QObject {
    Q_OBJECT
private slots:
    void mixedExchangesUnderChangingFaults();
};

void TestSoak::mixedExchangesUnderChangingFaults()
{
    const quint32 seed = qEnvironmentVariableIsSet("VM8KP_SOAK_SEED")
                             ? quint32(qEnvironmentVariableIntValue("VM8KP_SOAK_SEED"))
                             : 20240601u;
    QRandomGenerator random(seed);

    sim::Kr21Simulator tool;
    tool.setRandomSeed(seed);
    tool.setOffsetMode(sim::Kr21Simulator::OffsetMode::Random);
    core::VirtualWaitService wait;
    core::RecordingStatusSink status;
    core::ToolExchange exchange(wait, status);
    exchange.setKeyIndexSource([&] { return int(random.bounded(core::frame::kDrawableKeys)); });
    sim::SimulatedLink link(tool);
    link.setClock(&wait);
    QVERIFY(link.open());
    exchange.setLink(&link);

    // Reads of blocks that nothing in the run writes, writes to a block that
    // nothing reads, the tool's meter points: each with its own answer.
    QList<Command> commands{{QStringLiteral("VER"), 400, QStringLiteral("KR21V1.04"), false}};
    for (int address :
         {0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x19, 0x1D, 0x71, 0x75, 0x79, 0x7D, 0x84, 0x88, 0x8E, 0x94}) {
        const QString keyed = QStringLiteral("OWIR-%1-03").arg(address, 2, 16, QLatin1Char('0')).toUpper();
        const char block[] = {char(address), char(0xFF - address), char(3 * address), '\x11'};
        tool.board().setRamBytes(address, QByteArray(block, sizeof block));
        commands.append({keyed, 500, tool.execute(core::composeKeyedCommand(keyed)), true});
    }
    for (const char *meter : {"A_ADL", "A_ADH", "A_DSL", "A_DSH", "V_ADL", "V_ADH", "V_DSL", "V_DSH"}) {
        const QString command = QString::fromLatin1(meter);
        commands.append({command, command == QLatin1String("A_ADL") ? 300 : 400, tool.execute(command), false});
    }
    const int reads = int(commands.size());
    for (int i = 0; i < 4; ++i) {
        const int address = sim::addr::kStandard0 + 4 * i;
        commands.append({QStringLiteral("OWIW-%1-3-%2-0-%3-7")
                             .arg(address, 2, 16, QLatin1Char('0'))
                             .toUpper()
                             .arg(i + 1)
                             .arg(0x20 + i, 2, 16, QLatin1Char('0')),
                         400, QStringLiteral("OK"), true});
    }
    QSet<QString> answers;
    for (int i = 0; i < reads; ++i)
        answers.insert(commands.at(i).right);
    QCOMPARE(answers.size(), reads); // another command's answer cannot pass for the right one

    int right = 0;
    int noAck = 0;
    int errors = 0;
    std::optional<qint64> rssAfterWarmUp;
    for (int n = 0; n < kExchanges; ++n) {
        if (n % kTimingTurn == 0)
            link.setLineTiming((n / kTimingTurn) % 2 == 1);
        if (n % kTraceKept == 0)
            tool.trace().clear();
        if (n == kWarmUp)
            rssAfterWarmUp = residentBytes();

        sim::FaultSwitches &faults = tool.faults();
        for (const Switching &s : kSwitching) {
            if (random.generateDouble() < (faults.isOn(s.fault) ? s.off : s.on))
                faults.set(s.fault, !faults.isOn(s.fault));
        }
        const Command &command = commands.at(int(random.bounded(int(commands.size()))));
        sim::FaultSettings &settings = faults.settings();
        // Late by one to two time-outs; within the first 16 ms past the
        // time-out it still counts.
        settings.slowExtraMs = command.timeoutMs + int(random.bounded(command.timeoutMs + 1));
        settings.splitAfter = int(random.bounded(6));
        settings.splitChunkBytes = 1 + int(random.bounded(5));
        // Line noise: never a byte that could be a reply's "{".
        settings.strayBytes.clear();
        for (int b = 1 + int(random.bounded(4)); b > 0; --b)
            settings.strayBytes.append(char(random.bounded(0x70)));

        const bool absent = faults.isOn(sim::Fault::BoardAbsent);
        const QString expected = absent && command.oneWire ? QStringLiteral("NOACK") : command.right;
        const QString result = exchange.PC_COMMAND(command.keyed, command.timeoutMs);
        if (result != expected && result != QLatin1String("Err")) {
            QStringList on;
            for (const Switching &s : kSwitching) {
                if (faults.isOn(s.fault))
                    on << sim::faultName(s.fault);
            }
            QFAIL(qPrintable(QStringLiteral("exchange %1 (seed %2, line timing %3, faults %4): %5 gave \"%6\", "
                                            "not \"%7\"")
                                 .arg(n)
                                 .arg(seed)
                                 .arg(link.lineTiming() ? "on" : "off", on.join(QLatin1Char(',')), command.keyed,
                                      result, expected)));
        }
        ++(result == QLatin1String("Err") ? errors : result == QLatin1String("NOACK") ? noAck : right);
    }
    qInfo("%d exchanges: %d answered right, %d NOACK, %d Err; %lld ms of virtual time", kExchanges, right, noAck,
          errors, wait.nowMs());
    // Most exchanges meet no fault and go through.
    QVERIFY(right > kExchanges / 3);
    QVERIFY(errors > kExchanges / 20);

    const std::optional<qint64> rssAtEnd = residentBytes();
#ifdef VM8KP_UNDER_ASAN
    QSKIP("AddressSanitizer keeps freed memory in quarantine: resident memory says nothing here");
#endif
    if (!rssAfterWarmUp || !rssAtEnd)
        QSKIP("this system does not tell the resident memory");
    qInfo("resident memory: %lld KiB after the warm-up, %lld KiB at the end", *rssAfterWarmUp / 1024, *rssAtEnd / 1024);
    QVERIFY2(*rssAtEnd - *rssAfterWarmUp < kRssGrowthLimitBytes,
             qPrintable(QStringLiteral("grew by %1 KiB").arg((*rssAtEnd - *rssAfterWarmUp) / 1024)));
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
