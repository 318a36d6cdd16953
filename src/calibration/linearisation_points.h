#pragma once

#include <QObject>

#include <array>

struct AppContext;
class QLineEdit;
class QPushButton;

// The linearisation points of step 7.1: the number of points, the standard
// values spread over the calibration range (moved onto the Pt100 10 Ω grid
// for the temperature type), the output range following the calibration
// range, the Pt100 tooltips, and collecting a point in calibration mode.
class LinearisationPoints : public QObject {
    Q_OBJECT
public:
    static constexpr int kPoints = 5;
    static constexpr int kStandardAddress = 33;  // + 4 * i
    static constexpr int kCollectedAddress = 53; // + 4 * i
    static constexpr int kPauseAfterCollectMs = 300;

    LinearisationPoints(AppContext &ctx, QObject *parent = nullptr);

    // `ComboBox_num` selection and "均分点": row enabling and the division.
    void pointCountChosen();
    // `Text_dsl` / `Text_dsh` changed: division, output range, Pt100.
    void rangeChanged();
    // "采集1" … "采集5" (index 0..4).
    void collect(int index);
    // The tooltip of standard field index for the temperature type.
    void updateTooltip(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void enableRows(int n);
    void divideEvenly(int n);
    void moveOntoPt100Grid(int n);
    bool temperatureType() const;

    AppContext &ctx;
    std::array<QLineEdit *, kPoints> standard_{};
    std::array<QLineEdit *, kPoints> collected_{};
    std::array<QPushButton *, kPoints> collectButtons_{};
    bool correctingCount_ = false;
};
