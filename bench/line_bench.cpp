// vm8kp-line-bench: how many boards an hour a production line calibrates
// with 1, 2, 4 and 8 stations, each an in-process simulated tool on its own
// thread, in real time (the tool's wire timing included), running the
// example procedure with the simulator setting the shared references.
// The certificate and label steps are left out: they measure the disk.
//
//   vm8kp-line-bench [--stations 1,2,4,8]
//
// Prints, per line size, the time for one board on every station, the
// boards an hour, and the ratio to one station.

#include "model/production/line_runner.h"
#include "model/production/procedure.h"
#include "model/production/reference_source.h"
#include "sim/kr21_simulator.h"
#include "sim/line_station.h"
#include "sim/pressure_sensor.h"
#include "sim/simulated_link.h"
#include "tool_link/port_catalog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>

#include <cstdio>
#include <memory>
#include <vector>

using namespace model::production;

namespace {

struct Outcome {
    qint64 ms = 0;
    int passed = 0;
    int done = 0; // passed or failed
    int boards = 0;
};

Outcome runLine(const Procedure &procedure, int count)
{
    auto tools = std::make_shared<sim::SimulatedStations>(count);
    QList<StationSpec> specs;
    for (int i = 0; i < count; ++i)
        specs << StationSpec{QStringLiteral("S%1").arg(i + 1), QStringLiteral("SIM%1").arg(i + 1), QString()};
    StationHooks hooks;
    hooks.preparePorts = [tools, specs](core::PortCatalog &ports, int station) {
        tools->prepare(ports, station, specs.at(station).port);
    };
    hooks.applyReference = [tools](int station, const ReferenceSetting &setting) {
        tools->applyReference(station, setting.value, setting.temperature);
    };
    NominalReferenceSource source(model::Verification::Source::Simulator);
    LineRunner runner(procedure, specs, hooks, source);
    QEventLoop loop;
    QObject::connect(&runner, &LineRunner::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    runner.start();
    if (runner.running())
        loop.exec();
    Outcome o;
    o.ms = clock.elapsed();
    for (const BoardResult &r : runner.results()) {
        ++o.boards;
        if (r.state == StationState::Passed || r.state == StationState::Failed)
            ++o.done;
        if (r.state == StationState::Passed)
            ++o.passed;
        else
            std::fprintf(stderr, "  %s: %s %s\n", qPrintable(r.stationName), qPrintable(stationStateKey(r.state)),
                         qPrintable(r.failure));
    }
    return o;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption stationsOption(QStringLiteral("stations"), QStringLiteral("line sizes"),
                                            QStringLiteral("LIST"), QStringLiteral("1,2,4,8"));
    parser.addOption(stationsOption);
    parser.addHelpOption();
    parser.process(app);
    QList<int> sizes;
    for (const QString &item : parser.value(stationsOption).split(QLatin1Char(','))) {
        bool ok = false;
        const int n = item.toInt(&ok);
        if (!ok || n < 1 || n > 64) {
            std::fprintf(stderr, "vm8kp-line-bench: --stations takes sizes from 1 to 64, e.g. 1,2,4,8\n");
            return 2;
        }
        sizes << n;
    }

    QStringList problems;
    std::optional<Procedure> procedure = parseProcedure(exampleProcedure(), QString(), &problems);
    if (!procedure) {
        std::fprintf(stderr, "vm8kp-line-bench: the example procedure: %s\n", qPrintable(problems.join(u'\n')));
        return 3;
    }
    procedure->steps.removeIf(
        [](const Step &s) { return s.kind == StepKind::Certificate || s.kind == StepKind::Label; });

    std::printf("%-9s %10s %10s %14s %10s\n", "stations", "passed", "seconds", "boards/hour", "ratio");
    double single = 0;
    for (int n : sizes) {
        const Outcome o = runLine(*procedure, n);
        // Every board that went through its steps counts, passed or failed.
        const double perHour = o.ms > 0 ? 3600000.0 * o.done / double(o.ms) : 0;
        if (single == 0 && n == sizes.first())
            single = perHour / n;
        std::printf("%-9d %6d/%-3d %10.1f %14.1f %10.2f\n", n, o.passed, o.boards, double(o.ms) / 1000.0, perHour,
                    single > 0 ? perHour / single : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
