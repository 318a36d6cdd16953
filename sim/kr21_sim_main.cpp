// kr21-sim: the simulated KR21 tool (with a VM-8KP board behind it) on a
// pseudo-terminal. The first line it prints is "PTY <device path>"; open
// that path with any serial terminal, or point the program at it, at 38400
// baud 8N1.
//
// With --count N it simulates a production line: N tools, each on its own
// pseudo-terminal ("PTY <path>" N times, in order; tool i has the board and
// sensor of sim::stationProfile(i - 1)), and a programmable reference source
// on one more ("SOURCE <path>") whose text commands set the input of every
// tool at once. --source adds that source to a single tool.

#include "sim/faults.h"
#include "sim/kr21_simulator.h"
#include "sim/line_pacer.h"
#include "sim/line_station.h"
#include "sim/pressure_sensor.h"
#include "sim/reference_source_sim.h"
#include "sim/sim_state.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN

int main(int, char **)
{
    std::fprintf(stderr, "kr21-sim needs a Unix pseudo-terminal; use the built-in simulator instead.\n");
    return 1;
}

#else

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// The master side of a pseudo-terminal, with the slave held open by us so
// that the master never reads end-of-file between two users of the port,
// and set raw so that nothing is ever echoed back.
// The most tools --count makes; each holds two descriptors of its own.
constexpr int kMaxTools = 64;

// The links --link made, removed again however the simulator ends (a
// benches' script usually stops it with SIGTERM). Fixed buffers: the signal
// handler may only call async-signal-safe functions.
constexpr int kMaxLinks = kMaxTools + 1;
char g_linkPaths[kMaxLinks][4096] = {};

void removeLink(int slot)
{
    if (slot >= 0 && slot < kMaxLinks && g_linkPaths[slot][0]) {
        ::unlink(g_linkPaths[slot]);
        g_linkPaths[slot][0] = 0;
    }
}

void removeLinks()
{
    for (int slot = 0; slot < kMaxLinks; ++slot) {
        if (g_linkPaths[slot][0])
            ::unlink(g_linkPaths[slot]);
    }
}

extern "C" void endOnSignal(int)
{
    removeLinks();
    ::_exit(0);
}

// A stable name for the pseudo-terminal, whose own path changes from run to
// run: a symbolic link at path. Only a symbolic link already there is
// replaced, never a file or a device.
bool makeLink(int slot, const QByteArray &path, const QByteArray &target, QString *why)
{
    if (slot < 0 || slot >= kMaxLinks || size_t(path.size()) >= sizeof g_linkPaths[0]) {
        *why = QStringLiteral("the path is too long");
        return false;
    }
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            *why = QStringLiteral("something other than a symbolic link is there");
            return false;
        }
        ::unlink(path.constData());
    }
    if (::symlink(target.constData(), path.constData()) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    std::memcpy(g_linkPaths[slot], path.constData(), size_t(path.size()) + 1);
    std::signal(SIGTERM, endOnSignal);
    std::signal(SIGINT, endOnSignal);
    std::signal(SIGHUP, endOnSignal);
    return true;
}

// Writes bytes to a pseudo-terminal's master side. When nobody reads the
// port and its buffer is full the bytes are lost, as they would be on a
// real line, and said on stderr as what.
void writeToPty(int master, const QByteArray &bytes, const char *what)
{
    qsizetype at = 0;
    while (master >= 0 && at < bytes.size()) {
        const ssize_t n = ::write(master, bytes.constData() + at, size_t(bytes.size() - at));
        if (n > 0) {
            at += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        err() << "kr21-sim: " << what << " dropped (" << std::strerror(errno) << ")\n";
        err().flush();
        return;
    }
}

struct Pty {
    int master = -1;
    int slave = -1;
    QByteArray path;

    bool open(QString *why, speed_t speed = B38400)
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            *why = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        const char *name = ::ptsname(master);
        if (!name) {
            *why = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        path = name;
        slave = ::open(name, O_RDWR | O_NOCTTY);
        if (slave < 0) {
            *why = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        ::tcsetattr(slave, TCSANOW, &t);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        return true;
    }

    void close()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
        master = slave = -1;
    }
};

class PtyServer : public QObject {
public:
    // gone: the tool was unplugged (its port is closed by then).
    PtyServer(sim::Kr21Simulator &sim, Pty &pty, bool timing, std::function<void()> gone)
        : sim_(sim),
          pty_(pty),
          gone_(std::move(gone))
    {
        pacer_.setTiming(timing ? sim::LinePacer::Timing::Wire : sim::LinePacer::Timing::Off);
        // Nobody can take chunks off a pseudo-terminal one by one: chunks a
        // fault forces apart are sent a few milliseconds apart instead.
        pacer_.setPullChunks(false);
        connect(&pacer_, &sim::LinePacer::requestArrived, this, [this](const QByteArray &bytes) {
            for (const sim::ReplyPlan &plan : sim_.receive(bytes)) {
                if (pty_.master < 0)
                    return; // unplugged by the request
                pacer_.submit(plan);
            }
        });
        connect(&pacer_, &sim::LinePacer::chunkReady, this, &PtyServer::send);
        notifier_ = new QSocketNotifier(pty_.master, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &PtyServer::readable);
        connect(&sim_.faults(), &sim::FaultSwitches::changed, this, [this](sim::Fault f, bool on) {
            if (f == sim::Fault::PortGone && on)
                unplug();
        });
    }

private:
    void readable()
    {
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(pty_.master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            pacer_.send(QByteArray(buffer, int(n)));
            if (pty_.master < 0)
                return; // unplugged by the request
        }
    }

    void send(const QByteArray &chunk) { writeToPty(pty_.master, chunk, "reply bytes"); }

    // The adapter is pulled: the device disappears and the tool is gone.
    void unplug()
    {
        notifier_->setEnabled(false);
        pacer_.clear();
        pty_.close();
        err() << "kr21-sim: port gone\n";
        err().flush();
        if (gone_)
            gone_();
    }

    sim::Kr21Simulator &sim_;
    Pty &pty_;
    std::function<void()> gone_;
    sim::LinePacer pacer_;
    QSocketNotifier *notifier_ = nullptr;
};

// The simulated reference source on its pseudo-terminal: command lines in,
// answer lines out.
class SourceServer : public QObject {
public:
    SourceServer(sim::ReferenceSourceSim &source, Pty &pty) : source_(source), pty_(pty)
    {
        notifier_ = new QSocketNotifier(pty_.master, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &SourceServer::readable);
    }

private:
    void readable()
    {
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(pty_.master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            send(source_.receive(QByteArray(buffer, int(n))));
        }
    }

    void send(const QByteArray &bytes) { writeToPty(pty_.master, bytes, "reference source answer"); }

    sim::ReferenceSourceSim &source_;
    Pty &pty_;
    QSocketNotifier *notifier_ = nullptr;
};

// "slow=800", "split=1", "stray=00ff" adjust the fault's setting.
bool applyFault(sim::Kr21Simulator &sim, const QString &option, bool *unplugAfterFirst)
{
    const QString name = option.section(QLatin1Char('='), 0, 0);
    const QString value = option.section(QLatin1Char('='), 1);
    const std::optional<sim::Fault> fault = sim::faultFromName(name);
    if (!fault)
        return false;
    sim::FaultSettings &s = sim.faults().settings();
    bool ok = true;
    if (!value.isEmpty()) {
        if (*fault == sim::Fault::SlowReply)
            s.slowExtraMs = value.toInt(&ok);
        else if (*fault == sim::Fault::SplitReply)
            s.splitChunkBytes = value.toInt(&ok);
        else if (*fault == sim::Fault::StrayBytes)
            s.strayBytes = QByteArray::fromHex(value.toLatin1());
        else if (*fault == sim::Fault::FlashDropsWrite)
            s.flashDropAddress = value.toInt(&ok, 0);
        if (!ok)
            return false;
    }
    if (*fault == sim::Fault::PortGone)
        *unplugAfterFirst = true; // a port that is gone before it was opened is no port at all
    else
        sim.faults().set(*fault);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kr21-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The KR21 calibration tool with a VM-8KP board, simulated on a pseudo-terminal.\n"
                       "Prints \"PTY <device path>\" first; open that path at 38400 baud 8N1."));
    parser.addHelpOption();
    const QCommandLineOption noTiming(QStringLiteral("no-timing"),
                                      QStringLiteral("Reply at once instead of at 38400 baud."));
    const QCommandLineOption fault(
        QStringList{QStringLiteral("fault")},
        QStringLiteral("Switch a fault on (repeatable): %1. "
                       "slow=MS, split=N (chunk bytes), stray=HEX, flash-drop=ADDRESS adjust it; "
                       "port-gone unplugs after the first request.")
            .arg(sim::allFaultNames().join(QStringLiteral(", "))),
        QStringLiteral("name"));
    const QCommandLineOption trace(QStringLiteral("trace"), QStringLiteral("Append every request and reply to FILE."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption stateFile(QStringLiteral("state"),
                                       QStringLiteral("Keep the board's flash and the meter points in FILE."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption inputMv(QStringLiteral("input-mv"),
                                     QStringLiteral("Signal at the board's input in millivolts."),
                                     QStringLiteral("VALUE"));
    const QCommandLineOption offset(QStringLiteral("offset"),
                                    QStringLiteral("Reply offset: 0..9, \"random\", or \"agreed\" (default)."),
                                    QStringLiteral("N"));
    const QCommandLineOption blank(QStringLiteral("blank"),
                                   QStringLiteral("Start with an unprogrammed board (every byte 0xFF)."));
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Also make PATH a symbolic link to the pseudo-terminal, a name "
                                                 "that stays the same when the simulator is started again."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption boardId(QStringLiteral("board-id"),
                                     QStringLiteral("Start with another unit of the board: this ID and a "
                                                    "calibration of its own (DAC codes, collected points)."),
                                     QStringLiteral("ID"));
    const QCommandLineOption count(
        QStringLiteral("count"),
        QStringLiteral("Simulate a line of N tools (1..%1), each on its own pseudo-terminal with a board and "
                       "sensor of its own, and a reference source that sets every tool's input. Prints "
                       "\"PTY <path>\" for each tool, in order, then \"SOURCE <path>\"; --link PREFIX makes "
                       "PREFIX1..PREFIXN and PREFIXsource.")
            .arg(kMaxTools),
        QStringLiteral("N"));
    const QCommandLineOption source(QStringLiteral("source"),
                                    QStringLiteral("Also simulate the reference source (always on with --count); "
                                                   "--link PATH makes PATHsource for it."));
    parser.addOptions({noTiming, fault, trace, stateFile, inputMv, offset, blank, link, boardId, count, source});
    parser.process(app);

    const bool line = parser.isSet(count);
    int tools = 1;
    if (line) {
        bool ok = false;
        tools = parser.value(count).toInt(&ok);
        if (!ok || tools < 1 || tools > kMaxTools) {
            err() << "kr21-sim: --count takes a whole number from 1 to " << kMaxTools << "\n";
            return 2;
        }
    }
    const bool withSource = line || parser.isSet(source);
    if (tools > 1 && parser.isSet(boardId)) {
        err() << "kr21-sim: --board-id sets one board; with --count each tool has its station's own\n";
        return 2;
    }
    if (tools > 1 && parser.isSet(stateFile)) {
        err() << "kr21-sim: --state keeps one board; it cannot be used with --count above 1\n";
        return 2;
    }

    std::vector<std::unique_ptr<sim::Kr21Simulator>> sims;
    for (int i = 0; i < tools; ++i)
        sims.push_back(sim::makeStationSimulator(i));
    sim::Kr21Simulator &first = *sims.front();

    if (parser.isSet(boardId)) {
        bool ok = false;
        const qint32 id = parser.value(boardId).toInt(&ok);
        if (!ok) {
            err() << "kr21-sim: --board-id takes a whole number (32 bits)\n";
            return 2;
        }
        first.swapBoard(sim::Vm8kpBoard::another(id));
    }

    bool unplugAfterFirst = false;
    for (const QString &faultOption : parser.values(fault)) {
        for (const auto &sim : sims) {
            if (!applyFault(*sim, faultOption, &unplugAfterFirst)) {
                err() << "kr21-sim: unknown fault or bad value \"" << faultOption
                      << "\"; known: " << sim::allFaultNames().join(QStringLiteral(", ")) << "\n";
                return 2;
            }
        }
    }
    if (unplugAfterFirst) {
        for (const auto &sim : sims) {
            sim->setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
                if (r.index == 0)
                    return sim::HookAction::withFault(sim::Fault::PortGone);
                return std::nullopt;
            });
        }
    }
    if (parser.isSet(offset)) {
        const QString v = parser.value(offset).trimmed().toLower();
        bool ok = false;
        const int n = v.toInt(&ok);
        for (const auto &sim : sims) {
            if (v == QLatin1String("random"))
                sim->setOffsetMode(sim::Kr21Simulator::OffsetMode::Random);
            else if (v == QLatin1String("agreed"))
                sim->setOffsetMode(sim::Kr21Simulator::OffsetMode::Agreed);
            else if (ok && n >= 0 && n <= 9)
                sim->setOffsetMode(sim::Kr21Simulator::OffsetMode::Fixed, n);
            else {
                err() << "kr21-sim: --offset takes 0..9, random or agreed\n";
                return 2;
            }
        }
    }
    if (parser.isSet(inputMv)) {
        bool ok = false;
        const double mv = parser.value(inputMv).toDouble(&ok);
        if (!ok) {
            err() << "kr21-sim: --input-mv takes a number\n";
            return 2;
        }
        for (const auto &sim : sims)
            sim->board().setInputMillivolts(mv);
    }

    if (parser.isSet(blank)) {
        for (const auto &sim : sims)
            sim->board().loadFlash(QByteArray(sim::Vm8kpBoard::kSize, char(0xFF)));
    }

    const QString statePath = parser.value(stateFile);
    if (!statePath.isEmpty()) {
        if (QFileInfo::exists(statePath)) {
            QString why;
            if (!sim::state::load(first, statePath, &why)) {
                err() << "kr21-sim: cannot load " << statePath << ": " << why << "\n";
                return 2;
            }
        }
        auto persist = [&first, statePath] {
            QString why;
            if (!sim::state::save(first, statePath, &why)) {
                err() << "kr21-sim: cannot save " << statePath << ": " << why << "\n";
                err().flush();
            }
        };
        QObject::connect(&first, &sim::Kr21Simulator::boardSaved, &app, persist);
        QObject::connect(&first, &sim::Kr21Simulator::meterPointsSaved, &app, persist);
    }

    // Several tools share the trace file; each line then names its tool.
    QFile traceFile(parser.value(trace));
    if (parser.isSet(trace)) {
        if (!traceFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            err() << "kr21-sim: cannot open " << traceFile.fileName() << ": " << traceFile.errorString() << "\n";
            return 2;
        }
        for (int i = 0; i < tools; ++i) {
            const QByteArray prefix = tools > 1 ? "[" + QByteArray::number(i + 1) + "] " : QByteArray();
            sims[size_t(i)]->trace().setListener([&traceFile, prefix](const sim::TraceEntry &e) {
                traceFile.write(prefix + e.toLine().toUtf8() + '\n');
                traceFile.flush();
            });
        }
    }

    std::vector<Pty> ptys(static_cast<size_t>(tools));
    Pty sourcePty;
    QString why;
    for (Pty &pty : ptys) {
        if (!pty.open(&why)) {
            err() << "kr21-sim: cannot create a pseudo-terminal: " << why << "\n";
            return 1;
        }
    }
    if (withSource && !sourcePty.open(&why, B9600)) {
        err() << "kr21-sim: cannot create a pseudo-terminal: " << why << "\n";
        return 1;
    }
    // Without --count, --link names the one tool as it always did; with it,
    // the tools are PREFIX1..PREFIXN. The source is PREFIXsource.
    if (parser.isSet(link)) {
        const QByteArray prefix = QFile::encodeName(parser.value(link));
        for (int i = 0; i < tools; ++i) {
            const QByteArray path = line ? prefix + QByteArray::number(i + 1) : prefix;
            if (!makeLink(i, path, ptys[size_t(i)].path, &why)) {
                err() << "kr21-sim: cannot make the link " << QFile::decodeName(path) << ": " << why << "\n";
                removeLinks();
                return 1;
            }
        }
        if (withSource && !makeLink(tools, prefix + "source", sourcePty.path, &why)) {
            err() << "kr21-sim: cannot make the link " << QFile::decodeName(prefix + "source") << ": " << why << "\n";
            removeLinks();
            return 1;
        }
    }
    for (const Pty &pty : ptys)
        std::printf("PTY %s\n", pty.path.constData());
    if (withSource)
        std::printf("SOURCE %s\n", sourcePty.path.constData());
    std::fflush(stdout);

    // The program ends when the last tool is unplugged.
    int connected = tools;
    std::vector<std::unique_ptr<PtyServer>> servers;
    for (int i = 0; i < tools; ++i) {
        servers.push_back(
            std::make_unique<PtyServer>(*sims[size_t(i)], ptys[size_t(i)], !parser.isSet(noTiming), [i, &connected] {
                removeLink(i);
                if (--connected == 0)
                    QCoreApplication::exit(0);
            }));
    }
    sim::ReferenceSourceSim referenceSource([&sims](double value, bool temperature) {
        for (const auto &sim : sims)
            sim::applyReference(*sim, value, temperature);
    });
    std::unique_ptr<SourceServer> sourceServer;
    if (withSource)
        sourceServer = std::make_unique<SourceServer>(referenceSource, sourcePty);

    const int rc = app.exec();
    removeLinks();
    servers.clear();
    sourceServer.reset();
    for (Pty &pty : ptys)
        pty.close();
    sourcePty.close();
    return rc;
}

#endif
