#pragma once

#include <QDockWidget>

#include <map>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QMainWindow;

namespace sim {
class Kr21Simulator;
enum class Fault;
}

// The built-in simulator's control panel ("模拟器"), a floating window
// beside the main window when the program runs with --simulator: the signal
// applied to the simulated board's input (millivolts, or a Pt100 at a
// temperature or resistance) and the fault switches of the simulated tool.
// It works outside the operations on purpose: a fault may be switched on
// while a read all is running.
class SimulatorPanel : public QDockWidget {
    Q_OBJECT
public:
    enum class InputKind { Millivolts = 0, Pt100Celsius = 1, Pt100Ohms = 2 };

    SimulatorPanel(QMainWindow *window, sim::Kr21Simulator &simulator);

    // Applies the value in the panel's spin box as the chosen kind of input.
    void applyInput();

private:
    void kindChanged(int index);
    void showInput();
    void faultChanged(sim::Fault fault, bool on);

    sim::Kr21Simulator &sim_;
    QComboBox *kind_ = nullptr;
    QDoubleSpinBox *value_ = nullptr;
    QLabel *shown_ = nullptr;
    std::map<sim::Fault, QCheckBox *> faultBoxes_;
};
