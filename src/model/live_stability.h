#pragma once

#include "model/live_measurement.h"
#include "model/stability.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace model {

class BoardModel;

// The settings behind the stability light: how many readings make the
// window and how wide the band is (percent of the calibration span).
inline constexpr char kStabilityReadingsKey[] = "stability/readings";
inline constexpr char kStabilityBandKey[] = "stability/bandPercent";

// Reads the two settings. A missing key gives its default quietly; a value
// that is no number, or lies outside what the judge accepts, gives the
// default too and one line in problems for the operator.
StabilitySettings stabilitySettingsFrom(const QSettings &settings, QStringList *problems);

// Whether the live values have settled, and what a collect stores, while
// calibration mode reads them twice a second.
//
// Three windows of the same length follow the live readings: the
// calibrated value (the light the operator watches, and the value the
// calibration range is held against), the normalised value (what a
// linearisation point stores) and the raw ADC value (what a normalisation
// collect stores). A collect stores the mean of its window once the window
// is full; while it is still filling (just after switching on, or after a
// failed read) the mean of a value that may still be moving would lag
// behind it, so the latest reading is stored, as the display shows it.
//
// The windows start afresh whenever the live readings (re)start: switching
// calibration mode on, the end of a collect's pause, the end of applying
// hardware parameters. Each of these changes what the board computes, so
// readings from before say nothing about the value now.
class LiveStability : public QObject {
    Q_OBJECT
public:
    // A collect's value: its text as it goes into the field, and how many
    // readings it is the mean of (1: one reading as it was shown or read).
    struct Collected {
        QString text;
        int readings = 1;
    };

    // What the operator was asked before a collect and answered. go is false
    // when the operator declined: nothing may be written.
    struct Consent {
        bool go = true;
        bool stable = false;
        bool confirmedUnstable = false;
        bool outsideRange = false;
        bool confirmedOutsideRange = false;
    };

    explicit LiveStability(BoardModel &m, QObject *parent = nullptr);

    void setSettings(const StabilitySettings &settings);
    const StabilitySettings &settings() const { return calibrated_.settings(); }

    // The judge of the calibrated value (the light).
    const StabilityJudge &light() const { return calibrated_; }
    bool isStable() const { return calibrated_.isStable(); }
    // The light's text, with the calibrated value's display decimals.
    StabilityLabel label() const;

    // The value a linearisation point stores, given the normalised value's
    // text as shown. When the shown text is not the latest reading's (it
    // was typed over, or the read failed and it shows "ERR"), the shown
    // text is what the operator sees and what is stored.
    Collected pointValue(const QString &shown) const;
    // The raw value a normalisation collect stores, given the raw ADC
    // value's text its own read just brought ("ERR" on failure). That read
    // is the newest reading of the window.
    Collected rawValue(const QString &freshRead) const;

    // Asks the operator before a collect while the light does not show
    // "稳定" and, with checkRange, while the calibrated value lies outside
    // the calibration range by more than the band.
    Consent confirmCollect(bool checkRange);

    // The board computes its normalised and calibrated values anew (the
    // normalisation pair was written): their windows start again.
    void forgetDerived();

    // The keys a collect's journal entry gets from its consent and value.
    static void addToNote(QJsonObject &note, const Consent &consent, const Collected &collected);

    // "请先打开校准使能。"
    static QString needsCalibrationMode();
    // A collect's confirmation in the status line: "采集2：已写入 50000.0",
    // and how many readings the value is the mean of.
    static QString collectedText(const QString &button, const Collected &collected);

signals:
    // The light or its windows changed (a reading, a restart, the range).
    void changed();

private:
    void onReading(const LiveMeasurement::Reading &reading);
    void restart();
    void rangeChanged();
    int calibratedDecimals() const;
    std::optional<double> calibratedForRange() const;

    BoardModel &m_;
    StabilityJudge calibrated_;
    StabilityJudge normalised_;
    StabilityJudge raw_;
    std::optional<double> lastCalibrated_;
    std::optional<double> lastNormalised_;
};

} // namespace model
