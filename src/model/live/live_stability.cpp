/*
 * Keeps three stability judges (calibrated, normalised, raw) fed from each live reading and uses
 * them to decide what a collect writes. The constructor ties them to the calibration timer, which
 * empties them when live readings start. It also ties them to the zero and full fields, which give
 * the calibrated judge its span, and to the factory decimal list, which shapes the label.
 * onReading, restart and forgetDerived change the windows. collect runs readyToCollect, the
 * identity check and startChange, then the caller's steps, which go through pass and gate, and
 * last writes the journal entry. Every change emits changed.
 */
#include "model/live/live_stability.h"
#include "model/tr.h"

#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "model/link/session.h"
#include "model/parameters/board_identity.h"
#include "model/state/control_names.h"
#include "model/state/operator.h"
#include "text/number_text.h"
#include "tool_link/wait_service.h"

#include <QSettings>

#include <algorithm>
#include <cmath>

namespace model {

namespace {

const QString kZero = parameterKey("cal_zero");
const QString kFull = parameterKey("cal_full");
const QString kFactoryDecimals = parameterListKey("factory_decimals");
// The normalised value's display, which is also what a point stores.
const QString kNormalisedPattern = QStringLiteral("0.0");
constexpr int kDefaultDecimals = 3;

} // namespace

// Each key is checked on its own, so one bad value does not discard the other. A line is added
// only when problems is not null.
StabilitySettings stabilitySettingsFrom(const QSettings &settings, QStringList *problems)
{
    StabilitySettings s;
    auto complain = [problems](const char *key, const QString &text, const QString &expected, const QString &used) {
        if (problems)
            problems->append(model::Tr::tr("设置“%1”的值“%2”无效（应为%3），使用默认值 %4。")
                                 .arg(QLatin1String(key), text, expected, used));
    };

    if (settings.contains(QLatin1String(kStabilityReadingsKey))) {
        const QString text = settings.value(QLatin1String(kStabilityReadingsKey)).toString();
        const auto n = core::numtext::parseNumber(text);
        // The integer test compares the number with its floor. Example: "12.5" fails because floor
        // gives 12, so the window keeps kDefaultWindow and a problem line is added.
        if (n && *n == std::floor(*n) && *n >= StabilitySettings::kMinWindow && *n <= StabilitySettings::kMaxWindow)
            s.window = int(*n);
        else
            complain(
                kStabilityReadingsKey, text,
                model::Tr::tr(" %1 到 %2 的整数").arg(StabilitySettings::kMinWindow).arg(StabilitySettings::kMaxWindow),
                QString::number(StabilitySettings::kDefaultWindow));
    }
    if (settings.contains(QLatin1String(kStabilityBandKey))) {
        const QString text = settings.value(QLatin1String(kStabilityBandKey)).toString();
        const auto band = core::numtext::parseNumber(text);
        // A band of 0 would call only identical readings stable; beyond the
        // whole span it would call anything stable.
        if (band && *band > 0.0 && *band <= 100.0)
            s.bandPercent = *band;
        else
            complain(kStabilityBandKey, text, model::Tr::tr("大于 0、不超过 100 的百分数"),
                     QString::number(StabilitySettings::kDefaultBandPercent));
    }
    return s;
}

LiveStability::LiveStability(BoardModel &m, QObject *parent) : QObject(parent), m_(m)
{
    // The timer switching on means live readings (re)start, so every window is emptied. Switching
    // off keeps the windows and only asks for a redraw.
    connect(&m_.calibration().timer(), &ReaderTimer::enabledChanged, this, [this](bool on) {
        if (on)
            restart();
        else
            emit changed();
    });
    m_.form().onChange(kZero, [this] { rangeChanged(); });
    m_.form().onChange(kFull, [this] { rangeChanged(); });
    m_.form().onChange(kFactoryDecimals, [this] { emit changed(); });
    // Run once here so the calibrated judge has its span, or NaN ends, before either field is
    // edited.
    rangeChanged();
}

QString LiveStability::needsCalibrationMode()
{
    return model::Tr::tr("请先打开校准使能。");
}

QString LiveStability::collectedText(const QString &button, const Collected &collected)
{
    QString text = model::Tr::tr("%1：已写入 %2").arg(button, collected.text);
    if (collected.readings > 1)
        text += model::Tr::tr("（%1 个读数的平均值）").arg(collected.readings);
    return text;
}

void LiveStability::setSettings(const StabilitySettings &settings)
{
    // All three judges get the same settings, keeping their windows equal in length. settings()
    // reads them back from the calibrated judge alone.
    for (StabilityJudge *judge : {&calibrated_, &normalised_, &raw_})
        judge->setSettings(settings);
    emit changed();
}

void LiveStability::onReading(const LiveReading &reading)
{
    // A value missing from the reading, such as a failed or unparsed read, goes in as a failure
    // rather than being skipped.
    auto feed = [](StabilityJudge &judge, const std::optional<double> &value) {
        if (value)
            judge.addReading(*value);
        else
            judge.addFailure();
    };
    feed(calibrated_, reading.calibrated);
    feed(normalised_, reading.normalised);
    feed(raw_, reading.raw);
    // The last values follow the reading even when it has none, so after a failed read they are
    // empty.
    lastCalibrated_ = reading.calibrated;
    lastNormalised_ = reading.normalised;
    emit changed();
}

void LiveStability::restart()
{
    for (StabilityJudge *judge : {&calibrated_, &normalised_, &raw_})
        judge->clear();
    lastCalibrated_.reset();
    lastNormalised_.reset();
    emit changed();
}

void LiveStability::forgetDerived()
{
    // raw_ keeps its window: only the two values the board recomputes start again.
    calibrated_.clear();
    normalised_.clear();
    lastCalibrated_.reset();
    lastNormalised_.reset();
    emit changed();
}

void LiveStability::rangeChanged()
{
    // Not a number yet (the operator is typing): no span, no percentages.
    const auto zero = core::numtext::parseNumber(m_.form().text(kZero));
    const auto full = core::numtext::parseNumber(m_.form().text(kFull));
    const double nan = std::nan("");
    calibrated_.setRange(zero.value_or(nan), full.value_or(nan));
    emit changed();
}

int LiveStability::calibratedDecimals() const
{
    const QString pattern = m_.form().currentText(kFactoryDecimals);
    if (pattern.isEmpty())
        return kDefaultDecimals;
    const int point = pattern.indexOf(QLatin1Char('.'));
    // The decimals are counted after the point. "0.000" gives 3, "0" (no point) gives 0, and no
    // selection gives the default of 3.
    return point < 0 ? 0 : int(pattern.size() - point - 1);
}

StabilityLabel LiveStability::label() const
{
    return calibrated_.label(calibratedDecimals());
}

LiveStability::Collected LiveStability::pointValue(const QString &shown) const
{
    // Example: a last normalised 50000.04 formats to "50000.0". A shown "50000.0" matches, so a
    // full window stores its mean. A typed-over or "ERR" text does not match and is stored as
    // shown, counted as one reading.
    const bool showsLatest = lastNormalised_
                             && core::numtext::formatPattern(*lastNormalised_, kNormalisedPattern) == shown;
    if (!showsLatest || !normalised_.isFull())
        return {shown, 1};
    return {core::numtext::formatPattern(*normalised_.mean(), kNormalisedPattern), normalised_.count()};
}

LiveStability::Collected LiveStability::rawValue(const QString &freshRead) const
{
    // A copy takes the fresh read as its newest entry, so raw_ itself is unchanged, while the
    // stored mean includes that read.
    StabilityJudge window = raw_;
    window.addReadingText(freshRead);
    if (!window.isFull())
        return {freshRead, 1};
    // Stored with the precision of the board's own float, as a read gives it.
    return {core::numtext::floatText(*window.mean()), window.count()};
}

LiveStability::Collected LiveStability::rawWindowValue() const
{
    if (!raw_.isFull())
        return {raw_.count() > 0 ? core::numtext::floatText(m_.live().lastReading().raw.value_or(0.0)) : QString(), 1};
    return {core::numtext::floatText(*raw_.mean()), raw_.count()};
}

std::optional<double> LiveStability::calibratedForRange() const
{
    // A full window's mean, or else the last calibrated reading, which may be empty.
    if (calibrated_.isFull())
        return calibrated_.mean();
    return lastCalibrated_;
}

int LiveStability::stabilityWaitMs() const
{
    // Example: a window of 10 at an interval of 500 ms gives 2 x 10 x 500 = 10000 ms, below the
    // minimum, so the wait is 30000 ms.
    return std::max(kMinStabilityWaitMs, 2 * settings().window * CalibrationMode::kLiveIntervalMs);
}

bool LiveStability::readyToCollect()
{
    if (m_.calibration().isLive())
        return true;
    // No board command here either; the status line says why.
    m_.status(needsCalibrationMode());
    return false;
}

bool LiveStability::collect(const QString &event, const CollectSteps &steps, const CollectEntry &entry)
{
    if (!readyToCollect())
        return false;
    // A refused identity or startChange returns before the journal, so no entry is written for it.
    if (!m_.identity().confirm())
        return false;
    if (!m_.startChange(event, {}))
        return false;
    Consent consent;
    // Set from the light up front so the note records it even when steps never reach pass().
    consent.stable = isStable();
    Collected collected;
    const bool ok = steps(consent, collected);
    // The journal entry is written whatever steps returned. addToNote inserts the consent keys
    // after entry's data, replacing any of the same name.
    QJsonObject data = entry(ok, collected);
    addToNote(data, consent, collected);
    m_.note(event, data);
    return ok;
}

QString LiveStability::unstableQuestion(const Request &request) const
{
    QString state;
    // An Unstable intent reports the spread with the calibrated decimals, and as a percent when
    // the judge gives one. Any other intent is reported as the window filling, count out of
    // window.
    if (calibrated_.intent() == StabilityIntent::Unstable) {
        state = model::Tr::tr("最近 %1 个读数的校准值波动 %2")
                    .arg(calibrated_.count())
                    .arg(QString::number(calibrated_.spread().value_or(0.0), 'f', calibratedDecimals()));
        if (const auto pct = calibrated_.spreadPercent())
            state += QStringLiteral(" (%1%)").arg(QString::number(*pct, 'f', 3));
    } else {
        state = model::Tr::tr("读数不足 %1/%2").arg(calibrated_.count()).arg(settings().window);
    }
    return model::Tr::tr(
               "读数尚未稳定（%1）。\n立即采集将存入最新的%2 %3。\n等待读数稳定后再采集（最多 %4 秒），还是立即采集？")
        .arg(state, request.quantity, request.latest.text)
        .arg(stabilityWaitMs() / 1000);
}

LiveStability::WaitEnd LiveStability::waitUntilStable(const QString &caption)
{
    core::WaitService &wait = m_.wait();
    const int limit = stabilityWaitMs();
    const qint64 start = wait.nowMs();
    const QString text = model::Tr::tr("%1：正在等待读数稳定（最多 %2 秒）…").arg(caption).arg(limit / 1000);
    WaitEnd end = WaitEnd::TimedOut;
    // Each pass checks stability first, so a window already stable ends without a read. Next the
    // operator may cancel, then the limit ends the wait as TimedOut, the initial value. Only after
    // that come a pause and one tick, whose reading reaches the windows through onReading.
    for (;;) {
        if (calibrated_.isStable()) {
            end = WaitEnd::Stable;
            break;
        }
        // Clamped so the progress given to keepWaiting never passes its limit.
        const qint64 elapsed = std::min<qint64>(wait.nowMs() - start, limit);
        if (!m_.op().keepWaiting(text, int(elapsed), limit)) {
            end = WaitEnd::Cancelled;
            break;
        }
        if (elapsed >= limit)
            break;
        // The live readings, as the timer would take them: the operation
        // holds the timer, and the light follows these.
        wait.sleepMs(CalibrationMode::kLiveIntervalMs);
        if (!m_.live().tick()) {
            end = WaitEnd::ReadFailed;
            break;
        }
    }
    // Runs on every way out of the loop, including stable and failed reads.
    m_.op().endWait();
    return end;
}

LiveStability::Outcome LiveStability::gate(const Request &request)
{
    Outcome out;
    Consent &c = out.consent;
    c.stable = calibrated_.isStable();
    if (c.stable) {
        // settled(false): the window holds only the timer's readings, none taken by the collect
        // itself.
        out.collected = request.settled(false);
    } else {
        enum Answer { Wait, Latest, Cancel };
        // The answer is the index of the chosen button, in the order of the Answer enum. Any index
        // other than Wait or Latest falls to the cancel branch.
        const int answer = m_.op().choose(
            unstableQuestion(request),
            {model::Tr::tr("等待稳定"), model::Tr::tr("存入 %1").arg(request.latest.text), model::Tr::tr("取消")});
        if (answer == Latest) {
            c.confirmedUnstable = true;
            out.collected = request.latest;
        } else if (answer == Wait) {
            c.waited = true;
            switch (waitUntilStable(request.caption)) {
            case WaitEnd::Stable:
                c.stable = true;
                // settled(true) tells the request that the window now holds readings this wait
                // took itself.
                out.collected = request.settled(true);
                break;
            case WaitEnd::TimedOut:
                // A timeout and a failed read end through stop(), which resets the progress and
                // warns. A cancel only sets the status line.
                c.go = false;
                session::stop(m_, model::Tr::tr("%1：等待 %2 秒后读数仍未稳定，未采集，未写入板卡。")
                                      .arg(request.caption)
                                      .arg(stabilityWaitMs() / 1000));
                return out;
            case WaitEnd::Cancelled:
                c.go = false;
                m_.status(model::Tr::tr("%1：已停止等待，未采集，未写入板卡。").arg(request.caption));
                return out;
            case WaitEnd::ReadFailed:
                c.go = false;
                session::stop(m_,
                              model::Tr::tr("%1：等待读数稳定时读取失败，未采集，未写入板卡。").arg(request.caption));
                return out;
            }
        } else {
            c.go = false;
            m_.status(model::Tr::tr("%1：未采集，未写入板卡。").arg(request.caption));
            return out;
        }
    }
    // The range check follows any of the ways to a value and runs only when the request asks. A
    // refusal keeps collected but sets go to false, so pass() drops it.
    if (request.checkRange && !confirmRange(c)) {
        c.go = false;
        m_.status(model::Tr::tr("%1：未采集，未写入板卡。").arg(request.caption));
    }
    return out;
}

bool LiveStability::pass(const Request &request, Consent &consent, Collected &collected)
{
    const Outcome outcome = gate(request);
    consent = outcome.consent;
    // collected is overwritten only when go holds, so a refused gate leaves the caller's value as
    // it was. consent is always copied.
    if (!consent.go)
        return false;
    collected = outcome.collected;
    return true;
}

bool LiveStability::confirmRange(Consent &c)
{
    // Without a span or a calibrated value there is nothing to compare, so the collect goes on
    // without asking.
    if (!calibrated_.hasSpan())
        return true;
    const auto value = calibratedForRange();
    if (!value)
        return true;
    // Noise within the band around the zero or the full scale is no reason
    // to ask: the points at the ends of the range sit there on purpose.
    const auto pct = calibrated_.percentOfRange(*value);
    const double tolerance = calibrated_.settings().bandPercent;
    // Example: a band of 1 allows -1% to 101%, so a value at 101.5% of the span asks. A
    // percentOfRange with no result never counts as outside.
    c.outsideRange = pct && (*pct < -tolerance || *pct > 100.0 + tolerance);
    if (!c.outsideRange)
        return true;
    const QString pattern = m_.form().currentText(kFactoryDecimals);
    // Shown with the factory decimal pattern, or with three decimals when none is selected,
    // matching calibratedDecimals' default.
    const QString shown = core::numtext::formatPattern(*value, pattern.isEmpty() ? QStringLiteral("0.000") : pattern);
    if (!m_.op().ask(
            model::Tr::tr("校准值 %1 超出校准范围（%2%），仍要采集吗？").arg(shown, QString::number(*pct, 'f', 1))))
        return false;
    c.confirmedOutsideRange = true;
    return true;
}

void LiveStability::confirmCollected(const QString &button, const Collected &collected)
{
    m_.status(collectedText(button, collected));
    m_.holdStatus();
}

void LiveStability::addToNote(QJsonObject &note, const Consent &consent, const Collected &collected)
{
    note.insert(QStringLiteral("stable"), consent.stable);
    note.insert(QStringLiteral("waitedForStability"), consent.waited);
    note.insert(QStringLiteral("confirmedUnstable"), consent.confirmedUnstable);
    note.insert(QStringLiteral("outsideRange"), consent.outsideRange);
    note.insert(QStringLiteral("confirmedOutsideRange"), consent.confirmedOutsideRange);
    // The readings count goes into every entry, 1 for a single shown or read value.
    note.insert(QStringLiteral("readings"), collected.readings);
}

} // namespace model
