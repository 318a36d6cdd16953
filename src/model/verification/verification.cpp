/*
 * Verifies a board against reference values across its calibration range, holding the point
 * arithmetic, the settings it keeps and the run itself. Verification follows the model's journal
 * to decide whether a run is as found, as left or a check, and whether one is due. run validates a
 * Plan, then measure reads the board's range in configuration mode and steps through the point
 * sequence. For each point, measurePoint prompts for and applies the reference and collects
 * repeated readings, and judge turns them into errors, uncertainty budgets and a decision. Each
 * point and the finished result go into the record as JSON.
 */
#include "model/verification/verification.h"
#include "model/tr.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "board/option_items.h"
#include "board/parameter_table.h"
#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "model/link/failure_cause.h"
#include "model/link/session.h"
#include "model/live/live_measurement.h"
#include "model/meters/tool_meters.h"
#include "model/parameters/board_identity.h"
#include "text/number_text.h"
#include "tool_link/wait_service.h"

#include <QJsonArray>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace model {

// ---- The arithmetic -------------------------------------------------------------

namespace verify {

double valueAt(double percent, double low, double high)
{
    // Worked example: 25 % of a 0..200 range is 0 + 0.25 · 200 = 50. A reversed range, with low
    // above high, is interpolated the same way.
    return low + percent / 100.0 * (high - low);
}

std::optional<double> expectedCurrent(double value, double outLow, double outHigh)
{
    // Equal output ends would divide by zero, so they give no expected current.
    if (!std::isfinite(value) || !std::isfinite(outLow) || !std::isfinite(outHigh) || outLow == outHigh)
        return std::nullopt;
    // The value's place within the output range maps linearly onto the loop. For instance, a value
    // at the midpoint of the output range expects kLoopLowMa plus half of kLoopSpanMa.
    const double ma = kLoopLowMa + (value - outLow) / (outHigh - outLow) * kLoopSpanMa;
    return std::isfinite(ma) ? std::optional<double>(ma) : std::nullopt;
}

std::optional<double> errorPercent(double measured, double expected, double span)
{
    if (!std::isfinite(measured) || !std::isfinite(expected) || !std::isfinite(span) || span == 0.0)
        return std::nullopt;
    // Because the span is taken as an absolute value, the sign of the error always follows
    // measured minus expected. For example, measured 50.2 against expected 50 on a span of 200
    // gives +0.1 %.
    const double error = (measured - expected) / std::fabs(span) * 100.0;
    return std::isfinite(error) ? std::optional<double>(error) : std::nullopt;
}

bool withinTolerance(double errorPercent, double tolerancePercent)
{
    if (!std::isfinite(errorPercent) || !std::isfinite(tolerancePercent) || tolerancePercent < 0)
        return false;
    // The limit is widened by kEdgeSlackPercent. A negative or non-finite tolerance, or a
    // non-finite error, always fails.
    return std::fabs(errorPercent) <= tolerancePercent + kEdgeSlackPercent;
}

std::optional<double> mean(const QList<double> &values)
{
    if (values.isEmpty())
        return std::nullopt;
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / double(values.size());
}

std::optional<QList<double>> parseNumberList(const QString &text, QString *problem)
{
    QList<double> values;
    // Every comma-separated part must parse. "1,,2" stops at the empty part, and "a" stops with a
    // message naming it.
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString &part : parts) {
        const std::optional<double> value = core::numtext::parseNumber(part);
        if (!value || !std::isfinite(*value)) {
            // The problem text is optional, and the first bad part ends the parse.
            if (problem)
                *problem = part.trimmed().isEmpty() ? model::Tr::tr("列表中有空项")
                                                    : model::Tr::tr("“%1”不是数值").arg(part.trimmed());
            return std::nullopt;
        }
        values << *value;
    }
    if (values.isEmpty()) {
        if (problem)
            *problem = model::Tr::tr("列表为空");
        return std::nullopt;
    }
    return values;
}

QString pointsProblem(const QList<double> &points)
{
    // An empty returned string means the list is usable. Otherwise only the first problem found is
    // reported.
    if (points.isEmpty())
        return model::Tr::tr("列表为空");
    for (double p : points) {
        if (!std::isfinite(p))
            return model::Tr::tr("有不是数值的校验点");
        if (p < 0 || p > 100)
            return model::Tr::tr("“%1”超出 0～100").arg(QString::number(p, 'g', 15));
    }
    return {};
}

std::optional<QList<double>> parsePointList(const QString &text, QString *problem)
{
    // The text must first be a valid number list, and only then is each point checked against the
    // 0..100 range.
    std::optional<QList<double>> points = parseNumberList(text, problem);
    if (!points)
        return std::nullopt;
    const QString outside = pointsProblem(*points);
    if (!outside.isEmpty()) {
        if (problem)
            *problem = outside;
        return std::nullopt;
    }
    return points;
}

QString numberListText(const QList<double> &values)
{
    QStringList texts;
    for (double v : values)
        texts << QString::number(v, 'g', 15);
    return texts.join(QLatin1Char(','));
}

QString procedureKey(Procedure procedure)
{
    return procedure == Procedure::UpDown ? QStringLiteral("up-down") : QStringLiteral("up");
}

std::optional<Procedure> procedureFromKey(const QString &key)
{
    // A key matching neither procedure gives nothing, and callers fall back to a default.
    for (Procedure p : {Procedure::Up, Procedure::UpDown}) {
        if (key == procedureKey(p))
            return p;
    }
    return std::nullopt;
}

QString directionKey(Direction direction)
{
    return direction == Direction::Down ? QStringLiteral("down") : QStringLiteral("up");
}

QList<SequencePoint> sequence(const QList<double> &points, Procedure procedure)
{
    QList<SequencePoint> measured;
    // The upward procedure keeps the points in their given order, duplicates included.
    if (procedure == Procedure::Up) {
        for (double p : points)
            measured << SequencePoint{p, Direction::Up};
        return measured;
    }
    QList<double> upward = points;
    // Up-down sorts the points and removes duplicates before going up and then back down. For {50,
    // 0, 100, 50} this gives up 0, 50, 100, then down 50, 0.
    std::sort(upward.begin(), upward.end());
    upward.erase(std::unique(upward.begin(), upward.end()), upward.end());
    for (double p : upward)
        measured << SequencePoint{p, Direction::Up};
    // The descent starts one below the top point, so the top is measured once. With a single point
    // the index starts at -1 and there is no descent.
    for (qsizetype i = upward.size() - 2; i >= 0; --i)
        measured << SequencePoint{upward.at(i), Direction::Down};
    return measured;
}

} // namespace verify

// ---- Settings ---------------------------------------------------------------------

namespace {

const QString kPointsKey = QStringLiteral("verification/points");
const QString kValueToleranceKey = QStringLiteral("verification/valueTolerance");
const QString kCurrentToleranceKey = QStringLiteral("verification/currentTolerance");
const QString kValueToleranceKindKey = QStringLiteral("verification/valueToleranceKind");
const QString kCurrentToleranceKindKey = QStringLiteral("verification/currentToleranceKind");
const QString kValueToleranceLowerKey = QStringLiteral("verification/valueToleranceLower");
const QString kValueToleranceUpperKey = QStringLiteral("verification/valueToleranceUpper");
const QString kCurrentToleranceLowerKey = QStringLiteral("verification/currentToleranceLower");
const QString kCurrentToleranceUpperKey = QStringLiteral("verification/currentToleranceUpper");
const QString kDecisionRuleKey = QStringLiteral("verification/decisionRule");
const QString kProcedureKey = QStringLiteral("verification/procedure");
const QString kAmmeterAccuracyKey = QStringLiteral("references/ammeterAccuracy");

double toleranceSetting(const QSettings &settings, const QString &key)
{
    bool ok = false;
    const double value = settings.value(key).toDouble(&ok);
    // A missing, non-numeric, infinite or negative entry falls back to the default tolerance.
    return ok && std::isfinite(value) && value >= 0 ? value : VerificationSettings::kDefaultTolerance;
}

std::optional<double> magnitudeSetting(const QSettings &settings, const QString &key)
{
    bool ok = false;
    const double value = settings.value(key).toDouble(&ok);
    // This is the same check as toleranceSetting, but with no default. readToleranceKind then
    // falls back to percent of span when either magnitude is missing.
    return ok && std::isfinite(value) && value >= 0 ? std::optional<double>(value) : std::nullopt;
}

// A tolerance's kind and, for an asymmetric one, its two magnitudes; an
// asymmetric kind without both usable magnitudes is today's ± % of span.
void readToleranceKind(const QSettings &settings, const QString &kindKey, const QString &lowerKey,
                       const QString &upperKey, verify::Tolerance::Kind &kind, double &lower, double &upper)
{
    using Kind = verify::Tolerance::Kind;
    kind = verify::Tolerance::kindFromKey(settings.value(kindKey).toString()).value_or(Kind::PercentOfSpan);
    if (kind != Kind::Asymmetric)
        return;
    const std::optional<double> l = magnitudeSetting(settings, lowerKey);
    const std::optional<double> u = magnitudeSetting(settings, upperKey);
    if (l && u) {
        lower = *l;
        upper = *u;
    } else {
        kind = Kind::PercentOfSpan;
    }
}

verify::Tolerance spec(verify::Tolerance::Kind kind, double magnitude, double lower, double upper)
{
    // Only an asymmetric tolerance uses its two magnitudes. Every other kind is built from the one
    // magnitude.
    if (kind == verify::Tolerance::Kind::Asymmetric)
        return {kind, lower, upper};
    return verify::Tolerance::symmetric(kind, magnitude);
}

} // namespace

verify::Tolerance VerificationSettings::valueToleranceSpec() const
{
    return spec(valueToleranceKind, valueTolerance, valueToleranceLower, valueToleranceUpper);
}

verify::Tolerance VerificationSettings::currentToleranceSpec() const
{
    return spec(currentToleranceKind, currentTolerance, currentToleranceLower, currentToleranceUpper);
}

VerificationSettings VerificationSettings::fromSettings(const QSettings &settings)
{
    VerificationSettings s;
    // A list kept as "0,25,50" may come back as a string list (the comma
    // splits it in an INI file).
    const QVariant stored = settings.value(kPointsKey);
    const QString text = stored.typeId() == QMetaType::QStringList ? stored.toStringList().join(QLatin1Char(','))
                                                                   : stored.toString();
    // Stored points that fail to parse, or fall outside 0..100, leave the default points in place.
    if (const auto points = verify::parsePointList(text))
        s.points = *points;
    s.valueTolerance = toleranceSetting(settings, kValueToleranceKey);
    s.currentTolerance = toleranceSetting(settings, kCurrentToleranceKey);
    readToleranceKind(settings, kValueToleranceKindKey, kValueToleranceLowerKey, kValueToleranceUpperKey,
                      s.valueToleranceKind, s.valueToleranceLower, s.valueToleranceUpper);
    readToleranceKind(settings, kCurrentToleranceKindKey, kCurrentToleranceLowerKey, kCurrentToleranceUpperKey,
                      s.currentToleranceKind, s.currentToleranceLower, s.currentToleranceUpper);
    // An unknown or missing decision rule falls back to Simple, and an unknown procedure falls
    // back to Up.
    s.decisionRule = verify::decisionRuleFromKey(settings.value(kDecisionRuleKey).toString())
                         .value_or(verify::DecisionRule::Simple);
    s.procedure = verify::procedureFromKey(settings.value(kProcedureKey).toString()).value_or(verify::Procedure::Up);
    // An ammeter accuracy that does not parse leaves the default accuracy.
    if (const auto accuracy = verify::Accuracy::parse(settings.value(kAmmeterAccuracyKey).toString()))
        s.ammeterAccuracy = *accuracy;
    return s;
}

void VerificationSettings::store(QSettings &settings) const
{
    // The points are written in the comma-separated form that fromSettings reads back.
    settings.setValue(kPointsKey, verify::numberListText(points));
    settings.setValue(kValueToleranceKey, valueTolerance);
    settings.setValue(kCurrentToleranceKey, currentTolerance);
    // A default is written only over an entry already there: a bench that
    // never chose these keeps no entry, so nothing looks changed by hand
    // (the audit trail compares them at start-up).
    auto choose = [&settings](const QString &key, const QVariant &value, bool isDefault) {
        // A non-default value is always written. A default value is written only to update an
        // entry that already exists.
        if (!isDefault || settings.contains(key))
            settings.setValue(key, value);
    };
    using Kind = verify::Tolerance::Kind;
    choose(kValueToleranceKindKey, verify::Tolerance::kindKey(valueToleranceKind),
           valueToleranceKind == Kind::PercentOfSpan);
    choose(kCurrentToleranceKindKey, verify::Tolerance::kindKey(currentToleranceKind),
           currentToleranceKind == Kind::PercentOfSpan);
    // The lower and upper magnitudes are written only for an asymmetric kind. Otherwise any
    // entries already there are left as they are.
    if (valueToleranceKind == Kind::Asymmetric) {
        settings.setValue(kValueToleranceLowerKey, valueToleranceLower);
        settings.setValue(kValueToleranceUpperKey, valueToleranceUpper);
    }
    if (currentToleranceKind == Kind::Asymmetric) {
        settings.setValue(kCurrentToleranceLowerKey, currentToleranceLower);
        settings.setValue(kCurrentToleranceUpperKey, currentToleranceUpper);
    }
    choose(kDecisionRuleKey, verify::decisionRuleKey(decisionRule), decisionRule == verify::DecisionRule::Simple);
    choose(kProcedureKey, verify::procedureKey(procedure), procedure == verify::Procedure::Up);
    // The ammeter's accuracy is the references' setting: read, not written.
}

// ---- The verification -----------------------------------------------------------

namespace {

// Into configuration mode as the calibration-mode switch goes.
constexpr int kVerificationAfterPowerOffMs = 100;

QString rangeReadFailed()
{
    return model::Tr::tr("无法读取板卡的校准范围，本次校验已停止。");
}
QString cancelledText()
{
    return model::Tr::tr("校验已取消。");
}
QString passedText()
{
    return model::Tr::tr("校验完毕：合格。");
}
QString failedText()
{
    return model::Tr::tr("校验完毕：不合格。");
}

// What the verification reads of the board besides the live values.
constexpr const char *kBoardFields[] = {"product_type", "cal_unit",    "cal_zero", "cal_full",
                                        "output_zero",  "output_full", "board_id"};

const core::params::Field &field(const char *name)
{
    return core::params::field(name);
}

QJsonValue number(const std::optional<double> &value)
{
    // An unset value is written to the record as JSON null rather than as a number.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QString valueText(double value)
{
    // The reference value in the status line is shown with three decimals.
    return core::numtext::formatPattern(value, QStringLiteral("0.000"));
}

} // namespace

QString Verification::key(As as)
{
    // Check is the remaining case and shares the fallback return below the switch.
    switch (as) {
    case As::Found:
        return QStringLiteral("found");
    case As::Left:
        return QStringLiteral("left");
    case As::Check:
        break;
    }
    return QStringLiteral("check");
}

std::optional<Verification::As> Verification::fromKey(const QString &key)
{
    for (As as : {As::Found, As::Left, As::Check}) {
        if (key == Verification::key(as))
            return as;
    }
    return std::nullopt;
}

QString Verification::sourceKey(Source source)
{
    switch (source) {
    case Source::Nominal:
        return QStringLiteral("nominal");
    case Source::Simulator:
        return QStringLiteral("simulator");
    case Source::Measured:
        break;
    }
    return QStringLiteral("measured");
}

bool Verification::Result::nominalReferences() const
{
    // The record is flagged when even one point was measured against an unapplied nominal value.
    for (const PointResult &p : points) {
        if (p.source == Source::Nominal)
            return true;
    }
    return false;
}

bool Verification::Result::turWarning() const
{
    for (const PointResult &p : points) {
        if (p.uncertainty.turWarning())
            return true;
    }
    return false;
}

QList<Verification::Hysteresis> Verification::Result::hysteresis() const
{
    auto difference = [](const std::optional<double> &up, const std::optional<double> &down) {
        // The hysteresis is known only when both directions have an error.
        return up && down ? std::optional<double>(std::fabs(*up - *down)) : std::nullopt;
    };
    QList<Hysteresis> found;
    for (const PointResult &up : points) {
        if (up.direction != verify::Direction::Up)
            continue;
        for (const PointResult &down : points) {
            // Percents are compared exactly. This works because sequence copies the same values
            // into both passes of a point.
            if (down.direction == verify::Direction::Down && down.percent == up.percent) {
                // The errors, not the readings: the reference put on the
                // input may differ a little between the two passes.
                found << Hysteresis{up.percent, difference(up.valueError, down.valueError),
                                    difference(up.currentError, down.currentError)};
                break;
            }
        }
    }
    return found;
}

Verification::Verdict Verification::verdictOf(const Result &result)
{
    // An incomplete run is never reported as passed or failed, whatever its points show.
    if (!result.completed)
        return Verdict::Incomplete;
    return result.passed ? Verdict::Passed : Verdict::Failed;
}

QString Verification::verdictKey(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Passed:
        return QStringLiteral("passed");
    case Verdict::Failed:
        return QStringLiteral("failed");
    case Verdict::Incomplete:
        break;
    }
    return QStringLiteral("incomplete");
}

QString Verification::title(As as)
{
    switch (as) {
    case As::Found:
        return model::Tr::tr("校准前校验");
    case As::Left:
        return model::Tr::tr("校准后校验");
    case As::Check:
        break;
    }
    return model::Tr::tr("校验");
}

Verification::Plan Verification::planFrom(const VerificationSettings &settings, std::optional<As> as)
{
    Plan plan;
    plan.points = settings.points;
    plan.valueTolerance = settings.valueTolerance;
    plan.currentTolerance = settings.currentTolerance;
    plan.valueToleranceSpec = settings.valueToleranceSpec();
    plan.currentToleranceSpec = settings.currentToleranceSpec();
    plan.decisionRule = settings.decisionRule;
    plan.procedure = settings.procedure;
    plan.ammeterAccuracy = settings.ammeterAccuracy;
    plan.as = as;
    return plan;
}

verify::Tolerance Verification::Plan::valueSpec() const
{
    return valueToleranceSpec.value_or(verify::Tolerance::percentOfSpan(valueTolerance));
}

verify::Tolerance Verification::Plan::currentSpec() const
{
    return currentToleranceSpec.value_or(verify::Tolerance::percentOfSpan(currentTolerance));
}

Verification::Verification(BoardModel &m, QObject *parent) : QObject(parent), m_(m)
{
    // Every journal entry from the model goes to onJournal, which keeps the moment up to date.
    connect(&m_, &BoardModel::journal, this, &Verification::onJournal);
}

void Verification::setReferenceHook(ReferenceHook apply, std::function<bool()> available)
{
    hook_ = std::move(apply);
    hookAvailable_ = std::move(available);
}

bool Verification::appliesReferences() const
{
    // With no availability check, a set hook always applies.
    return hook_ && (!hookAvailable_ || hookAvailable_());
}

// ---- Which verification it is -----------------------------------------------------

void Verification::forgetBoard()
{
    // Every flag that says what has been done to the current board is reset, so the next run
    // starts again as found.
    boardRead_ = false;
    boardId_.clear();
    adjusted_ = false;
    leftReady_ = false;
    foundDone_ = false;
    leftDone_ = false;
}

void Verification::onJournal(const QString &kind, const QJsonObject &data)
{
    const bool ok = data.value(QStringLiteral("ok")).toBool();
    if (kind == QLatin1String("connected")) {
        forgetBoard();
    } else if (kind == QLatin1String("read-all")) {
        const QString id = data.value(QStringLiteral("boardId")).toString();
        // Another board on the same tool starts its own story.
        if (boardRead_ && id != boardId_)
            forgetBoard();
        boardRead_ = true;
        boardId_ = id;
    } else if (kind == QLatin1String("write-all")) {
        // Even a write all that failed may have saved the board (its
        // read-back failed): whatever follows is no longer as found.
        adjusted_ = true;
        // The next run counts as left only when the write succeeded and was verified. Either way a
        // new write reopens the left verification.
        leftReady_ = ok && data.value(QStringLiteral("verified")).toBool();
        leftDone_ = false;
    } else if (ok
               && (kind == QLatin1String("dac-calibration") || kind == QLatin1String("collect")
                   || kind == QLatin1String("normalisation") || kind == QLatin1String("apply-parameters"))) {
        // A successful adjustment that is not a verified write leaves the board adjusted but not
        // ready for an as-left run.
        adjusted_ = true;
        leftReady_ = false;
    } else {
        // Journal entries of other kinds do not change the moment, so no signal is sent.
        return;
    }
    emit momentChanged();
}

Verification::As Verification::moment() const
{
    // The moment goes as found until an adjustment, as left after a verified write, and check
    // otherwise.
    if (!adjusted_)
        return As::Found;
    return leftReady_ ? As::Left : As::Check;
}

bool Verification::due() const
{
    switch (moment()) {
    case As::Found:
        // An as-found run is due only once the board has been read and until one completes. A
        // check is never due.
        return boardRead_ && !foundDone_;
    case As::Left:
        return !leftDone_;
    case As::Check:
        break;
    }
    return false;
}

// ---- The run ---------------------------------------------------------------------------

bool Verification::run(const Plan &plan, const ReferencePrompt &prompt)
{
    // A run that is already going refuses a second one without recording anything.
    if (running_)
        return false;

    QStringList refusals;
    if (const QString problem = verify::pointsProblem(plan.points); !problem.isEmpty())
        refusals << model::Tr::tr("校验点: %1，未校验。").arg(problem);
    // Both tolerances share one message, so the loop stops at the first bad one.
    for (double t : {plan.valueTolerance, plan.currentTolerance}) {
        if (!std::isfinite(t) || t < 0) {
            refusals << model::Tr::tr("允差: 不是有效的数值，未校验。");
            break;
        }
    }
    // The full tolerance specs are checked only when nothing else was refused, so the same
    // tolerance message is not added twice.
    if (refusals.isEmpty() && (!plan.valueSpec().valid() || !plan.currentSpec().valid()))
        refusals << model::Tr::tr("允差: 不是有效的数值，未校验。");
    if (!refusals.isEmpty()) {
        session::refuse(m_, refusals);
        return false;
    }

    running_ = true;
    cancelRequested_ = false;
    result_ = {};
    // Without an explicit moment, the run takes the one tracked from the journal.
    result_.as = plan.as.value_or(moment());
    result_.valueTolerance = plan.valueTolerance;
    result_.references = plan.references;
    result_.environment = plan.environment;
    result_.currentTolerance = plan.currentTolerance;
    result_.valueToleranceSpec = plan.valueSpec();
    result_.currentToleranceSpec = plan.currentSpec();
    // The plain numbers stay for older readers: the symmetric magnitude, or
    // the upper one.
    result_.valueTolerance = result_.valueToleranceSpec.magnitude();
    result_.currentTolerance = result_.currentToleranceSpec.magnitude();
    result_.decisionRule = plan.decisionRule;
    result_.procedure = plan.procedure;
    ammeterAccuracy_ = plan.ammeterAccuracy;
    // The first current-type reference named in the plan overrides the plan's ammeter accuracy.
    for (const verify::ReferenceStandard &r : plan.references) {
        if (r.kind == verify::ReferenceKind::Current) {
            ammeterAccuracy_ = r.accuracy;
            break;
        }
    }
    emit started();

    measure(plan, prompt);

    // A run passes only when it completed, measured at least one point and every point passed.
    bool allPassed = !result_.points.isEmpty();
    for (const PointResult &p : result_.points)
        allPassed = allPassed && p.passed;
    result_.passed = result_.completed && allPassed;
    // Only a completed run marks its moment as done, so a cancelled or interrupted run stays due.
    if (result_.completed) {
        if (result_.as == As::Found)
            foundDone_ = true;
        else if (result_.as == As::Left)
            leftDone_ = true;
    }
    running_ = false;
    // The result goes into the record before finished is emitted.
    m_.note(QStringLiteral("verification"), toJson(result_));
    emit finished();
    emit momentChanged();
    return result_.passed;
}

void Verification::stop(const QString &message)
{
    // The failure text is kept in the result as well as being passed to the session's stop.
    result_.failure = message;
    session::stop(m_, message);
}

namespace {
QJsonArray referencesJson(const QList<verify::ReferenceStandard> &references);
} // namespace

void Verification::measure(const Plan &plan, const ReferencePrompt &prompt)
{
    core::Board &board = m_.board();

    // Calibration mode ends here, without a word to the board: the
    // verification reads the live values itself.
    m_.live().endSilently();
    // Progress counts the sequence, which for up-down holds more steps than there are planned
    // points.
    const QList<verify::SequencePoint> measured = verify::sequence(plan.points, plan.procedure);
    m_.progress().setMaximum(int(measured.size()));
    m_.progress().setValue(0);

    // The record needs to know which board this is.
    if (!m_.identity().confirm()) {
        result_.failure = core::boardtext::boardSilent();
        result_.cause = communicationCause();
        return;
    }
    QJsonArray planned;
    for (double percent : plan.points)
        planned.append(percent);
    if (!m_.startChange(QStringLiteral("verification"),
                        {{QStringLiteral("as"), key(result_.as)},
                         {QStringLiteral("points"), planned},
                         {QStringLiteral("valueTolerance"), plan.valueTolerance},
                         {QStringLiteral("currentTolerance"), plan.currentTolerance},
                         {QStringLiteral("references"), referencesJson(plan.references)},
                         {QStringLiteral("environment"), plan.environment.toJson()},
                         {QStringLiteral("procedure"), verify::procedureKey(plan.procedure)},
                         {QStringLiteral("decisionRule"), verify::decisionRuleKey(plan.decisionRule)},
                         {QStringLiteral("valueToleranceSpec"), result_.valueToleranceSpec.toJson()},
                         {QStringLiteral("currentToleranceSpec"), result_.currentToleranceSpec.toJson()}})) {
        result_.failure = m_.lastWarning();
        return;
    }

    // A board that stops answering is reported as silent even if entering configuration also
    // failed. A failed entry alone is reported as a write failure.
    const bool entered = session::enterConfig(m_, kVerificationAfterPowerOffMs, session::kAfterEnterConfigMs);
    if (!session::boardAnswers(m_)) {
        result_.failure = core::boardtext::boardSilent();
        result_.cause = communicationCause();
        return;
    }
    if (!entered) {
        stop(core::boardtext::writeFailed());
        return;
    }

    if (!readBoardSettings()) {
        result_.cause = communicationCause();
        stop(rangeReadFailed());
        return;
    }
    // Points and errors need a range to be measured in.
    if (result_.rangeLow == result_.rangeHigh) {
        board.LeaveConfig();
        stop(model::Tr::tr("板卡的校准零位与校准满度相同（%1），无法校验。")
                 .arg(core::numtext::floatText(result_.rangeLow)));
        return;
    }
    if (result_.outputLow == result_.outputHigh) {
        board.LeaveConfig();
        stop(model::Tr::tr("板卡的变送零位与变送满度相同（%1），无法校验输出电流。")
                 .arg(core::numtext::floatText(result_.outputLow)));
        return;
    }

    const int count = int(measured.size());
    bool cancelled = false;
    for (int i = 0; i < count && !cancelled; ++i) {
        // A cancel request is checked before each point as well as inside measurePoint.
        const Step step = cancelRequested_ ? Step::Cancelled : measurePoint(i, measured.at(i), count, prompt);
        if (step == Step::Interrupted) {
            // Nothing more is sent to a tool or board that stopped answering;
            // what was measured stays, the run is not completed.
            stop(model::Tr::tr("校验第%1点时通信中断（%2），校验已停止，未完成。").arg(i + 1).arg(result_.cause));
            return;
        }
        cancelled = step == Step::Cancelled;
        // Progress advances only for a point that was actually measured.
        if (!cancelled)
            m_.progress().setValue(i + 1);
    }
    board.LeaveConfig();
    m_.progress().setValue(0);

    result_.cancelled = cancelled;
    // Reaching this point means every step was measured, or the run was cancelled.
    result_.completed = !cancelled;
    if (cancelled) {
        m_.status(cancelledText());
        return;
    }
    bool allPassed = true;
    for (const PointResult &p : result_.points)
        allPassed = allPassed && p.passed;
    m_.status(allPassed ? passedText() : failedText());
}

bool Verification::readBoardSettings()
{
    // The board's own saved values, not the window's: the verification
    // measures the board as it is.
    std::set<int> blocks;
    // Every byte of each field is mapped to the start of its read block, and the set removes
    // duplicates. If blocks were 16 bytes, an address of 0x23 would map to 0x20. The mask needs
    // kReadBlockBytes to be a power of two.
    for (const char *key : kBoardFields) {
        const core::params::Field &f = field(key);
        for (int a = f.address; a < f.address + f.width(); ++a)
            blocks.insert(a & ~(core::params::kReadBlockBytes - 1));
    }
    if (!session::readBlocks(m_, std::vector<int>(blocks.begin(), blocks.end()), false))
        return false;

    const core::BoardImage &image = m_.image();
    result_.rangeLow = double(image.rfloat(field("cal_zero").address));
    result_.rangeHigh = double(image.rfloat(field("cal_full").address));
    result_.outputLow = double(image.rfloat(field("output_zero").address));
    result_.outputHigh = double(image.rfloat(field("output_full").address));
    result_.temperature = image.byte(field("product_type").address) == core::option_items::kTemperatureType;
    result_.boardId = QString::number(image.rlong(field("board_id").address));
    const core::params::Field &unit = field("cal_unit");
    const int code = image.byte(unit.address);
    // A unit code beyond the field's list gives an empty unit rather than an out-of-range lookup.
    result_.unit = code < unit.listItems() ? core::params::itemTexts(unit).at(code) : QString();
    return true;
}

QString Verification::communicationCause() const
{
    const QString cause = m_.failureCause().lastCause();
    // With no cause recorded, the tool is assumed to be silent.
    return cause.isEmpty() ? FailureCause::silentToolText() : cause;
}

namespace {
QJsonObject pointJson(const Verification::PointResult &p);
} // namespace

Verification::Step Verification::measurePoint(int index, const verify::SequencePoint &at, int count,
                                              const ReferencePrompt &prompt)
{
    core::Board &board = m_.board();
    const double percent = at.percent;
    PointResult point;
    point.percent = percent;
    // The direction is set only in up-down runs, so upward-only records carry no direction.
    if (result_.procedure == verify::Procedure::UpDown)
        point.direction = at.direction;
    point.nominal = verify::valueAt(percent, result_.rangeLow, result_.rangeHigh);
    point.reference = point.nominal;
    // Without a prompt, the reference is the nominal value. It counts as applied by the simulator
    // when the hook applies, and as nominal otherwise.
    point.source = appliesReferences() ? Source::Simulator : Source::Nominal;

    m_.status(model::Tr::tr("校验第%1点（%2%）：参考值 %3 %4")
                  .arg(index + 1)
                  .arg(QString::number(percent, 'g', 15), valueText(point.nominal), result_.unit));
    if (prompt) {
        const std::optional<Reference> shown = prompt(
            {index, count, percent, point.nominal, result_.temperature, result_.unit, point.direction});
        // Declining the prompt cancels the run. Otherwise the value and source the operator
        // confirmed replace the nominal ones.
        if (!shown)
            return Step::Cancelled;
        point.reference = shown->value;
        point.source = shown->source;
    }
    if (cancelRequested_)
        return Step::Cancelled;
    if (appliesReferences())
        hook_(point.reference, result_.temperature);
    m_.wait().sleepMs(kSettleMs);

    const int valueAddress = field("live_calibrated").address;
    QList<double> values;
    QList<double> currents;
    QStringList failures;
    for (int k = 0; k < kReadings; ++k) {
        if (k > 0)
            m_.wait().sleepMs(kReadingIntervalMs);
        if (cancelRequested_)
            return Step::Cancelled;
        // A reading the tool or the board did not answer ("ERR" from the
        // board, "Err" from the tool) ends the run: a silent tool is no
        // measurement of the board. Other answers that are no number (the
        // ammeter's "ERR CAL") are kept as they came and fail their point.
        const QString valueReply = board.drfloat(valueAddress);
        if (valueReply == core::boardtext::kFloatReadFailed) {
            result_.cause = communicationCause();
            return Step::Interrupted;
        }
        const QString currentReply = m_.meters().readLoopCurrent();
        if (currentReply == core::boardtext::kErr) {
            result_.cause = communicationCause();
            return Step::Interrupted;
        }
        point.valueReadings << valueReply;
        point.currentReadings << currentReply;
        const std::optional<double> value = core::numtext::parseNumber(valueReply);
        const std::optional<double> current = core::numtext::parseNumber(currentReply);
        if (value && std::isfinite(*value))
            values << *value;
        else
            failures << model::Tr::tr("第%1次读取校准值失败（%2）").arg(k + 1).arg(valueReply);
        if (current && std::isfinite(*current))
            currents << *current;
        else
            failures << model::Tr::tr("第%1次读取回路电流失败（%2）").arg(k + 1).arg(currentReply);
    }

    const double span = result_.rangeHigh - result_.rangeLow;
    // The expected current follows the reference put on the input, not the nominal value.
    point.expectedCurrent = verify::expectedCurrent(point.reference, result_.outputLow, result_.outputHigh);
    // A mean, and so an error, exists only when every reading parsed. A single bad reading leaves
    // the error unset and judge fails that side.
    if (values.size() == kReadings) {
        point.measuredValue = verify::mean(values);
        point.valueError = verify::errorPercent(*point.measuredValue, point.reference, span);
    }
    if (currents.size() == kReadings && point.expectedCurrent) {
        point.measuredCurrent = verify::mean(currents);
        point.currentError = verify::errorPercent(*point.measuredCurrent, *point.expectedCurrent, verify::kLoopSpanMa);
    }
    judge(point);
    point.failure = core::trtext::Translated::join(failures, model::Tr::tr("；"));

    result_.points << point;
    // Each point goes into the record as it is measured.
    QJsonObject measured = pointJson(point);
    // The index is the point's place in the result list, which matches the order of the
    // pointMeasured signals.
    measured.insert(QStringLiteral("index"), int(result_.points.size()) - 1);
    m_.note(QStringLiteral("verification-point"), measured);
    emit pointMeasured(int(result_.points.size()) - 1);
    return Step::Measured;
}

void Verification::judge(PointResult &point) const
{
    const double span = result_.rangeHigh - result_.rangeLow;
    const double outputSpan = result_.outputHigh - result_.outputLow;

    // The reference put on the input: the first named that is not the
    // ammeter. A nominal value nobody measured has no known uncertainty.
    std::optional<double> inputU;
    // Only the first reference that is not current-type is used for the input term. A nominal
    // point has no input uncertainty at all, so its budget is marked as unknown.
    if (point.source != Source::Nominal) {
        for (const verify::ReferenceStandard &r : result_.references) {
            if (r.kind != verify::ReferenceKind::Current) {
                inputU = verify::inputUncertainty(r, point.reference, result_.temperature);
                break;
            }
        }
    }
    const std::optional<verify::Tolerance::Limits> valueLimits = result_.valueToleranceSpec.inPercentOfSpan(
        point.reference, span);
    const std::optional<verify::Tolerance::Limits> currentLimits = point.expectedCurrent
                                                                       ? result_.currentToleranceSpec.inPercentOfSpan(
                                                                           *point.expectedCurrent, verify::kLoopSpanMa)
                                                                       : std::nullopt;
    const double noNumber = std::numeric_limits<double>::quiet_NaN();

    // Each point's repeatability is that of its own readings, also for a
    // point measured both ways: the readings of the two directions are not
    // pooled, since what differs between them is the hysteresis, a
    // systematic effect of the way the point is approached, which pooling
    // would count as scatter (and which each direction's error already
    // shows; the run reports it on its own).
    //
    // A reference off by δ asks the loop for δ·16 mA / output span more.
    const double sensitivity = verify::kLoopSpanMa / std::fabs(outputSpan);
    // The ammeter's uncertainty is taken at the measured current, falling back to the expected
    // current. With neither, the value is NaN, which currentBudget treats as 0.
    const double current = point.measuredCurrent.value_or(point.expectedCurrent.value_or(noNumber));
    point.uncertainty.current = verify::currentBudget(inputU, sensitivity, ammeterAccuracy_, current,
                                                      point.currentReadings)
                                    .withTur(currentLimits ? currentLimits->halfWidth() / 100.0 * verify::kLoopSpanMa
                                                           : noNumber);
    const double scale = std::max(std::fabs(result_.rangeLow), std::fabs(result_.rangeHigh));
    point.uncertainty.value = verify::valueBudget(inputU, point.valueReadings, scale)
                                  .withTur(valueLimits ? valueLimits->halfWidth() / 100.0 * std::fabs(span) : noNumber);

    // The decisions in percent of span, as the errors are.
    const double valueU = point.uncertainty.value.expanded() / std::fabs(span) * 100.0;
    const double currentU = point.uncertainty.current.expanded() / verify::kLoopSpanMa * 100.0;
    const verify::DecisionRule rule = result_.decisionRule;
    // A side with no error or no limits always counts as a fail. The point's decision is the worse
    // of its two sides.
    const verify::Decision valueDecision = point.valueError && valueLimits
                                               ? verify::decide(*point.valueError, valueU, *valueLimits, rule)
                                               : verify::Decision::Fail;
    const verify::Decision currentDecision = point.currentError && currentLimits
                                                 ? verify::decide(*point.currentError, currentU, *currentLimits, rule)
                                                 : verify::Decision::Fail;
    point.decision = verify::worse(valueDecision, currentDecision);
    point.valuePassed = verify::passes(valueDecision, rule);
    point.currentPassed = verify::passes(currentDecision, rule);
    point.passed = point.valuePassed && point.currentPassed;
}

namespace {

QJsonArray referencesJson(const QList<verify::ReferenceStandard> &references)
{
    QJsonArray json;
    for (const verify::ReferenceStandard &r : references)
        json.append(r.toJson());
    return json;
}

QJsonObject pointJson(const Verification::PointResult &p)
{
    QJsonObject json{
        {QStringLiteral("percent"), p.percent},
        {QStringLiteral("nominal"), p.nominal},
        {QStringLiteral("reference"), p.reference},
        {QStringLiteral("referenceSource"), Verification::sourceKey(p.source)},
        {QStringLiteral("expectedValue"), p.reference},
        {QStringLiteral("measuredValue"), number(p.measuredValue)},
        {QStringLiteral("valueReadings"), QJsonArray::fromStringList(p.valueReadings)},
        {QStringLiteral("expectedCurrent"), number(p.expectedCurrent)},
        {QStringLiteral("measuredCurrent"), number(p.measuredCurrent)},
        {QStringLiteral("currentReadings"), QJsonArray::fromStringList(p.currentReadings)},
        {QStringLiteral("valueError"), number(p.valueError)},
        {QStringLiteral("currentError"), number(p.currentError)},
        {QStringLiteral("valuePassed"), p.valuePassed},
        {QStringLiteral("currentPassed"), p.currentPassed},
        {QStringLiteral("passed"), p.passed},
        {QStringLiteral("failure"), p.failure},
        {QStringLiteral("uncertainty"), p.uncertainty.toJson()},
        {QStringLiteral("decision"), verify::decisionKey(p.decision)},
    };
    if (p.direction)
        json.insert(QStringLiteral("direction"), verify::directionKey(*p.direction));
    return json;
}

} // namespace

QJsonObject Verification::toJson(const Result &result)
{
    QJsonArray points;
    for (const PointResult &p : result.points)
        points.append(pointJson(p));
    QJsonObject json{
        {QStringLiteral("ok"), result.passed},
        {QStringLiteral("as"), key(result.as)},
        {QStringLiteral("valueTolerance"), result.valueTolerance},
        {QStringLiteral("currentTolerance"), result.currentTolerance},
        {QStringLiteral("boardId"), result.boardId},
        {QStringLiteral("temperature"), result.temperature},
        {QStringLiteral("unit"), result.unit},
        {QStringLiteral("rangeLow"), result.rangeLow},
        {QStringLiteral("rangeHigh"), result.rangeHigh},
        {QStringLiteral("outputLow"), result.outputLow},
        {QStringLiteral("outputHigh"), result.outputHigh},
        {QStringLiteral("points"), points},
        {QStringLiteral("passed"), result.passed},
        {QStringLiteral("completed"), result.completed},
        {QStringLiteral("cancelled"), result.cancelled},
        {QStringLiteral("failure"), result.failure},
        {QStringLiteral("cause"), result.cause},
        {QStringLiteral("verdict"), verdictKey(verdictOf(result))},
        {QStringLiteral("nominalReferences"), result.nominalReferences()},
        {QStringLiteral("references"), referencesJson(result.references)},
        {QStringLiteral("environment"), result.environment.toJson()},
        {QStringLiteral("decisionRule"), verify::decisionRuleKey(result.decisionRule)},
        {QStringLiteral("turWarning"), result.turWarning()},
        {QStringLiteral("procedure"), verify::procedureKey(result.procedure)},
        {QStringLiteral("valueToleranceSpec"), result.valueToleranceSpec.toJson()},
        {QStringLiteral("currentToleranceSpec"), result.currentToleranceSpec.toJson()},
    };
    // Hysteresis is written only for up-down runs, the only runs that have down points.
    if (result.procedure == verify::Procedure::UpDown) {
        QJsonArray hysteresis;
        for (const Hysteresis &h : result.hysteresis())
            hysteresis.append(QJsonObject{{QStringLiteral("percent"), h.percent},
                                          {QStringLiteral("value"), number(h.value)},
                                          {QStringLiteral("current"), number(h.current)}});
        json.insert(QStringLiteral("hysteresis"), hysteresis);
    }
    return json;
}

} // namespace model
