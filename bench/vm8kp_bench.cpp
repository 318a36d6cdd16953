// How close the exchange with the KR21 tool comes to what the serial line
// itself allows. Runs against the in-process simulator with line timing on
// (38400 baud 8N1, about 1 ms turnaround) and real time, and for each case
// compares the measured wall time with the wire-time bound:
//
//   sum over the exchanges of (request bytes + reply bytes) x 10 / 38400 s
//   + the simulator's turnaround per exchange
//   + the fixed pauses the sequence itself asks for (WaitService::sleptMs)
//
// Byte counts and the number of exchanges come from the simulator's trace.
// It also shows the process CPU time over the wall time, in all and while
// waiting: waiting for the tool must not keep a core busy.
//
// Cases: 200 "VER" exchanges; a sequence shaped like reading the whole
// parameter block; "全部读取更新" and "全部写入保存" clicked in the real
// window (offscreen unless QT_QPA_PLATFORM says otherwise).
//
//   vm8kp-bench [--repeat N] [--quick] [--hidden]

#include "board/board.h"
#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "model/link/reconnect.h"
#include "sim/kr21_simulator.h"
#include "sim/simulated_link.h"
#include "tool_link/port_catalog.h"
#include "tool_link/status_sink.h"
#include "tool_link/tool_exchange.h"
#include "tool_link/wait_service.h"
#include "ui/window/frm_test.h"
#include "ui/window/window_operator.h"

#include "ui_transmitter_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace {

constexpr double kTurnaroundMs = 1.0;
constexpr double kBitsPerByte = 10.0;
constexpr double kBaud = 38400.0;
constexpr double kRatioGoal = 1.10;
constexpr double kCpuGoal = 0.05;

const QString kErr = QStringLiteral("Err");

// Seconds of CPU the whole process (every thread) has used.
double processCpuSeconds()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0.0;
    auto seconds = [](const FILETIME &t) { return double((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7; };
    return seconds(kernel) + seconds(user);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
#endif
}

// Real time, also counting the wall and CPU time spent inside waits (reply
// waits and fixed pauses alike), to tell the cost of waiting from the cost
// of the work between the waits.
class MeteredWaitService : public core::RealWaitService {
public:
    bool waitUntil(qint64 deadlineMs) override
    {
        QElapsedTimer clock;
        clock.start();
        const double cpu = processCpuSeconds();
        const bool woken = core::RealWaitService::waitUntil(deadlineMs);
        cpuMs_ += (processCpuSeconds() - cpu) * 1e3;
        wallMs_ += double(clock.nsecsElapsed()) / 1e6;
        return woken;
    }
    double waitingWallMs() const { return wallMs_; }
    double waitingCpuMs() const { return cpuMs_; }

private:
    double wallMs_ = 0;
    double cpuMs_ = 0;
};

// Counts the time the window spends painting: paint and update events
// delivered at the outermost level (a repaint() inside an operation, or
// the event loop of a wait), with everything painted inside them.
class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        const bool painting = depth_ == 0
                              && (type == QEvent::Paint || type == QEvent::UpdateRequest
                                  || type == QEvent::UpdateLater);
        QElapsedTimer clock;
        if (painting)
            clock.start();
        ++depth_;
        const bool result = QApplication::notify(receiver, event);
        --depth_;
        if (painting)
            paintNs_ += clock.nsecsElapsed();
        return result;
    }

    static double paintMs() { return double(paintNs_) / 1e6; }

private:
    int depth_ = 0;
    static inline qint64 paintNs_ = 0;
};

// What one case added up to over all its runs.
struct Figures {
    QString name;
    int runs = 0;
    qint64 exchanges = 0;
    qint64 requestBytes = 0;
    qint64 replyBytes = 0;
    qint64 fixedWaitMs = 0;
    double boundMs = 0;
    double wallMs = 0;
    double cpuMs = 0;
    double paintMs = 0;
    double waitingWallMs = 0;
    double waitingCpuMs = 0;
    std::vector<double> runRatios;
    int failures = 0;                       // exchanges that gave "Err", operations that did not finish
    std::vector<double> perExchangeExtraMs; // measured minus bound, where timed one by one
    QStringList notes;

    double ratio() const { return boundMs > 0 ? wallMs / boundMs : 0; }
    // The ratio with the window's painting taken out.
    double ratioWithoutPaint() const { return boundMs > 0 ? (wallMs - paintMs) / boundMs : 0; }
    double cpuShare() const { return wallMs > 0 ? cpuMs / wallMs : 0; }
    double waitingCpuShare() const { return waitingWallMs > 0 ? waitingCpuMs / waitingWallMs : 0; }
};

// One measured run: opened before the work, closed after it. Everything is
// read from the simulator's trace entries appended in between.
class Probe {
public:
    Probe(sim::Kr21Simulator &sim, MeteredWaitService &wait)
        : sim_(sim),
          wait_(wait),
          firstEntry_(sim.trace().size()),
          slept_(wait.sleptMs()),
          cpu_(processCpuSeconds()),
          paint_(BenchApplication::paintMs()),
          waitingWall_(wait.waitingWallMs()),
          waitingCpu_(wait.waitingCpuMs())
    {
        clock_.start();
    }

    void close(Figures &f)
    {
        const double wallMs = double(clock_.nsecsElapsed()) / 1e6;
        const double cpuMs = (processCpuSeconds() - cpu_) * 1e3;
        f.paintMs += BenchApplication::paintMs() - paint_;
        f.waitingWallMs += wait_.waitingWallMs() - waitingWall_;
        f.waitingCpuMs += wait_.waitingCpuMs() - waitingCpu_;
        const QList<sim::TraceEntry> &entries = sim_.trace().entries();
        double boundMs = 0;
        for (qsizetype i = firstEntry_; i < entries.size(); ++i) {
            const sim::TraceEntry &e = entries.at(i);
            const qint64 bytes = e.requestBytes.size() + e.replyBytes.size();
            boundMs += double(bytes) * kBitsPerByte / kBaud * 1e3 + kTurnaroundMs;
            f.requestBytes += e.requestBytes.size();
            f.replyBytes += e.replyBytes.size();
            ++f.exchanges;
        }
        const qint64 fixed = wait_.sleptMs() - slept_;
        boundMs += double(fixed);
        f.fixedWaitMs += fixed;
        f.boundMs += boundMs;
        f.wallMs += wallMs;
        f.cpuMs += cpuMs;
        const double ratio = boundMs > 0 ? wallMs / boundMs : 0.0;
        f.runRatios.push_back(ratio);
        ++f.runs;
    }

private:
    sim::Kr21Simulator &sim_;
    MeteredWaitService &wait_;
    qsizetype firstEntry_;
    qint64 slept_;
    double cpu_;
    double paint_;
    double waitingWall_;
    double waitingCpu_;
    QElapsedTimer clock_;
};

// Wire time of the exchange last traced, with the turnaround.
double lastExchangeBoundMs(const sim::Kr21Simulator &sim)
{
    if (sim.trace().isEmpty())
        return 0;
    const sim::TraceEntry &e = sim.trace().last();
    return double(e.requestBytes.size() + e.replyBytes.size()) * kBitsPerByte / kBaud * 1e3 + kTurnaroundMs;
}

// One exchange, timed on its own so that the table can show how much each
// one costs beyond its wire time.
QString timedExchange(Figures &f, sim::Kr21Simulator &sim, const std::function<QString()> &exchange)
{
    const qsizetype before = sim.trace().size();
    QElapsedTimer clock;
    clock.start();
    const QString reply = exchange();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (sim.trace().size() > before)
        f.perExchangeExtraMs.push_back(ms - lastExchangeBoundMs(sim));
    if (reply == kErr)
        ++f.failures;
    return reply;
}

// The simulator with a link of its own, for the cases that use the
// exchange without the window.
struct BareLink {
    BareLink() : exchange(wait, status), link(sim)
    {
        link.setLineTiming(true);
        link.setTurnaroundMs(kTurnaroundMs);
        link.open();
        exchange.setLink(&link);
    }
    sim::Kr21Simulator sim;
    MeteredWaitService wait;
    core::RecordingStatusSink status;
    core::ToolExchange exchange;
    sim::SimulatedLink link;
};

void runVersionExchanges(Figures &f, int count)
{
    BareLink bare;
    Probe probe(bare.sim, bare.wait);
    for (int i = 0; i < count; ++i) {
        const QString reply = timedExchange(f, bare.sim,
                                            [&] { return bare.exchange.Comm_Send(QStringLiteral("VER"), 400); });
        if (reply != QLatin1String("KR21V1.04") && reply != kErr) {
            ++f.failures;
            f.notes << QStringLiteral("VER answered \"%1\"").arg(reply);
        }
    }
    probe.close(f);
}

// Shaped like reading the whole parameter block: into configuration mode,
// 38 block reads of four bytes, out again.
void runBlockSequence(Figures &f)
{
    BareLink bare;
    core::ToolExchange &x = bare.exchange;
    Probe probe(bare.sim, bare.wait);
    auto send = [&](const QString &keyed, int timeoutMs) {
        timedExchange(f, bare.sim, [&] { return x.PC_COMMAND(keyed, timeoutMs); });
    };
    send(QStringLiteral("POWER_OFF!"), core::Board::kPowerOffTimeoutMs);
    bare.wait.sleepMs(80);
    send(QStringLiteral("OWIW-F0-3-1-2-3-4"), core::Board::kWriteTimeoutMs); // EnterConfig
    for (int address = 0; address <= 0x94; address += 4)
        send(QStringLiteral("OWIR-%1-03").arg(address, 2, 16, QLatin1Char('0')).toUpper(), core::Board::kReadTimeoutMs);
    send(QStringLiteral("OWIW-F0-3-1-2-3-5"), core::Board::kWriteTimeoutMs); // LeaveConfig
    probe.close(f);
}

// The real window on the simulator, with its own real-time waits; message
// boxes are recorded instead of shown.
class WindowBench {
public:
    explicit WindowBench(bool shown)
    {
        ports_.setIncludeSystemPorts(false);
        ports_.addSpecialEntry(QStringLiteral("SIM"), [this](const QString &entry) {
            auto link = std::make_unique<sim::SimulatedLink>(sim_);
            link->setPortName(entry);
            link->setLineTiming(true);
            link->setTurnaroundMs(kTurnaroundMs);
            return std::unique_ptr<core::SerialLink>(std::move(link));
        });
        ui::WindowServices services;
        services.wait = &wait_;
        services.ports = &ports_;
        services.programDir = skinDir_.path();
        services.configDir = skinDir_.path();
        window_ = std::make_unique<ui::frmTest>(services);
        window_->setExitFunction([](int) {});
        // Shown and painted once, as at the program's start, so that the
        // first paint (fonts, style) is not charged to the first operation.
        if (shown) {
            window_->show();
            window_->repaint();
        }

        window_->windowOperator().messageBox = [this](const QString &text) { messages_ << text; };
        link_ = ports_.createLink(QStringLiteral("SIM"));
        link_->open();
        window_->model().exchange().setLink(link_.get());
        // As a connection would: the tool is there, read all may be clicked.
        window_->model().reconnect().showConnection();
        settle();
    }

    ~WindowBench()
    {
        window_.reset();
        link_.reset();
    }

    // One click of the named button, measured. Afterwards the timers the
    // operation started are stopped, so that nothing talks to the tool
    // between the measured clicks.
    void click(Figures &f, QPushButton *button, const QString &doneStatus)
    {
        if (!button->isEnabled()) {
            ++f.failures;
            f.notes << QStringLiteral("%1 was disabled").arg(button->objectName());
            return;
        }
        messages_.clear();
        const qsizetype before = sim_.trace().size();
        Probe probe(sim_, wait_);
        button->click();
        probe.close(f);

        for (const QString &m : std::as_const(messages_))
            f.notes << QStringLiteral("message box: %1").arg(m);
        const QString status = window_->statusPanel()->text();
        if (!messages_.isEmpty() || (!doneStatus.isEmpty() && status != doneStatus)) {
            ++f.failures;
            f.notes << QStringLiteral("ended with status \"%1\"").arg(status);
        }
        const QList<sim::TraceEntry> &entries = sim_.trace().entries();
        for (qsizetype i = before; i < entries.size(); ++i) {
            if (!entries.at(i).reply)
                ++f.failures;
        }
        model::BoardModel &m = window_->model();
        for (model::ReaderTimer *t : {&m.calibration().timer(), &m.ammeterTimer(), &m.voltmeterTimer()})
            t->stop();
        settle();
    }

    Ui::TransmitterPage &ui() { return window_->transmitterUi(); }

private:
    void settle()
    {
        QApplication::processEvents();
        QApplication::sendPostedEvents();
    }

    sim::Kr21Simulator sim_;
    MeteredWaitService wait_;
    core::PortCatalog ports_;
    QTemporaryDir skinDir_;
    std::unique_ptr<ui::frmTest> window_;
    std::unique_ptr<core::SerialLink> link_;
    QStringList messages_;
};

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// The system's load while the bench ran, where the system tells it: the
// figures of a busy machine carry its scheduling delays.
QString loadAverageText()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = file.readLine().split(' ');
    if (fields.size() < 3)
        return {};
    return QStringLiteral(", load average %1 %2 %3")
        .arg(QString::fromLatin1(fields[0]), QString::fromLatin1(fields[1]), QString::fromLatin1(fields[2]));
}

double minimum(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double maximum(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

void printTable(QTextStream &out, const std::vector<Figures> &all)
{
    const QStringList heads = {QStringLiteral("case"),     QStringLiteral("runs"),      QStringLiteral("exch"),
                               QStringLiteral("req B"),    QStringLiteral("reply B"),   QStringLiteral("waits ms"),
                               QStringLiteral("bound ms"), QStringLiteral("wall ms"),   QStringLiteral("ratio"),
                               QStringLiteral("min"),      QStringLiteral("median"),    QStringLiteral("max"),
                               QStringLiteral("paint ms"), QStringLiteral("w/o paint"), QStringLiteral("CPU ms"),
                               QStringLiteral("CPU/wall"), QStringLiteral("waiting"),   QStringLiteral("CPU/waiting"),
                               QStringLiteral("fail")};
    auto percent = [](double share) { return fixed(share * 100, 1) + QLatin1Char('%'); };
    std::vector<QStringList> rows;
    for (const Figures &f : all) {
        rows.push_back({f.name, QString::number(f.runs), QString::number(f.exchanges), QString::number(f.requestBytes),
                        QString::number(f.replyBytes), QString::number(f.fixedWaitMs), fixed(f.boundMs, 1),
                        fixed(f.wallMs, 1), fixed(f.ratio(), 3), fixed(minimum(f.runRatios), 3),
                        fixed(median(f.runRatios), 3), fixed(maximum(f.runRatios), 3), fixed(f.paintMs, 1),
                        fixed(f.ratioWithoutPaint(), 3), fixed(f.cpuMs, 1), percent(f.cpuShare()),
                        fixed(f.waitingWallMs, 1), percent(f.waitingCpuShare()), QString::number(f.failures)});
    }
    std::vector<int> widths;
    for (const QString &h : heads)
        widths.push_back(int(h.size()));
    for (const QStringList &r : rows)
        for (int i = 0; i < r.size(); ++i)
            widths[i] = std::max(widths[i], int(r[i].size()));
    auto line = [&](const QStringList &cells) {
        QString text;
        for (int i = 0; i < cells.size(); ++i) {
            if (i > 0)
                text += QStringLiteral(" | ");
            text += i == 0 ? cells[i].leftJustified(widths[i]) : cells[i].rightJustified(widths[i]);
        }
        out << text.trimmed() << '\n';
    };
    line(heads);
    QString rule;
    for (size_t i = 0; i < widths.size(); ++i)
        rule += QString(widths[i]
                            + (i == 0                   ? 1
                               : i + 1 == widths.size() ? 1
                                                        : 2),
                        QLatin1Char('-'))
                + (i + 1 < widths.size() ? QStringLiteral("+") : QString());
    out << rule << '\n';
    for (const QStringList &r : rows)
        line(r);
}

// ---- The command-line client ---------------------------------------------

// The fixed pauses the client's commands ask for: the settle after opening
// the port (20 ms), read all's way into configuration mode (80 + 35 ms);
// write adds write all's (80 + 35 ms, 50 ms before the save) and the
// verification's (80 + 35 ms).
constexpr qint64 kCliReadWaitsMs = 20 + 80 + 35;
constexpr qint64 kCliWriteWaitsMs = kCliReadWaitsMs + 80 + 35 + 50 + 80 + 35;
// The client's goal includes the process's own start.
constexpr double kCliRatioGoal = 1.15;

QString besideBench(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

bool cliBenchPossible()
{
#ifdef Q_OS_WIN
    return false;
#else
    return QFileInfo(besideBench(QStringLiteral("vm8kp-cli"))).isExecutable()
           && QFileInfo(besideBench(QStringLiteral("kr21-sim"))).isExecutable();
#endif
}

QString cliFile()
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("board.json"));
}

// One run of vm8kp-cli COMMAND against a fresh kr21-sim, bound from the
// simulator's trace file: "… > REQUEST < REPLY" a line.
void runCli(Figures &f, const QStringList &command, qint64 fixedWaitsMs)
{
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    QProcess sim;
    sim.start(besideBench(QStringLiteral("kr21-sim")), {QStringLiteral("--trace"), trace});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        ++f.failures;
        f.notes << QStringLiteral("kr21-sim did not start");
        return;
    }
    const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed().mid(4);

    QProcess cli;
    // The calibration records of these runs stay out of the user's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    cli.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    cli.start(besideBench(QStringLiteral("vm8kp-cli")), QStringList{QStringLiteral("--port"), pty} + command);
    const bool ended = cli.waitForFinished(60000);
    const double wallMs = double(clock.nsecsElapsed()) / 1e6;
    if (!ended || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
        ++f.failures;
        f.notes << QStringLiteral("%1 ended with %2: %3")
                       .arg(command.join(QLatin1Char(' ')))
                       .arg(cli.exitCode())
                       .arg(QString::fromLocal8Bit(cli.readAllStandardError()).trimmed());
    }
    sim.kill();
    sim.waitForFinished(5000);

    QFile file(trace);
    double boundMs = double(fixedWaitsMs);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            const qsizetype req = line.indexOf(QLatin1String(" > "));
            if (req < 0)
                continue;
            const qsizetype rep = line.indexOf(QLatin1String(" < "), req);
            const QString request = line.mid(req + 3, rep < 0 ? -1 : rep - req - 3);
            const qint64 requestBytes = request.size() + 2;                      // "}" … 0x01
            const qint64 replyBytes = rep < 0 ? 0 : line.size() - (rep + 3) + 4; // "{" … check "}"
            boundMs += double(requestBytes + replyBytes) * kBitsPerByte / kBaud * 1e3 + kTurnaroundMs;
            f.requestBytes += requestBytes;
            f.replyBytes += replyBytes;
            ++f.exchanges;
        }
    }
    f.fixedWaitMs += fixedWaitsMs;
    f.boundMs += boundMs;
    f.wallMs += wallMs;
    f.runRatios.push_back(boundMs > 0 ? wallMs / boundMs : 0);
    ++f.runs;
}

int usage(const char *program)
{
    std::fprintf(stderr,
                 "usage: %s [--repeat N] [--quick] [--hidden]\n"
                 "  --repeat N  runs every case N times (default 3)\n"
                 "  --quick     20 VER exchanges instead of 200, every case once\n"
                 "  --hidden    the window is not shown (nothing is painted)\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // The window needs a platform; a bench machine has no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QStringList command;
    for (int i = 0; i < argc; ++i)
        command << QString::fromLocal8Bit(argv[i]);

    int repeat = 3;
    bool quick = false;
    bool hidden = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--quick") {
            quick = true;
        } else if (arg == "--hidden") {
            hidden = true;
        } else if (arg == "--repeat" && i + 1 < argc) {
            bool ok = false;
            repeat = QByteArray(argv[++i]).toInt(&ok);
            if (!ok || repeat < 1)
                return usage(argv[0]);
        } else {
            return usage(argv[0]);
        }
    }
    if (quick && repeat == 3)
        repeat = 1;
    const int versionCount = quick ? 20 : 200;

    BenchApplication app(argc, argv);
    QTextStream out(stdout);

    std::vector<Figures> all;

    Figures ver;
    ver.name = QStringLiteral("%1 x VER").arg(versionCount);
    for (int r = 0; r < repeat; ++r)
        runVersionExchanges(ver, versionCount);
    all.push_back(ver);

    Figures block;
    block.name = QStringLiteral("block read sequence");
    for (int r = 0; r < repeat; ++r)
        runBlockSequence(block);
    all.push_back(block);

    Figures readAll;
    readAll.name = QStringLiteral("window: read all");
    Figures writeAll;
    writeAll.name = QStringLiteral("window: write all + verify");
    Figures coldRead;
    Figures coldWrite;
    {
        WindowBench window(!hidden);
        // The first round pays for what the program does once (glyphs of
        // texts shown for the first time, lazily built lists); it is shown
        // on its own and kept out of the table.
        coldRead.name = QStringLiteral("window: read all, first round");
        coldWrite.name = QStringLiteral("window: write all + verify, first round");
        // What the operations show when they went through to their end.
        const QString readDone = QStringLiteral("数据读取更新完毕。");
        const QString writeDone = QStringLiteral("写入并校验完毕。");
        window.click(coldRead, window.ui().Command_read_all, readDone);
        window.click(coldWrite, window.ui().Command_write_all, writeDone);
        for (int r = 0; r < repeat; ++r) {
            window.click(readAll, window.ui().Command_read_all, readDone);
            window.click(writeAll, window.ui().Command_write_all, writeDone);
        }
    }
    all.push_back(readAll);
    all.push_back(writeAll);

    // The command-line client as a production line runs it: a process of
    // its own against kr21-sim on a pseudo-terminal with line timing, its
    // start included.
    if (cliBenchPossible()) {
        Figures cliRead;
        cliRead.name = QStringLiteral("vm8kp-cli read");
        Figures cliWrite;
        cliWrite.name = QStringLiteral("vm8kp-cli write + verify");
        for (int r = 0; r < repeat; ++r) {
            runCli(cliRead, {QStringLiteral("read"), QStringLiteral("-o"), cliFile()}, kCliReadWaitsMs);
            runCli(cliWrite, {QStringLiteral("write"), cliFile()}, kCliWriteWaitsMs);
        }
        all.push_back(cliRead);
        all.push_back(cliWrite);
    } else {
        out << "vm8kp-cli or kr21-sim is not built beside the bench: no command-line cases\n";
    }

    out << "Command: " << command.join(QLatin1Char(' ')) << '\n';
#ifdef NDEBUG
    out << "Build: optimised (NDEBUG)\n";
#else
    out << "Build: debug (figures of a Debug build are not representative)\n";
#endif
    out << "Machine: " << QThread::idealThreadCount() << " cores" << loadAverageText() << '\n';
    out << "Line: simulator in process, 38400 baud 8N1, turnaround " << fixed(kTurnaroundMs, 1) << " ms, real time\n";
    out << "bound    = sum over the exchanges of ((request + reply bytes) x 10 / 38400 s + turnaround)\n"
           "           + the fixed waits asked for (waits ms)\n"
           "ratio    = wall / bound over all runs (goal <= "
        << fixed(kRatioGoal, 2)
        << "; below 1 the simulated line is faster than the wire);\n"
           "           min, median, max: of the single runs\n"
           "paint ms = time the window spent painting; w/o paint = (wall - paint) / bound\n"
           "CPU/wall = process CPU time over wall time\n"
           "waiting  = wall ms inside the wait service (reply waits and fixed pauses); CPU/waiting: CPU\n"
           "           time spent meanwhile (goal <= "
        << fixed(kCpuGoal * 100, 0) << "% of one core; the window's painting while waiting counts)\n\n";
    printTable(out, all);

    out << '\n';
    int failures = 0;
    for (const Figures &f : all) {
        if (!f.perExchangeExtraMs.empty()) {
            const std::vector<double> &extra = f.perExchangeExtraMs;
            out << f.name << ": time beyond the wire per exchange: median " << fixed(median(extra), 3) << " ms, min "
                << fixed(minimum(extra), 3) << " ms, max " << fixed(maximum(extra), 3) << " ms\n";
        }
    }
    for (const Figures *f : {&coldRead, &coldWrite}) {
        out << f->name << " (not in the table): wall " << fixed(f->wallMs, 1) << " ms, bound " << fixed(f->boundMs, 1)
            << " ms, ratio " << fixed(f->ratio(), 3) << ", paint " << fixed(f->paintMs, 1) << " ms, CPU/wall "
            << fixed(f->cpuShare() * 100, 1) << "%\n";
    }

    out << "\nGoals:\n";
    for (const Figures &f : all) {
        const double goal = f.name.startsWith(QLatin1String("vm8kp-cli")) ? kCliRatioGoal : kRatioGoal;
        out << "  " << f.name.leftJustified(26) << " ratio " << fixed(f.ratio(), 3)
            << (f.ratio() < 1.0     ? " BELOW THE WIRE"
                : f.ratio() <= goal ? " ok (goal " + fixed(goal, 2) + ")"
                                    : " MISSED")
            << ", CPU while waiting " << fixed(f.waitingCpuShare() * 100, 1) << "%"
            << (f.waitingCpuShare() <= kCpuGoal ? " ok" : " MISSED") << " (CPU over the whole run "
            << fixed(f.cpuShare() * 100, 1) << "%)\n";
    }
    std::vector<const Figures *> everyCase;
    for (const Figures &f : all)
        everyCase.push_back(&f);
    everyCase.push_back(&coldRead);
    everyCase.push_back(&coldWrite);
    for (const Figures *f : everyCase) {
        failures += f->failures;
        for (const QString &note : f->notes)
            out << "  " << f->name << ": " << note << '\n';
    }
    if (failures > 0)
        out << "  " << failures << " exchanges or operations FAILED; the figures above do not count.\n";
    out.flush();
    return failures > 0 ? EXIT_FAILURE : EXIT_SUCCESS;
}
