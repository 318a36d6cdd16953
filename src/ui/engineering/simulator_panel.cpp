/*
 * A separate top-level window that drives the simulator. One group sets the board's input as
 * millivolts, a Pt100 temperature or a Pt100 resistance; another holds one checkbox per named
 * fault, tied to the simulator's fault switches. A switch changed anywhere comes back through
 * faultChanged, which sets the box with its signals blocked. A checkable action behind a
 * status-bar button opens and hides the window, and the show and hide events keep the action's
 * check in step with the window.
 */
#include "ui/engineering/simulator_panel.h"

#include "sim/faults.h"
#include "sim/kr21_simulator.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <iterator>

namespace ui {

namespace {

QString faultLabel(sim::Fault fault)
{
    switch (fault) {
    case sim::Fault::NoReply:
        return ui::Tr::tr("调试器无应答");
    case sim::Fault::WrongCheck:
        return ui::Tr::tr("校验值错误");
    case sim::Fault::Malformed:
        return ui::Tr::tr("应答格式错误");
    case sim::Fault::BoardAbsent:
        return ui::Tr::tr("板卡未连接");
    case sim::Fault::SlowReply:
        return ui::Tr::tr("应答缓慢");
    case sim::Fault::StrayBytes:
        return ui::Tr::tr("线路杂散字节");
    case sim::Fault::SplitReply:
        return ui::Tr::tr("应答分段到达");
    case sim::Fault::PortGone:
        return ui::Tr::tr("串口被拔出");
    case sim::Fault::FlashDropsWrite:
        return ui::Tr::tr("板卡存储丢失一个字节");
    }
    // Reached only for a value outside the listed cases.
    return sim::faultName(fault);
}

// One row of the kind list: a translatable label, the spin box suffix, its range and decimals, and
// the value set when the kind is chosen.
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
    {QT_TRANSLATE_NOOP("ui", "输入电压 (mV)"), "mV", -1300.0, 1300.0, 3, 4.5},
    {QT_TRANSLATE_NOOP("ui", "Pt100 温度 (℃)"), "℃", -200.0, 850.0, 2, 25.0},
    {QT_TRANSLATE_NOOP("ui", "Pt100 电阻 (Ω)"), "Ω", 18.52, 390.481, 3, 100.0},
};

} // namespace

SimulatorPanel::SimulatorPanel(QMainWindow *window, sim::Kr21Simulator &simulator)
    : QWidget(window, Qt::Window),
      sim_(simulator),
      window_(window)
{
    setObjectName(QStringLiteral("SimulatorPanel"));
    language::setWindowTitle(this, ui::Tr::tr("模拟器"));

    QWidget *body = this;
    auto *layout = new QVBoxLayout(body);

    auto *input = new QGroupBox(body);
    language::setText(input, ui::Tr::tr("板卡输入信号"));
    auto *form = new QFormLayout(input);
    kind_ = new QComboBox(input);
    kind_->setObjectName(QStringLiteral("Sim_inputKind"));
    for (const KindRange &k : kKinds)
        kind_->addItem(core::trtext::Translated("ui", k.label));
    value_ = new QDoubleSpinBox(input);
    value_->setObjectName(QStringLiteral("Sim_inputValue"));
    auto *apply = new QPushButton(input);
    language::setText(apply, ui::Tr::tr("设置输入"));
    apply->setObjectName(QStringLiteral("Sim_applyInput"));
    shown_ = new QLabel(input);
    shown_->setObjectName(QStringLiteral("Sim_inputShown"));
    auto *kindLabel = new QLabel(input);
    language::setText(kindLabel, ui::Tr::tr("类型:"));
    auto *valueLabel = new QLabel(input);
    language::setText(valueLabel, ui::Tr::tr("数值:"));
    form->addRow(kindLabel, kind_);
    form->addRow(valueLabel, value_);
    form->addRow(apply);
    form->addRow(shown_);
    layout->addWidget(input);

    auto *faults = new QGroupBox(body);
    language::setText(faults, ui::Tr::tr("故障开关"));
    auto *faultLayout = new QVBoxLayout(faults);
    // Names that do not map to a fault get no box.
    for (const QString &name : sim::allFaultNames()) {
        const std::optional<sim::Fault> fault = sim::faultFromName(name);
        if (!fault)
            continue;
        auto *box = new QCheckBox(faults);
        language::setText(box, faultLabel(*fault));
        box->setObjectName(QStringLiteral("Sim_fault_") + name);
        // Boxes start from the switches as they are now.
        box->setChecked(sim_.faults().isOn(*fault));
        const sim::Fault f = *fault;
        // This writes the switch; the changed signal then sets the same box again, but with
        // signals blocked, so it does not loop.
        connect(box, &QCheckBox::toggled, this, [this, f](bool on) { sim_.faults().set(f, on); });
        faultLayout->addWidget(box);
        faultBoxes_[f] = box;
    }
    auto *clear = new QPushButton(faults);
    language::setText(clear, ui::Tr::tr("清除全部故障"));
    clear->setObjectName(QStringLiteral("Sim_clearFaults"));
    connect(clear, &QPushButton::clicked, this, [this] { sim_.faults().clearAll(); });
    faultLayout->addWidget(clear);
    layout->addWidget(faults);
    layout->addStretch(1);

    // Connected after the items were added, so selecting row 0 has not run kindChanged yet; it is
    // called by hand below.
    connect(kind_, &QComboBox::currentIndexChanged, this, &SimulatorPanel::kindChanged);
    connect(apply, &QPushButton::clicked, this, &SimulatorPanel::applyInput);
    connect(value_, &QDoubleSpinBox::editingFinished, this, &SimulatorPanel::applyInput);
    connect(&sim_.faults(), &sim::FaultSwitches::changed, this, &SimulatorPanel::faultChanged);

    // kindChanged sets the millivolt range and its start of 4.5, and the next line then replaces
    // that start with the board's present input.
    kindChanged(0);
    value_->setValue(sim_.board().inputMillivolts());
    showInput();

    // Closed until asked for, from a button in the status bar.
    toggle_ = new QAction(language::display(ui::Tr::tr("模拟器")), this);
    toggle_->setCheckable(true);
    // The isVisible checks stop re-entry: open shows the window, showEvent checks the action, and
    // that second toggle finds the window already visible.
    connect(toggle_, &QAction::toggled, this, [this](bool on) {
        if (on && !isVisible())
            open();
        else if (!on && isVisible())
            hide();
    });
    // The status bar owns the button, and the panel owns the action.
    auto *opener = new QToolButton(window->statusBar());
    opener->setObjectName(QStringLiteral("simulatorPanelButton"));
    opener->setDefaultAction(toggle_);
    opener->setAutoRaise(true);
    window->statusBar()->addPermanentWidget(opener);
}

void SimulatorPanel::open()
{
    // The size is settled before placing, since the placement depends on it.
    adjustSize();
    placeBesideDisplays();
    show();
    raise();
}

void SimulatorPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Keeps the action checked when something other than the action shows the window.
    toggle_->setChecked(true);
}

void SimulatorPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A window closed by the window manager unchecks the action as well.
    toggle_->setChecked(false);
}

// The main window is maximised, so the panel lies over some part of it:
// a corner of the screen away from the live displays, or failing that the
// one that hides the least of them.
void SimulatorPanel::placeBesideDisplays()
{
    // Without the main window the panel keeps its present position.
    if (!window_)
        return;
    const QScreen *screen = window_->screen();
    const QRect area = screen ? screen->availableGeometry() : window_->frameGeometry();
    QRect displays;
    // With no visible Frame_output, displays stays empty, nothing is covered, and the first corner
    // is taken.
    if (const auto *output = window_->findChild<QWidget *>(QStringLiteral("Frame_output"));
        output && output->isVisibleTo(window_)) {
        displays = QRect(output->mapToGlobal(QPoint(0, 0)), output->size());
    }
    // Room for the window manager's frame around the panel.
    constexpr int kFrame = 32;
    // Example: a 300 x 400 panel on a 1920 x 1040 area at the origin becomes 332 x 432, so the
    // bottom-left corner is (0, 1039 - 432) = (0, 607).
    const QSize size = frameGeometry().size().expandedTo(sizeHint()) + QSize(kFrame, kFrame);
    // The order sets the preference: bottom-left, bottom-right, top-left, then top-right.
    const QPoint corners[] = {
        {area.left(), area.bottom() - size.height()},
        {area.right() - size.width(), area.bottom() - size.height()},
        {area.left(), area.top()},
        {area.right() - size.width(), area.top()},
    };
    QPoint best = corners[0];
    qint64 bestCover = -1;
    for (const QPoint &corner : corners) {
        const QRect placed(corner, size);
        const QRect covered = placed.intersected(displays);
        // The area is computed in qint64 so that the product cannot overflow int.
        const qint64 cover = covered.isEmpty() ? 0 : qint64(covered.width()) * covered.height();
        if (bestCover < 0 || cover < bestCover) {
            best = corner;
            bestCover = cover;
        }
        // The first corner that covers nothing wins; otherwise the one covering the least area,
        // the earlier on a tie.
        if (cover == 0)
            break;
    }
    move(best);
}

void SimulatorPanel::kindChanged(int index)
{
    // An index of -1 (empty combo box) or past the table is ignored.
    if (index < 0 || index >= int(std::size(kKinds)))
        return;
    const KindRange &k = kKinds[index];
    value_->setDecimals(k.decimals);
    value_->setRange(k.min, k.max);
    value_->setSuffix(QLatin1Char(' ') + QString::fromUtf8(k.unit));
    // Switching kinds discards the typed value for the kind's start value.
    value_->setValue(k.start);
}

void SimulatorPanel::applyInput()
{
    const double v = value_->value();
    // The row index is taken as the InputKind.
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
    // A temperature or resistance is shown as the millivolts the board now gives.
    showInput();
}

void SimulatorPanel::showInput()
{
    shown_->setText(language::display(ui::Tr::tr("当前输入: %1 mV").arg(sim_.board().inputMillivolts(), 0, 'f', 3)));
}

void SimulatorPanel::changeEvent(QEvent *event)
{
    // The kept sources come back through language::retranslate; the list
    // items, the status bar's action and the input line are shown here.
    if (event->type() == QEvent::LanguageChange && kind_) {
        // Bounded by both counts so the table cannot be overrun.
        for (int i = 0; i < kind_->count() && i < int(std::size(kKinds)); ++i)
            kind_->setItemText(i, core::trtext::Translated("ui", kKinds[i].label));
        if (toggle_)
            toggle_->setText(language::display(ui::Tr::tr("模拟器")));
        showInput();
    }
    // The base class still gets every event, this one included.
    QWidget::changeEvent(event);
}

void SimulatorPanel::faultChanged(sim::Fault fault, bool on)
{
    const auto it = faultBoxes_.find(fault);
    if (it == faultBoxes_.end())
        return;
    // Blocking stops toggled, which would otherwise write the same state back into the switches.
    const QSignalBlocker blocker(it->second);
    it->second->setChecked(on);
}

} // namespace ui
