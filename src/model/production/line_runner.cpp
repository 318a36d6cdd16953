/*
 * Runs one production procedure on several stations at once, each in its own QThread executing a
 * StationRun. The runs report back through Private, the coordinator, which forwards status and
 * step reports as signals. It hands out board IDs, either from a remembered range or from a
 * scanner hook. It holds a gate so that one shared ReferenceSource sets each reference point once
 * for every station waiting on it. When a station ends, Private makes its certificate and label
 * documents and records the board's result; exitStatus sums up all results.
 */
#include "model/production/line_runner.h"
#include "model/tr.h"

#include "model/production/station_run.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>
#include <QThread>

#include <limits>

namespace model::production {

using detail::Answer;
using detail::Reply;
using detail::StationLink;
using detail::StationRun;

// Gives a fixed key per state; a value outside the enum gives an empty string.
QString stationStateKey(StationState state)
{
    switch (state) {
    case StationState::Idle:
        return QStringLiteral("idle");
    case StationState::Running:
        return QStringLiteral("running");
    case StationState::WaitingForReference:
        return QStringLiteral("waiting");
    case StationState::Passed:
        return QStringLiteral("passed");
    case StationState::Failed:
        return QStringLiteral("failed");
    case StationState::Incomplete:
        return QStringLiteral("incomplete");
    case StationState::Stopped:
        return QStringLiteral("stopped");
    }
    return QString();
}

struct LineRunner::Private : detail::Coordinator {
    struct Station {
        std::shared_ptr<StationLink> link;
        std::unique_ptr<QThread> thread;
        StationStatus status;
        // Set by start and cleared only by ended; stop leaves it set until the run has finished.
        bool running = false;
    };
    struct Waiting {
        int station = 0;
        ReferenceSetting setting;
        Reply reply;
    };

    LineRunner *q = nullptr;
    StationHooks hooks;
    ReferenceSource &source;
    std::vector<Station> stations;
    // One entry per waiting station, in order of arrival, each holding the reply the run waits on.
    QList<Waiting> gate;
    // The stations whose reference the source is setting now.
    QList<int> setting;
    bool settingNow = false;
    // Raised for every set and every cancel, so that a late outcome from a superseded set is
    // dropped.
    int settingGeneration = 0;
    QList<BoardResult> results;

    Private(LineRunner *owner, StationHooks h, ReferenceSource &s) : q(owner), hooks(std::move(h)), source(s) {}

    void statusChanged(const StationStatus &status) override
    {
        // Reports for unknown station numbers are ignored.
        if (status.station < 0 || status.station >= int(stations.size()))
            return;
        Station &s = stations[std::size_t(status.station)];
        if (!s.running)
            return; // a late word from a board whose work has ended
        s.status = status;
        emit q->stationChanged(status);
    }
    void stepEnded(const StepReport &report) override { emit q->stepEnded(report); }

    void awaitReference(int station, const ReferenceSetting &setting, Reply reply) override
    {
        Station &s = stations[std::size_t(station)];
        // A station that has ended or was asked to stop gets an empty answer at once and never
        // joins the gate.
        if (!s.running || s.link->stop) {
            reply({});
            return;
        }
        gate.append({station, setting, std::move(reply)});
        openGate();
    }

    void awaitId(int station, const Step &step, Reply reply) override
    {
        if (step.idSource == IdSource::Range) {
            reply(allocate(step));
            return;
        }
        // Without a scanner hook the ID is refused rather than left waiting.
        if (!hooks.scanId) {
            reply({false, {}, {}, model::Tr::tr("没有扫码枪可以读取板卡 ID。")});
            return;
        }
        hooks.scanId(station, [reply](std::optional<QString> id) {
            if (id)
                reply({true, {}, *id, {}});
            else
                reply({false, {}, {}, model::Tr::tr("没有扫到板卡 ID。")});
        });
    }

    // The next free ID of the step's range, remembered at once so that no
    // ID is given twice, whatever becomes of the board.
    Answer allocate(const Step &step)
    {
        // The counter is kept per range. For example, range 1000 to 1999 uses
        // "production/lastAssigned/1000-1999". A stored 1005 gives 1006, and a stored 500 gives
        // max(1000, 501), which is 1000.
        QSettings settings;
        const QString key = QStringLiteral("production/lastAssigned/%1-%2").arg(step.idFirst).arg(step.idLast);
        qint64 next = step.idFirst;
        if (settings.contains(key)) {
            bool ok = false;
            const qint64 last = settings.value(key).toString().toLongLong(&ok);
            if (!ok)
                return {false, {}, {}, model::Tr::tr("设置 %1 已损坏，不分配 ID。").arg(key)};
            next = std::max(step.idFirst, last + 1);
        }
        if (next > step.idLast)
            return {false, {}, {}, model::Tr::tr("ID 范围 %1～%2 已全部分配。").arg(step.idFirst).arg(step.idLast)};
        // The ID counts as given out only once the settings have been synced without error.
        settings.setValue(key, QString::number(next));
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return {false, {}, {}, model::Tr::tr("无法记下已分配的 ID %1，不分配。").arg(next)};
        return {true, {}, QString::number(next), {}};
    }

    // When every running station waits (or has ended), the first group
    // waiting for the same point gets its reference, set once.
    void openGate()
    {
        if (settingNow || gate.isEmpty())
            return;
        int runningCount = 0;
        for (const Station &s : stations)
            runningCount += s.running ? 1 : 0;
        // For example, with three running stations and two waiting, nothing is set yet. Stations
        // that have ended no longer count.
        if (gate.size() < runningCount)
            return;
        const ReferenceSetting point = gate.first().setting;
        setting.clear();
        // Only the stations asking for the same point as the first waiter form the group; the
        // others stay in the gate for a later round.
        for (const Waiting &w : std::as_const(gate)) {
            if (w.setting.sameAs(point))
                setting << w.station;
        }
        settingNow = true;
        const int generation = ++settingGeneration;
        emit q->referenceRequested(point, setting);
        // If the runner is destroyed before the source answers, the guard turns the outcome into a
        // no-op.
        QPointer<LineRunner> guard(q);
        source.set(point, [this, guard, generation](const ReferenceOutcome &outcome) {
            if (!guard || generation != settingGeneration || !settingNow)
                return;
            settingNow = false;
            // The group is copied and cleared before the replies run, so that the next openGate
            // starts from an empty group.
            const QList<int> group = setting;
            setting.clear();
            for (int station : group)
                release(station, {outcome.ok, outcome, {}, outcome.problem});
            openGate();
        });
    }

    void release(int station, const Answer &answer)
    {
        // Answers the first entry of that station; when the station has none, nothing happens.
        for (qsizetype i = 0; i < gate.size(); ++i) {
            if (gate.at(i).station == station) {
                const Reply reply = gate.takeAt(i).reply;
                reply(answer);
                return;
            }
        }
    }

    // A station that stops or ends leaves the gate.
    void leaveGate(int station)
    {
        release(station, {});
        setting.removeAll(station);
        // When the last member of the group leaves, the set in progress is cancelled. The raised
        // generation drops any outcome that still arrives.
        if (settingNow && setting.isEmpty()) {
            // Nobody waits for the point the source is setting any more.
            settingNow = false;
            ++settingGeneration;
            source.cancel();
        }
        openGate();
    }

    void ended(int station, const BoardResult &ended, bool reachedDocuments, bool passed) override
    {
        Station &s = stations[std::size_t(station)];
        // Waits for the station's thread to finish before freeing it, so that start can later make
        // a new one.
        if (s.thread) {
            s.thread->wait();
            s.thread.reset();
        }
        s.running = false;
        BoardResult result = ended;
        // Each Certificate or Label step of the procedure produces a document through the hook; an
        // empty problem text means success. A failing document turns Passed into Incomplete, while
        // Failed stays Failed.
        if (reachedDocuments) {
            for (const Step &step : q->procedure().steps) {
                if (step.kind != StepKind::Certificate && step.kind != StepKind::Label)
                    continue;
                QElapsedTimer clock;
                clock.start();
                const QString problem = hooks.document
                                            ? hooks.document(step, station, result.boardId, result.record, passed)
                                            : model::Tr::tr("此处不能生成文件。");
                StepReport report;
                report.station = station;
                report.stationName = result.stationName;
                report.boardId = result.boardId;
                report.step = stepKey(step.kind);
                report.ok = problem.isEmpty();
                report.text = problem.isEmpty() ? QStringLiteral("passed") : problem;
                report.elapsedMs = clock.elapsed();
                emit q->stepEnded(report);
                if (!problem.isEmpty() && result.state == StationState::Passed) {
                    result.state = StationState::Incomplete;
                    result.failure = problem;
                }
            }
        }
        s.status.state = result.state;
        s.status.boardId = result.boardId;
        s.status.record = result.record;
        s.status.live.reset();
        results << result;
        // running was cleared above, so the remaining waiters may now reach the count in openGate.
        leaveGate(station);
        emit q->stationChanged(s.status);
        emit q->boardEnded(result);
        bool any = false;
        for (const Station &other : stations)
            any = any || other.running;
        // finished is emitted once no station is still running.
        if (!any)
            emit q->finished();
    }
};

LineRunner::LineRunner(Procedure procedure, QList<StationSpec> stations, StationHooks hooks, ReferenceSource &source,
                       QObject *parent)
    : QObject(parent),
      procedure_(std::move(procedure)),
      stations_(std::move(stations)),
      d_(std::make_unique<Private>(this, std::move(hooks), source))
{
    // The types are registered so that these signals can carry them across threads through queued
    // connections.
    qRegisterMetaType<model::production::StationStatus>();
    qRegisterMetaType<model::production::StepReport>();
    qRegisterMetaType<model::production::BoardResult>();
    qRegisterMetaType<model::production::ReferenceSetting>();
    // Statuses are filled in at construction, so status() gives each station's name and step count
    // before any start.
    d_->stations.resize(std::size_t(stations_.size()));
    for (int i = 0; i < stations_.size(); ++i) {
        StationStatus &status = d_->stations[std::size_t(i)].status;
        status.station = i;
        status.name = stations_.at(i).name;
        status.stepCount = int(procedure_.steps.size());
    }
}

LineRunner::~LineRunner()
{
    // Asks every run to stop and waits for each thread, so no run outlives the Private it calls. A
    // reference set still in progress is then cancelled.
    stopAll();
    for (Private::Station &s : d_->stations) {
        if (s.thread)
            s.thread->wait();
    }
    if (d_->settingNow)
        d_->source.cancel();
}

void LineRunner::start()
{
    for (int i = 0; i < stations_.size(); ++i)
        start(i);
}

void LineRunner::start(int station)
{
    if (station < 0 || station >= stations_.size())
        return;
    Private::Station &s = d_->stations[std::size_t(station)];
    // A running station is left alone. Starting one that has ended gives it a fresh link and a
    // fresh status.
    if (s.running)
        return;
    s.running = true;
    s.link = std::make_shared<StationLink>();
    s.status = StationStatus{};
    s.status.station = station;
    s.status.name = stations_.at(station).name;
    s.status.stepCount = int(procedure_.steps.size());
    s.status.state = StationState::Running;
    const StationSpec spec = stations_.at(station);
    Private *d = d_.get();
    std::shared_ptr<StationLink> link = s.link;
    // The run is built and executed on the new thread. It shares the link, through which stop
    // reaches it.
    s.thread.reset(QThread::create([this, d, spec, station, link] {
        StationRun run(station, spec, procedure_, d->hooks, link, this, d);
        run.exec();
    }));
    s.thread->setObjectName(QStringLiteral("station %1").arg(spec.name));
    emit stationChanged(s.status);
    s.thread->start();
}

void LineRunner::stop(int station)
{
    if (station < 0 || station >= stations_.size())
        return;
    Private::Station &s = d_->stations[std::size_t(station)];
    if (!s.running || !s.link)
        return;
    // Sets the flag the run checks and posts the stop request to it. The station leaves the gate
    // at once, although it counts as running until ended.
    s.link->stop = true;
    s.link->post([](StationRun &run) { run.stopRequested(); });
    d_->leaveGate(station);
}

void LineRunner::stopAll()
{
    for (int i = 0; i < stations_.size(); ++i)
        stop(i);
}

bool LineRunner::running() const
{
    for (const Private::Station &s : d_->stations) {
        if (s.running)
            return true;
    }
    return false;
}

StationStatus LineRunner::status(int station) const
{
    if (station < 0 || station >= int(d_->stations.size()))
        return {};
    return d_->stations[std::size_t(station)].status;
}

QList<BoardResult> LineRunner::results() const
{
    return d_->results;
}

int LineRunner::exitStatus() const
{
    // Gives 3 when nothing ended or any board is Incomplete or Stopped, 1 when any board Failed,
    // and 0 otherwise. For example, Passed and Failed give 1, while Passed and Stopped give 3.
    if (d_->results.isEmpty())
        return 3;
    bool failed = false;
    for (const BoardResult &r : d_->results) {
        if (r.state == StationState::Incomplete || r.state == StationState::Stopped)
            return 3;
        failed = failed || r.state == StationState::Failed;
    }
    return failed ? 1 : 0;
}

} // namespace model::production
