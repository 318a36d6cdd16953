#pragma once

#include <QObject>

struct AppContext;

// Calibration mode and the live measurement on the transmitter page.
//
// "校准使能" (`Command_jz_en`) switches the mode: on, the board is put into
// its configuration mode and `Timer_adc` reads its raw ADC, calibrated and
// normalised values twice a second in place of the tool-ammeter display;
// off, the board leaves configuration mode and `Timer_amp` takes over
// again. The mode is on exactly while `Timer_adc` is enabled; the button is
// green meanwhile. Every change of `Text_adc` recomputes the input in
// millivolts and as percent of the ADC range.
class LiveMeasurement : public QObject {
    Q_OBJECT
public:
    explicit LiveMeasurement(AppContext &ctx, QObject *parent = nullptr);

    // Whether calibration mode is on (`Timer_adc` enabled).
    bool isOn() const;

    // The "校准使能" click: switches the mode on or off.
    void toggle();

    // Ends calibration mode on the window's side only, as read all, write
    // all and the DAC calibration do at their start: `Timer_adc` stops, the
    // button returns to the face colour, `Timer_amp` starts. Nothing is sent
    // to the board and the normalisation frame is left as it is.
    void endSilently();

    // One `Timer_adc` tick: the three live reads; false when all three
    // failed.
    bool tick();

    // The `Text_adc` change: millivolts, percent, bar and label.
    void updateDerived();

private:
    void switchOn();
    void switchOff();

    AppContext &ctx_;
};
