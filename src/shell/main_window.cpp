#include "shell/main_window.h"

#include "shell/controllers.h"

#include "ui_meter_page.h"
#include "ui_raw_memory_page.h"
#include "ui_transmitter_page.h"

#include "board/board.h"
#include "board/option_items.h"
#include "shell/operation_guard.h"
#include "shell/skins.h"
#include "shell/status_bar_sink.h"
#include "tool_link/port_catalog.h"
#include "tool_link/serial_link.h"
#include "tool_link/tool_exchange.h"
#include "tool_link/wait_service.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kProgressHeight = 20;

template <std::size_t N>
void fillList(QComboBox *list, const std::array<const char *, N> &items)
{
    // Quietly: filling is not a choice, and no list may have a selection
    // (nor a hidden code box a code) when start-up ends. QComboBox selects
    // its first item by itself, so the selection is taken back.
    const QSignalBlocker blocker(list);
    list->clear();
    list->addItems(option_items::toStringList(items));
    list->setCurrentIndex(-1);
}

} // namespace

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
    wireContext(services);
    createControllers();
    startUp();
}

frmTest::~frmTest()
{
    // Timers first: nothing may tick into a half-destroyed window.
    for (GuardedTimer *timer : {ctx_.timerAdc, ctx_.timerAmp, ctx_.timerVot}) {
        if (timer)
            timer->stop();
    }
    // The controllers, timers and guard are children of the window, but
    // they use the link, board and status sink that are members here and
    // would be gone before QObject deletes its children. Newest first, so
    // that nothing outlives what it was built on.
    const QObjectList children = this->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (!(*it)->isWidgetType() && !qobject_cast<QLayout *>(*it))
            delete *it;
    }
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
    auto *page2 = new QWidget;
    rawUi_->setupUi(page2);
    tabs_->addTab(page0, QStringLiteral("调试器电流/电压表校准"));
    tabs_->addTab(page1, QStringLiteral("变送器校准(用户操作)"));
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

void frmTest::wireContext(const WindowServices &services)
{
    WaitService *wait = services.wait;
    if (!wait) {
        ownWait_ = std::make_unique<RealWaitService>();
        wait = ownWait_.get();
    }
    PortCatalog *ports = services.ports;
    if (!ports) {
        ownPorts_ = std::make_unique<PortCatalog>();
        ports = ownPorts_.get();
    }
    statusSink_ = std::make_unique<StatusBarSink>(panelMessage_);
    exchange_ = std::make_unique<ToolExchange>(*wait, *statusSink_);
    board_ = std::make_unique<Board>(*exchange_, *statusSink_);

    auto *guard = new OperationGuard(this);
    guard->setObjectName(QStringLiteral("operationGuard"));
    guard->setWindow(this);

    auto makeTimer = [&](const char *name) {
        auto *timer = new GuardedTimer(*guard, this);
        timer->setObjectName(QLatin1String(name));
        return timer;
    };

    ctx_.exchange = exchange_.get();
    ctx_.board = board_.get();
    ctx_.wait = wait;
    ctx_.status = statusSink_.get();
    ctx_.guard = guard;
    ctx_.ports = ports;
    ctx_.window = this;
    ctx_.tabs = tabs_;
    ctx_.progress = progress_;
    // All three stopped; the meter timers get their periods from the
    // meters' "全读".
    ctx_.timerAdc = makeTimer("Timer_adc");
    ctx_.timerAdc->setInterval(500);
    ctx_.timerAmp = makeTimer("Timer_amp");
    ctx_.timerVot = makeTimer("Timer_VOT");
    ctx_.meterUi = meterUi_.get();
    ctx_.transmitterUi = transmitterUi_.get();
    ctx_.rawUi = rawUi_.get();
    ctx_.meterPage = tabs_->widget(0);
    ctx_.transmitterPage = tabs_->widget(1);
    ctx_.rawPage = tabs_->widget(2);
    ctx_.messageBox = [this](const QString &text) {
        // The box waits for the operator: no wait cursor over it.
        std::vector<QCursor> waiting;
        while (const QCursor *cursor = QApplication::overrideCursor()) {
            waiting.push_back(*cursor);
            QApplication::restoreOverrideCursor();
        }
        QMessageBox::information(this, caption(), text, QMessageBox::Ok);
        for (auto it = waiting.crbegin(); it != waiting.crend(); ++it)
            QApplication::setOverrideCursor(*it);
    };

    // Ending the program is never held back, not even by a waiting tick.
    guard->addUnguardedControl(transmitterUi_->Command_end);
    connect(transmitterUi_->Command_end, &QAbstractButton::clicked, this, [this] { endProgram(0); });
}

// Each page's controller takes the context, connects its controls (button
// clicks through ctx_.onClick, so they run as one operation each) and
// registers itself in the context. They are made in shell/controllers.cpp,
// one line each, as children of the window.
void frmTest::createControllers()
{
    skinSelector_ = services_.programDir.isEmpty()
        ? new SkinSelector(meterUi_->ComboBox_pifu, meterUi_->Frame0_0, meterUi_->Frame0_1, this)
        : new SkinSelector(meterUi_->ComboBox_pifu, meterUi_->Frame0_0, meterUi_->Frame0_1,
                           SkinStore(services_.programDir,
                                     services_.configDir.isEmpty() ? services_.programDir
                                                                   : services_.configDir),
                           AccessCode(), this);
    skinSelector_->setObjectName(QStringLiteral("skinSelector"));
    connect(skinSelector_, &SkinSelector::statusMessage, this,
            [this](const QString &text) { ctx_.showStatus(text); });

    // The pages' controllers (shared with the test fixture).
    ::createControllers(ctx_);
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
    // The frame exchange's scramble tables need no setting up: they are
    // constants of the codec.
    fillOptionLists();
    prepareMemoryGrid();
    // Nothing has been read from a board yet.
    ctx_.board->image().clear();
    // The operator starts on the transmitter page; the memory page's tab is
    // out of reach for good.
    tabs_->setCurrentIndex(1);
    tabs_->setTabVisible(2, false);
    fillDisplayLists();
}

void frmTest::fillOptionLists()
{
    Ui::TransmitterPage &ui = *transmitterUi_;
    fillList(ui.ComboBox_num, option_items::kPoints);
    fillList(ui.ComboBox_pga, option_items::kGain);
    fillList(ui.ComboBox_odr, option_items::kRate);
    fillList(ui.ComboBox_si, option_items::kCurrentSource);
    fillList(ui.ComboBox_vref, option_items::kReference);
    fillList(ui.ComboBox_fdp, option_items::kFactoryDecimals);
    fillList(ui.ComboBox_udp, option_items::kUserDecimals);
    fillList(ui.ComboBox_type, option_items::kProductType);
    fillList(ui.ComboBox_fut, option_items::kUnits);
    fillList(ui.ComboBox_uut, option_items::kUnits);
    fillList(ui.ComboBox_xfe, option_items::kLimitEnable);
}

void frmTest::fillDisplayLists()
{
    Ui::TransmitterPage &ui = *transmitterUi_;
    fillList(ui.ComboBox_pvmod, option_items::kMainDisplay);
    fillList(ui.ComboBox_svmod, option_items::kSecondaryDisplay);
    fillList(ui.ComboBox_outmod, option_items::kOutputMode);
}

// Row 0 and column 0 of the grid are its headers, drawn as ordinary cells,
// so cell (r, c) of the memory grid is item(r, c) and data cell (r, c)
// shows image byte 16 * (r - 1) + (c - 1).
void frmTest::prepareMemoryGrid()
{
    QTableWidget *grid = rawUi_->MSFlexGrid2;
    const QBrush headerBack = grid->palette().button();
    for (int r = 0; r < grid->rowCount(); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            const bool header = r == 0 || c == 0;
            auto *item = new QTableWidgetItem(header ? layout::gridHeaderText(r, c) : QStringLiteral("00"));
            item->setTextAlignment(Qt::AlignCenter);
            if (header) {
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(headerBack);
            } else {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            }
            grid->setItem(r, c, item);
        }
    }
    WindowLayout::sizeGrid(grid, true);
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
    for (GuardedTimer *timer : {ctx_.timerAdc, ctx_.timerAmp, ctx_.timerVot})
        timer->stop();
    clock_->stop();
    if (exitFn_)
        exitFn_(exitCode);
    else
        exitNow(exitCode);
}

void frmTest::exitNow(int exitCode)
{
    // The port closes with the program; nothing more is said to the tool.
    if (SerialLink *link = ctx_.exchange->link())
        link->close();
    if (ctx_.guard->busy()) {
        // Called from inside an operation that is waiting in a nested event
        // loop (the window was closed meanwhile). Returning would let the
        // operation go on talking to the tool, so the process ends here.
        std::quick_exit(exitCode);
    }
    hide();
    QCoreApplication::exit(exitCode);
}
