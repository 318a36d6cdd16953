#include "parameters/option_lists.h"

#include "ui_transmitter_page.h"

#include "board/board.h"
#include "board/option_items.h"
#include "shell/app_context.h"
#include "text/number_text.h"

#include <QComboBox>
#include <QLineEdit>

#include <cmath>

namespace {

constexpr int kProductTypeAddress = 0x03;
constexpr double kIdMax = 2147483647.0;
constexpr double kIdMin = -2147483648.0;

// The index a list shows for its edit text: a typed text that matches no
// item is no selection.
int indexOfText(const QComboBox *list, const QString &text)
{
    return list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

int shownIndex(const QComboBox *list)
{
    return list->isEditable() ? indexOfText(list, list->currentText()) : list->currentIndex();
}

} // namespace

OptionLists::OptionLists(AppContext &ctx, QObject *parent) : QObject(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("optionLists"));
    Ui::TransmitterPage &ui = *ctx_.transmitterUi;

    addPair(ui.Text_pga, ui.ComboBox_pga, true, false);
    addPair(ui.Text_odr, ui.ComboBox_odr, true, false);
    addPair(ui.Text_si, ui.ComboBox_si, true, false);
    addPair(ui.Text_vref, ui.ComboBox_vref, true, false);
    addPair(ui.Text_fdp, ui.ComboBox_fdp, true, false);
    addPair(ui.Text_udp, ui.ComboBox_udp, true, false);
    addPair(ui.Text_unit, ui.ComboBox_uut, true, false);
    addPair(ui.Text_funit, ui.ComboBox_fut, true, true);
    addPair(ui.Text_xf_en, ui.ComboBox_xfe, true, false);
    // The display modes: the box takes the operator's choice, but read all
    // sets these lists itself.
    addPair(ui.Text_pvmod, ui.ComboBox_pvmod, false, false);
    addPair(ui.Text_svmod, ui.ComboBox_svmod, false, false);

    connect(ui.ComboBox_type, &QComboBox::currentIndexChanged, this, &OptionLists::productTypeChanged);
    connect(ui.ComboBox_xfe, &QComboBox::currentIndexChanged, this, &OptionLists::limitEnableChanged);
    // The window opens with "---------", which counts as 0 and fits.
    lastValidId_ = ui.Text_id->text();
    connect(ui.Text_id, &QLineEdit::textChanged, this, &OptionLists::idChanged);
}

void OptionLists::addPair(QLineEdit *box, QComboBox *list, bool listFollowsBox, bool everyValueChange)
{
    pairs_.push_back(std::make_unique<Pair>(Pair{box, list, listFollowsBox, false}));
    Pair *pair = pairs_.back().get();

    connect(list, &QComboBox::currentIndexChanged, this,
            [this, pair](int index) { boxFollowsList(*pair, index); });
    if (everyValueChange) {
        // Also while the operator types into the list's edit field.
        connect(list, &QComboBox::editTextChanged, this, [this, pair](const QString &text) {
            boxFollowsList(*pair, indexOfText(pair->list, text));
        });
    }
    if (listFollowsBox)
        connect(box, &QLineEdit::textChanged, this, [this, pair] { this->listFollowsBox(*pair); });
}

void OptionLists::boxFollowsList(Pair &pair, int index)
{
    // A code without an item (0xFF from an unprogrammed board) shows as no
    // selection, but the box keeps it so that write all sends it back as it was.
    if (pair.movingFromBox && index < 0)
        return;
    pair.box->setText(QString::number(index));
}

void OptionLists::listFollowsBox(Pair &pair)
{
    const double value = numtext::leadingNumber(pair.box->text());
    int index = -1;
    if (std::isfinite(value)) {
        const qint64 code = numtext::roundHalfEvenToInt(value);
        if (code >= 0 && code < pair.list->count())
            index = int(code);
    }
    if (shownIndex(pair.list) == index)
        return;
    pair.movingFromBox = true;
    pair.list->setCurrentIndex(index);
    pair.movingFromBox = false;
}

void OptionLists::productTypeChanged(int index)
{
    if (index < 0)
        return; // no item: the image keeps the board's code
    ctx_.board->image().setByte(kProductTypeAddress, quint8(index));
    if (index == option_items::kTemperatureType) {
        Ui::TransmitterPage &ui = *ctx_.transmitterUi;
        ui.ComboBox_fut->setCurrentIndex(option_items::kUnitCelsius);
        ui.ComboBox_uut->setCurrentIndex(option_items::kUnitCelsius);
    }
}

void OptionLists::limitEnableChanged(int index)
{
    Ui::TransmitterPage &ui = *ctx_.transmitterUi;
    const bool on = index != 0;
    ui.Text_xfl->setEnabled(on);
    ui.Text_xfh->setEnabled(on);
}

void OptionLists::idChanged()
{
    // A typo must not cost the board its identity: an ID beyond the 32-bit
    // range returns to the last one that fitted (not to 0, which write all
    // would store).
    QLineEdit *id = ctx_.transmitterUi->Text_id;
    const QString text = id->text();
    const double value = numtext::leadingNumber(text);
    if (value <= kIdMax && value >= kIdMin) {
        lastValidId_ = text;
        return;
    }
    ctx_.showMessage(outOfRangeText()
                     + QStringLiteral("\nID: \"%1\" 超出范围（-2147483648 ~ 2147483647），已恢复为 \"%2\"。")
                           .arg(text, lastValidId_));
    id->setText(lastValidId_);
}
