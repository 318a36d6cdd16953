#pragma once

#include "model/production/line_runner.h"
#include "model/state/operator.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QEventLoop;

// The line's station threads and what they share with the coordinator.
// Private to the line runner.
namespace model::production::detail {

class StationRun;

// What the coordinator hears from a station or gives it: a reference that
// was set, an ID (scanned or allocated), or nothing (stopped, cancelled).
struct Answer {
    bool ok = false;
    ReferenceOutcome outcome;
    QString id;
    QString problem; // why not, when not ok
};
using Reply = std::function<void(const Answer &)>;

// Shared by the coordinator and a station's thread for as long as either
// needs it.
struct StationLink {
    std::atomic<bool> stop{false};
    QMutex mutex;
    QObject *inbox = nullptr; // lives on the station's thread while it works
    StationRun *run = nullptr;

    // Runs fn on the station's thread (from its event loop); false when the
    // station's work has ended.
    bool post(std::function<void(StationRun &)> fn);
};

// How a station's operations talk: nobody to ask (no to every question, the
// first answer of every choice, so a collect waits for stability), its
// status texts passed on, waits ended once the station is stopped or the
// step's own limit has passed.
class StationOperator : public model::Operator {
public:
    std::function<void(const QString &)> onStatus;
    std::function<bool()> stopped;
    // The longest a stability wait may take in this step (ms; < 0: its own).
    int waitLimitMs = -1;
    bool waitTimedOut = false;
    // While the line's own reference is on the input at a collect's
    // standard value, a calibrated value outside the calibration range is
    // the board's error that the collect is there to correct: the collect
    // goes on (the record notes it was confirmed).
    bool confirmsOutsideRange = false;
    QString lastMessage;
    QString lastStatus;

    void showStatus(const QString &text) override
    {
        lastStatus = text;
        if (onStatus)
            onStatus(text);
    }
    void showProgress(int, int) override {}
    void message(const QString &text) override
    {
        lastMessage = text;
        showStatus(text);
    }
    bool ask(const QString &) override { return confirmsOutsideRange; }
    int choose(const QString &, const QStringList &) override { return 0; }
    bool keepWaiting(const QString &text, int elapsedMs, int limitMs) override;
};

// The coordinator's side, as a station's thread reaches it (every call is
// posted to the coordinator's thread).
class Coordinator {
public:
    virtual ~Coordinator() = default;
    virtual void statusChanged(const StationStatus &status) = 0;
    virtual void stepEnded(const StepReport &report) = 0;
    // The station waits for this reference; reply once it is set.
    virtual void awaitReference(int station, const ReferenceSetting &setting, Reply reply) = 0;
    // The station's board needs its ID from the step's source.
    virtual void awaitId(int station, const Step &step, Reply reply) = 0;
    // The board's work on the station has ended (its record too); the
    // documents steps are left to the coordinator.
    virtual void ended(int station, const BoardResult &result, bool reachedDocuments, bool passed) = 0;
};

// One board's work on one station, on the station's own thread.
class StationRun {
public:
    StationRun(int index, const StationSpec &spec, const Procedure &procedure, const StationHooks &hooks,
               std::shared_ptr<StationLink> link, QObject *coordinatorObject, Coordinator *coordinator);
    // The whole board, from connecting to its record's end.
    void exec();

    // From the coordinator, on this thread.
    void answered(int token, const Answer &answer);
    void stopRequested();

private:
    enum class Outcome { Went, Failed, Incomplete };
    struct StepEnd {
        Outcome outcome = Outcome::Went;
        QString text;
        bool passed = true; // a verification's verdict; it goes on either way
    };

    void work();
    StepEnd runStep(const Step &step);
    StepEnd identify(const Step &step);
    StepEnd verify(const Step &step);
    StepEnd dacCalibration(const Step &step);
    StepEnd applyTemplate(const Step &step);
    StepEnd linearisation(const Step &step);
    StepEnd normalisation(const Step &step);
    StepEnd writeAll(bool configurationOnly);

    bool runOperation(const std::function<bool()> &fn);
    bool ensureCalibrationMode(bool on);
    std::optional<ReferenceOutcome> waitForReference(const ReferenceSetting &setting);
    // Asks the coordinator and waits in an event loop of this thread.
    std::optional<Answer> await(const std::function<void(Coordinator &, Reply)> &ask);
    void toCoordinator(std::function<void(Coordinator &)> fn);
    void publish();
    void setState(StationState state);
    QString why(const QString &fallback) const;
    void boardSettings(double &zero, double &full, QString &unit, bool &temperature) const;

    int index_;
    StationSpec spec_;
    const Procedure &procedure_;
    const StationHooks &hooks_;
    std::shared_ptr<StationLink> link_;
    QObject *coordinatorObject_;
    Coordinator *coordinator_;

    StationOperator op_;
    model::BoardModel *model_ = nullptr;
    StationStatus status_;
    BoardResult result_;
    bool failed_ = false; // the verification that decides the board failed
    QString failure_;

    int awaitToken_ = 0;
    QEventLoop *awaitLoop_ = nullptr;
    std::optional<Answer> *awaitResult_ = nullptr;
    bool *awaitDone_ = nullptr;
};

} // namespace model::production::detail
