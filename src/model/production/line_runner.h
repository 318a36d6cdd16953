#pragma once

#include "model/production/procedure.h"
#include "model/production/reference_source.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace core {
class PortCatalog;
class WaitService;
} // namespace core

namespace model {
class BoardModel;
class Operator;
} // namespace model

namespace model::production {

// One station of the line: a KR21 tool on its own port.
struct StationSpec {
    QString name;         // the station's name ("A1"); the port when none is configured
    QString port;         // the port entry its catalog connects to (a device path, "SIM")
    QString portIdentity; // the port's stable identity, when known ("usb:SERIAL", ...)
};

// What the client puts around each station. Every hook but the ones marked
// runs on the station's own thread.
struct StationHooks {
    // The clock of the station (default: real time). Tests give virtual time.
    std::function<std::unique_ptr<core::WaitService>(int station)> makeWait;
    // Prepares the station's port catalog (e.g. adds a simulated tool as a
    // special entry) before it connects.
    std::function<void(core::PortCatalog &ports, int station)> preparePorts;
    // Made once the station's board model is, destroyed (on the station's
    // thread, before the model) when the board's work ends: what keeps the
    // board's record. recordUuid() of the result comes from recordOf.
    std::function<std::shared_ptr<QObject>(model::BoardModel &model, const StationSpec &spec, int station)> attach;
    std::function<QString(QObject *attached)> recordOf;
    // Puts a reference on this station's input before its board collects
    // or measures at it (simulated stations: the simulator's input).
    std::function<void(int station, const ReferenceSetting &setting)> applyReference;
    // The steps "certificate" and "label", once the board's record has
    // ended; on the coordinator's thread. Empty text: done; else why not.
    std::function<QString(const Step &step, int station, const QString &boardId, const QString &recordUuid,
                          bool passed)>
        document;
    // Scanner identification: the ID scanned for this station, on the
    // coordinator's thread; nothing when none comes (the station stops).
    std::function<void(int station, std::function<void(std::optional<QString> id)> answer)> scanId;
};

enum class StationState { Idle, Running, WaitingForReference, Passed, Failed, Incomplete, Stopped };
// "idle", "running", "waiting", "passed", "failed", "incomplete", "stopped".
QString stationStateKey(StationState state);

// A station as the window's tile and the terminal's table show it.
struct StationStatus {
    int station = 0;
    QString name;
    QString boardId;
    QString step; // the step's key, empty before the first
    int stepIndex = -1;
    int stepCount = 0;
    StationState state = StationState::Idle;
    QString text;               // the latest status text of its operations
    std::optional<double> live; // the calibrated value, in calibration mode
    QString unit;
    bool stable = false;
    QString record; // the board's record, once begun
};

// One step of one station, as it ended.
struct StepReport {
    int station = 0;
    QString stationName;
    QString boardId;
    QString step;
    bool ok = false;
    QString text; // the outcome in a line: "passed", the verdict, or why not
    qint64 elapsedMs = 0;
};

// A board's outcome on its station.
struct BoardResult {
    int station = 0;
    QString stationName;
    QString boardId;
    QString record;
    StationState state = StationState::Incomplete; // Passed, Failed, Incomplete or Stopped
    QString failure;                               // why it failed or could not go on
    QDateTime started;
    QDateTime ended;
};

// Runs a procedure on every station at once. Each station's board model
// lives on a thread of its own, so one station's waits, faults or
// unplugging never stop or slow another. When several stations wait for
// the same reference point it is set once (through the ReferenceSource,
// on this object's thread) and their boards collect or measure together.
class LineRunner : public QObject {
    Q_OBJECT
public:
    LineRunner(Procedure procedure, QList<StationSpec> stations, StationHooks hooks, ReferenceSource &source,
               QObject *parent = nullptr);
    ~LineRunner() override; // stops every station and waits for its thread

    const Procedure &procedure() const { return procedure_; }
    const QList<StationSpec> &stations() const { return stations_; }

    // Starts one board on every idle station / on one station.
    void start();
    void start(int station);
    // Stops the station's board at its next step or reading: the record
    // shows it interrupted; the station becomes idle again.
    void stop(int station);
    void stopAll();

    bool running() const;
    StationStatus status(int station) const;
    // Every board run so far, in the order they ended.
    QList<BoardResult> results() const;

    // 0 every board passed, 1 some board failed, 3 some board could not be
    // completed (the CLI's exit status for a run).
    int exitStatus() const;

signals:
    void stationChanged(const model::production::StationStatus &status);
    void stepEnded(const model::production::StepReport &report);
    void boardEnded(const model::production::BoardResult &result);
    // Stations wait for a reference that the source is setting now.
    void referenceRequested(const model::production::ReferenceSetting &setting, const QList<int> &stations);
    // Every station is idle again.
    void finished();

private:
    struct Private;
    Procedure procedure_;
    QList<StationSpec> stations_;
    std::unique_ptr<Private> d_;
};

} // namespace model::production

Q_DECLARE_METATYPE(model::production::StationStatus)
Q_DECLARE_METATYPE(model::production::StepReport)
Q_DECLARE_METATYPE(model::production::BoardResult)
Q_DECLARE_METATYPE(model::production::ReferenceSetting)
