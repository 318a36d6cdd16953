#pragma once

#include "model/production/line_runner.h"

#include <QFrame>
#include <QTimer>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

// One station of the line at a glance: its name and port, the board's ID,
// the step (n/m and its name), the live value with the stability light,
// and the state in large colour (合格 green, 不合格 red, 未完成 amber);
// "开始" and "停止" for this station alone.
//
// The runner may tell a station's changes far more often than anyone can
// read them: the tile shows the first change at once and then at most one
// every kMinIntervalMs, always ending on the latest.
class StationTile : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMinIntervalMs = 200;

    StationTile(const model::production::StationSpec &spec, int station, QWidget *parent = nullptr);

    int station() const { return station_; }
    // The station's latest status; shown now or within kMinIntervalMs.
    void setStatus(const model::production::StationStatus &status);
    // What the tile shows (the latest status once the throttle has passed).
    const model::production::StationStatus &shown() const { return shown_; }
    // How often the tile has been drawn anew from a status.
    int refreshes() const { return refreshes_; }
    // Whether a status waits to be shown.
    bool pending() const { return pending_.has_value(); }

    // Whether the line may start or stop this station now.
    void setControls(bool canStart, bool canStop);
    QPushButton *startButton() const { return start_; }
    QPushButton *stopButton() const { return stop_; }

    // The board's ID from a barcode scanner (keyboard input ending with
    // Enter) for this station; answer is called once, with nothing when the
    // station stops first (forgetScan).
    void askScan(std::function<void(std::optional<QString>)> answer);
    void forgetScan();
    bool scanning() const { return bool(scanAnswer_); }
    QLineEdit *scanField() const { return scan_; }

    // The words and colours of a state (the tile's large text).
    static QString stateText(model::production::StationState state);
    static QString stateColour(model::production::StationState state);
    // A step's name for the operator ("as-left": "校准后校验").
    static QString stepTitle(const QString &stepKey);

signals:
    void startClicked(int station);
    void stopClicked(int station);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void draw(const model::production::StationStatus &status);
    void answerScan();

    int station_;
    model::production::StationSpec spec_;
    model::production::StationStatus shown_;
    std::optional<model::production::StationStatus> pending_;
    QTimer throttle_;
    int refreshes_ = 0;

    QLabel *name_ = nullptr;
    QLabel *port_ = nullptr;
    QLabel *boardId_ = nullptr;
    QLabel *step_ = nullptr;
    QLabel *live_ = nullptr;
    QLabel *light_ = nullptr;
    QLabel *state_ = nullptr;
    QLabel *text_ = nullptr;
    QLineEdit *scan_ = nullptr;
    QPushButton *start_ = nullptr;
    QPushButton *stop_ = nullptr;
    std::function<void(std::optional<QString>)> scanAnswer_;
};

} // namespace ui
