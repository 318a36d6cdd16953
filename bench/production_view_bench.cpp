// What the production line's window costs with eight stations live. Each
// station is a simulated tool and board of its own at the real wire's pace,
// running the example procedure on the simulator's references again and
// again (a board that ends starts the next). Meanwhile a key press is
// posted to a field of the window every 50 ms, and the time until the
// field has it is its input latency. Goals:
//
//  - input latency p95 at most 50 ms;
//  - the window's thread at most 25 % of one core (tiles, panel, summary
//    and the coordinator's work), judged on its CPU time;
//  - each tile drawn at most 5 times a second.
//
// Offscreen unless QT_QPA_PLATFORM says otherwise.
//
//   vm8kp-production-bench [--stations N] [--seconds S]

#include "model/production/reference_source.h"
#include "ui/production/production_view.h"
#include "ui/production/simulated_line.h"
#include "ui/production/station_tile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// CPU seconds of the calling thread (of the process where a thread's own
// clock is not to be had).
double threadCpuSeconds()
{
#ifdef Q_OS_UNIX
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0)
        return double(ts.tv_sec) + ts.tv_nsec / 1e9;
#endif
    return double(std::clock()) / CLOCKS_PER_SEC;
}

double processCpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// Times the key presses the field receives.
class Probe : public QObject {
public:
    QElapsedTimer clock;
    qint64 postedAt = -1;
    std::vector<double> latenciesMs;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && postedAt >= 0) {
            latenciesMs.push_back((clock.nsecsElapsed() - postedAt) / 1e6);
            postedAt = -1;
        }
        return QObject::eventFilter(watched, event);
    }
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t i = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int stations = 8;
    int seconds = 30;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--stations"))
            stations = qBound(1, args[i + 1].toInt(), 32);
        else if (args[i] == QLatin1String("--seconds"))
            seconds = qBound(1, args[i + 1].toInt(), 3600);
    }

    QTemporaryDir dir;
    auto line = std::make_shared<ui::SimulatedLine>(stations, true);
    ui::ProductionSetup setup;
    setup.stations = line->stations();
    setup.hooks = [line] {
        model::production::StationHooks hooks;
        line->addTo(hooks);
        // Documents are not the window's cost: taken as written.
        hooks.document = [](const model::production::Step &, int, const QString &, const QString &, bool) {
            return QString();
        };
        return hooks;
    };
    setup.automaticSource = std::make_unique<model::production::NominalReferenceSource>(
        model::Verification::Source::Simulator);
    setup.exampleDir = dir.path();
    ui::ProductionView view(std::move(setup));
    view.resize(1600, 1000);
    view.show();

    auto *field = new QLineEdit(&view);
    field->setGeometry(0, 0, 10, 10);
    Probe probe;
    probe.clock.start();
    field->installEventFilter(&probe);

    view.startAll();
    if (!view.runner()) {
        std::fprintf(stderr, "the line did not start\n");
        return 1;
    }
    // A station whose board has ended takes the next one.
    QTimer refill;
    refill.setInterval(200);
    QObject::connect(&refill, &QTimer::timeout, &view, [&view] {
        for (int i = 0; i < view.stationCount(); ++i) {
            const auto state = view.tile(i)->shown().state;
            if (state != model::production::StationState::Running
                && state != model::production::StationState::WaitingForReference && !view.tile(i)->pending())
                view.start(i);
        }
    });
    refill.start();

    QTimer keys;
    keys.setInterval(50);
    QObject::connect(&keys, &QTimer::timeout, &view, [&] {
        if (probe.postedAt >= 0)
            return; // the last one has not arrived yet: counted when it does
        probe.postedAt = probe.clock.nsecsElapsed();
        QCoreApplication::postEvent(field,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        QCoreApplication::postEvent(field,
                                    new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    });

    std::vector<int> refreshesBefore;
    for (int i = 0; i < view.stationCount(); ++i)
        refreshesBefore.push_back(view.tile(i)->refreshes());
    const double threadBefore = threadCpuSeconds();
    const double processBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    keys.start();
    QTimer::singleShot(seconds * 1000, &app, [&] { app.quit(); });
    app.exec();
    keys.stop();
    refill.stop();
    const int boards = int(view.sessionResults().size());
    const double wallS = wall.nsecsElapsed() / 1e9;
    const double threadS = threadCpuSeconds() - threadBefore;
    const double processS = processCpuSeconds() - processBefore;
    double worstTileRate = 0;
    for (int i = 0; i < view.stationCount(); ++i)
        worstTileRate = std::max(worstTileRate, (view.tile(i)->refreshes() - refreshesBefore[std::size_t(i)]) / wallS);
    view.stopAll();

    const double p50 = percentile(probe.latenciesMs, 0.5);
    const double p95 = percentile(probe.latenciesMs, 0.95);
    const double worst = probe.latenciesMs.empty()
                             ? 0
                             : *std::max_element(probe.latenciesMs.begin(), probe.latenciesMs.end());
    std::printf("stations %d, %.1f s, boards ended %d\n", stations, wallS, boards);
    std::printf("input latency: %zu key presses, p50 %.2f ms, p95 %.2f ms, max %.2f ms (goal p95 <= 50 ms)\n",
                probe.latenciesMs.size(), p50, p95, worst);
    std::printf("window thread CPU: %.1f %% of one core (goal <= 25 %%); whole process %.1f %%\n",
                100.0 * threadS / wallS, 100.0 * processS / wallS);
    std::printf("tile redraws: at most %.2f per second (goal <= 5)\n", worstTileRate);
    const bool met = p95 <= 50 && threadS / wallS <= 0.25 && worstTileRate <= 5.0 + 1e-9;
    std::printf("%s\n", met ? "goals met" : "goals NOT met");
    return met ? 0 : 1;
}
