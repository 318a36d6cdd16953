#pragma once

// Where the VM-8KP board keeps what it works with (all multi-byte values
// big-endian, floats IEEE single).
namespace sim::addr {

inline constexpr int kType = 0x03;        // byte: 0 pressure, 1 temperature
inline constexpr int kGainCode = 0x08;    // byte: gain 2^code
inline constexpr int kRateCode = 0x09;    // byte: 2.5 Hz * 2^code
inline constexpr int kCurrentCode = 0x0A; // byte: excitation 0 = 0.5 mA, 1 = 0.3 mA
inline constexpr int kVrefCode = 0x0B;    // byte: "3", "1.5", "2.0", "2.4", "3.0" V
inline constexpr int kBsl = 0x0C;         // int16: DAC code for the low target current
inline constexpr int kBsh = 0x0E;         // int16: DAC code for the high target current
inline constexpr int kPointCount = 0x14;  // byte: number of points minus one
inline constexpr int kFactoryDecimals = 0x15;
inline constexpr int kUserDecimals = 0x16;
inline constexpr int kUserUnit = 0x17;
inline constexpr int kCalUnit = 0x18;
inline constexpr int kCalZero = 0x19;        // float
inline constexpr int kCalFull = 0x1D;        // float
inline constexpr int kStandard0 = 0x21;      // float, + 4 * i
inline constexpr int kCollected0 = 0x35;     // float, + 4 * i
inline constexpr int kOutZero = 0x49;        // float iul
inline constexpr int kOutFull = 0x4D;        // float iuh
inline constexpr int kNormStdLow = 0x51;     // float gyhdsl
inline constexpr int kNormStdHigh = 0x55;    // float gyhdsh
inline constexpr int kNormRawLow = 0x59;     // float gyhcjl
inline constexpr int kNormRawHigh = 0x5D;    // float gyhcjh
inline constexpr int kLiveNormalised = 0x61; // float, live
inline constexpr int kLiveRaw = 0x65;        // float, live
inline constexpr int kLiveCalibrated = 0x69; // float, live
inline constexpr int kGain = 0x71;           // float
inline constexpr int kOffset = 0x75;         // float
inline constexpr int kZeroing = 0x79;        // float
inline constexpr int kCutoff = 0x7D;         // float
inline constexpr int kLimitEnable = 0x82;    // byte
inline constexpr int kLimitLow = 0x84;       // int16 milli
inline constexpr int kLimitHigh = 0x86;      // int16 milli
inline constexpr int kMainDisplay = 0x88;
inline constexpr int kSubDisplay = 0x89;
inline constexpr int kOutputMode = 0x8A;
inline constexpr int kFilter = 0x8D;
inline constexpr int kId = 0x8E;         // int32
inline constexpr int kTargetLow = 0x94;  // int16 milli, DAC calibration target L
inline constexpr int kTargetHigh = 0x96; // int16 milli, DAC calibration target H
inline constexpr int kMailbox = 0xF0;    // 4 bytes, command word
inline constexpr int kDacCode = 0xFE;    // uint16

} // namespace sim::addr
