#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace model {

class BoardModel;

// One tick of the live measurement: the values as numbers (nothing where a
// read failed or the value is not shown) and as "输出信息" shows them.
struct LiveReading {
    // When it was taken, on the clock of the model's waits (milliseconds).
    qint64 timeMs = 0;
    // The board's raw ADC value, its calibrated and its normalised value.
    std::optional<double> raw;
    std::optional<double> calibrated;
    std::optional<double> normalised;
    // The input derived from the raw value: millivolts, and percent of the
    // ADC input range (the true value, also above 100).
    std::optional<double> millivolts;
    std::optional<double> percent;
    // The tool's loop current in mA; nothing in calibration mode, where its
    // ammeter does not run.
    std::optional<double> loopCurrent;
    // The calibrated value's unit (the calibration unit's item), empty when
    // the board's unit was not read.
    QString unit;
    // The stability light after this reading, and the spread of its window
    // (largest minus smallest calibrated value; nothing without readings).
    bool stable = false;
    std::optional<double> spread;

    // The texts as shown: "123456", "50.001", "50000.0", "2.167mV", "23.1%".
    struct Shown {
        QString raw;
        QString calibrated;
        QString normalised;
        QString millivolts;
        QString percent;
        QString loopCurrent;
    };
    Shown shown;
};

// The live measurement of calibration mode: "校准使能" switches the mode
// (on: the board into configuration mode and the live values read twice a
// second in place of the tool-ammeter display; off: out again), each tick
// reads the raw ADC, calibrated and normalised values, and every change of
// the raw value derives the input in millivolts and as percent of the ADC
// range.
class LiveMeasurement : public QObject {
    Q_OBJECT
public:
    using Reading = LiveReading;

    explicit LiveMeasurement(BoardModel &m, QObject *parent = nullptr);

    // Whether calibration mode is on (the mode itself says so).
    bool isOn() const;

    // The "校准使能" click: switches the mode on or off.
    void toggle();
    // Ends calibration mode on the window's side only, as read all, write
    // all and the DAC calibration do at their start: the live readings stop,
    // the button returns to the face colour, the ammeter reader starts.
    // Nothing is sent to the board and the normalisation frame stays as it is.
    void endSilently();

    // One live tick: the three reads, judged by the stability light, then
    // given as readingTaken(). True when the tool answered.
    bool tick();
    // The raw value's change: millivolts, percent, bar and label.
    void updateDerived();
    // Empties the raw value without deriving anything from it.
    void clearRaw();
    // Empties every live value of "输出信息" (raw, calibrated, normalised,
    // millivolts, percent): once the tool is gone they would only look live.
    void clearValues();

    const LiveReading &lastReading() const { return last_; }

signals:
    // A tick read the live values.
    void readingTaken(const model::LiveReading &reading);

private:
    void switchOn();
    void switchOff();

    BoardModel &m_;
    // The reading of the values the tick just showed.
    LiveReading shownReading(const QString &raw, const QString &calibrated, const QString &normalised) const;

    LiveReading last_;
    bool clearing_ = false;
};

} // namespace model
