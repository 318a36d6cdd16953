/*
 * Keeps the five linearisation rows of the transmitter page in step with the point-count box and
 * the calibration range. A count choice enables the rows up to the last point and re-divides the
 * range. A range edit re-divides it and copies it into the output range. For the type whose
 * `ComboBox_type` index is `kTemperatureType`, the divided values then pass through
 * `stdpoints::pt100Rounding`, and the standard fields get Pt100 resistance tooltips through the
 * event filter. `collect` works only while `Timer_adc` runs: it stores the displayed normalised
 * value into a row and on the board. The only state of its own is the `correctingCount_` re-entry
 * flag.
 */
#include "calibration/linearisation_points.h"

#include "ui_transmitter_page.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "calibration/pt100.h"
#include "calibration/standard_points.h"
#include "shell/app_context.h"
#include "shell/board_session.h"
#include "text/number_text.h"
#include "tool_link/wait_service.h"

#include <QEvent>

#include <cmath>

namespace {
using boardtext::kOk;
// The `ComboBox_type` index that `temperatureType` compares against; every Pt100 step is skipped
// for any other index.
constexpr int kTemperatureType = 1;
} // namespace

LinearisationPoints::LinearisationPoints(AppContext &context, QObject *parent) : QObject(parent), ctx(context)
{
    setObjectName(QStringLiteral("linearisationPoints"));
    Ui::TransmitterPage &ui = *ctx.transmitterUi;
    standard_ = {ui.Text_ds_0, ui.Text_ds_1, ui.Text_ds_2, ui.Text_ds_3, ui.Text_ds_4};
    collected_ = {ui.Text_cj_0, ui.Text_cj_1, ui.Text_cj_2, ui.Text_cj_3, ui.Text_cj_4};
    collectButtons_ = {ui.Command_cj_0, ui.Command_cj_1, ui.Command_cj_2, ui.Command_cj_3, ui.Command_cj_4};

    // The system itself changes these inside its operations (read all), so
    // they run directly, not as operations of their own.
    connect(ui.ComboBox_num, &QComboBox::currentIndexChanged, this, [this] { pointCountChosen(); });
    connect(ui.Text_dsl, &QLineEdit::textChanged, this, [this] { rangeChanged(); });
    connect(ui.Text_dsh, &QLineEdit::textChanged, this, [this] { rangeChanged(); });
    ctx.onClick(ui.Command_jfd, [this] { pointCountChosen(); });
    for (int i = 0; i < kPoints; ++i) {
        // `i` is captured by value, so each button collects its own row. The filter sends hover
        // and tooltip events of the standard fields to `eventFilter`.
        ctx.onClick(collectButtons_[std::size_t(i)], [this, i] { collect(i); });
        standard_[std::size_t(i)]->installEventFilter(this);
    }
}

bool LinearisationPoints::temperatureType() const
{
    return ctx.transmitterUi->ComboBox_type->currentIndex() == kTemperatureType;
}

// The order matters: the Pt100 step reads the texts that `divideEvenly` has just written, and all
// three steps use the same last-point index `n`.
void LinearisationPoints::pointCountChosen()
{
    // Selecting "2" below would run this handler once more from inside
    // this run, which does the work itself.
    if (correctingCount_)
        return;
    QComboBox *count = ctx.transmitterUi->ComboBox_num;
    // Every type needs at least two points.
    if (count->currentIndex() <= 1) {
        // `setCurrentIndex` fires `currentIndexChanged` at once and re-enters this handler. The
        // flag makes that nested call return, so the rows are not divided twice.
        correctingCount_ = true;
        count->setCurrentIndex(1);
        correctingCount_ = false;
    }
    const int n = stdpoints::lastPointIndex(count->currentIndex());
    enableRows(n);
    divideEvenly(n);
    moveOntoPt100Grid(n);
}

// Runs on each keystroke in either range field. The standard fields have no handlers, so writing
// them here starts no further updates.
void LinearisationPoints::rangeChanged()
{
    Ui::TransmitterPage &ui = *ctx.transmitterUi;
    // With no count chosen yet the range is divided as for two points.
    const int n = stdpoints::lastPointIndex(ui.ComboBox_num->currentIndex());
    divideEvenly(n);
    // The output range follows the calibration range.
    ui.Text_iul->setText(ui.Text_dsl->text());
    ui.Text_iuh->setText(ui.Text_dsh->text());
    moveOntoPt100Grid(n);
}

void LinearisationPoints::enableRows(int n)
{
    for (int i = 0; i < kPoints; ++i) {
        const bool usable = i <= n;
        standard_[std::size_t(i)]->setEnabled(usable);
        collected_[std::size_t(i)]->setEnabled(usable);
        collectButtons_[std::size_t(i)]->setEnabled(usable);
    }
}

// The first field takes `Text_dsl` before the division, so the division starts from that text. All
// five fields are overwritten, including rows beyond `n` that are disabled.
void LinearisationPoints::divideEvenly(int n)
{
    Ui::TransmitterPage &ui = *ctx.transmitterUi;
    standard_[0]->setText(ui.Text_dsl->text());
    const stdpoints::FieldTexts even = stdpoints::equalDivision(standard_[0]->text(), ui.Text_dsh->text(), n);
    for (int i = 0; i < kPoints; ++i)
        standard_[std::size_t(i)]->setText(even[std::size_t(i)]);
}

// The repaint makes the evenly divided values visible before the rounding runs. When
// `pt100Rounding` returns nothing, those even values stay as they are.
void LinearisationPoints::moveOntoPt100Grid(int n)
{
    if (!temperatureType())
        return;
    for (QLineEdit *field : standard_)
        field->repaint();
    const auto moved = stdpoints::pt100Rounding(standard_[0]->text(), standard_[std::size_t(n)]->text(), n);
    if (!moved)
        return;
    for (int i = 0; i < kPoints; ++i)
        standard_[std::size_t(i)]->setText((*moved)[std::size_t(i)]);
}

// The tooltip shows the resistance for the field's leading number, with four decimals. An index
// out of range or another type leaves the tooltip unchanged.
void LinearisationPoints::updateTooltip(int index)
{
    if (index < 0 || index >= kPoints || !temperatureType())
        return;
    QLineEdit *field = standard_[std::size_t(index)];
    const double ohms = pt100::resistanceFormula(numtext::leadingNumber(field->text()));
    field->setToolTip(numtext::formatPattern(ohms, QStringLiteral("##0.0000")));
}

bool LinearisationPoints::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove || type == QEvent::Enter || type == QEvent::ToolTip) {
        for (int i = 0; i < kPoints; ++i) {
            if (watched == standard_[std::size_t(i)])
                updateTooltip(i);
        }
    }
    // The base filter is called so that events still reach the field.
    return QObject::eventFilter(watched, event);
}

void LinearisationPoints::collect(int index)
{
    if (index < 0 || index >= kPoints || !ctx.timerAdc->isEnabled())
        return;
    Ui::TransmitterPage &ui = *ctx.transmitterUi;

    // The live normalised value as displayed (one decimal). A failed live
    // read shows "ERR": nothing can be stored for it, and the point keeps
    // what it held.
    const QString live = ui.Text_gyh->text();
    const auto value = numtext::parseNumber(live);
    // A double beyond float range becomes infinite here, which the `isfinite` check below refuses.
    const float single = value ? float(*value) : 0.0f;
    if (!value || !std::isfinite(single)) {
        session::stop(ctx, QStringLiteral("“归一化”中没有可采集的数值（“%1”），第%2点未采集，未写入板卡。")
                               .arg(live)
                               .arg(index + 1));
        return;
    }
    QLineEdit *field = collected_[std::size_t(index)];
    const QString before = field->text();
    // The field shows the new value before the write and is reset to its old text if the write
    // fails.
    field->setText(live);
    // Each point takes four bytes: row index 2 goes to 53 + 4 × 2 = 61.
    if (ctx.board->wr_float(single, kCollectedAddress + 4 * index) != kOk) {
        // The board still holds the old point: so does the window.
        field->setText(before);
        session::stop(ctx, boardtext::kWriteFailed);
        return;
    }
    // When this fails, the new value stays both in the field and on the board.
    if (!ctx.board->ComputeEnable()) {
        session::stop(ctx, boardtext::kWriteFailed);
        return;
    }
    // `Timer_adc` is paused for `kPauseAfterCollectMs` (300 ms) and then started again.
    ctx.timerAdc->stop();
    ctx.wait->sleepMs(kPauseAfterCollectMs);
    ctx.timerAdc->start();
}
