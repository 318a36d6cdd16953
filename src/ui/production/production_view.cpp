/*
 * Builds and drives the production line's window. It has a top row for choosing a procedure and a
 * reference source and for starting or stopping everything, a grid of station tiles, a reference
 * panel, and a summary beside a step log. prepareRunner makes a LineRunner on demand from the
 * loaded procedure, the setup's stations, freshly built hooks and the chosen source. The runner's
 * signals then update states_, the tiles, the panel, the log and the session's results. states_
 * runs parallel to tiles_ by index and is the view's record of which stations are busy;
 * updateControls recomputes every button from it, and runningChanged is emitted only when the
 * number of busy stations changes.
 */
#include "ui/production/production_view.h"

#include "model/production/line_summary.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"
#include "ui/production/reference_panel.h"
#include "ui/production/station_tile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ui {

using model::production::BoardResult;
using model::production::LineRunner;
using model::production::ReferenceSetting;
using model::production::StationState;
using model::production::StationStatus;
using model::production::StepReport;

namespace {

// The step log keeps at most this many rows, dropping the oldest from the top.
constexpr int kStepLogLines = 500;

bool stationBusy(StationState state)
{
    // Waiting for a reference counts as busy, so such a station cannot be started again and keeps
    // the line counted as running.
    return state == StationState::Running || state == StationState::WaitingForReference;
}

QString stepSecondsText(qint64 ms)
{
    // Milliseconds to seconds with one decimal; e.g. 1234 gives "1.2".
    return QString::number(ms / 1000.0, 'f', 1);
}

} // namespace

// operatorSource_ is made in the initializer, before the panel that holds a reference to it.
ProductionView::ProductionView(ProductionSetup setup, QWidget *parent)
    : QWidget(parent, Qt::Window),
      setup_(std::move(setup)),
      operatorSource_(std::make_unique<OperatorReferenceSource>())
{
    setObjectName(QStringLiteral("productionView"));
    language::setWindowTitle(this, ui::Tr::tr("产线"));
    // Kept apart so these configuration problems stay in front of every later message for the
    // window's whole life.
    stationProblems_ = setup_.stationProblems;

    // The procedure and how references are set.
    procedureName_ = new QLabel(this);
    procedureName_->setObjectName(QStringLiteral("procedureName"));
    QFont nameFont = procedureName_->font();
    nameFont.setPointSize(14);
    nameFont.setBold(true);
    procedureName_->setFont(nameFont);
    procedureFile_ = new QLabel(this);
    procedureFile_->setObjectName(QStringLiteral("procedureFile"));
    procedureFile_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    choose_ = new QPushButton(this);
    choose_->setObjectName(QStringLiteral("procedureChoose"));
    language::setText(choose_, ui::Tr::tr("选择程序…"));
    example_ = new QPushButton(this);
    example_->setObjectName(QStringLiteral("procedureExample"));
    language::setText(example_, ui::Tr::tr("示例程序"));
    connect(choose_, &QPushButton::clicked, this, &ProductionView::chooseProcedure);
    connect(example_, &QPushButton::clicked, this, [this] { loadProcedure(QString()); });

    auto *sourceLabel = new QLabel(this);
    language::setText(sourceLabel, ui::Tr::tr("参考源:"));
    sourceChoice_ = new QComboBox(this);
    sourceChoice_->setObjectName(QStringLiteral("referenceSourceChoice"));
    // Item data tells the choices apart: false for the automatic source, true for operator entry.
    // operatorReferences reads it back, and the operator item is always last.
    if (setup_.automaticSource)
        sourceChoice_->addItem(sourceName(*setup_.automaticSource), false);
    sourceChoice_->addItem(ui::Tr::tr("操作员设定并输入示值"), true);

    startAll_ = new QPushButton(this);
    startAll_->setObjectName(QStringLiteral("lineStartAll"));
    language::setText(startAll_, ui::Tr::tr("全部开始"));
    stopAll_ = new QPushButton(this);
    stopAll_->setObjectName(QStringLiteral("lineStopAll"));
    language::setText(stopAll_, ui::Tr::tr("全部停止"));
    for (QPushButton *b : {startAll_, stopAll_}) {
        QFont f = b->font();
        f.setPointSize(13);
        f.setBold(true);
        b->setFont(f);
        b->setMinimumHeight(40);
        b->setMinimumWidth(120);
    }
    connect(startAll_, &QPushButton::clicked, this, &ProductionView::startAll);
    connect(stopAll_, &QPushButton::clicked, this, &ProductionView::stopAll);

    problems_ = new QLabel(this);
    problems_->setObjectName(QStringLiteral("lineProblems"));
    problems_->setWordWrap(true);
    problems_->setStyleSheet(QStringLiteral("color: #C62828;"));
    problems_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *procedureBox = new QVBoxLayout;
    procedureBox->addWidget(procedureName_);
    procedureBox->addWidget(procedureFile_);
    auto *top = new QHBoxLayout;
    top->addLayout(procedureBox, 1);
    top->addWidget(choose_);
    top->addWidget(example_);
    top->addSpacing(16);
    top->addWidget(sourceLabel);
    top->addWidget(sourceChoice_);
    top->addSpacing(16);
    top->addWidget(startAll_);
    top->addWidget(stopAll_);

    // The tiles, four to a row.
    auto *tilesArea = new QWidget(this);
    auto *grid = new QGridLayout(tilesArea);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    // e.g. six stations fill row 0, columns 0 to 3, and row 1, columns 0 and 1.
    const int columns = 4;
    for (int i = 0; i < setup_.stations.size(); ++i) {
        auto *tile = new StationTile(setup_.stations.at(i), i, tilesArea);
        grid->addWidget(tile, i / columns, i % columns);
        connect(tile, &StationTile::startClicked, this, &ProductionView::start);
        connect(tile, &StationTile::stopClicked, this, &ProductionView::stop);
        tiles_ << tile;
        // One Idle state per tile keeps states_ and tiles_ the same length for index lookups.
        states_ << StationState::Idle;
    }
    if (tiles_.isEmpty()) {
        auto *none = new QLabel(tilesArea);
        none->setObjectName(QStringLiteral("lineNoStations"));
        language::setText(none, ui::Tr::tr("没有配置工位。请在设置中配置工位（名称与端口）。"));
        none->setAlignment(Qt::AlignCenter);
        grid->addWidget(none, 0, 0);
    }
    // Columns up to the number of tiles share the width equally; with no tiles, no column is
    // stretched.
    for (int c = 0; c < qMin(columns, int(tiles_.size())); ++c)
        grid->setColumnStretch(c, 1);

    panel_ = new ReferencePanel(*operatorSource_, this);
    // Each answer releases the panel unless the source is already asking again.
    connect(operatorSource_.get(), &OperatorReferenceSource::answered, this, &ProductionView::releasePanel);

    // This session's boards and the steps as they end.
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("lineSummary"));
    QFont summaryFont = summary_->font();
    summaryFont.setPointSize(13);
    summary_->setFont(summaryFont);
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    summary_->setMargin(8);
    summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    log_ = new QTreeWidget(this);
    log_->setObjectName(QStringLiteral("lineStepLog"));
    log_->setRootIsDecorated(false);
    log_->setUniformRowHeights(true);
    log_->setSelectionMode(QAbstractItemView::NoSelection);
    log_->setColumnCount(5);
    log_->setHeaderLabels(
        {ui::Tr::tr("工位"), ui::Tr::tr("板卡"), ui::Tr::tr("步骤"), ui::Tr::tr("结果"), ui::Tr::tr("用时(s)")});
    log_->header()->setStretchLastSection(false);
    log_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Only the result column stretches; the others size to their contents.
    log_->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(summary_, 2);
    bottom->addWidget(log_, 3);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    layout->addLayout(top);
    layout->addWidget(problems_);
    layout->addWidget(tilesArea, 3);
    layout->addWidget(panel_);
    layout->addLayout(bottom, 1);

    // 300 pixels per column with at least 1100; e.g. four or more stations give 1200, two give
    // 1100.
    resize(qMax(1100, 300 * qMin(columns, int(tiles_.size()))), 760);

    // An empty path loads the built-in example; a failure is shown in the problem line and leaves
    // no procedure.
    loadProcedure(setup_.procedurePath);
    showSummary();
    updateControls();
}

ProductionView::~ProductionView()
{
    // Every station stops and its thread ends before the sources go.
    runner_.reset();
}

// True when any known station is busy, or when the runner reports running even though no station
// state has said so yet.
bool ProductionView::running() const
{
    for (StationState s : states_) {
        if (stationBusy(s))
            return true;
    }
    return runner_ && runner_->running();
}

int ProductionView::runningStations() const
{
    return int(std::count_if(states_.cbegin(), states_.cend(), stationBusy));
}

bool ProductionView::loadProcedure(const QString &path)
{
    // The procedure cannot change under running stations; the refusal is shown and false returned.
    if (running()) {
        showProblems({ui::Tr::tr("工位运行中，不能更换程序。")});
        return false;
    }
    QStringList problems;
    // An empty path parses the example procedure with exampleDir for its files; otherwise the file
    // is read.
    std::optional<model::production::Procedure> p = path.isEmpty() ? model::production::parseProcedure(
                                                        model::production::exampleProcedure(), setup_.exampleDir,
                                                        &problems)
                                                                   : model::production::readProcedure(path, &problems);
    if (!p) {
        QStringList lines{path.isEmpty() ? ui::Tr::tr("示例程序无效：")
                                         : ui::Tr::tr("程序文件 %1 无效，未采用：").arg(path)};
        lines << problems;
        showProblems(lines);
        updateControls();
        return false;
    }
    // The procedure and path change only on success, so a failed load keeps the previous ones in
    // use.
    procedure_ = std::move(p);
    procedurePath_ = path;
    showProblems({});
    showProcedure();
    updateControls();
    return true;
}

void ProductionView::chooseProcedure()
{
    // The dialog opens in the current procedure's folder, or in the default one for the example.
    const QString dir = procedurePath_.isEmpty() ? QString() : QFileInfo(procedurePath_).absolutePath();
    const QString path = QFileDialog::getOpenFileName(this, ui::Tr::tr("选择生产程序"), dir,
                                                      ui::Tr::tr("生产程序 (*.json);;所有文件 (*)"));
    if (!path.isEmpty())
        loadProcedure(path);
}

// Repeats the constructor's headers so that a language change retranslates them.
void ProductionView::showLogHeaders()
{
    log_->setHeaderLabels(
        {ui::Tr::tr("工位"), ui::Tr::tr("板卡"), ui::Tr::tr("步骤"), ui::Tr::tr("结果"), ui::Tr::tr("用时(s)")});
}

void ProductionView::showProcedure()
{
    if (!procedure_) {
        language::setText(procedureName_, ui::Tr::tr("未选择程序"));
        procedureFile_->clear();
        return;
    }
    procedureName_->setText(procedure_->name);
    const QString steps = QString::number(procedure_->steps.size());
    // The label shows the first twelve characters of the digest; the tooltip shows all of it.
    const QString sha = QString::fromLatin1(procedure_->sha256.left(12));
    if (procedurePath_.isEmpty())
        language::setText(procedureFile_, ui::Tr::tr("示例程序，%1 步（sha256 %2…）").arg(steps, sha));
    else
        language::setText(procedureFile_, ui::Tr::tr("%1，%2 步（sha256 %3…）").arg(procedurePath_, steps, sha));
    procedureFile_->setToolTip(QString::fromLatin1(procedure_->sha256));
}

void ProductionView::showProblems(const QStringList &problems)
{
    // Station problems always come first; with no lines at all the label is hidden.
    QStringList lines = stationProblems_;
    lines << problems;
    problems_->setText(lines.join(QLatin1Char('\n')));
    problems_->setVisible(!lines.isEmpty());
}

void ProductionView::setOperatorReferences(bool byOperator)
{
    // findData matches the bool stored with each item. When the requested choice is absent (false
    // exists only with an automatic source), the selection stays as it is.
    const int index = sourceChoice_->findData(byOperator);
    if (index >= 0)
        sourceChoice_->setCurrentIndex(index);
}

bool ProductionView::operatorReferences() const
{
    return sourceChoice_->currentData().toBool();
}

// A running runner is reused, so stations started later join the same run; otherwise a new runner
// is built from the current choices.
bool ProductionView::prepareRunner()
{
    if (!procedure_) {
        showProblems({ui::Tr::tr("没有可用的程序，未开始。")});
        return false;
    }
    if (runner_ && runner_->running())
        return true;
    // The operator looks at the line's window: a refusal is said here too,
    // not only in the main window's status line.
    if (setup_.beforeStart && !setup_.beforeStart()) {
        showProblems({ui::Tr::tr("没有操作员（未输入姓名或未登录），产线未开始，板卡未改变。")});
        return false;
    }
    showProblems({});
    // From idle the line starts afresh: the procedure, the source and the
    // operator chosen now.
    runner_.reset();
    model::production::StationHooks hooks = setup_.hooks ? setup_.hooks() : model::production::StationHooks();
    // Without a scanId hook from the setup, the board ID is asked for on the station's tile. The
    // QPointer makes a request arriving after the view is gone answer with no ID.
    if (!hooks.scanId) {
        QPointer<ProductionView> self(this);
        hooks.scanId = [self](int station, std::function<void(std::optional<QString>)> answer) {
            if (!self || !self->tile(station)) {
                answer(std::nullopt);
                return;
            }
            self->tile(station)->askScan(std::move(answer));
        };
    }
    // Operator entry is used when chosen or when there is no automatic source.
    model::production::ReferenceSource &source = operatorReferences() || !setup_.automaticSource
                                                     ? *operatorSource_
                                                     : *setup_.automaticSource;
    runner_ = std::make_unique<LineRunner>(*procedure_, setup_.stations, std::move(hooks), source);
    connect(runner_.get(), &LineRunner::stationChanged, this, &ProductionView::onStationChanged);
    connect(runner_.get(), &LineRunner::referenceRequested, this, &ProductionView::onReferenceRequested);
    connect(runner_.get(), &LineRunner::stepEnded, this, &ProductionView::onStepEnded);
    connect(runner_.get(), &LineRunner::boardEnded, this, &ProductionView::onBoardEnded);
    // finished only refreshes the controls; station states arrive through stationChanged.
    connect(runner_.get(), &LineRunner::finished, this, &ProductionView::updateControls);
    return true;
}

void ProductionView::startAll()
{
    // Needs at least one tile. A refusal from prepareRunner has already shown its reason.
    if (tiles_.isEmpty() || !prepareRunner())
        return;
    showProblems({});
    runner_->start();
    updateControls();
}

void ProductionView::start(int station)
{
    // Out-of-range or busy stations are ignored without a message.
    if (station < 0 || station >= tiles_.size() || stationBusy(states_.at(station)) || !prepareRunner())
        return;
    showProblems({});
    runner_->start(station);
    updateControls();
}

void ProductionView::stop(int station)
{
    if (!runner_ || station < 0 || station >= tiles_.size())
        return;
    // The tile's pending scan is forgotten first, then the runner stops the station.
    tiles_.at(station)->forgetScan();
    runner_->stop(station);
}

void ProductionView::stopAll()
{
    if (!runner_)
        return;
    for (StationTile *tile : std::as_const(tiles_))
        tile->forgetScan();
    runner_->stopAll();
}

void ProductionView::onStationChanged(const StationStatus &status)
{
    if (status.station < 0 || status.station >= tiles_.size())
        return;
    // The busy count is taken before and after, so runningChanged fires only on a change; e.g.
    // Running to WaitingForReference leaves the count as it was.
    const int before = runningStations();
    states_[status.station] = status.state;
    tiles_.at(status.station)->setStatus(status);
    // A station that leaves the reference wait is taken off the panel's list. The panel is
    // released when none remain, otherwise it shows the remaining names.
    if (status.state != StationState::WaitingForReference && referenceFor_.removeAll(status.station) > 0) {
        if (referenceFor_.isEmpty()) {
            releasePanel();
        } else {
            QStringList names;
            for (int s : std::as_const(referenceFor_))
                names << setup_.stations.at(s).name;
            panel_->setStations(names);
        }
    }
    // A station no longer busy drops any scan still pending on its tile.
    if (!stationBusy(status.state))
        tiles_.at(status.station)->forgetScan();
    updateControls();
    if (before != runningStations())
        emit runningChanged(runningStations());
}

void ProductionView::onReferenceRequested(const ReferenceSetting &setting, const QList<int> &stations)
{
    // In the line's order, however they came to wait.
    QList<int> ordered = stations;
    // Names follow ascending station index. Indices outside the setup get no name but stay in
    // referenceFor_.
    std::sort(ordered.begin(), ordered.end());
    QStringList names;
    for (int s : std::as_const(ordered)) {
        if (s >= 0 && s < setup_.stations.size())
            names << setup_.stations.at(s).name;
    }
    referenceFor_ = ordered;
    // Without a runner the panel is asked as if no operator entry were wanted.
    const bool byOperator = runner_ && operatorReferences();
    panel_->ask(setting, names, byOperator);
    // The operator is asked: the window calls for attention.
    if (byOperator && isVisible())
        QApplication::alert(this);
}

// Runs on each answer and when no station waits any longer; it leaves the panel untouched while
// the operator source is still asking.
void ProductionView::releasePanel()
{
    if (operatorSource_->asking())
        return;
    referenceFor_.clear();
    panel_->clear();
}

// As-found and as-left steps read passed/failed as a verdict, other steps as done/failed; any
// other text is shown through language::display.
QString ProductionView::outcomeText(const StepReport &report)
{
    using model::production::StepKind;
    const auto kind = model::production::stepFromKey(report.step);
    const bool verification = kind && (*kind == StepKind::AsFound || *kind == StepKind::AsLeft);
    if (report.text == QLatin1String("passed"))
        return verification ? ui::Tr::tr("合格") : ui::Tr::tr("完成");
    if (report.text == QLatin1String("failed"))
        return verification ? ui::Tr::tr("不合格") : ui::Tr::tr("失败");
    return language::display(report.text);
}

// Known kinds get a translated name, and serial adds its description; an unknown kind shows only
// its description.
QString ProductionView::sourceName(const model::production::ReferenceSource &source)
{
    const QString kind = source.kind();
    if (kind == QLatin1String("simulator"))
        return ui::Tr::tr("模拟器（各站模拟输入）");
    if (kind == QLatin1String("nominal"))
        return ui::Tr::tr("标称值（不测量）");
    if (kind == QLatin1String("serial"))
        return ui::Tr::tr("程控参考源 %1").arg(source.describe());
    return source.describe();
}

void ProductionView::onStepEnded(const StepReport &report)
{
    // An empty board ID shows a dash.
    auto *item = new QTreeWidgetItem(
        {report.stationName, report.boardId.isEmpty() ? QStringLiteral("—") : report.boardId,
         StationTile::stepTitle(report.step), outcomeText(report), stepSecondsText(report.elapsedMs)});
    item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    item->setToolTip(3, language::display(report.text));
    // Every column of a failed step is drawn in red.
    if (!report.ok) {
        for (int c = 0; c < 5; ++c)
            item->setForeground(c, QColor(QStringLiteral("#C62828")));
    }
    log_->addTopLevelItem(item);
    // Rows beyond the limit are removed from the top, oldest first.
    while (log_->topLevelItemCount() > kStepLogLines)
        delete log_->takeTopLevelItem(0);
    log_->scrollToBottom();
}

void ProductionView::onBoardEnded(const BoardResult &result)
{
    session_ << result;
    showSummary();
}

void ProductionView::showSummary()
{
    // Recomputed from the whole session each time; a rate or yield that summarise leaves empty is
    // shown as a dash.
    const model::production::LineSummary s = model::production::summarise(session_);
    QStringList lines;
    lines << ui::Tr::tr("本次已完成 %1 块，有结论 %2 块，合格 %3 块").arg(s.ended).arg(s.verdicts).arg(s.passed);
    lines << (s.boardsPerHour ? ui::Tr::tr("产能: %1 块/小时").arg(QString::number(*s.boardsPerHour, 'f', 1))
                              : ui::Tr::tr("产能: —"));
    lines << (s.firstPassYield ? ui::Tr::tr("一次合格率: %1 %（%2/%3）")
                                     .arg(QString::number(*s.firstPassYield * 100.0, 'f', 1))
                                     .arg(s.firstPassed)
                                     .arg(s.boards)
                               : ui::Tr::tr("一次合格率: —"));
    QStringList ids;
    // Retested boards are listed by ID with their count, e.g. "X ×2".
    for (auto it = s.retestsById.cbegin(); it != s.retestsById.cend(); ++it)
        ids << ui::Tr::tr("%1 ×%2").arg(it.key()).arg(it.value());
    lines << (ids.isEmpty() ? ui::Tr::tr("复测: %1").arg(s.retests)
                            : ui::Tr::tr("复测: %1（%2）").arg(s.retests).arg(ids.join(QStringLiteral(", "))));
    language::setText(summary_, core::trtext::Translated::join(lines, QStringLiteral("\n")));
}

void ProductionView::updateControls()
{
    const bool any = running();
    // Starting needs a procedure and at least one station. A tile's start is enabled only when
    // ready and idle, and its stop only when busy.
    const bool ready = procedure_.has_value() && !tiles_.isEmpty();
    bool idleStation = false;
    for (int i = 0; i < tiles_.size(); ++i) {
        const bool b = stationBusy(states_.at(i));
        idleStation = idleStation || !b;
        tiles_.at(i)->setControls(ready && !b, b);
    }
    // Start all stays enabled while any station is idle, even with others running.
    startAll_->setEnabled(ready && idleStation);
    stopAll_->setEnabled(any);
    choose_->setEnabled(!any);
    example_->setEnabled(!any);
    // The source choice is locked while anything runs and needs more than one item to choose from.
    sourceChoice_->setEnabled(!any && sourceChoice_->count() > 1);
}

void ProductionView::closeEvent(QCloseEvent *event)
{
    // The line goes on while its window is closed; the status bar's
    // button brings it back.
    event->accept();
}

void ProductionView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        showLogHeaders();
        // Item 0 is the automatic source only when it exists; the operator item is always the
        // last.
        if (sourceChoice_->count() > 1 && setup_.automaticSource)
            sourceChoice_->setItemText(0, sourceName(*setup_.automaticSource));
        sourceChoice_->setItemText(sourceChoice_->count() - 1, ui::Tr::tr("操作员设定并输入示值"));
        showProcedure();
        showSummary();
    }
}

} // namespace ui
