#pragma once

#include "model/live/live_measurement.h"
#include "model/live/stability.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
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
// collect stores). A collect stores the mean of its window while the light
// shows "稳定"; otherwise (the value moves, or the window is still filling
// just after switching on or a failed read) the operator chooses between
// waiting for stability and storing the latest reading, as the display
// shows it (gate()).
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
    // when nothing may be written.
    struct Consent {
        bool go = true;
        // The light showed "稳定" when the value was taken (at once, or
        // after the collect waited for it).
        bool stable = false;
        bool waited = false;
        // The light did not, and the operator chose to store the latest
        // reading.
        bool confirmedUnstable = false;
        bool outsideRange = false;
        bool confirmedOutsideRange = false;
    };

    // What a collect asks the gate for.
    struct Request {
        QString caption;  // "采集2", "采集L": the button, for the texts
        QString quantity; // what is stored, as the question names it
        // The newest reading, as it would be stored on its own.
        Collected latest;
        // What is stored once the light shows "稳定" (the window's mean);
        // waited: the collect waited for it, reading the live values itself.
        std::function<Collected(bool waited)> settled;
        // Whether the calibrated value is held against the calibration range.
        bool checkRange = false;
    };
    struct Outcome {
        Consent consent;
        Collected collected;
    };

    // How long a collect waits at most for the light to show "稳定": at
    // least 30 s, and twice the window's own length.
    static constexpr int kMinStabilityWaitMs = 30000;
    int stabilityWaitMs() const;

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
    // The mean of the raw values the live readings brought (after a collect
    // waited for them to settle); the latest one while the window is not full.
    Collected rawWindowValue() const;

    // The first step of every collect: calibration mode must be on with its
    // live readings running; otherwise the status line says so, and false.
    bool readyToCollect();

    // A collect from its first step to its journal entry, the same for every
    // collect: calibration mode must be on (readyToCollect()) and the board
    // the one the operator confirmed, or nothing happens. Then steps run;
    // they pass the gate (pass()) before anything is written and fill in
    // what the operator consented to and the value collected. Whatever the
    // outcome, the journal gets `event` with entry's data (given the outcome
    // and the value) and the consent (addToNote()). The outcome of steps.
    using CollectSteps = std::function<bool(Consent &consent, Collected &collected)>;
    using CollectEntry = std::function<QJsonObject(bool ok, const Collected &collected)>;
    bool collect(const QString &event, const CollectSteps &steps, const CollectEntry &entry);

    // The gate of every collect, once its newest reading is known. While
    // the light shows "稳定" the settled value goes on. Otherwise the
    // operator is shown the spread and the latest reading and chooses:
    // wait for stability (the default: the collect reads the live values
    // itself until the light shows "稳定", for at most stabilityWaitMs(),
    // and the operator may cancel), store the latest reading, or cancel.
    // The mean of a window that is not stable is never stored: it would
    // blend readings from before and after a change of the input. Then,
    // with checkRange, a calibrated value outside the calibration range by
    // more than the band asks once more. When nothing may be written
    // (consent.go false), the status line or a message has said why.
    Outcome gate(const Request &request);
    // gate() for a collect's steps: consent and collected take its outcome;
    // false when nothing may be written.
    bool pass(const Request &request, Consent &consent, Collected &collected);

    // A tick's reading goes into the windows (the live measurement gives
    // each one here before it tells anybody else of it).
    void onReading(const LiveReading &reading);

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
    // Shows the confirmation and keeps it in the status line while the live
    // readings go on, until the operator's next operation.
    void confirmCollected(const QString &button, const Collected &collected);

signals:
    // The light or its windows changed (a reading, a restart, the range).
    void changed();

private:
    enum class WaitEnd { Stable, TimedOut, Cancelled, ReadFailed };
    WaitEnd waitUntilStable(const QString &caption);
    QString unstableQuestion(const Request &request) const;
    bool confirmRange(Consent &consent);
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
