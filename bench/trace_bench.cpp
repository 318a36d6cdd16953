// What the exchange trace costs the program. Every exchange, inside an
// operation's wait, appends one entry to the ring and one row to the trace
// view; with the ring full (10,000 entries) that is a row leaving the top
// and one coming at the bottom. Goals:
//
//  - one append with 10,000 entries in the view (the window shown, the
//    table following the newest row): at most 0.2 ms, judged on the CPU
//    time's median (on a busy machine the wall time also holds other
//    programs' turns);
//  - memory: the process grows by at most 5 MB over 100,000 exchanges,
//    ring, model and view included, made through the real exchange against
//    the in-process simulator (virtual time).
//
// Offscreen unless QT_QPA_PLATFORM says otherwise.
//
//   vm8kp-trace-bench [--appends N] [--exchanges N]

#include "sim/kr21_simulator.h"
#include "sim/simulated_link.h"
#include "tool_link/exchange_ring.h"
#include "tool_link/status_sink.h"
#include "tool_link/tool_exchange.h"
#include "tool_link/wait_service.h"
#include "ui/engineering/trace_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#ifndef Q_OS_WIN
#include <ctime>
#include <unistd.h>
#endif

namespace {

constexpr double kAppendGoalMs = 0.2;
constexpr double kGrowthGoalMb = 5.0;

double threadCpuMs()
{
#ifdef Q_OS_WIN
    return 0.0;
#else
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
#endif
}

// Bytes the allocator has handed out and not had back (glibc), or -1.
double heapInUseMb()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 mi = mallinfo2();
    return double(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
#else
    return -1.0;
#endif
}

// The process's resident set, or -1.
double residentMb()
{
#ifdef Q_OS_LINUX
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1.0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return -1.0;
    return fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
#else
    return -1.0;
#endif
}

// The commands an operation sends, for a realistic mix of frames.
QStringList commandMix()
{
    QStringList commands{QStringLiteral("VER"), QStringLiteral("A_ADP"), QStringLiteral("V_ADC"),
                         QStringLiteral("POWER_OFF!"), QStringLiteral("OWIWA=240N=3D=1E=2F=3G=4")};
    for (int address = 0; address < 0x98; address += 4)
        commands << QStringLiteral("OWIRA=%1N=3").arg(address);
    return commands;
}

struct Rig {
    core::VirtualWaitService wait;
    core::RecordingStatusSink status;
    sim::Kr21Simulator sim;
    sim::SimulatedLink link{sim};
    core::ToolExchange exchange{wait, status};

    Rig()
    {
        link.setClock(&wait);
        link.open();
        exchange.setLink(&link);
    }
};

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int appends = 5000;
    int exchanges = 100000;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--appends") && i + 1 < args.size()) {
            appends = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--exchanges") && i + 1 < args.size()) {
            exchanges = std::max(1, args[++i].toInt());
        } else {
            std::fprintf(stderr, "usage: vm8kp-trace-bench [--appends N] [--exchanges N]\n");
            return 2;
        }
    }
    std::printf("vm8kp-trace-bench: platform %s, ring of %d\n", qPrintable(QApplication::platformName()),
                core::ExchangeRing::kDefaultCapacity);
    bool ok = true;
    const QStringList mix = commandMix();

    // ---- One append with the ring full and the view shown ----
    {
        // Real frames, as the exchange records them.
        Rig rig;
        std::vector<core::ExchangeRecord> frames;
        rig.exchange.setObserver([&frames](const core::ExchangeRecord &r) { frames.push_back(r); });
        for (const QString &c : mix)
            rig.exchange.Comm_Send(c, 500);

        core::ExchangeRing ring;
        ui::TraceView view(ring);
        view.resize(1100, 420);
        view.show();
        QApplication::processEvents();
        for (int i = 0; i < core::ExchangeRing::kDefaultCapacity; ++i)
            ring.append(frames[std::size_t(i) % frames.size()]);
        QApplication::processEvents();

        std::vector<double> wall, cpu, turn;
        wall.reserve(std::size_t(appends));
        cpu.reserve(std::size_t(appends));
        turn.reserve(std::size_t(appends));
        QElapsedTimer timer;
        for (int i = 0; i < appends; ++i) {
            const core::ExchangeRecord &r = frames[std::size_t(i) % frames.size()];
            const double c0 = threadCpuMs();
            timer.start();
            ring.append(r);
            wall.push_back(double(timer.nsecsElapsed()) / 1e6);
            cpu.push_back(threadCpuMs() - c0);
            // The window's turn after the exchange: the table follows the
            // newest row and repaints.
            const double t0 = threadCpuMs();
            QApplication::processEvents();
            turn.push_back(threadCpuMs() - t0);
        }
        const double median = percentile(cpu, 0.5);
        std::printf(
            "%-46s cpu median %7.4f ms p99 %7.4f ms max %7.4f ms | wall median %7.4f ms  %s (goal <= %.1f ms)\n",
            "append, 10,000 in the view (ring full)", median, percentile(cpu, 0.99),
            *std::max_element(cpu.begin(), cpu.end()), percentile(wall, 0.5), median <= kAppendGoalMs ? "ok" : "OVER",
            kAppendGoalMs);
        std::printf("%-46s cpu median %7.4f ms p99 %7.4f ms\n", "the window's turn after it (scroll, repaint)",
                    percentile(turn, 0.5), percentile(turn, 0.99));
        std::printf("%-46s %d rows, newest row %s\n", "view", view.model().rowCount(),
                    view.table()->rowAt(view.table()->viewport()->height() - 2) == view.model().rowCount() - 1
                        ? "shown"
                        : "NOT shown");
        ok = ok && median <= kAppendGoalMs;
    }

    // ---- Memory over many exchanges ----
    {
        QApplication::processEvents();
        const double heap0 = heapInUseMb();
        const double rss0 = residentMb();
        Rig rig;
        core::ExchangeRing ring;
        rig.exchange.setObserver([&ring](const core::ExchangeRecord &r) { ring.append(r); });
        ui::TraceView view(ring);
        view.resize(1100, 420);
        view.show();
        QApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        double heapAtFull = 0.0;
        std::printf("%-12s %12s %12s\n", "exchanges", "heap +MB", "resident +MB");
        for (int i = 1; i <= exchanges; ++i) {
            rig.exchange.Comm_Send(mix.at(i % mix.size()), 500);
            if (i % 64 == 0) {
                // The simulated tool keeps its own trace of every request;
                // that is the stand-in's memory, not the program's.
                rig.sim.trace().clear();
                QApplication::processEvents();
            }
            if (i == core::ExchangeRing::kDefaultCapacity)
                heapAtFull = heapInUseMb();
            if (i == 1000 || i == core::ExchangeRing::kDefaultCapacity || i % 25000 == 0 || i == exchanges) {
                QApplication::processEvents();
                std::printf("%-12d %12.2f %12.2f\n", i, heapInUseMb() - heap0, residentMb() - rss0);
            }
        }
        const double growthHeap = heapInUseMb() - heap0;
        const double growthRss = residentMb() - rss0;
        const double growth = std::max(growthHeap, growthRss);
        std::printf("%-46s heap %+.2f MB, resident %+.2f MB over %d exchanges (%.1f s)  %s (goal <= %.1f MB)\n",
                    "memory growth, ring + model + view", growthHeap, growthRss, exchanges,
                    double(timer.elapsed()) / 1000.0, growth <= kGrowthGoalMb ? "ok" : "OVER", kGrowthGoalMb);
        if (exchanges > core::ExchangeRing::kDefaultCapacity)
            std::printf("%-46s heap %+.2f MB after the ring was full\n", "  of which once full",
                        heapInUseMb() - heapAtFull);
        std::printf("%-46s %d entries held, %d rows\n", "ring", ring.size(), view.model().rowCount());
        ok = ok && growth <= kGrowthGoalMb;
    }
    return ok ? 0 : 1;
}
