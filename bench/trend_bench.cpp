// What the live trend of calibration mode costs the window. A reading
// arrives twice a second and each one repaints the plot, so one repaint
// with two minutes of readings (240 readings a line) must stay well
// inside the tick: the goal is 5 ms. Also measured: the same with the
// plot full (kMaxStoredPoints readings in view, readings arriving far
// faster than the board gives them) and the time one append takes.
//
// Each figure is given as wall time and as the thread's CPU time; on a
// busy machine the wall time also holds other programs' turns, so the
// goal is judged on the CPU time's median.
//
// Offscreen unless QT_QPA_PLATFORM says otherwise.
//
//   vm8kp-trend-bench [--repeat N] [--size WxH]

#include "ui/trend_plot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <ctime>
#endif

namespace {

constexpr double kRepaintGoalMs = 5.0;

// Milliseconds of CPU this thread has used.
double threadCpuMs()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0.0;
    auto ms = [](const FILETIME &t) {
        return double((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-4;
    };
    return ms(kernel) + ms(user);
#else
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
#endif
}

struct Figures {
    double wallMedianMs = 0.0;
    double wallMaxMs = 0.0;
    double cpuMedianMs = 0.0;
    double cpuMaxMs = 0.0;
};

Figures measure(int repeat, const std::function<void()> &work)
{
    work(); // the first run pays for fonts and caches
    std::vector<double> wall, cpu;
    wall.reserve(std::size_t(repeat));
    cpu.reserve(std::size_t(repeat));
    QElapsedTimer timer;
    for (int i = 0; i < repeat; ++i) {
        const double cpuStart = threadCpuMs();
        timer.start();
        work();
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], wall.back(), cpu[cpu.size() / 2], cpu.back()};
}

// A value settling after a step, with some noise, and a loop current.
void fill(ui::TrendPlot &plot, int readings, double perSecond)
{
    plot.clear();
    for (int i = 0; i < readings; ++i) {
        const double t = i / perSecond;
        const double noise = std::sin(i * 12.9898) * 0.002;
        plot.append(t, 60.0 - 20.0 * std::exp(-t / 15.0) + noise, 13.6 + noise * 10.0);
    }
}

void report(const char *what, const Figures &f, bool againstGoal)
{
    std::printf("%-44s cpu median %6.3f ms max %6.3f ms | wall median %6.3f ms max %6.3f ms", what,
                f.cpuMedianMs, f.cpuMaxMs, f.wallMedianMs, f.wallMaxMs);
    if (againstGoal)
        std::printf("  %s (goal <= %.1f ms)", f.cpuMedianMs <= kRepaintGoalMs ? "ok" : "OVER", kRepaintGoalMs);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int repeat = 200;
    QSize size(800, 360);
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--repeat") && i + 1 < args.size()) {
            repeat = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--size") && i + 1 < args.size()) {
            const QStringList wh = args[++i].split(QLatin1Char('x'));
            if (wh.size() == 2)
                size = QSize(std::max(100, wh[0].toInt()), std::max(100, wh[1].toInt()));
        } else {
            std::fprintf(stderr, "usage: vm8kp-trend-bench [--repeat N] [--size WxH]\n");
            return 2;
        }
    }

    std::printf("vm8kp-trend-bench: plot %dx%d, %d repaints a case, platform %s\n", size.width(),
                size.height(), repeat, qPrintable(QApplication::platformName()));

    ui::TrendPlot plot;
    plot.setValueUnit(QStringLiteral("kPa"));
    plot.setCurrentUnit(QStringLiteral("mA"));
    plot.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);

    // Two minutes at two readings a second, drawn into an image.
    fill(plot, 240, 2.0);
    report("repaint, 2 min at 2/s, into an image", measure(repeat, [&] { plot.render(&image); }), true);

    // The same through the window system, as a live tick repaints it.
    plot.show();
    QApplication::processEvents();
    report("repaint, 2 min at 2/s, shown (repaint())", measure(repeat, [&] { plot.repaint(); }), true);

    // Readings much faster than the board gives them: the plot is full.
    fill(plot, ui::TrendPlot::kMaxStoredPoints, ui::TrendPlot::kMaxStoredPoints / 150.0);
    report("repaint, full plot (4096 readings)", measure(repeat, [&] { plot.repaint(); }), false);

    // Appends: the window repaints later (update() only asks for it).
    const int appends = 100000;
    QElapsedTimer timer;
    plot.clear();
    timer.start();
    for (int i = 0; i < appends; ++i)
        plot.append(i * 0.5, 50.0 + (i % 13) * 0.001, 12.0);
    const double runningNs = double(timer.nsecsElapsed()) / appends;
    QApplication::processEvents();

    plot.setPaused(true);
    timer.start();
    for (int i = 0; i < appends; ++i)
        plot.append(appends * 0.5 + i * 0.5, 50.0, std::nullopt);
    const double pausedNs = double(timer.nsecsElapsed()) / appends;
    std::printf("%-44s wall %6.3f us a reading (%d appends, %d kept)\n", "append, running",
                runningNs / 1000.0, appends, plot.storedCount());
    std::printf("%-44s wall %6.3f us a reading\n", "append, paused", pausedNs / 1000.0);
    return 0;
}
