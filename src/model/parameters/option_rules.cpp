#include "model/parameters/option_rules.h"
#include "model/tr.h"

#include "board/option_items.h"
#include "board/parameter_table.h"
#include "model/board_model.h"
#include "model/state/control_names.h"
#include "text/number_text.h"

#include <cmath>

namespace model {

namespace {

constexpr double kIdMax = 2147483647.0;
constexpr double kIdMin = -2147483648.0;

const QString kType = parameterListKey("product_type");
const QString kLimitEnable = parameterListKey("limit_enable");
const QString kLimitLow = parameterKey("limit_low");
const QString kLimitHigh = parameterKey("limit_high");
const QString kCalibrationUnit = parameterListKey("cal_unit");
const QString kUserUnit = parameterListKey("user_unit");
const QString kId = parameterKey("board_id");

} // namespace

OptionRules::OptionRules(BoardModel &m) : m_(m)
{
    FormState &form = m_.form();
    for (const core::params::Field &field : core::params::fields()) {
        if (field.pairing != core::params::Pairing::None)
            pairs_.push_back(Pair{&field});
    }
    // The pairs never move in memory from here on.
    for (Pair &pair : pairs_) {
        form.onChange(core::params::listKey(*pair.field), [this, &pair] { boxFollowsList(pair); });
        if (pair.field->pairing == core::params::Pairing::Both)
            form.onChange(core::params::stateKey(*pair.field), [this, &pair] { listFollowsBox(pair); });
    }
    form.onChange(kType, [this] { productTypeChanged(); });
    form.onChange(kLimitEnable, [this] { limitEnableChanged(); });
    // The window opens with "---------", which counts as 0 and fits.
    lastValidId_ = form.text(kId);
    form.onChange(kId, [this] { idChanged(); });
}

void OptionRules::boxFollowsList(Pair &pair)
{
    const int index = m_.form().index(core::params::listKey(*pair.field));
    // A code without an item (0xFF from an unprogrammed board) shows as no
    // selection, but the box keeps it so that write all sends it back as it was.
    if (pair.movingFromBox && index < 0)
        return;
    m_.form().setText(core::params::stateKey(*pair.field), QString::number(index));
}

void OptionRules::listFollowsBox(Pair &pair)
{
    FormState &form = m_.form();
    const QString list = core::params::listKey(*pair.field);
    const double value = core::numtext::leadingNumber(form.text(core::params::stateKey(*pair.field)));
    int index = -1;
    if (std::isfinite(value)) {
        const qint64 code = core::numtext::roundHalfEvenToInt(value);
        if (code >= 0 && code < form.count(list))
            index = int(code);
    }
    if (form.index(list) == index)
        return;
    pair.movingFromBox = true;
    form.setIndex(list, index);
    pair.movingFromBox = false;
}

void OptionRules::productTypeChanged()
{
    const int index = m_.form().index(kType);
    if (index < 0)
        return; // no item: the image keeps the board's code
    m_.board().image().setByte(core::params::findByName(kType)->address, quint8(index));
    if (index == core::option_items::kTemperatureType) {
        m_.form().setIndex(kCalibrationUnit, core::option_items::kUnitCelsius);
        m_.form().setIndex(kUserUnit, core::option_items::kUnitCelsius);
    }
}

void OptionRules::limitEnableChanged()
{
    const bool on = m_.form().index(kLimitEnable) != 0;
    m_.form().setEnabled(kLimitLow, on);
    m_.form().setEnabled(kLimitHigh, on);
}

void OptionRules::idChanged()
{
    // A typo must not cost the board its identity: an ID beyond the 32-bit
    // range returns to the last one that converted, by the same rule write
    // all converts it (not to 0, which write all would store, nor to a text
    // such as "abc" that write all would refuse). A text that is not (yet)
    // a number is left to the typing; write all names it if it stays so.
    const QString text = m_.form().text(kId);
    const core::params::Conversion c = core::params::valueFromText(*core::params::findByName(kId), text);
    if (c.ok()) {
        lastValidId_ = text;
        return;
    }
    const double leading = core::numtext::leadingNumber(text);
    const bool beyondRange = c.problem == core::params::Problem::OutOfRange
                             || (std::isfinite(leading) && (leading > kIdMax || leading < kIdMin));
    if (!beyondRange)
        return;
    m_.warning(core::trtext::Translated::join(
        {outOfRangeText(),
         model::Tr::tr("\nID: \"%1\" 超出范围（-2147483648 ~ 2147483647），已恢复为 \"%2\"。").arg(text, lastValidId_)},
        QString()));
    m_.form().setText(kId, lastValidId_);
}

} // namespace model
