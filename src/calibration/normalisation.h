#pragma once

#include <QObject>

struct AppContext;
class QLineEdit;

// The normalisation pair of `Frame9`: "采集L"/"采集H" store the board's
// present raw ADC value as the zero or full-scale collected value and write
// all four values of the frame, in calibration mode only.
class Normalisation : public QObject {
    Q_OBJECT
public:
    static constexpr int kLiveRawAddress = 101;

    Normalisation(AppContext &ctx, QObject *parent = nullptr);

    void collectLow();  // "采集L" -> `Text_gyhcjl`
    void collectHigh(); // "采集H" -> `Text_gyhcjh`

private:
    void collect(QLineEdit *target);

    AppContext &ctx;
};
