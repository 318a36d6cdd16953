#pragma once

#include <QStringList>

#include <array>

// The items of the transmitter page's drop-down lists. An item's zero-based
// position is the code the board stores for it, so the order is part of the
// board's data format and must never change.
namespace core::option_items {

// 0x14: number of calibration points minus one.
inline constexpr std::array kPoints{"1", "2", "3", "4", "5"};
// 0x08: code k is gain 2^k.
inline constexpr std::array kGain{"1", "2", "4", "8", "16", "32", "64", "128", "256"};
// 0x09: code k is 2.5 Hz x 2^k.
inline constexpr std::array kRate{"2.5Hz", "5Hz", "10Hz", "20Hz", "40Hz", "80Hz", "160Hz", "320Hz"};
// 0x0A: excitation current.
inline constexpr std::array kCurrentSource{"0.5mA", "0.3mA"};
// 0x0B: reference voltage in volts; the live measurement reads the item as a number.
inline constexpr std::array kReference{"3", "1.5", "2.0", "2.4", "3.0"};
// 0x15: number of decimals 0-4; the item is also the display pattern of the calibrated value.
inline constexpr std::array kFactoryDecimals{"00000", "0000.0", "000.00", "00.000", "0.0000"};
// 0x16: as the factory decimals, plus automatic.
inline constexpr std::array kUserDecimals{"00000",  "0000.0", "000.00",
                                          "00.000", "0.0000", QT_TRANSLATE_NOOP("board", "自动")};
// 0x03.
inline constexpr std::array kProductType{QT_TRANSLATE_NOOP("board", "压力类型"),
                                         QT_TRANSLATE_NOOP("board", "温度类型")};
inline constexpr int kTemperatureType = 1;
// 0x17 and 0x18 share this list; code 23 is a blank unit.
inline constexpr std::array kUnits{"Mpa",   "Kpa",   "Pa",  "bar",  "mbar", "PSI",   "mH2O", "mmH2O",
                                   "inH2O", "ftH2O", "mHg", "mmHg", "inHg", "Kgcm2", "atm",  "Torr",
                                   "m",     "cm",    "mm",  "KG",   "℃",    "PH",    "℉",    " "};
inline constexpr int kUnitCelsius = 20;
// 0x82.
inline constexpr std::array kLimitEnable{QT_TRANSLATE_NOOP("board", "关闭"), QT_TRANSLATE_NOOP("board", "打开")};
// 0x88, 0x89, 0x8A.
inline constexpr std::array kMainDisplay{QT_TRANSLATE_NOOP("board", "电流显示"),
                                         QT_TRANSLATE_NOOP("board", "压力/温度"), QT_TRANSLATE_NOOP("board", "百分比")};
inline constexpr std::array kSecondaryDisplay{QT_TRANSLATE_NOOP("board", "百分比"),
                                              QT_TRANSLATE_NOOP("board", "不显示")};
inline constexpr std::array kOutputMode{QT_TRANSLATE_NOOP("board", "线性输出")};

template <std::size_t N>
QStringList toStringList(const std::array<const char *, N> &items)
{
    QStringList list;
    list.reserve(int(N));
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

} // namespace core::option_items
