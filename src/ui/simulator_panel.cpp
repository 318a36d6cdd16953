/*
 * Builds the simulator's floating control panel. It has a group for choosing an input kind and
 * value, which is pushed into the simulated board, and a group of check boxes that mirror the
 * simulator's fault switches in both directions. Toggling a box writes to sim_.faults();
 * FaultSwitches::changed comes back through faultChanged, which sets the matching box with its
 * signals blocked. The panel starts hidden and is opened from a status-bar button that drives its
 * toggle view action. Each time it becomes visible while floating, it is moved to the window's
 * right edge.
 */
#include "ui/simulator_panel.h"

#include "sim/faults.h"
#include "sim/kr21_simulator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Any fault without a case here falls back to sim::faultName, so a fault added later still gets a
// check box, labelled with its name.
QString faultLabel(sim::Fault fault)
{
    switch (fault) {
    case sim::Fault::NoReply:
        return QStringLiteral("调试器无应答");
    case sim::Fault::WrongCheck:
        return QStringLiteral("校验值错误");
    case sim::Fault::Malformed:
        return QStringLiteral("应答格式错误");
    case sim::Fault::BoardAbsent:
        return QStringLiteral("板卡未连接");
    case sim::Fault::SlowReply:
        return QStringLiteral("应答缓慢");
    case sim::Fault::StrayBytes:
        return QStringLiteral("线路杂散字节");
    case sim::Fault::SplitReply:
        return QStringLiteral("应答分段到达");
    case sim::Fault::PortGone:
        return QStringLiteral("串口被拔出");
    case sim::Fault::FlashDropsWrite:
        return QStringLiteral("板卡存储丢失一个字节");
    }
    return sim::faultName(fault);
}

// Each row of kKinds sets the spin box's range, decimals, unit suffix and starting value for one
// input kind. The rows must stay in InputKind order (0, 1, 2), because kindChanged indexes kKinds
// by the combo index and applyInput casts the same index to InputKind.
struct KindRange {
    const char *label;
    const char *unit;
    double min;
    double max;
    int decimals;
    double start;
};

// Millivolts span the widest input the front end can take at gain 1; the
// Pt100 ranges are those of its standard curve.
constexpr KindRange kKinds[] = {
    {"输入电压 (mV)", "mV", -1300.0, 1300.0, 3, 4.5},
    {"Pt100 温度 (℃)", "℃", -200.0, 850.0, 2, 25.0},
    {"Pt100 电阻 (Ω)", "Ω", 18.52, 390.481, 3, 100.0},
};

} // namespace

SimulatorPanel::SimulatorPanel(QMainWindow *window, sim::Kr21Simulator &simulator)
    : QDockWidget(QStringLiteral("模拟器"), window), sim_(simulator)
{
    setObjectName(QStringLiteral("SimulatorPanel"));
    // Floating only: docked it would take room from the window's pages.
    setAllowedAreas(Qt::NoDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable
                | QDockWidget::DockWidgetClosable);

    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);

    auto *input = new QGroupBox(QStringLiteral("板卡输入信号"), body);
    auto *form = new QFormLayout(input);
    kind_ = new QComboBox(input);
    kind_->setObjectName(QStringLiteral("Sim_inputKind"));
    // Items are added in kKinds order, so combo index, kKinds index and InputKind value all agree.
    for (const KindRange &k : kKinds)
        kind_->addItem(QString::fromUtf8(k.label));
    value_ = new QDoubleSpinBox(input);
    value_->setObjectName(QStringLiteral("Sim_inputValue"));
    auto *apply = new QPushButton(QStringLiteral("设置输入"), input);
    apply->setObjectName(QStringLiteral("Sim_applyInput"));
    shown_ = new QLabel(input);
    shown_->setObjectName(QStringLiteral("Sim_inputShown"));
    form->addRow(QStringLiteral("类型:"), kind_);
    form->addRow(QStringLiteral("数值:"), value_);
    form->addRow(apply);
    form->addRow(shown_);
    layout->addWidget(input);

    auto *faults = new QGroupBox(QStringLiteral("故障开关"), body);
    auto *faultLayout = new QVBoxLayout(faults);
    // Each listed name is converted back to a Fault, and a name that faultFromName rejects gets no
    // check box. faultBoxes_ keys each box by its fault so that faultChanged can find it.
    for (const QString &name : sim::allFaultNames()) {
        const std::optional<sim::Fault> fault = sim::faultFromName(name);
        if (!fault)
            continue;
        auto *box = new QCheckBox(faultLabel(*fault), faults);
        box->setObjectName(QStringLiteral("Sim_fault_") + name);
        // The starting state is read from the simulator, so switches set before the panel existed
        // show up checked.
        box->setChecked(sim_.faults().isOn(*fault));
        const sim::Fault f = *fault;
        connect(box, &QCheckBox::toggled, this, [this, f](bool on) { sim_.faults().set(f, on); });
        faultLayout->addWidget(box);
        faultBoxes_[f] = box;
    }
    auto *clear = new QPushButton(QStringLiteral("清除全部故障"), faults);
    clear->setObjectName(QStringLiteral("Sim_clearFaults"));
    // The check boxes are not touched here. They follow the switches only through faultChanged.
    connect(clear, &QPushButton::clicked, this, [this] { sim_.faults().clearAll(); });
    faultLayout->addWidget(clear);
    layout->addWidget(faults);
    layout->addStretch(1);
    setWidget(body);

    connect(kind_, &QComboBox::currentIndexChanged, this, &SimulatorPanel::kindChanged);
    connect(apply, &QPushButton::clicked, this, &SimulatorPanel::applyInput);
    // Pressing Enter or leaving the spin box applies the value just as the button does. Both paths
    // run applyInput.
    connect(value_, &QDoubleSpinBox::editingFinished, this, &SimulatorPanel::applyInput);
    connect(&sim_.faults(), &sim::FaultSwitches::changed, this, &SimulatorPanel::faultChanged);

    // The combo already selected its first item before this signal was connected, so the millivolt
    // range is set up by hand. The board's current input then replaces the 4.5 start value,
    // clamped to ±1300 mV.
    kindChanged(0);
    value_->setValue(sim_.board().inputMillivolts());
    showInput();

    // Added to the window first, then floated at once. The allowed areas keep it from being docked
    // again.
    window->addDockWidget(Qt::RightDockWidgetArea, this);
    setFloating(true);

    // The window is maximised, so a floating panel would hide behind it or
    // over the pages: it opens from a button in the status bar instead, at
    // the window's right edge.
    hide();
    auto *opener = new QToolButton(window->statusBar());
    opener->setObjectName(QStringLiteral("simulatorPanelButton"));
    opener->setDefaultAction(toggleViewAction());
    opener->setText(QStringLiteral("模拟器"));
    opener->setAutoRaise(true);
    window->statusBar()->addPermanentWidget(opener);
    // Each showing while floating places it 24 pixels in from the window's right edge and 80 below
    // its top. For example, a window with right edge 1919 and a 300-pixel-wide panel gives x =
    // 1595.
    connect(this, &QDockWidget::visibilityChanged, this, [this, window](bool visible) {
        if (!visible || !isFloating())
            return;
        const QRect area = window->geometry();
        move(area.right() - width() - 24, area.top() + 80);
        raise();
    });
}

void SimulatorPanel::kindChanged(int index)
{
    // The combo reports -1 when it has no current item. That index, or any other outside kKinds,
    // leaves the spin box unchanged.
    if (index < 0 || index >= int(std::size(kKinds)))
        return;
    const KindRange &k = kKinds[index];
    value_->setDecimals(k.decimals);
    value_->setRange(k.min, k.max);
    value_->setSuffix(QLatin1Char(' ') + QString::fromUtf8(k.unit));
    // Switching kind resets the value to that kind's start value, for example 25.00 ℃ for the
    // Pt100 temperature. The board is left alone until applyInput runs.
    value_->setValue(k.start);
}

void SimulatorPanel::applyInput()
{
    const double v = value_->value();
    // An index of -1 matches no case, so nothing is applied to the board, but showInput still
    // runs.
    switch (InputKind(kind_->currentIndex())) {
    case InputKind::Millivolts:
        sim_.board().setInputMillivolts(v);
        break;
    case InputKind::Pt100Celsius:
        sim_.board().setInputTemperature(v);
        break;
    case InputKind::Pt100Ohms:
        sim_.board().setInputResistance(v);
        break;
    }
    showInput();
}

void SimulatorPanel::showInput()
{
    // The board's input is always shown in millivolts, to three decimals, whichever kind was
    // applied. This shows the value after the simulator's conversion.
    shown_->setText(QStringLiteral("当前输入: %1 mV").arg(sim_.board().inputMillivolts(), 0, 'f', 3));
}

void SimulatorPanel::faultChanged(sim::Fault fault, bool on)
{
    const auto it = faultBoxes_.find(fault);
    if (it == faultBoxes_.end())
        return;
    // The blocker stops toggled from firing, so a change reported by the switches is not written
    // back into them.
    const QSignalBlocker blocker(it->second);
    it->second->setChecked(on);
}
