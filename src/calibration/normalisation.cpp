#include "calibration/normalisation.h"

#include "ui_transmitter_page.h"

#include "board/board.h"
#include "board/board_texts.h"
#include "shell/app_context.h"
#include "text/number_text.h"

#include <array>
#include <cmath>
#include <optional>

namespace {

using boardtext::kOk;

// A field's number as the board's single; nullopt when there is none.
std::optional<float> singleOfField(const QLineEdit *field)
{
    const auto value = numtext::leadingNumberIfAny(field->text());
    if (!value)
        return std::nullopt;
    const float single = float(*value);
    if (!std::isfinite(single))
        return std::nullopt;
    return single;
}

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

    // The raw value with its full precision, not the rounded display.
    const QString raw = ctx.board->drfloat(kLiveRawAddress);
    if (!numtext::leadingNumberIfAny(raw)) {
        // The field keeps the value collected before; drfloat has already
        // put the failure into the status line.
        ctx.showMessage(QStringLiteral("读取板卡ADC值失败（“%1”），“%2”未更新，未写入板卡。")
                            .arg(raw, target == ui.Text_gyhcjl ? QStringLiteral("零位采集")
                                                               : QStringLiteral("满度采集")));
        return;
    }
    target->setText(raw);

    struct Item {
        QLineEdit *field;
        const char *label;
        int address;
    };
    const std::array<Item, 4> items{{
        {ui.Text_gyhcjl, "零位采集", 89},
        {ui.Text_gyhcjh, "满度采集", 93},
        {ui.Text_gyhdsl, "零位标准值", 81},
        {ui.Text_gyhdsh, "满度标准值", 85},
    }};

    // The four values belong together: unless every one converts, none is
    // written, so the board never holds half a pair.
    std::array<float, 4> values{};
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto value = singleOfField(items[i].field);
        if (!value) {
            ctx.showMessage(QStringLiteral("“%1”中没有有效数值（“%2”），归一化数据未写入板卡。")
                                .arg(QString::fromUtf8(items[i].label), items[i].field->text()));
            return;
        }
        values[i] = *value;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (ctx.board->wr_float(values[i], items[i].address) != kOk)
            return;
    }
    ctx.board->ComputeEnable();
}
