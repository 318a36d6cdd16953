#include "model/calibration/normalisation.h"
#include "model/tr.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "board/parameter_table.h"
#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "model/link/session.h"
#include "model/live/live_stability.h"
#include "model/parameters/board_identity.h"
#include "model/state/control_names.h"
#include "text/number_text.h"

#include <QJsonObject>

#include <array>

namespace model {

namespace {

using core::boardtext::kOk;
// The four values of the frame, in the order they are written.
constexpr std::array<const char *, 4> kPair{"norm_collected_zero", "norm_collected_full", "norm_standard_zero",
                                            "norm_standard_full"};

} // namespace

Normalisation::Normalisation(BoardModel &m) : m_(m) {}

bool Normalisation::collectLow()
{
    return collect(QString::fromLatin1(kPair[0]));
}

bool Normalisation::collectHigh()
{
    return collect(QString::fromLatin1(kPair[1]));
}

bool Normalisation::collect(const QString &target)
{
    return m_.stability().collect(
        QStringLiteral("normalisation"),
        [this, &target](LiveStability::Consent &consent, LiveStability::Collected &collected) {
            return collectSteps(target, consent, collected);
        },
        [this, &target](bool ok, const LiveStability::Collected &collected) {
            QJsonObject values;
            for (const char *key : kPair)
                values.insert(QString::fromLatin1(key), m_.form().text(QString::fromLatin1(key)));
            // The record keeps the value collected (empty when none was taken) and
            // which end of the pair it is for ("L" zero, "H" full scale).
            return QJsonObject{
                {QStringLiteral("ok"), ok},
                {QStringLiteral("end"), target == QLatin1String(kPair[0]) ? QStringLiteral("L") : QStringLiteral("H")},
                {QStringLiteral("collected"), collected.text},
                {QStringLiteral("values"), values}};
        });
}

bool Normalisation::collectSteps(const QString &target, LiveStability::Consent &consent,
                                 LiveStability::Collected &collected)
{
    FormState &form = m_.form();
    const core::params::Field &targetField = *core::params::findByName(target);
    const QString caption = target == QLatin1String(kPair[0]) ? model::Tr::tr("采集L") : model::Tr::tr("采集H");

    // The raw value with its full precision, not the rounded display: the
    // newest reading, which the operator is shown when the light does not
    // say "稳定". Settled, the mean of the window with this read the newest
    // (or, after waiting, of the readings the wait took).
    const QString raw = m_.board().drfloat(core::params::field("live_adc").address);
    if (!core::numtext::parseNumber(raw)) {
        // The field keeps the value collected before.
        session::stop(m_, model::Tr::tr("读取板卡ADC值失败（“%1”），“%2”未更新，未写入板卡。")
                              .arg(raw, core::params::displayName(targetField)));
        return false;
    }
    // The calibrated value's range is no guide here: the pair is what
    // brings the board's value into its range in the first place.
    LiveStability::Request request;
    request.caption = caption;
    request.quantity = model::Tr::tr("板卡ADC值");
    request.latest = {raw, 1};
    request.settled = [this, &raw](bool waited) {
        return waited ? m_.stability().rawWindowValue() : m_.stability().rawValue(raw);
    };
    if (!m_.stability().pass(request, consent, collected))
        return false;
    const QString before = form.text(target);
    form.setText(target, collected.text);

    // The four values belong together: unless every one converts, none is
    // written, so the board never holds half a pair.
    std::array<float, kPair.size()> values{};
    QStringList refusals;
    for (std::size_t i = 0; i < kPair.size(); ++i) {
        const core::params::Field &field = *core::params::findByName(QString::fromLatin1(kPair[i]));
        const QString text = form.text(QString::fromLatin1(kPair[i]));
        const core::params::Conversion c = core::params::valueFromText(field, text);
        if (c.ok())
            values[i] = c.value->single;
        else
            refusals << core::params::refusalMessage(field, text, c.problem);
    }
    if (!refusals.isEmpty()) {
        form.setText(target, before);
        session::refuse(m_, refusals);
        return false;
    }
    bool targetWritten = false;
    for (std::size_t i = 0; i < kPair.size(); ++i) {
        const core::params::Field &field = *core::params::findByName(QString::fromLatin1(kPair[i]));
        if (m_.board().wr_float(values[i], field.address) != kOk) {
            // The collected value shows only where the board took it.
            if (!targetWritten)
                form.setText(target, before);
            session::stop(m_, core::boardtext::writeFailed());
            return false;
        }
        targetWritten = targetWritten || &field == &targetField;
    }
    if (!m_.board().ComputeEnable()) {
        session::stop(m_, core::boardtext::writeFailed());
        return false;
    }
    m_.stability().confirmCollected(caption, collected);
    // The board's normalised and calibrated values follow the new pair.
    m_.stability().forgetDerived();
    return true;
}

} // namespace model
