/*
 * Runs one production station's procedure on that station's own thread. exec() builds a BoardModel
 * over a wait service and a port catalog holding the station's port, then work() connects and runs
 * each step in order, sending a StepReport for each and ending the run Passed, Failed, Incomplete
 * or Stopped. Calls to the coordinator go out through toCoordinator as queued calls on the
 * coordinator's object. Replies come back through StationLink::post to the Inbox on this thread.
 * await() holds a step in a nested QEventLoop until answered() with the matching token, or
 * stopRequested(), ends it; Certificate and Label steps are left to the coordinator after ended().
 */
#include "model/production/station_run.h"
#include "model/tr.h"

#include "board/option_items.h"
#include "board/parameter_table.h"
#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "model/calibration/dac_calibration.h"
#include "model/calibration/linearisation_points.h"
#include "model/calibration/normalisation.h"
#include "model/link/connection.h"
#include "model/live/live_measurement.h"
#include "model/live/live_stability.h"
#include "model/parameters/board_identity.h"
#include "model/parameters/parameter_operations.h"
#include "model/parameters/standard_points.h"
#include "model/state/control_names.h"
#include "model/verification/verification.h"
#include "text/number_text.h"
#include "tool_link/port_catalog.h"
#include "tool_link/wait_service.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QMutexLocker>

#include <cmath>
#include <limits>

namespace model::production::detail {

// The check and the queued call happen under the mutex, so the Inbox cannot unregister in between.
// Returns false when no Inbox is registered, which is before exec() creates one and after it goes.
// fn runs later on the inbox's thread with the run pointer taken here.
bool StationLink::post(std::function<void(StationRun &)> fn)
{
    QMutexLocker lock(&mutex);
    if (!inbox || !run)
        return false;
    StationRun *target = run;
    QMetaObject::invokeMethod(
        inbox, [target, fn = std::move(fn)] { fn(*target); }, Qt::QueuedConnection);
    return true;
}

// Returns false to end a wait, either on stop or once elapsedMs reaches the station's own
// waitLimitMs (a negative limit means none). limitMs is ignored. Example: waitLimitMs 30000 and
// elapsedMs 30000 set waitTimedOut and return false, so linearisation() and normalisation() can
// tell a settle timeout from other failures.
bool StationOperator::keepWaiting(const QString &text, int elapsedMs, int limitMs)
{
    Q_UNUSED(limitMs);
    showStatus(text);
    if (stopped && stopped())
        return false;
    if (waitLimitMs >= 0 && elapsedMs >= waitLimitMs) {
        waitTimedOut = true;
        return false;
    }
    return true;
}

namespace {

// The inbox of a station's thread: the coordinator's calls arrive here. It
// takes itself out of the link before it goes.
class Inbox : public QObject {
public:
    // Registering the inbox and the run under the link's mutex is what lets post() deliver from
    // here on.
    Inbox(StationLink &link, StationRun &run) : link_(link)
    {
        QMutexLocker lock(&link_.mutex);
        link_.inbox = this;
        link_.run = &run;
    }
    // Clearing both makes any later post() return false instead of reaching a run whose exec() has
    // left its scope.
    ~Inbox() override
    {
        QMutexLocker lock(&link_.mutex);
        link_.inbox = nullptr;
        link_.run = nullptr;
    }

private:
    StationLink &link_;
};

// The purpose text is the step's key, then the prompt's percent as floatText writes it, then a
// literal "%". For example, a prompt at 50 percent gives "<key> 50 %".
QString verificationPurpose(const Step &step, const Verification::Prompt &p)
{
    return QStringLiteral("%1 %2 %").arg(stepKey(step.kind), core::numtext::floatText(p.percent));
}

} // namespace

// Only fills the station's index, name and step count into the status, and index and name into the
// result. All work waits for exec().
StationRun::StationRun(int index, const StationSpec &spec, const Procedure &procedure, const StationHooks &hooks,
                       std::shared_ptr<StationLink> link, QObject *coordinatorObject, Coordinator *coordinator)
    : index_(index),
      spec_(spec),
      procedure_(procedure),
      hooks_(hooks),
      link_(std::move(link)),
      coordinatorObject_(coordinatorObject),
      coordinator_(coordinator)
{
    status_.station = index;
    status_.name = spec.name;
    status_.stepCount = int(procedure.steps.size());
    result_.station = index;
    result_.stationName = spec.name;
}

// Queued onto coordinatorObject_'s thread. fn runs there later with the Coordinator pointer held
// now, never on this thread.
void StationRun::toCoordinator(std::function<void(Coordinator &)> fn)
{
    Coordinator *c = coordinator_;
    QMetaObject::invokeMethod(
        coordinatorObject_, [c, fn = std::move(fn)] { fn(*c); }, Qt::QueuedConnection);
}

void StationRun::publish()
{
    // The lambda holds a copy of status_, so the coordinator gets a snapshot that later changes on
    // this thread do not touch.
    toCoordinator([s = status_](Coordinator &c) { c.statusChanged(s); });
}

void StationRun::setState(StationState state)
{
    status_.state = state;
    publish();
}

// Picks the most specific cause in this order: the model's last warning, then the operator's last
// message, then its last status, and only then fallback. work() clears all three before each step,
// so only that step's words show.
QString StationRun::why(const QString &fallback) const
{
    if (model_ && !model_->lastWarning().isEmpty())
        return model_->lastWarning();
    if (!op_.lastMessage.isEmpty())
        return op_.lastMessage;
    return op_.lastStatus.isEmpty() ? fallback : op_.lastStatus;
}

void StationRun::exec()
{
    result_.started = QDateTime::currentDateTimeUtc();
    bool reachedDocuments = false;
    {
        // The Inbox lives only for this block. Once it ends, post() refuses every reply the
        // coordinator still sends.
        Inbox inbox(*link_, *this);
        std::unique_ptr<core::WaitService> wait;
        // A hook may supply the wait service for this station; with no hook, or a null result, the
        // real one is used.
        if (hooks_.makeWait)
            wait = hooks_.makeWait(index_);
        if (!wait)
            wait = std::make_unique<core::RealWaitService>();
        core::PortCatalog ports;
        // System ports are left out; the catalog holds the station's port plus whatever
        // preparePorts adds.
        ports.setIncludeSystemPorts(false);
        ports.setExtraPorts({spec_.port});
        if (hooks_.preparePorts)
            hooks_.preparePorts(ports, index_);
        // Copying the shared_ptr keeps the link alive for as long as the operator may call
        // stopped.
        op_.stopped = [link = link_] { return link->stop.load(); };
        // Publishes only when the text changes, so repeated status lines send nothing to the
        // coordinator.
        op_.onStatus = [this](const QString &text) {
            if (text == status_.text)
                return;
            status_.text = text;
            publish();
        };
        // model_ points at this local and is cleared before the block ends. Every method that uses
        // model_ works only during work() and the teardown below.
        BoardModel model(*wait, ports, op_);
        model_ = &model;
        // Each live reading updates the calibrated value and the stability flag shown for the
        // station.
        QObject::connect(&model.live(), &LiveMeasurement::readingTaken, &model, [this](const LiveReading &r) {
            status_.live = r.calibrated;
            status_.stable = model_->stability().isStable();
            publish();
        });
        std::shared_ptr<QObject> attached;
        // The attached object lives until the reset below. Its record is taken through recordOf
        // while the board model still exists.
        if (hooks_.attach)
            attached = hooks_.attach(model, spec_, index_);
        setState(StationState::Running);

        work();
        // Every return from work() goes through its finish, so this is true only for Passed or
        // Failed.
        reachedDocuments = result_.state != StationState::Incomplete && result_.state != StationState::Stopped;

        // Leaves calibration mode and stops both meter timers before the model is torn down,
        // whatever the outcome.
        if (model.calibration().isOn())
            ensureCalibrationMode(false);
        model.ammeterTimer().stop();
        model.voltmeterTimer().stop();
        if (result_.state == StationState::Stopped)
            model.note(QStringLiteral("interrupted"), {{QStringLiteral("station"), spec_.name},
                                                       {QStringLiteral("reason"), QStringLiteral("stopped")}});
        if (attached && hooks_.recordOf)
            result_.record = hooks_.recordOf(attached.get());
        // The record ends before the board model goes.
        attached.reset();
        model_ = nullptr;
    }
    // End time and board ID are filled in after the Inbox and model are gone. ended() then
    // receives a copy of the result.
    result_.ended = QDateTime::currentDateTimeUtc();
    result_.boardId = status_.boardId;
    const bool passed = result_.state == StationState::Passed;
    toCoordinator([r = result_, index = index_, reachedDocuments, passed](Coordinator &c) {
        c.ended(index, r, reachedDocuments, passed);
    });
}

void StationRun::work()
{
    BoardModel &m = *model_;
    auto finish = [this](StationState state, const QString &failure) {
        result_.state = state;
        result_.failure = failure;
        status_.state = state;
        publish();
    };
    // A failed connection ends the run Incomplete before any step runs.
    if (!runOperation([&m, this] { return m.connection().connectTo(spec_.port); })) {
        finish(StationState::Incomplete, why(model::Tr::tr("无法连接端口 %1 上的调试器。").arg(spec_.port)));
        return;
    }
    m.ammeterTimer().stop();
    m.voltmeterTimer().stop();

    for (int i = 0; i < procedure_.steps.size(); ++i) {
        const Step &step = procedure_.steps.at(i);
        // Certificate and Label are skipped here but still hold their index, so stepIndex follows
        // the procedure's numbering.
        if (step.kind == StepKind::Certificate || step.kind == StepKind::Label)
            continue; // the coordinator's, once the record has ended
        // Stop is checked before each step, so a stop between steps ends the run Stopped without
        // starting the next one.
        if (link_->stop) {
            finish(StationState::Stopped, model::Tr::tr("已停止。"));
            return;
        }
        status_.step = stepKey(step.kind);
        status_.stepIndex = i;
        status_.state = StationState::Running;
        publish();
        QElapsedTimer clock;
        clock.start();
        // Clearing these lets why() report only what this step produced.
        m.forgetWarning();
        op_.lastMessage.clear();
        op_.lastStatus.clear();
        StepEnd end = runStep(step);
        // A stop during a step that did not end Went turns it Incomplete with the stopped text;
        // the check below then finishes the run Stopped.
        if (link_->stop && end.outcome != Outcome::Went) {
            end.outcome = Outcome::Incomplete;
            end.text = model::Tr::tr("已停止。");
        }
        StepReport report;
        report.station = index_;
        report.stationName = spec_.name;
        report.boardId = status_.boardId;
        report.step = stepKey(step.kind);
        // A step that went but did not pass, such as a verification out of tolerance, is reported
        // not ok while the run carries on.
        report.ok = end.outcome == Outcome::Went && end.passed;
        report.text = end.text;
        report.elapsedMs = clock.elapsed();
        toCoordinator([report](Coordinator &c) { c.stepEnded(report); });
        if (end.outcome == Outcome::Incomplete) {
            finish(link_->stop ? StationState::Stopped : StationState::Incomplete, end.text);
            return;
        }
        if (end.outcome == Outcome::Failed) {
            finish(StationState::Failed, end.text);
            return;
        }
    }
    // After all steps, failed_ from the deciding verification gives Failed with its failure_ text;
    // otherwise the run passed.
    if (failed_)
        finish(StationState::Failed, failure_);
    else
        finish(StationState::Passed, QString());
}

// WriteAll writes every parameter, while ApplyTemplate writes the configuration only. Certificate,
// Label and any kind not listed fall through to a passed end.
StationRun::StepEnd StationRun::runStep(const Step &step)
{
    switch (step.kind) {
    case StepKind::Identify:
        return identify(step);
    case StepKind::AsFound:
    case StepKind::AsLeft:
        return verify(step);
    case StepKind::DacCalibration:
        return dacCalibration(step);
    case StepKind::ApplyTemplate:
        return applyTemplate(step);
    case StepKind::Linearisation:
        return linearisation(step);
    case StepKind::Normalisation:
        return normalisation(step);
    case StepKind::WriteAll:
        return writeAll(false);
    case StepKind::Certificate:
    case StepKind::Label:
        break;
    }
    // The documents are the coordinator's, once the record has ended.
    return {Outcome::Went, QStringLiteral("passed")};
}

// True only when the runner actually ran fn and fn returned true. The ammeter timer is stopped
// after every operation, whatever the result.
bool StationRun::runOperation(const std::function<bool()> &fn)
{
    bool ok = false;
    const bool ran = model_->runner().run([&] { ok = fn(); });
    model_->ammeterTimer().stop();
    return ran && ok;
}

// Returns at once if the mode already matches. Otherwise it toggles live measurement inside the
// runner, ignores the toggle's own result, and reports whether the mode now matches on.
bool StationRun::ensureCalibrationMode(bool on)
{
    BoardModel &m = *model_;
    if (m.calibration().isOn() == on)
        return true;
    runOperation([&m] {
        m.live().toggle();
        return true;
    });
    m.ammeterTimer().stop();
    return m.calibration().isOn() == on;
}

// Values come from the board image as last read, not from the form. A unit code past the field's
// item list gives an empty unit; for example, three items and code 5 give "".
void StationRun::boardSettings(double &zero, double &full, QString &unit, bool &temperature) const
{
    const core::BoardImage &image = model_->image();
    zero = double(image.rfloat(core::params::field("cal_zero").address));
    full = double(image.rfloat(core::params::field("cal_full").address));
    temperature = image.byte(core::params::field("product_type").address) == core::option_items::kTemperatureType;
    const core::params::Field &unitField = core::params::field("cal_unit");
    const int code = image.byte(unitField.address);
    unit = code < unitField.listItems() ? core::params::itemTexts(unitField).at(code) : QString();
}

StationRun::StepEnd StationRun::identify(const Step &step)
{
    BoardModel &m = *model_;
    // Reading everything first makes the board ID and settings below those of the board now
    // connected.
    if (!runOperation([&m] { return m.parameters().readAll(); }))
        return {Outcome::Incomplete, why(model::Tr::tr("无法读取板卡。"))};
    status_.boardId = m.identity().boardId();
    double zero = 0, full = 0;
    bool temperature = false;
    boardSettings(zero, full, status_.unit, temperature);
    publish();
    if (step.idSource != IdSource::Board) {
        const std::optional<Answer> answer = await(
            [step, index = index_](Coordinator &c, Reply reply) { c.awaitId(index, step, std::move(reply)); });
        if (!answer || !answer->ok)
            return {Outcome::Incomplete, answer ? answer->problem : model::Tr::tr("没有得到板卡 ID。")};
        bool ok = false;
        // After trimming, the ID must parse as an integer within qint32 range: " 42 " is accepted,
        // while "3000000000" and "4a" are refused. QString::number then normalises it, so "007"
        // becomes "7" before the comparison with the board's ID.
        const qint64 id = answer->id.trimmed().toLongLong(&ok);
        if (!ok || id < std::numeric_limits<qint32>::min() || id > std::numeric_limits<qint32>::max())
            return {Outcome::Incomplete, model::Tr::tr("板卡 ID “%1”不是有效的 ID。").arg(answer->id)};
        const QString newId = QString::number(id);
        if (newId != status_.boardId) {
            const QString previous = status_.boardId;
            // The board's own values as read just now, with its new ID.
            m.form().setText(parameterKey("board_id"), newId);
            // A completed read-back that differs counts as Failed; any other failure to write is
            // Incomplete.
            if (!runOperation([&m] { return m.parameters().writeAll(true, ParameterOperations::Scope::All); })) {
                const auto &v = m.parameters().lastVerification();
                return {v.done && !v.passed ? Outcome::Failed : Outcome::Incomplete,
                        why(model::Tr::tr("板卡 ID %1 未能写入。").arg(newId))};
            }
            // The board is known by its new ID from now on: its record too.
            m.note(QStringLiteral("id-assigned"),
                   {{QStringLiteral("boardId"), newId}, {QStringLiteral("previousBoardId"), previous}});
            // Reading the board again confirms the ID it now reports; a different value fails the
            // step.
            if (!runOperation([&m] { return m.parameters().readAll(); }))
                return {Outcome::Incomplete, why(model::Tr::tr("无法读取板卡。"))};
            status_.boardId = m.identity().boardId();
            publish();
            if (status_.boardId != newId)
                return {Outcome::Failed, model::Tr::tr("板卡 ID 读回为 %1，应为 %2。").arg(status_.boardId, newId)};
        }
    }
    // Records which station, port and procedure (with its hash) handled this board.
    m.note(QStringLiteral("station"), {{QStringLiteral("station"), spec_.name},
                                       {QStringLiteral("port"), spec_.port},
                                       {QStringLiteral("portIdentity"), spec_.portIdentity},
                                       {QStringLiteral("procedure"), procedure_.name},
                                       {QStringLiteral("procedureSha256"), QString::fromLatin1(procedure_.sha256)}});
    return {Outcome::Went, QStringLiteral("passed")};
}

StationRun::StepEnd StationRun::verify(const Step &step)
{
    BoardModel &m = *model_;
    // Verification runs outside calibration mode.
    ensureCalibrationMode(false);
    Verification::Plan plan = step.plan;
    plan.as = step.kind == StepKind::AsFound ? Verification::As::Found : Verification::As::Left;
    // Each verification point asks the coordinator for its reference through waitForReference. The
    // prompt returns nothing when the reference was not set, and otherwise the value and source
    // the reference reported.
    Verification::ReferencePrompt prompt =
        [this, &step](const Verification::Prompt &p) -> std::optional<Verification::Reference> {
        ReferenceSetting setting;
        setting.value = p.nominal;
        setting.unit = p.unit;
        setting.temperature = p.temperature;
        setting.purpose = verificationPurpose(step, p);
        const std::optional<ReferenceOutcome> outcome = waitForReference(setting);
        if (!outcome)
            return std::nullopt;
        return Verification::Reference(outcome->value, outcome->source);
    };
    // The operation's own result is ignored; the outcome comes only from the verification's last
    // result.
    runOperation([&m, &plan, &prompt] { return m.verification().run(plan, prompt); });
    const Verification::Result &result = m.verification().lastResult();
    const Verification::Verdict verdict = Verification::verdictOf(result);
    // As-left decides the board; without one, the last verification does.
    const bool decides = step.kind == StepKind::AsLeft || !procedure_.has(StepKind::AsLeft);
    if (verdict == Verification::Verdict::Incomplete) {
        const QString failure = result.failure.isEmpty() ? model::Tr::tr("校验未完成。") : result.failure;
        return {Outcome::Incomplete, failure};
    }
    // A later verification decides again (a procedure without as-left).
    if (decides) {
        // Each deciding verification overwrites failed_. With only as-found in a procedure, an
        // as-found failure marks the board failed; with as-left present, only as-left does.
        // failure_ is set even on a pass but is read only when failed_ holds.
        failed_ = verdict == Verification::Verdict::Failed;
        failure_ = model::Tr::tr("%1不合格。").arg(Verification::title(*plan.as));
    }
    // A board found out of tolerance is what calibration is for: it goes on.
    return {Outcome::Went, Verification::verdictKey(verdict), verdict == Verification::Verdict::Passed};
}

StationRun::StepEnd StationRun::dacCalibration(const Step &step)
{
    BoardModel &m = *model_;
    ensureCalibrationMode(false);
    const DacTargets targets{step.dacLow, step.dacHigh};
    // Calibrates toward the step's low and high DAC targets with consent given; an unfinished
    // operation leaves the step Incomplete.
    if (!runOperation([&m, targets] { return m.dac().calibrate(targets, DacCalibration::Consent::Given); }))
        return {Outcome::Incomplete, why(model::Tr::tr("DAC 校准未完成。"))};
    return {Outcome::Went, QStringLiteral("passed")};
}

StationRun::StepEnd StationRun::applyTemplate(const Step &step)
{
    BoardModel &m = *model_;
    ParameterOperations &p = m.parameters();
    // The template's configuration over what the board holds; the board's
    // own values stay as they were read from it.
    p.fillFrom([&step, &p](const core::params::Field &field) {
        const QString name = QString::fromLatin1(field.name);
        if (!field.has(core::params::PerUnit) && step.templateFields.contains(name))
            return step.templateFields.value(name);
        return p.formText(field);
    });
    return writeAll(true);
}

StationRun::StepEnd StationRun::writeAll(bool configurationOnly)
{
    BoardModel &m = *model_;
    const auto scope = configurationOnly ? ParameterOperations::Scope::Configuration : ParameterOperations::Scope::All;
    const bool done = runOperation([&m, scope] { return m.parameters().writeAll(true, scope); });
    // Calibration mode is left after the write, whether it succeeded or not.
    ensureCalibrationMode(false);
    if (done)
        return {Outcome::Went, QStringLiteral("passed")};
    const auto &v = m.parameters().lastVerification();
    // A completed but mismatching read-back fails the step and lists the differing fields joined
    // by "、".
    if (v.done && !v.passed)
        return {Outcome::Failed, model::Tr::tr("写入后读回不一致：%1").arg(v.differences.join(QStringLiteral("、")))};
    return {Outcome::Incomplete, why(model::Tr::tr("全部写入未完成。"))};
}

StationRun::StepEnd StationRun::linearisation(const Step &step)
{
    BoardModel &m = *model_;
    FormState &form = m.form();
    m.stability().setSettings(step.stability);
    const QString countKey = parameterListKey("point_count");
    // The point count is clamped to 1..kPoints and stored as an index: 0 points gives index 0 (one
    // point), and too many gives kPoints - 1.
    form.setIndex(countKey, std::clamp(step.points, 1, LinearisationPoints::kPoints) - 1);
    if (!ensureCalibrationMode(true))
        return {Outcome::Incomplete, why(model::Tr::tr("无法进入校准模式。"))};
    double zero = 0, full = 0;
    QString unit;
    bool temperature = false;
    boardSettings(zero, full, unit, temperature);
    const int last = stdpoints::lastPointIndex(form.index(countKey));
    for (int i = 0; i <= last; ++i) {
        // Each point's standard value comes from the form text. Text that is not a number stops
        // the step before that point's reference is requested.
        const auto value = core::numtext::parseNumber(form.text(LinearisationPoints::standardKey(i)));
        if (!value)
            return {Outcome::Incomplete, model::Tr::tr("第%1点的标准值不是数字。").arg(i + 1)};
        ReferenceSetting setting{*value, unit, temperature, QStringLiteral("linearisation %1").arg(i + 1)};
        if (!waitForReference(setting))
            return {Outcome::Incomplete, why(model::Tr::tr("参考值未能设定。"))};
        // The settle limit applies only while this point is collected: for example, 30 s becomes
        // 30000 ms, then resets to -1. Readings outside the range are confirmed only during the
        // same span.
        op_.waitLimitMs = step.settleTimeoutS * 1000;
        op_.waitTimedOut = false;
        op_.lastStatus.clear();
        op_.confirmsOutsideRange = true;
        // One fresh reading is taken, then point i is collected; either failing leaves the step
        // Incomplete.
        const bool collected = runOperation([&m, i] { return m.live().tick() && m.points().collect(i); });
        op_.waitLimitMs = -1;
        op_.confirmsOutsideRange = false;
        if (!collected) {
            if (op_.waitTimedOut)
                return {Outcome::Incomplete,
                        model::Tr::tr("采集%1：%2 秒内读数未稳定，未采集。").arg(i + 1).arg(step.settleTimeoutS)};
            return {Outcome::Incomplete, why(model::Tr::tr("采集%1未完成。").arg(i + 1))};
        }
    }
    return {Outcome::Went, QStringLiteral("passed")};
}

StationRun::StepEnd StationRun::normalisation(const Step &step)
{
    BoardModel &m = *model_;
    m.stability().setSettings(step.stability);
    if (!ensureCalibrationMode(true))
        return {Outcome::Incomplete, why(model::Tr::tr("无法进入校准模式。"))};
    double zero = 0, full = 0;
    QString unit;
    bool temperature = false;
    boardSettings(zero, full, unit, temperature);
    // Two ends in this order: the board's zero with collectLow, then its full scale with
    // collectHigh. The member pointer picks the collector for each.
    const struct {
        double value;
        const char *purpose;
        bool (Normalisation::*collect)();
    } ends[] = {{zero, "normalisation L", &Normalisation::collectLow},
                {full, "normalisation H", &Normalisation::collectHigh}};
    for (const auto &end : ends) {
        ReferenceSetting setting{end.value, unit, temperature, QString::fromLatin1(end.purpose)};
        if (!waitForReference(setting))
            return {Outcome::Incomplete, why(model::Tr::tr("参考值未能设定。"))};
        // The same per-end settle limit as linearisation, reset to -1 afterwards, so a timeout can
        // be told from other failures.
        op_.waitLimitMs = step.settleTimeoutS * 1000;
        op_.waitTimedOut = false;
        op_.lastStatus.clear();
        const bool collected = runOperation(
            [&m, &end] { return m.live().tick() && (m.normalisation().*end.collect)(); });
        op_.waitLimitMs = -1;
        if (!collected) {
            if (op_.waitTimedOut)
                return {Outcome::Incomplete,
                        model::Tr::tr("归一化：%1 秒内读数未稳定，未采集。").arg(step.settleTimeoutS)};
            return {Outcome::Incomplete, why(model::Tr::tr("归一化采集未完成。"))};
        }
    }
    return {Outcome::Went, QStringLiteral("passed")};
}

std::optional<ReferenceOutcome> StationRun::waitForReference(const ReferenceSetting &setting)
{
    // The state shows WaitingForReference during the wait and then returns to what it was before.
    const StationState before = status_.state;
    setState(StationState::WaitingForReference);
    const std::optional<Answer> answer = await(
        [setting, index = index_](Coordinator &c, Reply reply) { c.awaitReference(index, setting, std::move(reply)); });
    status_.state = before;
    publish();
    if (!answer || !answer->ok) {
        // The coordinator's problem text becomes the operator's last message, so the caller's
        // why() reports it.
        if (answer && !answer->outcome.problem.isEmpty())
            op_.message(answer->outcome.problem);
        return std::nullopt;
    }
    if (hooks_.applyReference)
        hooks_.applyReference(index_, setting);
    // The readings taken before the reference changed say nothing about
    // the value now: the light starts afresh.
    if (model_->calibration().isLive()) {
        model_->calibration().pauseReadings();
        model_->calibration().resumeReadings();
    }
    return answer->outcome;
}

std::optional<Answer> StationRun::await(const std::function<void(Coordinator &, Reply)> &ask)
{
    // A stop already requested returns nothing without asking the coordinator.
    if (link_->stop)
        return std::nullopt;
    // Each await gets a fresh token, so a late reply to an earlier question is ignored by
    // answered().
    const int token = ++awaitToken_;
    std::optional<Answer> result;
    bool done = false;
    QEventLoop loop;
    // These point at locals for answered() and stopRequested(), and are cleared before returning,
    // so nothing outlives this call.
    awaitLoop_ = &loop;
    awaitResult_ = &result;
    awaitDone_ = &done;
    // The reply posts back through the link to this thread. Once the Inbox is gone, post() refuses
    // it and the answer is dropped.
    Reply reply = [link = link_, token](const Answer &answer) {
        link->post([token, answer](StationRun &run) { run.answered(token, answer); });
    };
    toCoordinator([ask, reply](Coordinator &c) { ask(c, reply); });
    // The nested loop keeps handling this thread's events, including the queued reply, until
    // answered() or stopRequested() quits it.
    if (!done)
        loop.exec();
    awaitLoop_ = nullptr;
    awaitResult_ = nullptr;
    awaitDone_ = nullptr;
    return result;
}

void StationRun::answered(int token, const Answer &answer)
{
    // Ignores a reply whose token is not the current await's, and any reply when no await is
    // waiting.
    if (token != awaitToken_ || !awaitLoop_)
        return;
    *awaitResult_ = answer;
    *awaitDone_ = true;
    awaitLoop_->quit();
}

// Cancels a running verification and ends a pending await with no answer, so the step sees nullopt
// and ends as the stop requires.
void StationRun::stopRequested()
{
    if (model_)
        model_->verification().cancel();
    if (awaitLoop_) {
        *awaitResult_ = std::nullopt;
        *awaitDone_ = true;
        awaitLoop_->quit();
    }
}

} // namespace model::production::detail
