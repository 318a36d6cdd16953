#include "ui/live/live_monitor.h"

#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "model/live/live_measurement.h"
#include "model/live/live_stability.h"
#include "model/state/control_names.h"
#include "text/number_text.h"
#include "tool_link/wait_service.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"
#include "ui/live/trend_plot.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QSettings>
#include <QToolButton>

#include <optional>

namespace ui {

namespace {

// Design places on the transmitter page (990 x 510): the bottom row's free
// stretch between "恢复校准前参数" (ends at 420) and "关闭软件" (starts at 814),
// the light right below the collect buttons, level with the row's buttons.
const QRect kTrendDesign(426, 458, 236, 48);
const QRect kLightDesign(668, 464, 140, 36);
// Over the set-up steps 1 to 6 (the three left columns).
const QRect kPanelDesign(6, 6, 528, 450);
// Small enough for figures and a legend line within the strip.
constexpr double kTrendPoints = 7.5;
constexpr double kLightPoints = 9.0;

const QString kUnitList = model::parameterListKey("cal_unit");

QString lightSheet(model::StabilityIntent intent)
{
    // Colours only: the layout scaling owns the fonts.
    switch (intent) {
    case model::StabilityIntent::Stable:
        return QStringLiteral("QLabel { background: #1e8e3e; color: white; border: 1px solid #16692e; }");
    case model::StabilityIntent::Unstable:
        return QStringLiteral("QLabel { background: #d93025; color: white; border: 1px solid #a52714; }");
    case model::StabilityIntent::Unknown:
        break;
    }
    return QStringLiteral("QLabel { background: #e0e0e0; color: #444444; border: 1px solid #9e9e9e; }");
}

} // namespace

LiveMonitor::LiveMonitor(QWidget *page, QObject *parent) : QObject(parent), page_(page)
{
    setObjectName(QStringLiteral("liveMonitor"));

    trend_ = new TrendPlot(page);
    trend_->setObjectName(QStringLiteral("trendPlot"));
    trend_->setCompact(true);
    trend_->setGeometry(kTrendDesign);
    QFont small = trend_->font();
    small.setPointSizeF(kTrendPoints);
    trend_->setFont(small);
    trend_->setCurrentUnit(QStringLiteral("mA"));
    language::setToolTip(trend_, ui::Tr::tr("单击放大趋势图。滚轮缩放时间轴，拖动选择时间段，双击复原。"));
    trend_->setCursor(Qt::PointingHandCursor);
    connect(trend_, &TrendPlot::clicked, this, [this] { setExpanded(!isExpanded()); });

    light_ = new QLabel(page);
    light_->setObjectName(QStringLiteral("stabilityLight"));
    light_->setGeometry(kLightDesign);
    light_->setAlignment(Qt::AlignCenter);
    // A long spread ("不稳定 波动 12.345 (0.123%)") takes a second line
    // rather than running past the label's edges.
    light_->setWordWrap(true);
    QFont bold = light_->font();
    bold.setPointSizeF(kLightPoints);
    bold.setBold(true);
    light_->setFont(bold);
    light_->setVisible(false);

    // The full trend, hidden until asked for.
    panel_ = new QFrame(page);
    panel_->setObjectName(QStringLiteral("trendPanel"));
    panel_->setFrameShape(QFrame::StyledPanel);
    panel_->setAutoFillBackground(true);
    panel_->setGeometry(kPanelDesign);
    auto *title = new QLabel(panel_);
    language::setText(title, ui::Tr::tr("趋势：校准值与回路电流（最近 2 分钟）"));
    title->setObjectName(QStringLiteral("trendPanelTitle"));
    collapse_ = new QToolButton(panel_);
    collapse_->setObjectName(QStringLiteral("trendCollapse"));
    language::setText(collapse_, ui::Tr::tr("收起"));
    language::setToolTip(collapse_, ui::Tr::tr("关闭大趋势图，回到第1至6步"));
    connect(collapse_, &QToolButton::clicked, this, [this] { setExpanded(false); });
    largeTrend_ = new TrendPlot(panel_);
    largeTrend_->setObjectName(QStringLiteral("trendPlotLarge"));
    largeTrend_->setCurrentUnit(QStringLiteral("mA"));
    auto *header = new QHBoxLayout;
    header->addWidget(title, 1);
    header->addWidget(collapse_);
    auto *column = new QVBoxLayout(panel_);
    column->setContentsMargins(6, 4, 6, 6);
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->addLayout(header);
    column->addWidget(largeTrend_, 1);
    panel_->setVisible(false);
}

bool LiveMonitor::event(QEvent *event)
{
    // The light keeps its last text while hidden; that text switches too.
    if (event->type() == QEvent::LanguageChange && model_) {
        if (!light_->text().isEmpty())
            light_->setText(language::display(model_->stability().label().text));
        updateLight();
    }
    return QObject::event(event);
}

bool LiveMonitor::isExpanded() const
{
    return panel_->isVisibleTo(panel_->parentWidget());
}

void LiveMonitor::setExpanded(bool expanded)
{
    panel_->setVisible(expanded);
    if (expanded)
        panel_->raise();
}

void LiveMonitor::attach(model::BoardModel &m)
{
    model_ = &m;
    connect(&m.live(), &model::LiveMeasurement::readingTaken, this, [this](const model::LiveMeasurement::Reading &r) {
        onReading(now(), r.calibrated.value_or(0.0), r.calibrated.has_value());
    });
    connect(&m.ammeterTimer(), &model::ReaderTimer::ticked, this, &LiveMonitor::onAmmeterTick);
    connect(&m.calibration(), &model::CalibrationMode::changed, this, &LiveMonitor::onModeChanged);
    connect(&m.stability(), &model::LiveStability::changed, this, &LiveMonitor::updateLight);
    connect(&m.form(), &model::FormState::indexChanged, this, [this](const QString &key, int) {
        if (key == kUnitList)
            updateUnit();
    });
    QSettings settings;
    applySettings(settings);
    updateUnit();
    updateLight();
}

void LiveMonitor::applySettings(const QSettings &settings)
{
    if (!model_)
        return;
    QStringList problems;
    model_->stability().setSettings(model::stabilitySettingsFrom(settings, &problems));
    for (const QString &problem : problems)
        model_->status(problem);
}

double LiveMonitor::now() const
{
    return model_ ? double(model_->wait().nowMs()) / 1000.0 : 0.0;
}

void LiveMonitor::onReading(double seconds, double calibrated, bool hasValue)
{
    // The tool's ammeter does not run in calibration mode: no current here.
    const std::optional<double> value = hasValue ? std::optional<double>(calibrated) : std::nullopt;
    trend_->append(seconds, value);
    largeTrend_->append(seconds, value);
}

void LiveMonitor::onAmmeterTick()
{
    // The large display's text is the tick's reading ("Err" when the tool
    // did not answer, which leaves a gap).
    const std::optional<double> current = core::numtext::parseNumber(
        model_->form().text(model::key(model::Element::LoopCurrent)));
    const double t = now();
    trend_->append(t, std::nullopt, current);
    largeTrend_->append(t, std::nullopt, current);
}

void LiveMonitor::onModeChanged(bool on)
{
    if (!on) {
        // The value's line ends here, even if no ammeter reading follows.
        const double t = now();
        trend_->append(t, std::nullopt);
        largeTrend_->append(t, std::nullopt);
    }
    updateLight();
}

void LiveMonitor::updateLight()
{
    if (!model_)
        return;
    const bool on = model_->calibration().isOn();
    light_->setVisible(on);
    if (!on)
        return;
    const model::LiveStability &stability = model_->stability();
    const model::StabilityLabel label = stability.label();
    // Not kept as a source: the label is made anew on every change of
    // language (event()).
    light_->setText(language::display(label.text));
    // A style sheet costs a repolish: set only when the colour changes.
    if (lightIntent_ != int(label.intent)) {
        lightIntent_ = int(label.intent);
        light_->setStyleSheet(lightSheet(label.intent));
    }
    const model::StabilitySettings &s = stability.settings();
    language::setToolTip(
        light_, ui::Tr::tr("最近 %1 个读数（约 %2 秒）的校准值，波动（最大与最小之差）不超过校准量程的 %3% 时为“稳定”。"
                           "稳定时采集存入这些读数的平均值；不稳定时采集先询问：等待稳定，或存入最新读数。")
                    .arg(s.window)
                    .arg(double(s.window) * model::CalibrationMode::kLiveIntervalMs / 1000.0, 0, 'g', 3)
                    .arg(s.bandPercent, 0, 'g', 4));
}

void LiveMonitor::updateUnit()
{
    const QString unit = model_->form().currentText(kUnitList);
    trend_->setValueUnit(unit);
    largeTrend_->setValueUnit(unit);
}

} // namespace ui
