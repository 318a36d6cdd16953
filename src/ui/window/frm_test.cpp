#include "ui/window/frm_test.h"

#include "ui/language/tr.h"
#include "ui_meter_page.h"
#include "ui_raw_memory_page.h"
#include "ui_transmitter_page.h"

#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "model/calibration/dac_calibration.h"
#include "model/calibration/linearisation_points.h"
#include "model/calibration/normalisation.h"
#include "model/engineering/raw_memory.h"
#include "model/link/connection.h"
#include "model/live/live_measurement.h"
#include "model/meters/tool_meters.h"
#include "model/parameters/parameter_operations.h"
#include "tool_link/port_catalog.h"
#include "tool_link/serial_link.h"
#include "tool_link/tool_exchange.h"
#include "tool_link/wait_service.h"
#include "ui/engineering/memory_grid.h"
#include "ui/live/live_monitor.h"
#include "ui/production/production_launcher.h"
#include "ui/records/history_button.h"
#include "ui/records/window_records.h"
#include "ui/skins/skins.h"
#include "ui/verification/verification_dialog.h"
#include "ui/window/control_map.h"
#include "ui/window/form_binding.h"
#include "ui/window/input_guard.h"
#include "ui/window/window_extras.h"
#include "ui/window/window_operator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <cstdlib>

namespace ui {

namespace {

constexpr int kProgressHeight = 20;

} // namespace

QString frmTest::caption()
{
    return model::Connection::caption();
}

frmTest::frmTest(const WindowServices &services, QWidget *parent)
    : QMainWindow(parent),
      meterUi_(std::make_unique<Ui::MeterPage>()),
      transmitterUi_(std::make_unique<Ui::TransmitterPage>()),
      rawUi_(std::make_unique<Ui::RawMemoryPage>()),
      services_(services)
{
    setObjectName(QStringLiteral("frmTest"));
    setWindowTitle(caption());

    // The layout scaling sets the font of a container and counts on Qt to
    // pass it on to what the container holds. Under a style sheet (a skin,
    // the boxes' own colours) Qt by default stops doing that, and every
    // repolish, as when a skin is picked while the window runs, hands a
    // control back the font it had when a style sheet first polished it:
    // most text would drop back to its design size. With propagation on, a
    // skin changes colours only, and the window looks the same whether its
    // skin came at start-up or later. Set before any control exists, so
    // that all of them live by one rule.
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);

    buildWindow();
    createModel(services);
    connectOperations();
    extras_ = std::make_unique<WindowExtras>(*this);
    startUp();
}

frmTest::~frmTest()
{
    // Nothing may tick, nor be shown, into a half-destroyed window.
    records_.reset();
    extras_.reset();
    binding_.reset();
    guard_.reset();
    model_.reset();
}

// ---- The window's make-up ---------------------------------------------------

void frmTest::buildWindow()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralArea"));
    setCentralWidget(central);

    tabs_ = new QTabWidget(central);
    tabs_->setObjectName(QStringLiteral("SSTab1"));

    auto *page0 = new QWidget;
    meterUi_->setupUi(page0);
    auto *page1 = new QWidget;
    transmitterUi_->setupUi(page1);
    // Made with the page, so the layout capture records its widgets.
    liveMonitor_ = new ui::LiveMonitor(page1, this);
    auto *page2 = new QWidget;
    rawUi_->setupUi(page2);
    tabs_->addTab(page0, ui::Tr::tr("调试器电流/电压表校准"));
    tabs_->addTab(page1, ui::Tr::tr("变送器校准(用户操作)"));
    tabs_->addTab(page2, QStringLiteral("Tab 2"));

    progress_ = new QProgressBar(central);
    progress_->setObjectName(QStringLiteral("ProgressBar"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);

    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    panelMessage_ = new QLabel(bar);
    panelMessage_->setObjectName(QStringLiteral("StatusBar1_Panel1"));
    panelMessage_->setMinimumWidth(1);
    panelDate_ = new QLabel(bar);
    panelDate_->setObjectName(QStringLiteral("StatusBar1_Panel2"));
    panelDate_->setAlignment(Qt::AlignCenter);
    panelTime_ = new QLabel(bar);
    panelTime_->setObjectName(QStringLiteral("StatusBar1_Panel3"));
    panelTime_->setAlignment(Qt::AlignCenter);
    for (QLabel *panel : {panelMessage_, panelDate_, panelTime_})
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addWidget(panelMessage_, 1);
    // The history reads the store the window records into (its own,
    // read-only, when the window records nothing).
    if (ui::HistoryLauncher *history = ui::installHistoryButton(this, bar); services_.records)
        history->setStore(services_.records);
    bar->addPermanentWidget(panelDate_);
    bar->addPermanentWidget(panelTime_);

    // Date and time are the status bar's own business: a plain timer, not
    // an operation, so it goes on painting while an operation waits.
    clock_ = new QTimer(this);
    clock_->setObjectName(QStringLiteral("StatusBar1_Clock"));
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &frmTest::updateClock);
    updateClock();
    fitClockPanels();
    clock_->start();

    applyDesignFonts();

    // The design size: the tab control fills the inner area above the
    // progress bar, which runs full width just above the status bar.
    resize(kDesignWidth, kDesignHeight);
    // Let the main window place its status bar now, so the central area has
    // its design height before the layout is captured.
    layout()->activate();
    const int centralHeight = centralWidget()->height();
    tabs_->setGeometry(0, 0, kDesignWidth, centralHeight - kProgressHeight);
    progress_->setGeometry(0, centralHeight - kProgressHeight, kDesignWidth, kProgressHeight);

    connect(tabs_, &QTabWidget::currentChanged, this, &frmTest::onTabChanged);
    setWindowState(windowState() | Qt::WindowMaximized);
}

void frmTest::applyDesignFonts()
{
    // Designer forms hold whole point sizes only.
    QFont notice = meterUi_->Label0_0->font();
    notice.setPointSizeF(10.5);
    meterUi_->Label0_0->setFont(notice);
}

void frmTest::createModel(const WindowServices &services)
{
    core::WaitService *wait = services.wait;
    if (!wait) {
        ownWait_ = std::make_unique<core::RealWaitService>();
        wait = ownWait_.get();
    }
    core::PortCatalog *ports = services.ports;
    if (!ports) {
        ownPorts_ = std::make_unique<core::PortCatalog>();
        ports = ownPorts_.get();
    }
    operator_ = std::make_unique<WindowOperator>(this, panelMessage_, progress_);
    model_ = std::make_unique<model::BoardModel>(*wait, *ports, *operator_);
    guard_ = std::make_unique<InputGuard>(model_->runner());
    guard_->setWindow(this);
    connect(model_.get(), &model::BoardModel::memoryShown, this, &frmTest::showMemory);
    records_ = std::make_unique<WindowRecords>(*model_, *operator_, this, statusBar(), transmitterUi_->Command_restore,
                                               services.records, services.settings);

    // Ending the program is never held back, not even by a waiting tick.
    guard_->addUnguardedControl(transmitterUi_->Command_end);
    connect(transmitterUi_->Command_end, &QAbstractButton::clicked, this, [this] { endProgram(0); });

    skinSelector_ = services_.programDir.isEmpty()
                        ? new SkinSelector(meterUi_->ComboBox_pifu, meterUi_->Frame0_0, meterUi_->Frame0_1, this)
                        : new SkinSelector(meterUi_->ComboBox_pifu, meterUi_->Frame0_0, meterUi_->Frame0_1,
                                           SkinStore(services_.programDir, services_.configDir.isEmpty()
                                                                               ? services_.programDir
                                                                               : services_.configDir),
                                           AccessCode(), this);
    skinSelector_->setObjectName(QStringLiteral("skinSelector"));
    connect(skinSelector_, &SkinSelector::statusMessage, this,
            [this](const QString &text) { operator_->showStatus(text); });
}

void frmTest::addOperation(QAbstractButton *button, Needs needs, std::function<void()> run)
{
    guard_->addOperationControl(button);
    if (needs == Needs::Tool)
        toolButtons_.insert(button);
    connect(button, &QAbstractButton::clicked, this, [this, button, run = std::move(run)] {
        if (gate_ && !gate_(button))
            return;
        model_->runner().run(run);
    });
}

void frmTest::connectOperations()
{
    model::BoardModel &m = *model_;
    Ui::TransmitterPage &t = *transmitterUi_;
    addOperation(t.Command1_find_com, Needs::NoTool, [&m] { m.connection().findPorts(); });
    addOperation(t.Command_LJ_EVM, Needs::NoTool, [&m] { m.connection().connectTool(); });
    // Choosing a port opens it.
    guard_->addOperationControl(t.Com);
    // An operation that changes the board is recorded under a named operator.
    WindowRecords &records = *records_;
    auto named = [&records](std::function<void()> run) {
        return [&records, run = std::move(run)] {
            if (records.requireOperator())
                run();
        };
    };
    addOperation(t.Command_dac_jz, Needs::Tool, named([&m] { m.dac().calibrate(); }));
    addOperation(t.Command_adacl, Needs::Tool, [&m] { m.dac().outputLow(); });
    addOperation(t.Command_adach, Needs::Tool, [&m] { m.dac().outputHigh(); });
    addOperation(t.Command_yjcs_en, Needs::Tool, named([&m] { m.parameters().applyParameters(); }));
    addOperation(t.Command_iulhb, Needs::NoTool, [&m] { m.parameters().reverseRange(); });
    addOperation(t.Command_jz_en, Needs::Tool, [&m] { m.live().toggle(); });
    addOperation(t.Command_jfd, Needs::NoTool, [&m] { m.points().pointCountChosen(); });
    addOperation(t.Command_gyh_cjl, Needs::Tool, named([&m] { m.normalisation().collectLow(); }));
    addOperation(t.Command_gyh_cjh, Needs::Tool, named([&m] { m.normalisation().collectHigh(); }));
    QAbstractButton *const collect[] = {t.Command_cj_0, t.Command_cj_1, t.Command_cj_2, t.Command_cj_3, t.Command_cj_4};
    for (int i = 0; i < model::LinearisationPoints::kPoints; ++i)
        addOperation(collect[i], Needs::Tool, named([&m, i] { m.points().collect(i); }));
    // Read all begins the calibration record; write all and restoring show
    // what changes on the board before they overwrite it.
    addOperation(t.Command_read_all, Needs::Tool, [&records] { records.readAll(); });
    addOperation(t.Command_write_all, Needs::Tool, [&records] { records.writeAll(); });
    addOperation(t.Command_restore, Needs::NoTool, [&records] { records.restoreAsFound(); });
    // The standard values' tooltips show the Pt100 resistance on hover.
    for (QLineEdit *field : {t.Text_ds_0, t.Text_ds_1, t.Text_ds_2, t.Text_ds_3, t.Text_ds_4})
        field->installEventFilter(this);

    using Meter = model::ToolMeters::Meter;
    using Point = model::ToolMeters::Point;
    Ui::MeterPage &p = *meterUi_;
    addOperation(p.Command_A_READ, Needs::Tool, [&m] { m.meters().readAmmeter(); });
    addOperation(p.Command_V_READ, Needs::Tool, [&m] { m.meters().readVoltmeter(); });
    addOperation(p.Command_A_WRITE, Needs::Tool, [&m] { m.meters().writeAll(Meter::Ammeter); });
    addOperation(p.Command_V_WRITE, Needs::Tool, [&m] { m.meters().writeAll(Meter::Voltmeter); });
    const struct {
        QAbstractButton *button;
        Meter meter;
        Point point;
        bool collect;
    } points[] = {
        {p.Command_CJ_A_ADL, Meter::Ammeter, Point::ADL, true},
        {p.Command_CJ_A_ADH, Meter::Ammeter, Point::ADH, true},
        {p.Command_CJ_V_ADL, Meter::Voltmeter, Point::ADL, true},
        {p.Command_CJ_V_ADH, Meter::Voltmeter, Point::ADH, true},
        {p.Command_WR_A_ADL, Meter::Ammeter, Point::ADL, false},
        {p.Command_WR_A_ADH, Meter::Ammeter, Point::ADH, false},
        {p.Command_WR_A_DSL, Meter::Ammeter, Point::DSL, false},
        {p.Command_WR_A_DSH, Meter::Ammeter, Point::DSH, false},
        {p.Command_WR_V_ADL, Meter::Voltmeter, Point::ADL, false},
        {p.Command_WR_V_ADH, Meter::Voltmeter, Point::ADH, false},
        {p.Command_WR_V_DSL, Meter::Voltmeter, Point::DSL, false},
        {p.Command_WR_V_DSH, Meter::Voltmeter, Point::DSH, false},
    };
    for (const auto &b : points) {
        if (b.collect)
            addOperation(b.button, Needs::Tool,
                         [&m, meter = b.meter, point = b.point] { m.meters().collect(meter, point); });
        else
            addOperation(b.button, Needs::Tool,
                         [&m, meter = b.meter, point = b.point] { m.meters().writePoint(meter, point); });
    }
    addOperation(p.Command_D_SEND, Needs::NoTool, [&m] { m.connection().sendSingleCommand(); });

    liveMonitor_->attach(m);

    Ui::RawMemoryPage &r = *rawUi_;
    addOperation(r.Command_rd_ram_all, Needs::Tool, [&m] { m.rawMemory().readAll(); });
    addOperation(r.Command_rd, Needs::Tool, [&m] { m.rawMemory().readSingle(); });
    addOperation(r.Command_jh, Needs::Tool, [&m] { m.rawMemory().activate(); });
    addOperation(r.Command_js, Needs::Tool, [&m] { m.rawMemory().deactivate(); });
    addOperation(r.Command_dac, Needs::Tool, [&m] { m.dac().dacMode(); });
    addOperation(r.Command_l, Needs::Tool, [&m] { m.dac().writeLowCode(); });
    addOperation(r.Command_h, Needs::Tool, [&m] { m.dac().writeHighCode(); });

    installVerificationOffer(*this);
    installProductionButton(*this);
}

bool frmTest::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove || type == QEvent::Enter || type == QEvent::ToolTip) {
        const QString name = watched->objectName();
        for (int i = 0; i < model::LinearisationPoints::kPoints; ++i) {
            if (name == ui::controlName(model::LinearisationPoints::standardKey(i)))
                model_->points().updateTooltip(i);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Start-up -----------------------------------------------------------------

void frmTest::startUp()
{
    // The design layout is recorded before anything is changed, while every
    // control still has its design place and font: each resize scales from it.
    layout_.capture(this);
    // The saved skin comes next, so the operator's look is on before the
    // lists are filled; the same list takes the meter frames' access code.
    skinSelector_->startup();
    // The controls show the model from here on: the lists get their items
    // (none selected), the boxes their first texts.
    binding_ = std::make_unique<FormBinding>(model_->form(), this);
    prepareMemoryGrid();
    // The operator starts on the transmitter page; the memory page's tab is
    // out of reach for good.
    tabs_->setCurrentIndex(1);
    tabs_->setTabVisible(2, false);
    // A window made after the language was chosen shows it from the start.
    retranslate();
}

void frmTest::prepareMemoryGrid()
{
    memorygrid::prepare(rawUi_->MSFlexGrid2);
    WindowLayout::sizeGrid(rawUi_->MSFlexGrid2, true);
}

void frmTest::showMemory()
{
    memorygrid::fill(rawUi_->MSFlexGrid2, model_->shownMemory());
}

// ---- Page switching, resizing -------------------------------------------------

void frmTest::onTabChanged(int index)
{
    // The memory page's tab is hidden; no key or wheel may bring it back.
    if (!tabs_->isTabVisible(index)) {
        const QSignalBlocker blocker(tabs_);
        tabs_->setCurrentIndex(lastVisibleTab_);
        index = lastVisibleTab_;
    }
    lastVisibleTab_ = index;
    WindowLayout::placePages(tabs_);
}

void frmTest::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (!layout_.isCaptured())
        return;
    layout_.scale(event->size());
    WindowLayout::placePages(tabs_);
    WindowLayout::sizeGrid(rawUi_->MSFlexGrid2, false);
    fitClockPanels();
}

// ---- Status bar -----------------------------------------------------------------

// Wide enough for the longest date and time in the panels' present font,
// so that the panels do not twitch as the digits change.
void frmTest::fitClockPanels()
{
    panelDate_->setMinimumWidth(panelDate_->fontMetrics().horizontalAdvance(QStringLiteral("8888/88/88")) + 12);
    panelTime_->setMinimumWidth(panelTime_->fontMetrics().horizontalAdvance(QStringLiteral("88:88:88")) + 12);
}

void frmTest::updateClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    panelDate_->setText(now.toString(QStringLiteral("yyyy/M/d")));
    panelTime_->setText(now.toString(QStringLiteral("H:mm:ss")));
}

// ---- End of the program -------------------------------------------------------

void frmTest::closeEvent(QCloseEvent *event)
{
    event->accept();
    endProgram(0);
}

void frmTest::endProgram(int exitCode)
{
    if (ending_)
        return;
    ending_ = true;
    model_->ammeterTimer().stop();
    model_->voltmeterTimer().stop();
    model_->calibration().timer().stop();
    clock_->stop();
    // The record ends now: the program may end without unwinding.
    records_->end();
    if (exitFn_)
        exitFn_(exitCode);
    else
        exitNow(exitCode);
}

void frmTest::exitNow(int exitCode)
{
    // The port closes with the program; nothing more is said to the tool.
    if (core::SerialLink *link = model_->exchange().link())
        link->close();
    if (model_->runner().busy()) {
        // Called from inside an operation that is waiting in a nested event
        // loop (the window was closed meanwhile). Returning would let the
        // operation go on talking to the tool, so the process ends here.
        std::quick_exit(exitCode);
    }
    hide();
    QCoreApplication::exit(exitCode);
}

} // namespace ui
