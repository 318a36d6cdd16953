/*
 * Keeps three StabilityJudges, for the calibrated, normalised and raw live values, all fed from
 * each LiveMeasurement reading, and turns their state into what a collect needs. The calibration
 * timer switching on restarts every window. The zero and full-scale fields set the range of the
 * calibrated judge only, and the factory decimal list sets the label's decimals. Before a collect,
 * confirmCollect asks the operator about an unstable reading or a value outside the range.
 * pointValue or rawValue then give the value to store, which is the window's mean once the window
 * is full, and addToNote records both in the point's note. Each change of state emits changed.
 */
#include "model/live_stability.h"

#include "model/board_model.h"
#include "model/calibration_mode.h"
#include "model/control_names.h"
#include "model/operator.h"
#include "text/number_text.h"

#include <QSettings>

#include <cmath>

namespace model {

namespace {

const QString kZero = QStringLiteral("Text_dsl");
const QString kFull = QStringLiteral("Text_dsh");
const QString kFactoryDecimals = QStringLiteral("ComboBox_fdp");
// The normalised value's display, which is also what a point stores.
const QString kNormalisedPattern = QStringLiteral("0.0");
constexpr int kDefaultDecimals = 3;

} // namespace

// Absent keys keep their defaults silently; a present but invalid value keeps the default and adds
// a message to problems when one is given. The window must be a whole number within the bounds, so
// "6.5" or "1" fall back to 6. zeroSpanBand is not read here.
StabilitySettings stabilitySettingsFrom(const QSettings &settings, QStringList *problems)
{
    StabilitySettings s;
    auto complain = [problems](const char *key, const QString &text, const QString &expected, const QString &used) {
        if (problems)
            problems->append(QStringLiteral("设置“%1”的值“%2”无效（应为%3），使用默认值 %4。")
                                 .arg(QLatin1String(key), text, expected, used));
    };

    if (settings.contains(QLatin1String(kStabilityReadingsKey))) {
        const QString text = settings.value(QLatin1String(kStabilityReadingsKey)).toString();
        const auto n = numtext::parseNumber(text);
        if (n && *n == std::floor(*n) && *n >= StabilitySettings::kMinWindow && *n <= StabilitySettings::kMaxWindow)
            s.window = int(*n);
        else
            complain(kStabilityReadingsKey, text,
                     QStringLiteral(" %1 到 %2 的整数")
                         .arg(StabilitySettings::kMinWindow)
                         .arg(StabilitySettings::kMaxWindow),
                     QString::number(StabilitySettings::kDefaultWindow));
    }
    if (settings.contains(QLatin1String(kStabilityBandKey))) {
        const QString text = settings.value(QLatin1String(kStabilityBandKey)).toString();
        const auto band = numtext::parseNumber(text);
        // A band of 0 would call only identical readings stable; beyond the
        // whole span it would call anything stable.
        if (band && *band > 0.0 && *band <= 100.0)
            s.bandPercent = *band;
        else
            complain(kStabilityBandKey, text, QStringLiteral("大于 0、不超过 100 的百分数"),
                     QString::number(StabilitySettings::kDefaultBandPercent));
    }
    return s;
}

LiveStability::LiveStability(BoardModel &m, QObject *parent) : QObject(parent), m_(m)
{
    connect(&m_.live(), &LiveMeasurement::readingTaken, this, &LiveStability::onReading);
    // Switching on clears the windows so readings from before the mode never count. Switching off
    // only notifies, and the windows keep their readings.
    connect(&m_.calibration().timer(), &ReaderTimer::enabledChanged, this, [this](bool on) {
        if (on)
            restart();
        else
            emit changed();
    });
    m_.form().onChange(kZero, [this] { rangeChanged(); });
    m_.form().onChange(kFull, [this] { rangeChanged(); });
    m_.form().onChange(kFactoryDecimals, [this] { emit changed(); });
    // Called once here so the calibrated judge starts with the range the fields hold already.
    rangeChanged();
}

QString LiveStability::needsCalibrationMode()
{
    return QStringLiteral("请先打开校准使能。");
}

QString LiveStability::collectedText(const QString &button, const Collected &collected)
{
    QString text = QStringLiteral("%1：已写入 %2").arg(button, collected.text);
    // A single reading means the shown value was stored as it was, so no average is mentioned.
    if (collected.readings > 1)
        text += QStringLiteral("（%1 个读数的平均值）").arg(collected.readings);
    return text;
}

void LiveStability::setSettings(const StabilitySettings &settings)
{
    for (StabilityJudge *judge : {&calibrated_, &normalised_, &raw_})
        judge->setSettings(settings);
    emit changed();
}

void LiveStability::onReading(const LiveMeasurement::Reading &reading)
{
    auto feed = [](StabilityJudge &judge, const std::optional<double> &value) {
        if (value)
            judge.addReading(*value);
        else
            judge.addFailure();
    };
    feed(calibrated_, reading.calibrated);
    feed(normalised_, reading.normalised);
    feed(raw_, reading.raw);
    // A failed read stores nullopt here, so calibratedForRange and pointValue also see the
    // failure.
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

// Only the calibrated and normalised windows are emptied; the raw window keeps its readings.
void LiveStability::forgetDerived()
{
    calibrated_.clear();
    normalised_.clear();
    lastCalibrated_.reset();
    lastNormalised_.reset();
    emit changed();
}

void LiveStability::rangeChanged()
{
    // Not a number yet (the operator is typing): no span, no percentages.
    const auto zero = numtext::parseNumber(m_.form().text(kZero));
    const auto full = numtext::parseNumber(m_.form().text(kFull));
    // NaN for an unparsable field makes setRange drop the span, so the judge falls back to the
    // absolute band.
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
    // Counts the characters after the point: "0.000" gives 3, "##0" gives 0, and an empty list
    // item gives the default of 3.
    return point < 0 ? 0 : int(pattern.size() - point - 1);
}

StabilityLabel LiveStability::label() const
{
    return calibrated_.label(calibratedDecimals());
}

LiveStability::Collected LiveStability::pointValue(const QString &shown) const
{
    // The mean replaces the shown text only when the field still shows the latest normalised
    // reading in the "0.0" pattern and the window is full. Text the operator changed is stored as
    // shown, with a count of 1.
    const bool showsLatest
        = lastNormalised_ && numtext::formatPattern(*lastNormalised_, kNormalisedPattern) == shown;
    if (!showsLatest || !normalised_.isFull())
        return {shown, 1};
    return {numtext::formatPattern(*normalised_.mean(), kNormalisedPattern), normalised_.count()};
}

LiveStability::Collected LiveStability::rawValue(const QString &freshRead) const
{
    // The copy lets the fresh read extend a throwaway window while raw_ stays as it is. If the
    // fresh read is "ERR", the copy empties, and the fresh text is returned with a count of 1.
    StabilityJudge window = raw_;
    window.addReadingText(freshRead);
    if (!window.isFull())
        return {freshRead, 1};
    // Stored with the precision of the board's own float, as a read gives it.
    return {numtext::floatText(*window.mean()), window.count()};
}

std::optional<double> LiveStability::calibratedForRange() const
{
    // A full window gives its mean; otherwise the latest reading is used, which is nullopt after a
    // failed read.
    if (calibrated_.isFull())
        return calibrated_.mean();
    return lastCalibrated_;
}

LiveStability::Consent LiveStability::confirmCollect(bool checkRange)
{
    Consent c;
    // Stability is asked about first: declining it sets go to false and returns before the range
    // is checked.
    c.stable = calibrated_.isStable();
    if (!c.stable) {
        if (!m_.op().ask(tr("读数尚未稳定，仍要采集吗？"))) {
            c.go = false;
            return c;
        }
        c.confirmedUnstable = true;
    }
    if (!checkRange || !calibrated_.hasSpan())
        return c;
    const auto value = calibratedForRange();
    if (!value)
        return c;
    // Noise within the band around the zero or the full scale is no reason
    // to ask: the points at the ends of the range sit there on purpose.
    const auto pct = calibrated_.percentOfRange(*value);
    // The band in percent widens both ends: with 0.02 a value from -0.02 % to 100.02 % of the
    // range counts as inside.
    const double tolerance = calibrated_.settings().bandPercent;
    c.outsideRange = pct && (*pct < -tolerance || *pct > 100.0 + tolerance);
    if (!c.outsideRange)
        return c;
    const QString pattern = m_.form().currentText(kFactoryDecimals);
    // Without a factory decimal item the value shows with three decimals.
    const QString shown = numtext::formatPattern(*value, pattern.isEmpty() ? QStringLiteral("0.000") : pattern);
    if (!m_.op().ask(tr("校准值 %1 超出校准范围（%2%），仍要采集吗？").arg(shown, QString::number(*pct, 'f', 1)))) {
        c.go = false;
        return c;
    }
    c.confirmedOutsideRange = true;
    return c;
}

void LiveStability::addToNote(QJsonObject &note, const Consent &consent, const Collected &collected)
{
    note.insert(QStringLiteral("stable"), consent.stable);
    note.insert(QStringLiteral("confirmedUnstable"), consent.confirmedUnstable);
    note.insert(QStringLiteral("outsideRange"), consent.outsideRange);
    note.insert(QStringLiteral("confirmedOutsideRange"), consent.confirmedOutsideRange);
    // The count is 1 when a single value was stored, or the window size when its mean was stored.
    note.insert(QStringLiteral("readings"), collected.readings);
}

} // namespace model
