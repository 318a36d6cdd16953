/*
 * Handles the normalisation "采集L"/"采集H" buttons, and only while `Timer_adc` runs. Each click reads
 * the board's raw ADC float and puts it into the zero or full-scale collected field. All four
 * frame fields are then converted by their parameter-table rules and written as floats to the
 * addresses from the same table. `ComputeEnable` follows. Each failure stops the session, and the
 * target field is rolled back unless the board already took its new value.
 */
#include "calibration/normalisation.h"

#include "ui_transmitter_page.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "board/parameter_table.h"
#include "shell/app_context.h"
#include "shell/board_session.h"
#include "text/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

using boardtext::kOk;

} // namespace

Normalisation::Normalisation(AppContext &context, QObject *parent) : QObject(parent), ctx(context)
{
    setObjectName(QStringLiteral("normalisation"));
    Ui::TransmitterPage &ui = *ctx.transmitterUi;
    ctx.onClick(ui.Command_gyh_cjl, [this] { collectLow(); });
    ctx.onClick(ui.Command_gyh_cjh, [this] { collectHigh(); });
}

void Normalisation::collectLow()
{
    collect(ctx.transmitterUi->Text_gyhcjl);
}

void Normalisation::collectHigh()
{
    collect(ctx.transmitterUi->Text_gyhcjh);
}

void Normalisation::collect(QLineEdit *target)
{
    if (!ctx.timerAdc->isEnabled())
        return;
    Ui::TransmitterPage &ui = *ctx.transmitterUi;

    // The parameter-table key gives both the conversion rule and the board address of the field.
    struct Item {
        QLineEdit *field;
        const char *key;
    };
    const std::array<Item, 4> items{{
        {ui.Text_gyhcjl, "Text_gyhcjl"},
        {ui.Text_gyhcjh, "Text_gyhcjh"},
        {ui.Text_gyhdsl, "Text_gyhdsl"},
        {ui.Text_gyhdsh, "Text_gyhdsh"},
    }};

    // The raw value with its full precision, not the rounded display.
    const QString raw = ctx.board->drfloat(kLiveRawAddress);
    // When the read is not a number, no field is changed and nothing is written.
    if (!numtext::parseNumber(raw)) {
        // The field keeps the value collected before.
        session::stop(ctx, QStringLiteral("读取板卡ADC值失败（“%1”），“%2”未更新，未写入板卡。")
                               .arg(raw, target == ui.Text_gyhcjl ? QStringLiteral("零位采集")
                                                                  : QStringLiteral("满度采集")));
        return;
    }
    const QString before = target->text();
    // The new raw value is put into the field first, so it is one of the four values checked
    // below.
    target->setText(raw);

    // The four values belong together: unless every one converts, none is
    // written, so the board never holds half a pair.
    std::array<float, 4> values{};
    QStringList refusals;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const params::Field &field = *params::find(QString::fromLatin1(items[i].key));
        const params::Conversion c = params::valueFromText(field, items[i].field->text());
        if (c.ok())
            values[i] = c.value->single;
        else
            refusals << params::refusalMessage(field, items[i].field->text(), c.problem);
    }
    if (!refusals.isEmpty()) {
        target->setText(before);
        session::refuse(ctx, refusals);
        return;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Writes go in `items` order. A failure partway leaves the earlier values on the board.
        if (ctx.board->wr_float(values[i], params::find(QString::fromLatin1(items[i].key))->address) != kOk) {
            // The collected value shows only where the board took it.
            const bool targetWritten = std::any_of(items.begin(), items.begin() + long(i),
                                                   [target](const Item &it) { return it.field == target; });
            if (!targetWritten)
                target->setText(before);
            session::stop(ctx, boardtext::kWriteFailed);
            return;
        }
    }
    // When this fails, the fields and the board keep the new values.
    if (!ctx.board->ComputeEnable())
        session::stop(ctx, boardtext::kWriteFailed);
}
