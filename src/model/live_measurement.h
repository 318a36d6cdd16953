#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace model {

class BoardModel;

// The live measurement of calibration mode: "校准使能" switches the mode
// (on: the board into configuration mode and the live values read twice a
// second in place of the tool-ammeter display; off: out again), each tick
// reads the raw ADC, calibrated and normalised values, and every change of
// the raw value derives the input in millivolts and as percent of the ADC
// range.
class LiveMeasurement : public QObject {
    Q_OBJECT
public:
    // The values of one tick as numbers (nothing where the read failed).
    struct Reading {
        std::optional<double> raw;
        std::optional<double> calibrated;
        std::optional<double> normalised;
    };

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

    // One live tick: the three reads. True when the tool answered.
    bool tick();
    // The raw value's change: millivolts, percent, bar and label.
    void updateDerived();
    // Empties the raw value without deriving anything from it.
    void clearRaw();
    // Empties every live value of "输出信息" (raw, calibrated, normalised,
    // millivolts, percent): once the tool is gone they would only look live.
    void clearValues();

    const Reading &lastReading() const { return last_; }

signals:
    // A tick read the live values.
    void readingTaken(const model::LiveMeasurement::Reading &reading);

private:
    void switchOn();
    void switchOff();

    BoardModel &m_;
    Reading last_;
    bool clearing_ = false;
};

} // namespace model
