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
// --window SECONDS runs the real window instead, for that long, against the
// in-process simulator with line timing (38400 baud): connected, parameters
// read, calibration mode on, the trend strip and the large trend shown,
// the live values read twice a second and a little noise on the board's
// input. It reports the process's CPU time over the wall time (the goal is
// 3 % of one core; the simulator runs in the same process and counts too)
// and the time each repaint of a trend takes (goal 5 ms a reading).
//
// Offscreen unless QT_QPA_PLATFORM says otherwise.
//
//   vm8kp-trend-bench [--repeat N] [--size WxH] [--window SECONDS]

#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "model/link/connection.h"
#include "model/live/live_measurement.h"
#include "model/state/control_names.h"
#include "model/state/form_state.h"
#include "sim/kr21_simulator.h"
#include "sim/simulated_link.h"
#include "tool_link/port_catalog.h"
#include "ui/live/live_monitor.h"
#include "ui/live/trend_plot.h"
#include "ui/window/frm_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QStringList>
#include <QTimer>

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
constexpr double kCpuGoalPercent = 3.0;

// Milliseconds of CPU this thread has used.
double threadCpuMs()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0.0;
    auto ms = [](const FILETIME &t) { return double((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-4; };
    return ms(kernel) + ms(user);
#else
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
#endif
}

// Milliseconds of CPU the whole process has used (every thread).
double processCpuMs()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0.0;
    auto ms = [](const FILETIME &t) { return double((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-4; };
    return ms(kernel) + ms(user);
#else
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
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
    std::printf("%-44s cpu median %6.3f ms max %6.3f ms | wall median %6.3f ms max %6.3f ms", what, f.cpuMedianMs,
                f.cpuMaxMs, f.wallMedianMs, f.wallMaxMs);
    if (againstGoal)
        std::printf("  %s (goal <= %.1f ms)", f.cpuMedianMs <= kRepaintGoalMs ? "ok" : "OVER", kRepaintGoalMs);
    std::printf("\n");
}

// Times every paint event of the widgets it watches.
class PaintTimer : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return QObject::eventFilter(watched, event);
        // Run the paint here, inside the measurement, and stop it there.
        const double cpuStart = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        static_cast<QWidget *>(watched)->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        static_cast<QWidget *>(watched)->installEventFilter(this);
        wallMs.push_back(double(wall.nsecsElapsed()) / 1e6);
        cpuMs.push_back(threadCpuMs() - cpuStart);
        return true;
    }
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
};

double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double maxOf(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

bool press(ui::frmTest &window, const char *name)
{
    auto *button = window.findChild<QAbstractButton *>(QString::fromLatin1(name));
    if (!button || !button->isEnabled()) {
        std::fprintf(stderr, "the button %s cannot be pressed\n", name);
        return false;
    }
    button->click();
    return true;
}

// The real window in calibration mode for `seconds`, its CPU share and the
// trends' repaints.
int runWindow(double seconds, QSize size)
{
    sim::Kr21Simulator simulator;
    simulator.board().setRawNoise(30.0);
    core::PortCatalog ports;
    ports.setIncludeSystemPorts(false);
    ports.addSpecialEntry(QStringLiteral("SIM"),
                          [&simulator](const QString &entry) -> std::unique_ptr<core::SerialLink> {
                              auto link = std::make_unique<sim::SimulatedLink>(simulator);
                              link->setPortName(entry);
                              link->setLineTiming(true);
                              return link;
                          });
    ui::WindowServices services;
    services.ports = &ports;
    ui::frmTest window(services);
    window.setWindowState(Qt::WindowNoState);
    window.resize(size);
    window.show();
    QApplication::processEvents();

    if (!press(window, "Command1_find_com") || !press(window, "Command_LJ_EVM")
        || window.model().form().text(model::key(model::Element::Caption)) != model::Connection::connectedCaption()
        || !press(window, "Command_read_all") || !press(window, "Command_jz_en")
        || !window.model().calibration().isOn()) {
        std::fprintf(stderr, "the window did not reach calibration mode\n");
        return 1;
    }
    ui::LiveMonitor &monitor = window.liveMonitor();
    monitor.setExpanded(true);
    PaintTimer strip, large;
    monitor.trend()->installEventFilter(&strip);
    monitor.largeTrend()->installEventFilter(&large);
    int readings = 0;
    QObject::connect(&window.model().live(), &model::LiveMeasurement::readingTaken,
                     [&readings](const model::LiveMeasurement::Reading &) { ++readings; });
    QApplication::processEvents();
    strip.wallMs.clear();
    strip.cpuMs.clear();
    large.wallMs.clear();
    large.cpuMs.clear();

    const double cpuStart = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(int(seconds * 1000.0), qApp, &QCoreApplication::quit);
    QApplication::exec();
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    const double cpuMs = processCpuMs() - cpuStart;
    const double percent = cpuMs / wallMs * 100.0;

    std::printf("window %dx%d, calibration mode, line timing, %.1f s: %d live readings\n", size.width(), size.height(),
                wallMs / 1000.0, readings);
    std::printf("%-44s %6.2f %% of one core (%.0f ms CPU)  %s (goal <= %.1f %%)\n", "process CPU", percent, cpuMs,
                percent <= kCpuGoalPercent ? "ok" : "OVER", kCpuGoalPercent);
    const auto paints = [readings](const char *what, const PaintTimer &t) {
        const double cpuMedian = medianOf(t.cpuMs);
        std::printf(
            "%-44s %zu paints (%d readings), cpu median %6.3f ms max %6.3f ms | wall median %6.3f ms max %6.3f ms  %s "
            "(goal <= %.1f ms)\n",
            what, t.cpuMs.size(), readings, cpuMedian, maxOf(t.cpuMs), medianOf(t.wallMs), maxOf(t.wallMs),
            cpuMedian <= kRepaintGoalMs ? "ok" : "OVER", kRepaintGoalMs);
    };
    paints("trend strip repaint", strip);
    paints("large trend repaint", large);
    window.endProgram(0);
    return percent <= kCpuGoalPercent ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int repeat = 200;
    QSize size(800, 360);
    double windowSeconds = 0.0;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--repeat") && i + 1 < args.size()) {
            repeat = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--size") && i + 1 < args.size()) {
            const QStringList wh = args[++i].split(QLatin1Char('x'));
            if (wh.size() == 2)
                size = QSize(std::max(100, wh[0].toInt()), std::max(100, wh[1].toInt()));
        } else if (args[i] == QLatin1String("--window") && i + 1 < args.size()) {
            windowSeconds = std::max(1.0, args[++i].toDouble());
        } else {
            std::fprintf(stderr, "usage: vm8kp-trend-bench [--repeat N] [--size WxH] [--window SECONDS]\n");
            return 2;
        }
    }

    if (windowSeconds > 0.0)
        return runWindow(windowSeconds, args.contains(QLatin1String("--size")) ? size : QSize(1366, 768));

    std::printf("vm8kp-trend-bench: plot %dx%d, %d repaints a case, platform %s\n", size.width(), size.height(), repeat,
                qPrintable(QApplication::platformName()));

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
    std::printf("%-44s wall %6.3f us a reading (%d appends, %d kept)\n", "append, running", runningNs / 1000.0, appends,
                plot.storedCount());
    std::printf("%-44s wall %6.3f us a reading\n", "append, paused", pausedNs / 1000.0);
    return 0;
}
