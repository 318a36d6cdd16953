#pragma once

#include "board/board.h"
#include "board/board_image.h"
#include "model/link/operation_runner.h"
#include "model/link/reader_timer.h"
#include "model/state/form_state.h"
#include "model/state/progress.h"
#include "model/state/status_relay.h"
#include "tool_link/exchange_ring.h"
#include "tool_link/tool_exchange.h"

#include <QJsonObject>
#include <QObject>

#include <array>
#include <functional>
#include <memory>

namespace core {
class PortCatalog;
class WaitService;
} // namespace core

namespace model {

class Operator;
class CalibrationMode;
class Connection;
class ToolMeters;
class OptionRules;
class ParameterOperations;
class LiveMeasurement;
class LiveStability;
class DacCalibration;
class LinearisationPoints;
class Normalisation;
class RawMemory;
class Verification;
class FailureCause;
class Reconnect;
class BoardIdentity;

// Everything the program knows about the tool, the board and the operator's
// entries, without a widget: the link and the board memory image, the
// values of every control (FormState, keyed by control name), calibration
// mode, the periodic readers, the memory the grid shows, and the
// operations on them. The window and the command-line client are two
// clients of one BoardModel: each shows its state and calls its operations
// through the runner.
class BoardModel : public QObject {
    Q_OBJECT
public:
    // wait, ports and op must outlive the model.
    BoardModel(core::WaitService &wait, core::PortCatalog &ports, Operator &op, QObject *parent = nullptr);
    ~BoardModel() override;

    FormState &form() { return form_; }
    const FormState &form() const { return form_; }
    core::ToolExchange &exchange() { return exchange_; }
    // Every frame the exchange sent and what came of it (the trace view's).
    core::ExchangeRing &exchangeTrace() { return trace_; }
    // The exchange's own status texts pass here (muted for quiet checks).
    StatusRelay &exchangeStatus() { return exchangeStatus_; }
    core::Board &board() { return board_; }
    const core::BoardImage &image() const { return board_.image(); }
    core::WaitService &wait() { return wait_; }
    core::PortCatalog &ports() { return *ports_; }
    // The ports discovery tries from now on (borrowed).
    void setPorts(core::PortCatalog &ports) { ports_ = &ports; }
    Operator &op() { return op_; }
    OperationRunner &runner() { return runner_; }
    Progress &progress() { return progress_; }

    // The periodic readers of the tool's meters (Timer_amp, Timer_VOT); the
    // live values' timer belongs to calibration mode.
    ReaderTimer &ammeterTimer() { return timerAmp_; }
    ReaderTimer &voltmeterTimer() { return timerVot_; }

    CalibrationMode &calibration() { return *calibration_; }
    Connection &connection() { return *connection_; }
    ToolMeters &meters() { return *meters_; }
    OptionRules &options() { return *options_; }
    ParameterOperations &parameters() { return *parameters_; }
    LiveMeasurement &live() { return *live_; }
    LiveStability &stability() { return *stability_; }
    DacCalibration &dac() { return *dac_; }
    LinearisationPoints &points() { return *points_; }
    Normalisation &normalisation() { return *normalisation_; }
    RawMemory &rawMemory() { return *rawMemory_; }
    Verification &verification() { return *verification_; }
    FailureCause &failureCause() { return *failureCause_; }
    Reconnect &reconnect() { return *reconnect_; }
    // Which board is behind the tool; confirmed before every write.
    BoardIdentity &identity() { return *identity_; }

    // The memory grid: what its last fill showed (the image at that moment).
    const std::array<quint8, core::BoardImage::kSize> &shownMemory() const { return shownMemory_; }
    void showMemory();

    // Shorthands for the operator.
    void status(const QString &text);
    void message(const QString &text);
    // Keeps the status line's present text (an operation's result) against
    // the routine "读取正常。" of the live readings, until the operator's
    // next operation or a failed read.
    void holdStatus() { boardStatus_.hold(); }
    void warning(const QString &text);
    // The last warning shown (an operation's reason for stopping), for the
    // record of an operation that failed; forgetWarning() before it starts.
    QString lastWarning() const { return lastWarning_; }
    void forgetWarning() { lastWarning_.clear(); }

    // Tells what an operation did to the board (see journal()).
    void note(const QString &kind, const QJsonObject &data);

    // Called by an operation after it knows the board and before its first
    // exchange that changes the board (or, for a verification, its first
    // point): the journal hears "operation-started" with the operation's
    // name ("operation") and its plan (the fields and values to write, the
    // points and tolerance), synchronously, so that the record holds it
    // before the board is touched. The guard (the records) may refuse the
    // work, before the note or after it (the note could not be kept): then
    // the operator is warned with the cause and false returned; nothing
    // may be sent then.
    bool startChange(const QString &operation, const QJsonObject &plan);
    // Empty: the work may go ahead; else why not. after: asked again once
    // the "operation-started" note was heard. Unset: always allowed.
    using ChangeGuard = std::function<QString(bool after)>;
    void setChangeGuard(ChangeGuard guard) { changeGuard_ = std::move(guard); }

signals:
    // The memory grid was filled from the image.
    void memoryShown();
    // What happened to the board, as it happens, for the calibration
    // record: "connected", "read-all", "write-all", "apply-parameters",
    // "dac-calibration", "collect", "normalisation", "verification". data
    // holds the operation's values and outcome ("ok"). Before a
    // board-changing operation (see startChange()) "operation-started";
    // while one runs, each point as it is measured ("verification-point",
    // "dac-reading").
    void journal(const QString &kind, const QJsonObject &data);

private:
    core::WaitService &wait_;
    core::PortCatalog *ports_;
    Operator &op_;
    FormState form_;
    StatusRelay exchangeStatus_;
    StatusHold boardStatus_;
    core::ExchangeRing trace_;
    core::ToolExchange exchange_;
    core::Board board_;
    OperationRunner runner_;
    Progress progress_;
    ReaderTimer timerAmp_;
    ReaderTimer timerVot_;
    std::array<quint8, core::BoardImage::kSize> shownMemory_{};
    QString lastWarning_;
    ChangeGuard changeGuard_;

    std::unique_ptr<CalibrationMode> calibration_;
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<ToolMeters> meters_;
    std::unique_ptr<OptionRules> options_;
    std::unique_ptr<LiveMeasurement> live_;
    std::unique_ptr<LiveStability> stability_;
    std::unique_ptr<ParameterOperations> parameters_;
    std::unique_ptr<DacCalibration> dac_;
    std::unique_ptr<LinearisationPoints> points_;
    std::unique_ptr<Normalisation> normalisation_;
    std::unique_ptr<RawMemory> rawMemory_;
    std::unique_ptr<Verification> verification_;
    std::unique_ptr<FailureCause> failureCause_;
    std::unique_ptr<Reconnect> reconnect_;
    std::unique_ptr<BoardIdentity> identity_;
};

} // namespace model
