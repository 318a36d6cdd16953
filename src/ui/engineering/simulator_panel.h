#pragma once

#include <QPointer>
#include <QWidget>

#include <map>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QMainWindow;

namespace sim {
class Kr21Simulator;
enum class Fault;
} // namespace sim

namespace ui {

// The built-in simulator's control panel ("模拟器"), a window of its own
// beside the main window when the program runs with --simulator: the signal
// applied to the simulated board's input (millivolts, or a Pt100 at a
// temperature or resistance) and the fault switches of the simulated tool.
// It works outside the operations on purpose: a fault may be switched on
// while a read all is running.
//
// It opens from "模拟器" in the status bar, placed where it does not cover
// the transmitter page's displays (the live values and the loop current),
// which are what one watches while switching faults.
class SimulatorPanel : public QWidget {
    Q_OBJECT
public:
    enum class InputKind { Millivolts = 0, Pt100Celsius = 1, Pt100Ohms = 2 };

    SimulatorPanel(QMainWindow *window, sim::Kr21Simulator &simulator);

    // Applies the value in the panel's spin box as the chosen kind of input.
    void applyInput();

    // Shows the panel beside the displays (the status bar's button does).
    void open();
    // Checked while the panel shows.
    QAction *toggleViewAction() const { return toggle_; }

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void placeBesideDisplays();
    void kindChanged(int index);
    void showInput();
    void faultChanged(sim::Fault fault, bool on);

    sim::Kr21Simulator &sim_;
    QPointer<QMainWindow> window_;
    QAction *toggle_ = nullptr;
    QComboBox *kind_ = nullptr;
    QDoubleSpinBox *value_ = nullptr;
    QLabel *shown_ = nullptr;
    std::map<sim::Fault, QCheckBox *> faultBoxes_;
};

} // namespace ui
