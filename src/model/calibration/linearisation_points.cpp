/*
 * Keeps the five point rows of the form in step with the chosen point count and the calibration
 * range, and collects a point from the live normalised value. The constructor registers change
 * handlers for the count, zero and full fields. pointCountChosen enables rows, divides the range
 * evenly, then moves the standards onto the Pt100 grid for the temperature type. rangeChanged
 * divides the range, copies it to the output range and applies the Pt100 move. collect hands
 * collectSteps to the stability service, which writes the point as a float and has the board
 * compute.
 */
#include "model/calibration/linearisation_points.h"
#include "model/tr.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "board/option_items.h"
#include "board/parameter_table.h"
#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "model/link/session.h"
#include "model/live/live_stability.h"
#include "model/live/pt100.h"
#include "model/parameters/board_identity.h"
#include "model/parameters/standard_points.h"
#include "model/state/control_names.h"
#include "text/number_text.h"
#include "tool_link/wait_service.h"

#include <QJsonObject>

#include <cmath>
#include <optional>

namespace model {

namespace {

using core::boardtext::kOk;
// Keys of the count list, the product type list and the calibration range, shared by the handlers
// below.
const QString kCount = parameterListKey("point_count");
const QString kType = parameterListKey("product_type");
const QString kZero = parameterKey("cal_zero");
const QString kFull = parameterKey("cal_full");

} // namespace

QString LinearisationPoints::standardKey(int index)
{
    // Indexes are 0-based and keys 1-based: index 0 gives "standard_1".
    return QStringLiteral("standard_%1").arg(index + 1);
}

QString LinearisationPoints::collectedKey(int index)
{
    return QStringLiteral("collected_%1").arg(index + 1);
}

QString LinearisationPoints::collectButton(int index)
{
    // Relies on Collect1 onward being consecutive in Action: index 2 gives Collect3.
    return key(Action(int(Action::Collect1) + index));
}

LinearisationPoints::LinearisationPoints(BoardModel &m) : m_(m)
{
    FormState &form = m_.form();
    // The program itself changes these inside its operations (read all), so
    // they run directly, not as operations of their own.
    form.onChange(kCount, [this] { pointCountChosen(); });
    form.onChange(kZero, [this] { rangeChanged(); });
    form.onChange(kFull, [this] { rangeChanged(); });
}

bool LinearisationPoints::temperatureType() const
{
    return m_.form().index(kType) == core::option_items::kTemperatureType;
}

void LinearisationPoints::pointCountChosen()
{
    // Selecting "2" below would run this handler once more from inside
    // this run, which does the work itself.
    if (correctingCount_)
        return;
    FormState &form = m_.form();
    // Every type needs at least two points.
    if (form.index(kCount) <= 1) {
        // The flag makes the change handler that setIndex fires return at once. A selection of -1
        // (none) is also at most 1 and is corrected.
        correctingCount_ = true;
        form.setIndex(kCount, 1);
        correctingCount_ = false;
    }
    // Rows 0..n are usable. The steps run in this order because the Pt100 move reads standards 0
    // and n as divideEvenly has just set them.
    const int n = stdpoints::lastPointIndex(form.index(kCount));
    enableRows(n);
    divideEvenly(n);
    moveOntoPt100Grid(n);
}

void LinearisationPoints::rangeChanged()
{
    FormState &form = m_.form();
    // With no count chosen yet the range is divided as for two points.
    const int n = stdpoints::lastPointIndex(form.index(kCount));
    divideEvenly(n);
    // The output range follows the calibration range.
    form.setText(parameterKey("output_zero"), form.text(kZero));
    form.setText(parameterKey("output_full"), form.text(kFull));
    moveOntoPt100Grid(n);
}

void LinearisationPoints::enableRows(int n)
{
    FormState &form = m_.form();
    for (int i = 0; i < kPoints; ++i) {
        const bool usable = i <= n;
        form.setEnabled(standardKey(i), usable);
        form.setEnabled(collectedKey(i), usable);
        form.setEnabled(collectButton(i), usable);
    }
}

void LinearisationPoints::divideEvenly(int n)
{
    FormState &form = m_.form();
    // Standard 1 takes the zero text first, and the division starts from that field's own text.
    form.setText(standardKey(0), form.text(kZero));
    const stdpoints::FieldTexts even = stdpoints::equalDivision(form.text(standardKey(0)), form.text(kFull), n);
    // All five fields are overwritten, the disabled rows beyond n as well.
    for (int i = 0; i < kPoints; ++i)
        form.setText(standardKey(i), even[std::size_t(i)]);
}

void LinearisationPoints::moveOntoPt100Grid(int n)
{
    if (!temperatureType())
        return;
    FormState &form = m_.form();
    // An empty result leaves the even division in place.
    const auto moved = stdpoints::pt100Rounding(form.text(standardKey(0)), form.text(standardKey(n)), n);
    if (!moved)
        return;
    for (int i = 0; i < kPoints; ++i)
        form.setText(standardKey(i), (*moved)[std::size_t(i)]);
}

void LinearisationPoints::updateTooltip(int index)
{
    // An out-of-range index or a non-temperature type leaves the tooltip unchanged.
    if (index < 0 || index >= kPoints || !temperatureType())
        return;
    const QString key = standardKey(index);
    // The field's leading number goes through the Pt100 formula. The tooltip shows the result with
    // four decimals and at least one integer digit.
    const double ohms = pt100::resistanceFormula(core::numtext::leadingNumber(m_.form().text(key)));
    m_.form().setToolTip(key, core::numtext::formatPattern(ohms, QStringLiteral("##0.0000")));
}

bool LinearisationPoints::collect(int index)
{
    // A bad index returns false before the stability service is asked for anything.
    if (index < 0 || index >= kPoints)
        return false;
    // The service runs the steps and then builds the record from their outcome. The record gives
    // the point 1-based with its standard and collected texts as they then stand.
    return m_.stability().collect(
        QStringLiteral("collect"),
        [this, index](LiveStability::Consent &consent, LiveStability::Collected &collected) {
            return collectSteps(index, consent, collected);
        },
        [this, index](bool ok, const LiveStability::Collected &) {
            return QJsonObject{{QStringLiteral("ok"), ok},
                               {QStringLiteral("point"), index + 1},
                               {QStringLiteral("standard"), m_.form().text(standardKey(index))},
                               {QStringLiteral("collected"), m_.form().text(collectedKey(index))}};
        });
}

bool LinearisationPoints::collectSteps(int index, LiveStability::Consent &consent, LiveStability::Collected &collected)
{
    CalibrationMode &mode = m_.calibration();
    FormState &form = m_.form();
    // index 0 gives "采集1". The same caption goes to the request and to the confirmation.
    const QString caption = model::Tr::tr("采集%1").arg(index + 1);

    // A value that is no number ("ERR" after a failed live read) cannot be
    // stored: the point keeps what it held.
    auto convertible = [this, index](const QString &text) -> std::optional<float> {
        const auto value = core::numtext::parseNumber(text);
        // A finite double beyond float range, such as 1e39, becomes infinite as a float and is
        // refused like text with no number.
        const float single = value ? float(*value) : 0.0f;
        if (value && std::isfinite(single))
            return single;
        session::stop(
            m_,
            model::Tr::tr("“归一化”中没有可采集的数值（“%1”），第%2点未采集，未写入板卡。").arg(text).arg(index + 1));
        return std::nullopt;
    };
    // The live normalised value (one decimal, as displayed) is the latest
    // reading; settled, the mean of its last readings.
    const QString latest = form.text(parameterKey("live_normalised"));
    // Checked before the stability pass, so a non-numeric live value stops the collection before
    // the operator is asked anything.
    if (!convertible(latest))
        return false;
    LiveStability::Request request;
    request.caption = caption;
    request.quantity = model::Tr::tr("归一化值");
    request.latest = {latest, 1};
    // Reads the live field again when called, so the settled value can differ from latest.
    request.settled = [this, &form](bool) {
        return m_.stability().pointValue(form.text(parameterKey("live_normalised")));
    };
    request.checkRange = true;
    if (!m_.stability().pass(request, consent, collected))
        return false;
    // Checked again because the value the pass chose may not be latest.
    const auto single = convertible(collected.text);
    if (!single)
        return false;

    const QString key = collectedKey(index);
    const QString before = form.text(key);
    // The form shows the new value before the write so that a failed write can restore before.
    form.setText(key, collected.text);
    if (m_.board().wr_float(*single, core::params::findByName(key)->address) != kOk) {
        // The board still holds the old point: so does the window.
        form.setText(key, before);
        session::stop(m_, core::boardtext::writeFailed());
        return false;
    }
    // A compute failure keeps the new text, since the board already holds the point.
    if (!m_.board().ComputeEnable()) {
        session::stop(m_, core::boardtext::writeFailed());
        return false;
    }
    m_.stability().confirmCollected(caption, collected);
    // Readings stay paused for kPauseAfterCollectMs (300 ms) after a successful collect.
    mode.pauseReadings();
    m_.wait().sleepMs(kPauseAfterCollectMs);
    mode.resumeReadings();
    return true;
}

} // namespace model
