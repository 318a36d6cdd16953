#include "sim/board_map.h"
#include "sim/sensor.h"
#include "sim/vm8kp_board.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace sim {

namespace {

void putFloat(Vm8kpBoard::Memory &m, int address, float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToBigEndian(bits, m.data() + address);
}

void putInt16(Vm8kpBoard::Memory &m, int address, qint16 value)
{
    qToBigEndian(value, m.data() + address);
}

} // namespace

// A pressure transmitter for 0..100 kPa, calibrated and saved: its sensor
// gives 0.5 mV at 0 kPa and 8.5 mV at 100 kPa, the normalisation pair maps
// that onto 0..100000, three linearisation points map it back onto kPa, the
// DAC was calibrated for 4 and 20 mA on its own line (4.100 mA at 5000,
// 20.300 mA at 19000).
Vm8kpBoard::Memory Vm8kpBoard::defaultFlash()
{
    Memory m{};
    // A signature in the bytes nobody interprets: "VM8".
    m[0] = 0x56;
    m[1] = 0x4D;
    m[2] = 0x38;

    m[addr::kType] = 0;        // pressure
    m[addr::kGainCode] = 7;    // 128
    m[addr::kRateCode] = 3;    // 20 Hz
    m[addr::kCurrentCode] = 0; // 0.5 mA
    m[addr::kVrefCode] = 3;    // 2.4 V
    putInt16(m, addr::kBsl, 4914);
    putInt16(m, addr::kBsh, 18741);
    m[addr::kPointCount] = 2; // three points
    m[addr::kFactoryDecimals] = 2;
    m[addr::kUserDecimals] = 2;
    m[addr::kUserUnit] = 1; // "Kpa"
    m[addr::kCalUnit] = 1;
    putFloat(m, addr::kCalZero, 0.0f);
    putFloat(m, addr::kCalFull, 100.0f);
    for (int i = 0; i < 5; ++i) {
        putFloat(m, addr::kStandard0 + 4 * i, float(50 * i));
        putFloat(m, addr::kCollected0 + 4 * i, i <= 2 ? float(50000 * i) : 0.0f);
    }
    putFloat(m, addr::kOutZero, 0.0f);
    putFloat(m, addr::kOutFull, 100.0f);

    const double gain = gainForCode(m[addr::kGainCode]);
    const double vref = vrefForCode(m[addr::kVrefCode]);
    putFloat(m, addr::kNormStdLow, 0.0f);
    putFloat(m, addr::kNormStdHigh, 100000.0f);
    putFloat(m, addr::kNormRawLow, float(adcForMillivolts(0.5, gain, vref)));
    putFloat(m, addr::kNormRawHigh, float(adcForMillivolts(8.5, gain, vref)));

    putFloat(m, addr::kGain, 1.0f);
    putFloat(m, addr::kOffset, 0.0f);
    putFloat(m, addr::kZeroing, 0.0f);
    putFloat(m, addr::kCutoff, 0.0f);
    m[addr::kLimitEnable] = 0;
    putInt16(m, addr::kLimitLow, 3800);
    putInt16(m, addr::kLimitHigh, 20500);
    m[addr::kMainDisplay] = 1;
    m[addr::kSubDisplay] = 0;
    m[addr::kOutputMode] = 0;
    m[addr::kFilter] = 10;
    qToBigEndian(qint32(100001), m.data() + addr::kId);
    putInt16(m, addr::kTargetLow, 4000);
    putInt16(m, addr::kTargetHigh, 20000);
    return m;
}

Vm8kpBoard Vm8kpBoard::another(qint32 id, int unit)
{
    Vm8kpBoard board;
    Memory m = defaultFlash();
    // Each unit's DAC and sensor differ a little from the next one's.
    const double k = unit;
    DacLine line;
    line.currentA += 0.012 * k;
    line.currentB -= 0.021 * k;
    const double slope = (line.currentB - line.currentA) / (line.codeB - line.codeA);
    putInt16(m, addr::kBsl, qint16(std::lround(line.codeA + (4.0 - line.currentA) / slope)));
    putInt16(m, addr::kBsh, qint16(std::lround(line.codeA + (20.0 - line.currentA) / slope)));
    for (int i = 1; i <= 2; ++i)
        putFloat(m, addr::kCollected0 + 4 * i, float(50000 * i + 37 * k * i));
    const double gain = gainForCode(m[addr::kGainCode]);
    const double vref = vrefForCode(m[addr::kVrefCode]);
    putFloat(m, addr::kNormRawLow, float(adcForMillivolts(0.5 + 0.003 * k, gain, vref)));
    putFloat(m, addr::kNormRawHigh, float(adcForMillivolts(8.5 - 0.004 * k, gain, vref)));
    if (unit != 0)
        m[addr::kFilter] = 8;
    qToBigEndian(id, m.data() + addr::kId);
    board.setDacLine(line);
    board.loadFlash(QByteArray(reinterpret_cast<const char *>(m.data()), kSize));
    return board;
}

} // namespace sim
