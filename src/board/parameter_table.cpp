/*
 * Holds the parameter map and the orders of the board operations as constant arrays, and converts
 * between board bytes and control text. kFields gives each parameter its address, encoding, text
 * form, label, list items and access flags. The read-all, write-all and apply orders list fields
 * by name; callers resolve those names through field(). textFromImage and indexFromImage turn
 * bytes in a BoardImage into what a control shows. valueFromText and valueFromIndex turn control
 * input back into a range-checked Value, or into a Problem that refusalMessage words for the
 * operator.
 */
#include "board/parameter_table.h"
#include "board/tr.h"

#include <QCoreApplication>

#include "board/board_image.h"
#include "board/option_items.h"
#include "text/number_text.h"

#include <array>
#include <limits>

namespace core::params {

namespace {

using E = Encoding;
using F = TextForm;

// RW fields are filled by read all and sent by write all; RWA adds apply parameters; RWU marks a
// board's own values, which a configuration template does not carry.
constexpr unsigned RW = ReadAll | WriteAll;
constexpr unsigned RWA = ReadAll | WriteAll | Apply;
constexpr unsigned RWU = ReadAll | WriteAll | PerUnit;

namespace items = option_items;
// Pairing shorthands: P2 for lists whose box and list follow each other both ways, P1 where only
// the box follows the list, and P0 for no pair.
constexpr auto P0 = Pairing::None;
constexpr auto P1 = Pairing::BoxFollowsList;
constexpr auto P2 = Pairing::Both;
// The empty item span of a plain text box, which makes hasList() false and isHiddenBox() false.
constexpr std::span<const char *const> kNoItems{};

// clang-format off
// legacy key, name, address, encoding, text form, label, point, list items, pairing, pattern, access
constexpr std::array kFields{
    Field{"ComboBox_type", "product_type", 0x03, E::Byte, F::ListIndex, "产品类型", -1, items::kProductType, P0, nullptr, RW},
    Field{"Text_pga", "adc_gain", 0x08, E::Byte, F::ByteText, "放大倍数:", -1, items::kGain, P2, nullptr, RWA},
    Field{"Text_odr", "adc_rate", 0x09, E::Byte, F::ByteText, "采集速率:", -1, items::kRate, P2, nullptr, RWA},
    Field{"Text_si", "adc_current_source", 0x0A, E::Byte, F::ByteText, "恒 流 源:", -1, items::kCurrentSource, P2, nullptr, RWA},
    Field{"Text_vref", "adc_reference", 0x0B, E::Byte, F::ByteText, "基准电压:", -1, items::kReference, P2, nullptr, RWA},
    Field{"Text_ADACL", "dac_code_low", 0x0C, E::Int16, F::IntegerText, "BSL:", -1, kNoItems, P0, nullptr, RWU},
    Field{"Text_ADACH", "dac_code_high", 0x0E, E::Int16, F::IntegerText, "BSH:", -1, kNoItems, P0, nullptr, RWU},
    Field{"ComboBox_num", "point_count", 0x14, E::Byte, F::ListIndex, "采集点数:", -1, items::kPoints, P0, nullptr, RW},
    Field{"Text_fdp", "factory_decimals", 0x15, E::Byte, F::ByteText, "工厂小数点:", -1, items::kFactoryDecimals, P2, nullptr, RW},
    Field{"Text_udp", "user_decimals", 0x16, E::Byte, F::ByteText, "用户小数点:", -1, items::kUserDecimals, P2, nullptr, RW},
    Field{"Text_unit", "user_unit", 0x17, E::Byte, F::ByteText, "用户单位:", -1, items::kUnits, P2, nullptr, RW},
    Field{"Text_funit", "cal_unit", 0x18, E::Byte, F::ByteText, "校准单位:", -1, items::kUnits, P2, nullptr, RW},
    Field{"Text_dsl", "cal_zero", 0x19, E::Float32, F::FloatText, "校准零位:", -1, kNoItems, P0, nullptr, RW},
    Field{"Text_dsh", "cal_full", 0x1D, E::Float32, F::FloatText, "校准满度:", -1, kNoItems, P0, nullptr, RW},
    Field{"Text_ds_0", "standard_1", 0x21, E::Float32, F::FloatText, "标准值：", 0, kNoItems, P0, nullptr, RW},
    Field{"Text_ds_1", "standard_2", 0x25, E::Float32, F::FloatText, "标准值：", 1, kNoItems, P0, nullptr, RW},
    Field{"Text_ds_2", "standard_3", 0x29, E::Float32, F::FloatText, "标准值：", 2, kNoItems, P0, nullptr, RW},
    Field{"Text_ds_3", "standard_4", 0x2D, E::Float32, F::FloatText, "标准值：", 3, kNoItems, P0, nullptr, RW},
    Field{"Text_ds_4", "standard_5", 0x31, E::Float32, F::FloatText, "标准值：", 4, kNoItems, P0, nullptr, RW},
    Field{"Text_cj_0", "collected_1", 0x35, E::Float32, F::FloatText, "采集值：", 0, kNoItems, P0, nullptr, RWU},
    Field{"Text_cj_1", "collected_2", 0x39, E::Float32, F::FloatText, "采集值：", 1, kNoItems, P0, nullptr, RWU},
    Field{"Text_cj_2", "collected_3", 0x3D, E::Float32, F::FloatText, "采集值：", 2, kNoItems, P0, nullptr, RWU},
    Field{"Text_cj_3", "collected_4", 0x41, E::Float32, F::FloatText, "采集值：", 3, kNoItems, P0, nullptr, RWU},
    Field{"Text_cj_4", "collected_5", 0x45, E::Float32, F::FloatText, "采集值：", 4, kNoItems, P0, nullptr, RWU},
    Field{"Text_iul", "output_zero", 0x49, E::Float32, F::FloatText, "变送零位:", -1, kNoItems, P0, nullptr, RW},
    Field{"Text_iuh", "output_full", 0x4D, E::Float32, F::FloatText, "变送满度:", -1, kNoItems, P0, nullptr, RW},
    Field{"Text_gyhdsl", "norm_standard_zero", 0x51, E::Float32, F::FloatText, "零位标准值:", -1, kNoItems, P0, nullptr, RW},
    Field{"Text_gyhdsh", "norm_standard_full", 0x55, E::Float32, F::FloatText, "满度标准值:", -1, kNoItems, P0, nullptr, RW},
    Field{"Text_gyhcjl", "norm_collected_zero", 0x59, E::Float32, F::FloatText, "零位采集:", -1, kNoItems, P0, nullptr, RWU},
    Field{"Text_gyhcjh", "norm_collected_full", 0x5D, E::Float32, F::FloatText, "满度采集:", -1, kNoItems, P0, nullptr, RWU},
    Field{"Text_gyh", "live_normalised", 0x61, E::Float32, F::LivePattern, "归一化:", -1, kNoItems, P0, "0.0", 0},
    Field{"Text_adc", "live_adc", 0x65, E::Float32, F::LivePattern, "板卡ADC:", -1, kNoItems, P0, "0", 0},
    // Shown with the factory decimal list's current item as pattern.
    Field{"Text_dsp", "live_calibrated", 0x69, E::Float32, F::LivePattern, "校准值:", -1, kNoItems, P0, nullptr, 0},
    Field{"Text_gain", "gain", 0x71, E::Float32, F::GainText, "增益系数:", -1, kNoItems, P0, nullptr, RW},
    // Write all always sends 0 for these two (it sets the boxes to "0" first).
    Field{"Text_pianyi", "offset", 0x75, E::Float32, F::FloatText, "偏移值:", -1, kNoItems, P0, nullptr, RW | WriteZero},
    Field{"Text_clear", "zeroing", 0x79, E::Float32, F::FloatText, "清零值:", -1, kNoItems, P0, nullptr, RW | WriteZero},
    Field{"Text_pingbi", "cutoff", 0x7D, E::Float32, F::FloatText, "小信号切除:", -1, kNoItems, P0, nullptr, RW},
    Field{"Text_xf_en", "limit_enable", 0x82, E::Byte, F::ByteText, "限幅使能:", -1, items::kLimitEnable, P2, nullptr, RW},
    Field{"Text_xfl", "limit_low", 0x84, E::Int16Milli, F::MilliText, "限幅零位:", -1, kNoItems, P0, nullptr, RW},
    Field{"Text_xfh", "limit_high", 0x86, E::Int16Milli, F::MilliText, "限幅满度:", -1, kNoItems, P0, nullptr, RW},
    Field{"Text_pvmod", "main_display", 0x88, E::Byte, F::ByteText, "主屏显示", -1, items::kMainDisplay, P1, nullptr, RW},
    Field{"Text_svmod", "secondary_display", 0x89, E::Byte, F::ByteText, "付屏显示:", -1, items::kSecondaryDisplay, P1, nullptr, RW},
    // Shown, never written: the board keeps its own output mode.
    Field{"ComboBox_outmod", "output_mode", 0x8A, E::Byte, F::ListIndex, "输出模式:", -1, items::kOutputMode, P0, nullptr, ReadAll},
    Field{"Text_lvbo", "filter", 0x8D, E::Byte, F::ByteText, "滤波系数:", -1, kNoItems, P0, nullptr, RW},
    Field{"Text_id", "board_id", 0x8E, E::Int32, F::IntegerText, "ID:", -1, kNoItems, P0, nullptr, RWU},
    Field{"Text_dbsl", "dac_target_low", 0x94, E::Int16Milli, F::MilliText, "电流L", -1, kNoItems, P0, nullptr, RW},
    Field{"Text_dbsh", "dac_target_high", 0x96, E::Int16Milli, F::MilliText, "电流H", -1, kNoItems, P0, nullptr, RW},
};

using RS = ReadStep;
// main_display and secondary_display pair as BoxFollowsList, so filling their box does not move
// their list. Read all therefore visits each of them a second time near the end to set the list
// from the image.
constexpr FillTarget kList = FillTarget::PairedList;

// The order matters: setting a control runs its change handler (a type of
// "温度类型" moves both unit lists to "℃", the calibration range spreads the
// standard values), so the board's own values are filled after the values
// those handlers derive from.
constexpr std::array kReadAll{
    RS{"user_decimals"},
    RS{"main_display"},
    RS{"cal_zero"},
    RS{"cal_full"},
    RS{"gain"},
    RS{"offset"}, RS{"zeroing"}, RS{"cutoff"},
    RS{"limit_enable"},
    RS{"limit_low"}, RS{"limit_high"},
    RS{"secondary_display"},
    RS{"adc_gain"}, RS{"adc_rate"}, RS{"adc_current_source"}, RS{"adc_reference"},
    RS{"product_type"},
    RS{"output_zero"}, RS{"output_full"},
    RS{"factory_decimals"}, RS{"cal_unit"}, RS{"user_unit"},
    RS{"norm_collected_zero"}, RS{"norm_collected_full"}, RS{"norm_standard_zero"}, RS{"norm_standard_full"},
    RS{"point_count"},
    RS{"standard_1"}, RS{"collected_1"},
    RS{"standard_2"}, RS{"collected_2"},
    RS{"standard_3"}, RS{"collected_3"},
    RS{"standard_4"}, RS{"collected_4"},
    RS{"standard_5"}, RS{"collected_5"},
    RS{"board_id"},
    RS{"filter"},
    RS{"dac_code_low"}, RS{"dac_code_high"},
    RS{"main_display", kList}, RS{"secondary_display", kList}, RS{"output_mode"},
    RS{"dac_target_low"}, RS{"dac_target_high"},
};

using WS = WriteStep;

// One board write per step, in this order. A second number is the progress bar value set after
// that write, so the bar moves in jumps (30, 50, 100). output_mode and the live values are absent
// because they lack the WriteAll flag.
constexpr std::array kWriteAll{
    WS{"dac_code_low"}, WS{"dac_code_high"},
    WS{"standard_1"}, WS{"collected_1"},
    WS{"standard_2"}, WS{"collected_2"},
    WS{"standard_3"}, WS{"collected_3"},
    WS{"standard_4"}, WS{"collected_4"},
    WS{"standard_5"}, WS{"collected_5", 30},
    WS{"gain"}, WS{"output_full"}, WS{"output_zero"}, WS{"cal_zero"}, WS{"cal_full"},
    WS{"offset"}, WS{"zeroing"}, WS{"cutoff", 50},
    WS{"filter"}, WS{"product_type"},
    WS{"adc_gain"}, WS{"adc_rate"}, WS{"adc_current_source"}, WS{"adc_reference"},
    WS{"cal_unit"}, WS{"factory_decimals"}, WS{"user_decimals"}, WS{"user_unit"},
    WS{"point_count", 100},
    WS{"limit_enable"}, WS{"limit_low"}, WS{"limit_high", 100},
    WS{"norm_collected_zero"}, WS{"norm_collected_full"}, WS{"norm_standard_zero"}, WS{"norm_standard_full"},
    WS{"board_id"}, WS{"main_display"}, WS{"secondary_display"},
    WS{"dac_target_low"}, WS{"dac_target_high", 100},
};

// The same four ADC front-end codes that carry the Apply flag, at 0x08..0x0B from kHardwareBlock.
constexpr std::array<const char *, 4> kApply{"adc_gain", "adc_rate", "adc_current_source", "adc_reference"};
// clang-format on

struct Range {
    // Inclusive lower bound.
    qint64 min;
    // Inclusive upper bound.
    qint64 max;
};

// Gives the integer bounds an encoding can hold: Byte is 0..255 and the 16-bit forms are
// -32768..32767. Int32 and Float32 fall through to the 32-bit signed bounds.
Range integerRange(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Byte:
        return {0, 255};
    case Encoding::Int16:
    case Encoding::Int16Milli:
        return {std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()};
    case Encoding::Int32:
    case Encoding::Float32:
        break;
    }
    return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
}

// Gives the range quoted in an OutOfRange refusal. Int16Milli is stated in mA, as the raw limits
// divided by 1000.
QString rangeText(const Field &field)
{
    switch (field.encoding) {
    case Encoding::Byte:
        return QStringLiteral("0 ~ 255");
    case Encoding::Int16:
        return QStringLiteral("-32768 ~ 32767");
    case Encoding::Int16Milli:
        return QStringLiteral("-32.768 ~ 32.767");
    case Encoding::Int32:
        return QStringLiteral("-2147483648 ~ 2147483647");
    case Encoding::Float32:
        break;
    }
    // Floats have no fixed numeric text; a translated phrase stands in the message.
    return board::Tr::tr("单精度浮点数范围");
}

bool isBlankText(const QString &text)
{
    // Text made only of whitespace counts as nothing typed.
    return text.trimmed().isEmpty();
}

} // namespace

// Gives the byte count from address, so a field covers address .. address + width - 1. For
// example, cal_zero at 0x19 is four bytes, ending at 0x1C, and cal_full starts at 0x1D.
int Field::width() const
{
    switch (encoding) {
    case Encoding::Byte:
        return 1;
    case Encoding::Int16:
    case Encoding::Int16Milli:
        return 2;
    case Encoding::Int32:
    case Encoding::Float32:
        break;
    }
    return 4;
}

std::span<const Field> fields()
{
    return kFields;
}

const Field *findByName(const QString &name)
{
    // A linear scan in table order; the first entry whose name matches is returned.
    for (const Field &f : kFields)
        if (name == QLatin1String(f.name))
            return &f;
    return nullptr;
}

const Field *findByLegacyKey(const QString &legacyKey)
{
    for (const Field &f : kFields) {
        // The same scan, keyed by the format-1 key such as "Text_dsl".
        if (legacyKey == QLatin1String(f.legacyKey))
            return &f;
    }
    return nullptr;
}

const Field &field(const char *name)
{
    // Names in code are the table's own: a missing one is a programming error.
    const Field *f = findByName(QLatin1String(name));
    // qFatal ends the program, so the reference returned below is never to a missing entry.
    if (!f)
        qFatal("no parameter named %s", name);
    return *f;
}

QString stateKey(const Field &field)
{
    return QString::fromLatin1(field.name);
}

QString listKey(const Field &field)
{
    // A hidden box and its list need two state keys: adc_gain's list is kept as "adc_gain_list". A
    // ListIndex entry such as product_type has only its own list, kept under "product_type".
    return field.isHiddenBox() ? QString::fromLatin1(field.name) + QStringLiteral("_list")
                               : QString::fromLatin1(field.name);
}

QStringList itemTexts(const Field &field)
{
    QStringList texts;
    texts.reserve(qsizetype(field.items.size()));
    for (const char *item : field.items)
        texts << QString::fromUtf8(item);
    return texts;
}

std::span<const ReadStep> readAllOrder()
{
    return kReadAll;
}

std::span<const WriteStep> writeAllOrder()
{
    return kWriteAll;
}

std::span<const char *const> applyOrder()
{
    return kApply;
}

QString textFromImage(const Field &field, const BoardImage &image)
{
    // A null pattern becomes empty text. The live calibrated value has no pattern of its own and
    // needs the three-argument form with the factory decimal item.
    return textFromImage(field, image, QString::fromLatin1(field.pattern ? field.pattern : ""));
}

QString textFromImage(const Field &field, const BoardImage &image, const QString &pattern)
{
    const int a = field.address;
    switch (field.form) {
    case TextForm::ByteText:
    case TextForm::ListIndex:
        // Both forms show the byte as decimal, e.g. byte 3 gives "3". For ListIndex that is the
        // index the caller selects.
        return QString::number(image.byte(a));
    case TextForm::FloatText:
        // Float reads pass through rfloat, so a non-finite pattern shows as 0.
        return numtext::floatText(double(image.rfloat(a)));
    case TextForm::GainText:
        return numtext::formatPattern(double(image.rfloat(a)), QStringLiteral("0.0000"));
    case TextForm::MilliText:
        // The int16 holds thousandths of a mA: raw -1500 gives -1.5 and shows "-1.500".
        return numtext::formatPattern(double(image.rint(a)) / 1000.0, QStringLiteral("0.000"));
    case TextForm::IntegerText:
        // Only board_id is Int32 here; the other IntegerText entries, the DAC codes, are int16.
        return field.encoding == Encoding::Int32 ? QString::number(image.rlong(a)) : QString::number(image.rint(a));
    case TextForm::LivePattern:
        return numtext::formatPattern(double(image.rfloat(a)), pattern);
    }
    // Reached only for a form outside the enum.
    return QString();
}

int indexFromImage(const Field &field, const BoardImage &image)
{
    // Reads the single code byte at the field's address, so the result is 0..255.
    return image.byte(field.address);
}

Conversion valueFromText(const Field &field, const QString &text)
{
    // Live values are display only and are never turned into a board value.
    if (field.form == TextForm::LivePattern)
        return {std::nullopt, Problem::NotANumber};
    if (isBlankText(text))
        return {std::nullopt, field.isHiddenBox() ? Problem::NoSelection : Problem::Empty};

    // Every encoding first has to parse as a number. Float32 and Int16Milli then read the text
    // again with their own routines.
    const std::optional<double> number = numtext::parseNumber(text);
    if (!number)
        return {std::nullopt, Problem::NotANumber};
    // A list whose typed text matched no item leaves -1 in its box.
    if (field.isHiddenBox() && *number < 0)
        return {std::nullopt, Problem::NoSelection};

    Value v;
    switch (field.encoding) {
    case Encoding::Float32: {
        const auto single = numtext::singleFromText(text);
        if (!single)
            return {std::nullopt, Problem::OutOfRange};
        v.single = *single;
        return {v, Problem::None};
    }
    case Encoding::Int16Milli: {
        const auto milli = numtext::milliFromText(text);
        if (!milli)
            return {std::nullopt, Problem::OutOfRange};
        // Already scaled to thousandths, as Value stores Int16Milli.
        v.integer = *milli;
        return {v, Problem::None};
    }
    case Encoding::Byte:
    case Encoding::Int16:
    case Encoding::Int32: {
        const Range r = integerRange(field.encoding);
        // Rounds to a whole number only when the result lies in the encoding's range; otherwise
        // the value is refused. For example, "256" in a Byte field fails 0..255.
        const auto i = numtext::roundHalfEvenInRange(*number, r.min, r.max);
        if (!i)
            return {std::nullopt, Problem::OutOfRange};
        v.integer = *i;
        return {v, Problem::None};
    }
    }
    // Reached only for an encoding outside the enum.
    return {std::nullopt, Problem::NotANumber};
}

Conversion valueFromIndex(const Field &field, int index)
{
    // -1 is what a list reports with nothing selected.
    if (index < 0)
        return {std::nullopt, Problem::NoSelection};
    // A code has to fit the one byte the board stores for a list.
    if (index > 255)
        return {std::nullopt, Problem::OutOfRange};
    (void)field;
    Value v;
    v.integer = index;
    return {v, Problem::None};
}

// The labels of the table above, for lupdate: a label is shown translated
// (displayName) and kept in Chinese in the table.
[[maybe_unused]] const char *const kLabelTexts[] = {
    QT_TRANSLATE_NOOP("board", "产品类型"),    QT_TRANSLATE_NOOP("board", "放大倍数:"),
    QT_TRANSLATE_NOOP("board", "采集速率:"),   QT_TRANSLATE_NOOP("board", "恒 流 源:"),
    QT_TRANSLATE_NOOP("board", "基准电压:"),   QT_TRANSLATE_NOOP("board", "BSL:"),
    QT_TRANSLATE_NOOP("board", "BSH:"),        QT_TRANSLATE_NOOP("board", "采集点数:"),
    QT_TRANSLATE_NOOP("board", "工厂小数点:"), QT_TRANSLATE_NOOP("board", "用户小数点:"),
    QT_TRANSLATE_NOOP("board", "用户单位:"),   QT_TRANSLATE_NOOP("board", "校准单位:"),
    QT_TRANSLATE_NOOP("board", "校准零位:"),   QT_TRANSLATE_NOOP("board", "校准满度:"),
    QT_TRANSLATE_NOOP("board", "标准值："),    QT_TRANSLATE_NOOP("board", "采集值："),
    QT_TRANSLATE_NOOP("board", "变送零位:"),   QT_TRANSLATE_NOOP("board", "变送满度:"),
    QT_TRANSLATE_NOOP("board", "零位标准值:"), QT_TRANSLATE_NOOP("board", "满度标准值:"),
    QT_TRANSLATE_NOOP("board", "零位采集:"),   QT_TRANSLATE_NOOP("board", "满度采集:"),
    QT_TRANSLATE_NOOP("board", "归一化:"),     QT_TRANSLATE_NOOP("board", "板卡ADC:"),
    QT_TRANSLATE_NOOP("board", "校准值:"),     QT_TRANSLATE_NOOP("board", "增益系数:"),
    QT_TRANSLATE_NOOP("board", "偏移值:"),     QT_TRANSLATE_NOOP("board", "清零值:"),
    QT_TRANSLATE_NOOP("board", "小信号切除:"), QT_TRANSLATE_NOOP("board", "限幅使能:"),
    QT_TRANSLATE_NOOP("board", "限幅零位:"),   QT_TRANSLATE_NOOP("board", "限幅满度:"),
    QT_TRANSLATE_NOOP("board", "主屏显示"),    QT_TRANSLATE_NOOP("board", "付屏显示:"),
    QT_TRANSLATE_NOOP("board", "输出模式:"),   QT_TRANSLATE_NOOP("board", "滤波系数:"),
    QT_TRANSLATE_NOOP("board", "ID:"),         QT_TRANSLATE_NOOP("board", "电流L"),
    QT_TRANSLATE_NOOP("board", "电流H"),
};

// Returns the field's label translated into the current language. Trailing ASCII colons and
// full-width colons (U+FF1A) are removed, and a calibration point gets its one-based number: point
// 1 gives "标准值(第2点)".
QString displayName(const Field &field)
{
    // The label without its colon, in the language of the moment.
    return trtext::Translated("board", field.label).with([point = field.point](const QString &label) {
        QString name = label.trimmed();
        // Loops, so several trailing colons of either width are all removed.
        while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
            name.chop(1);
        if (point >= 0)
            name += board::Tr::tr("(第%1点)").arg(point + 1);
        return name;
    });
}

QString refusalMessage(const Field &field, const QString &text, Problem problem)
{
    // Builds the operator's name and the encoding's range text, then delegates to the general
    // form.
    return refusalMessage(displayName(field), text, problem, rangeText(field));
}

QString refusalMessage(const QString &name, const QString &text, Problem problem, const QString &range)
{
    switch (problem) {
    case Problem::None:
        // Problem::None needs no refusal and falls through to an empty text.
        break;
    case Problem::Empty:
        return board::Tr::tr("%1: 没有填写数值，未写入。").arg(name);
    case Problem::NotANumber:
        return board::Tr::tr("%1: \"%2\" 不是有效的数值，未写入。").arg(name, text);
    case Problem::OutOfRange:
        return board::Tr::tr("%1: \"%2\" 超出范围（%3），未写入。").arg(name, text, range);
    case Problem::NoSelection:
        return board::Tr::tr("%1: 没有选择项目，未写入。").arg(name);
    }
    return QString();
}

// The integer path of valueFromText without the hidden-box rules. Blank text is Empty, bad syntax
// is NotANumber, and a rounded value outside min..max is OutOfRange.
Conversion integerFromText(const QString &text, qint64 min, qint64 max)
{
    if (isBlankText(text))
        return {std::nullopt, Problem::Empty};
    const std::optional<double> number = numtext::parseNumber(text);
    if (!number)
        return {std::nullopt, Problem::NotANumber};
    const auto i = numtext::roundHalfEvenInRange(*number, min, max);
    if (!i)
        return {std::nullopt, Problem::OutOfRange};
    Value v;
    v.integer = *i;
    return {v, Problem::None};
}

Conversion dacCodeFromText(const QString &text)
{
    // -32768..65535 admits both the signed and the unsigned 16-bit forms, so "-1" and "65535" both
    // pass.
    return integerFromText(text, kDacCodeMin, kDacCodeMax);
}

} // namespace core::params
