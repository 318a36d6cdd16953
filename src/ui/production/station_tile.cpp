/*
 * Shows one station of the line and keeps its redraws readable: setStatus draws at once when the
 * single-shot throttle timer is idle and starts it, while statuses arriving during the interval
 * overwrite pending_; the timeout draws the latest pending one and restarts, so a burst collapses
 * into one draw per kMinIntervalMs ending on the newest. A hidden scan field collects a board ID
 * for a waiting callback, which is called once with the ID or with nothing. Static helpers turn
 * states and step keys into words and colours, and a language change redraws the status shown.
 */
#include "ui/production/station_tile.h"

#include "model/verification/verification.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

using model::production::StationState;
using model::production::StationStatus;

namespace {

// The live value as the board's displays show it at a glance.
constexpr int kLiveDecimals = 3;

// Object names let each label be found and styled by name.
QLabel *tileLabel(QWidget *parent, const char *name, int pointSize, bool bold = false)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

} // namespace

StationTile::StationTile(const model::production::StationSpec &spec, int station, QWidget *parent)
    : QFrame(parent),
      station_(station),
      spec_(spec)
{
    setObjectName(QStringLiteral("stationTile_%1").arg(station));
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setMinimumWidth(260);
    // shown_ begins as a default status carrying only the station and its name, which the first
    // draw shows.
    shown_.station = station;
    shown_.name = spec.name;

    name_ = tileLabel(this, "tileName", 20, true);
    name_->setText(spec.name);
    port_ = tileLabel(this, "tilePort", 9);
    port_->setText(spec.port);
    port_->setToolTip(spec.portIdentity);
    port_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    boardId_ = tileLabel(this, "tileBoardId", 14, true);
    step_ = tileLabel(this, "tileStep", 12);
    live_ = tileLabel(this, "tileLive", 18, true);
    live_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont mono = live_->font();
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    live_->setFont(mono);
    light_ = tileLabel(this, "tileLight", 12, true);
    light_->setAlignment(Qt::AlignCenter);
    light_->setMinimumWidth(80);
    state_ = tileLabel(this, "tileState", 30, true);
    state_->setAlignment(Qt::AlignCenter);
    state_->setMinimumHeight(64);
    text_ = tileLabel(this, "tileText", 9);
    text_->setWordWrap(true);
    text_->setMinimumHeight(text_->fontMetrics().height() * 2);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    scan_ = new QLineEdit(this);
    scan_->setObjectName(QStringLiteral("tileScan"));
    language::setPlaceholderText(scan_, ui::Tr::tr("扫描或输入板卡编号，回车确认"));
    scan_->hide();
    // Enter ends the scan; answerScan decides whether the text counts as an ID.
    connect(scan_, &QLineEdit::returnPressed, this, &StationTile::answerScan);

    start_ = new QPushButton(this);
    start_->setObjectName(QStringLiteral("tileStart"));
    language::setText(start_, ui::Tr::tr("开始"));
    stop_ = new QPushButton(this);
    stop_->setObjectName(QStringLiteral("tileStop"));
    language::setText(stop_, ui::Tr::tr("停止"));
    for (QPushButton *b : {start_, stop_}) {
        b->setMinimumHeight(32);
        // Tab focus only: clicking start or stop leaves keyboard focus where it was, such as the
        // scan field a scanner types into.
        b->setFocusPolicy(Qt::TabFocus);
    }
    connect(start_, &QPushButton::clicked, this, [this] { emit startClicked(station_); });
    connect(stop_, &QPushButton::clicked, this, [this] { emit stopClicked(station_); });

    auto *head = new QHBoxLayout;
    head->addWidget(name_);
    head->addStretch(1);
    head->addWidget(port_);
    auto *reading = new QHBoxLayout;
    reading->addWidget(live_, 1);
    reading->addWidget(light_);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addWidget(stop_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(6);
    layout->addLayout(head);
    layout->addWidget(boardId_);
    layout->addWidget(step_);
    layout->addLayout(reading);
    layout->addWidget(state_);
    layout->addWidget(text_);
    layout->addWidget(scan_);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Example: statuses at 0, 50 and 120 ms; the first is drawn at 0, the other two wait in
    // pending_ (120 overwriting 50), the 120 one is drawn at 200 and the timer restarts; at 400
    // nothing waits, so the timer stays stopped and the next status draws at once.
    throttle_.setSingleShot(true);
    throttle_.setInterval(kMinIntervalMs);
    connect(&throttle_, &QTimer::timeout, this, [this] {
        if (!pending_)
            return;
        // Drawn now; the next change waits its turn again.
        draw(*std::exchange(pending_, std::nullopt));
        throttle_.start();
    });

    draw(shown_);
    setControls(true, false);
}

void StationTile::setStatus(const StationStatus &status)
{
    if (throttle_.isActive()) {
        pending_ = status;
        return;
    }
    // Nothing should be waiting while the timer is idle; resetting keeps pending() false after a
    // direct draw.
    pending_.reset();
    draw(status);
    throttle_.start();
}

void StationTile::setControls(bool canStart, bool canStop)
{
    start_->setEnabled(canStart);
    stop_->setEnabled(canStop);
}

void StationTile::askScan(std::function<void(std::optional<QString>)> answer)
{
    // An earlier unanswered request gets nothing instead of being dropped silently.
    forgetScan();
    scanAnswer_ = std::move(answer);
    scan_->clear();
    scan_->show();
    scan_->setFocus();
}

void StationTile::forgetScan()
{
    scan_->hide();
    // Cleared before the call, so a callback that asks again is not wiped out afterwards.
    if (auto answer = std::exchange(scanAnswer_, nullptr))
        answer(std::nullopt);
}

void StationTile::answerScan()
{
    const QString id = scan_->text().trimmed();
    // Enter on an empty field is no ID; the field waits for one.
    if (id.isEmpty() || !scanAnswer_)
        return;
    scan_->hide();
    // The callback is cleared before it runs, so it is called only once even if it asks for
    // another scan.
    std::exchange(scanAnswer_, nullptr)(id);
}

QString StationTile::stateText(StationState state)
{
    switch (state) {
    case StationState::Idle:
        return ui::Tr::tr("空闲");
    case StationState::Running:
        return ui::Tr::tr("进行中");
    case StationState::WaitingForReference:
        return ui::Tr::tr("等待参考");
    case StationState::Passed:
        return ui::Tr::tr("合格");
    case StationState::Failed:
        return ui::Tr::tr("不合格");
    // A stopped station and an incomplete board share the same words and amber colour.
    case StationState::Incomplete:
    case StationState::Stopped:
        return ui::Tr::tr("未完成");
    }
    // Reached only for a value outside the listed states.
    return QString();
}

QString StationTile::stateColour(StationState state)
{
    switch (state) {
    case StationState::Passed:
        return QStringLiteral("#1E8E3E");
    case StationState::Failed:
        return QStringLiteral("#C62828");
    case StationState::Incomplete:
    case StationState::Stopped:
        return QStringLiteral("#E69500");
    case StationState::Running:
        return QStringLiteral("#1F5FA8");
    case StationState::WaitingForReference:
        return QStringLiteral("#6A3FA0");
    case StationState::Idle:
        break;
    }
    return QStringLiteral("#9E9E9E");
}

QString StationTile::stepTitle(const QString &key)
{
    using model::production::StepKind;
    const auto kind = model::production::stepFromKey(key);
    // An unknown key is shown as it stands.
    if (!kind)
        return key;
    switch (*kind) {
    case StepKind::Identify:
        return ui::Tr::tr("识别板卡");
    case StepKind::AsFound:
        return model::Verification::title(model::Verification::As::Found);
    case StepKind::DacCalibration:
        return ui::Tr::tr("DAC校准");
    case StepKind::ApplyTemplate:
        return ui::Tr::tr("写入配置模板");
    case StepKind::Linearisation:
        return ui::Tr::tr("线性化采集");
    case StepKind::Normalisation:
        return ui::Tr::tr("归一化采集");
    case StepKind::WriteAll:
        return ui::Tr::tr("全部写入保存");
    case StepKind::AsLeft:
        return model::Verification::title(model::Verification::As::Left);
    case StepKind::Certificate:
        return ui::Tr::tr("证书");
    case StepKind::Label:
        return ui::Tr::tr("标签");
    }
    return key;
}

void StationTile::refresh()
{
    draw(shown_);
}

void StationTile::draw(const StationStatus &status)
{
    shown_ = status;
    ++refreshes_;
    const QString none = QStringLiteral("—");
    language::setText(boardId_, status.boardId.isEmpty() ? ui::Tr::tr("板卡 %1").arg(none)
                                                         : ui::Tr::tr("板卡 %1").arg(status.boardId));
    // Step line needs index, count and key; stepIndex 2 with stepCount 9 shows step 3/9 and the
    // step's title.
    if (status.stepIndex >= 0 && status.stepCount > 0 && !status.step.isEmpty())
        language::setText(
            step_,
            ui::Tr::tr("步骤 %1/%2  %3").arg(status.stepIndex + 1).arg(status.stepCount).arg(stepTitle(status.step)));
    else
        language::setText(step_, ui::Tr::tr("步骤 %1").arg(none));

    if (status.live) {
        // A live value of 1.23456 in kPa shows as "1.235 kPa"; trimmed drops the space when there
        // is no unit.
        live_->setText(
            QStringLiteral("%1 %2").arg(QString::number(*status.live, 'f', kLiveDecimals), status.unit).trimmed());
        language::setText(light_, status.stable ? ui::Tr::tr("稳定") : ui::Tr::tr("不稳定"));
        light_->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 4px; padding: 2px 6px;")
                                  .arg(status.stable ? QStringLiteral("#1E8E3E") : QStringLiteral("#E69500")));
    } else {
        live_->setText(none);
        light_->setText(QString());
        light_->setStyleSheet(QString());
    }

    language::setText(state_, stateText(status.state));
    state_->setStyleSheet(
        QStringLiteral("color: white; background: %1; border-radius: 6px;").arg(stateColour(status.state)));
    text_->setText(language::display(status.text));
    // The record name is offered as a tooltip only when the status has one.
    text_->setToolTip(status.record.isEmpty() ? QString() : ui::Tr::tr("记录 %1").arg(status.record));
}

void StationTile::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // Redraws what is already shown so the translated words follow the new language; this also
    // counts as a refresh.
    if (event->type() == QEvent::LanguageChange)
        refresh();
}

} // namespace ui
