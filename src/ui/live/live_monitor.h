#pragma once

#include <QObject>
#include <QPointer>

class QFrame;
class QLabel;
class QSettings;
class QToolButton;
class QWidget;

namespace model {
class BoardModel;
}

namespace ui {

class TrendPlot;

// The live trend and the stability light of the transmitter page.
//
// The page's only free room lies in the bottom row, between "全部写入保存"
// and "关闭软件", right below the collect buttons: it takes a compact trend
// (the last two minutes of the calibrated value and the loop current) and
// the light ("稳定", "不稳定 波动 …", "等待读数 k/N"), which shows while
// calibration mode is on. A click on the compact trend opens the full
// trend (pause, zoom, figures) over the set-up steps 1 to 6, which are not
// needed while points are collected; "收起" closes it again.
//
// The widgets are made with the page, before the window records its design
// layout, so the layout scaling places and sizes them like every control.
class LiveMonitor : public QObject {
    Q_OBJECT
public:
    // Adds the widgets to the transmitter page at their design places.
    explicit LiveMonitor(QWidget *page, QObject *parent = nullptr);

    // Follows the model from now on: its live readings, the tool's ammeter,
    // calibration mode and the light; reads the stability settings from
    // the program's settings.
    void attach(model::BoardModel &m);
    // Takes the stability settings (window, band) from settings; a value
    // that is no good is named in the status line and its default used.
    void applySettings(const QSettings &settings);

    TrendPlot *trend() const { return trend_; }
    TrendPlot *largeTrend() const { return largeTrend_; }
    QLabel *light() const { return light_; }
    QFrame *panel() const { return panel_; }

    bool isExpanded() const;
    void setExpanded(bool expanded);

protected:
    bool event(QEvent *event) override;

private:
    void onReading(double seconds, double calibrated, bool hasValue);
    void onAmmeterTick();
    void onModeChanged(bool on);
    void updateLight();
    void updateUnit();
    double now() const;

    QPointer<QWidget> page_;
    TrendPlot *trend_ = nullptr;
    QFrame *panel_ = nullptr;
    TrendPlot *largeTrend_ = nullptr;
    QToolButton *collapse_ = nullptr;
    QLabel *light_ = nullptr;
    model::BoardModel *model_ = nullptr;
    int lightIntent_ = -1;
};

} // namespace ui
