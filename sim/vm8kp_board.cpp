/*
 * Models the transmitter board: a 256-byte flash image copied into RAM, one-wire reads and writes
 * on that RAM, and a four-byte mailbox that switches modes or saves RAM to flash. A measurement
 * chain turns the simulated input voltage into an ADC count, normalises it, linearises it and
 * writes the results to RAM. The loop current comes from the calibrated value or, in DAC mode,
 * from the DAC code.
 */
#include "sim/vm8kp_board.h"

#include "sim/board_map.h"
#include "sim/sensor.h"

#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

namespace sim {

namespace {

// The loop cannot carry less than nothing nor more than the supply allows.
constexpr double kLoopMinMa = 0.0;
constexpr double kLoopMaxMa = 25.0;

bool finite(double v)
{
    return std::isfinite(v);
}

qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One normal deviate from two uniform ones (Box–Muller).
double gaussian(QRandomGenerator &random)
{
    const double u1 = std::max(random.generateDouble(), 1e-12);
    const double u2 = random.generateDouble();
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
}

} // namespace

// RAM starts as a copy of the default flash, as after power-up.
Vm8kpBoard::Vm8kpBoard() : flash_(defaultFlash()), inputMv_(kDefaultInputMv)
{
    ram_ = flash_;
}

// ---- memory ----

float Vm8kpBoard::floatAt(const Memory &m, int address)
{
    // Addresses are clamped so a four-byte value stays inside the map (address 254 reads from
    // 252); values are big-endian.
    const int a = std::clamp(address, 0, kSize - 4);
    const quint32 bits = qFromBigEndian<quint32>(m.data() + a);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

quint16 Vm8kpBoard::uint16At(const Memory &m, int address)
{
    const int a = std::clamp(address, 0, kSize - 2);
    return qFromBigEndian<quint16>(m.data() + a);
}

qint32 Vm8kpBoard::ramInt32(int address) const
{
    const int a = std::clamp(address, 0, kSize - 4);
    return qFromBigEndian<qint32>(ram_.data() + a);
}

void Vm8kpBoard::setRamBytes(int address, const QByteArray &bytes)
{
    // Unlike the typed setters, byte writes wrap at 256: three bytes at 0xFE fill 0xFE, 0xFF and
    // 0x00.
    for (int i = 0; i < bytes.size(); ++i)
        ram_[size_t((address + i) & 0xFF)] = quint8(bytes.at(i));
}

void Vm8kpBoard::setRamFloat(int address, float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToBigEndian(bits, ram_.data() + std::clamp(address, 0, kSize - 4));
}

void Vm8kpBoard::setRamInt16(int address, qint16 value)
{
    qToBigEndian(value, ram_.data() + std::clamp(address, 0, kSize - 2));
}

void Vm8kpBoard::setRamInt32(int address, qint32 value)
{
    qToBigEndian(value, ram_.data() + std::clamp(address, 0, kSize - 4));
}

bool Vm8kpBoard::loadFlash(const QByteArray &image)
{
    if (image.size() != kSize)
        return false;
    std::memcpy(flash_.data(), image.constData(), kSize);
    ram_ = flash_;
    return true;
}

QByteArray Vm8kpBoard::flashImage() const
{
    return QByteArray(reinterpret_cast<const char *>(flash_.data()), kSize);
}

void Vm8kpBoard::saveToFlash()
{
    // The stuck byte keeps its old flash value through the copy, so a save skips that one address.
    const int stuck = stuckFlash_;
    const quint8 kept = stuck >= 0 && stuck < kSize ? flash_[size_t(stuck)] : 0;
    flash_ = ram_;
    if (stuck >= 0 && stuck < kSize)
        flash_[size_t(stuck)] = kept;
    // The command word is an action, not a setting: it is not kept.
    std::fill_n(flash_.begin() + addr::kMailbox, 4, quint8(0));
}

// ---- one-wire access ----

QByteArray Vm8kpBoard::read(int address, int count)
{
    // The live result fields are refreshed first, so every read sees a new sample with fresh noise
    // and current drift.
    refreshLive();
    QByteArray out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(char(ram_[size_t((address + i) & 0xFF)]));
    return out;
}

Vm8kpBoard::Command Vm8kpBoard::write(int address, const QByteArray &bytes)
{
    setRamBytes(address, bytes);
    // Only a write of exactly four bytes starting at the mailbox runs a command; any other write,
    // even one that covers the mailbox, only changes RAM.
    if (address != addr::kMailbox || bytes.size() != 4)
        return Command::None;
    const Command c = runMailbox();
    lastCommand_ = c;
    ++counts_[size_t(c)];
    return c;
}

Vm8kpBoard::Command Vm8kpBoard::runMailbox()
{
    const quint8 *w = ram_.data() + addr::kMailbox;
    // Only these five exact words are commands; any other word returns Unknown and changes nothing
    // beyond the RAM already written.
    auto is = [w](quint8 a, quint8 b, quint8 c, quint8 d) { return w[0] == a && w[1] == b && w[2] == c && w[3] == d; };
    if (is(1, 2, 3, 4)) {
        config_ = true;
        dac_ = false;
        return Command::EnterConfig;
    }
    if (is(1, 2, 3, 5)) {
        config_ = false;
        dac_ = false;
        return Command::LeaveConfig;
    }
    if (is(1, 2, 3, 6)) {
        dac_ = true;
        return Command::DacMode;
    }
    if (is(5, 8, 0xAA, 0xAA)) {
        refreshLive();
        return Command::ComputeEnable;
    }
    if (is(5, 8, 0xAA, 9)) {
        saveToFlash();
        return Command::SaveParameters;
    }
    return Command::Unknown;
}

void Vm8kpBoard::powerCycle()
{
    // Power-off loses everything not saved to flash and leaves both configuration and DAC mode.
    ram_ = flash_;
    config_ = false;
    dac_ = false;
}

// ---- input ----

void Vm8kpBoard::setInputMillivolts(double mv)
{
    inputKind_ = InputKind::Millivolts;
    inputMv_ = mv;
}

void Vm8kpBoard::setInputResistance(double ohms)
{
    inputKind_ = InputKind::Resistance;
    inputOhms_ = ohms;
}

void Vm8kpBoard::setInputTemperature(double celsius)
{
    setInputResistance(pt100Resistance(celsius));
}

void Vm8kpBoard::setInputPressure(double pressure)
{
    setInputMillivolts(pressureSensor_.millivoltsFor(pressure));
}

double Vm8kpBoard::inputMillivolts() const
{
    const double drift = driftMillivolts();
    if (inputKind_ == InputKind::Resistance)
        return inputOhms_ * excitationForCode(ram_[addr::kCurrentCode]) + drift; // ohm * mA = mV
    return inputMv_ + drift;
}

void Vm8kpBoard::setRawNoise(double sigmaCounts, quint32 seed)
{
    noiseSigma_ = std::max(0.0, sigmaCounts);
    noise_.seed(seed);
}

void Vm8kpBoard::setInputNoise(double sigmaMv, quint32 seed)
{
    inputNoiseSigma_ = finite(sigmaMv) ? std::max(0.0, sigmaMv) : 0.0;
    inputNoise_.seed(seed);
}

void Vm8kpBoard::setInputDrift(double mvPerMinute)
{
    driftMvPerMin_ = finite(mvPerMinute) ? mvPerMinute : 0.0;
    // Drift is measured from the moment it is set, so changing the rate restarts it from zero.
    driftOriginMs_ = clock_ ? clock_() : monotonicMs();
}

void Vm8kpBoard::setClock(std::function<qint64()> clockMs)
{
    clock_ = std::move(clockMs);
    driftOriginMs_ = clock_ ? clock_() : monotonicMs();
}

double Vm8kpBoard::driftMillivolts() const
{
    if (driftMvPerMin_ == 0)
        return 0;
    const qint64 now = clock_ ? clock_() : monotonicMs();
    // e.g. 0.6 mV per minute after 30 s adds 0.3 mV.
    return driftMvPerMin_ * double(now - driftOriginMs_) / 60000.0;
}

// ---- computation ----

namespace {

// The board's normalisation: the collected raw pair onto its standard pair.
double normalise(double raw, const Vm8kpBoard &b)
{
    const double cjl = b.ramFloat(addr::kNormRawLow);
    const double cjh = b.ramFloat(addr::kNormRawHigh);
    const double dsl = b.ramFloat(addr::kNormStdLow);
    const double dsh = b.ramFloat(addr::kNormStdHigh);
    // Any non-finite parameter, or two equal raw points, leaves the map undefined, so the raw
    // value passes through unchanged.
    if (!finite(cjl) || !finite(cjh) || !finite(dsl) || !finite(dsh) || cjl == cjh)
        return raw;
    return dsl + (raw - cjl) * (dsh - dsl) / (cjh - cjl);
}

// Piecewise-linear through the points (collected -> standard), the end
// segments extended beyond the outer points.
double linearise(double x, const Vm8kpBoard &b)
{
    // The count byte holds the highest point index, so up to five points (0..4) are used.
    const int n = std::min<int>(b.ramByte(addr::kPointCount), 4);
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i <= n; ++i) {
        const double cx = b.ramFloat(addr::kCollected0 + 4 * i);
        const double sy = b.ramFloat(addr::kStandard0 + 4 * i);
        if (finite(cx) && finite(sy))
            pts.emplace_back(cx, sy);
    }
    // Points are sorted, and those sharing a collected value are reduced to one, which keeps x1 -
    // x0 from being zero below.
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end(), [](const auto &a, const auto &c) { return a.first == c.first; }),
              pts.end());
    if (pts.empty())
        return x;
    if (pts.size() == 1)
        return pts[0].second + (x - pts[0].first);
    size_t seg = 0;
    // Stops at the last segment, so values beyond the end points extrapolate along it. With points
    // (0,0), (10,20) and (20,30), x = 25 uses the last segment and gives 35.
    while (seg + 2 < pts.size() && x > pts[seg + 1].first)
        ++seg;
    const auto &[x0, y0] = pts[seg];
    const auto &[x1, y1] = pts[seg + 1];
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

} // namespace

Vm8kpBoard::Live Vm8kpBoard::liveFor(double millivolts) const
{
    Live live;
    // Gain and reference are read from their code bytes on every call, so configuration writes
    // take effect at once.
    live.raw = adcForMillivolts(millivolts, gainForCode(ram_[addr::kGainCode]), vrefForCode(ram_[addr::kVrefCode]));
    live.normalised = normalise(live.raw, *this);
    live.calibrated = linearise(live.normalised, *this);
    return live;
}

Vm8kpBoard::Live Vm8kpBoard::computeLive() const
{
    // Noise-free; loopCurrentMa() uses it, so the loop current does not jitter with the read
    // noise.
    return liveFor(inputMillivolts());
}

void Vm8kpBoard::refreshLive()
{
    double mv = inputMillivolts();
    if (inputNoiseSigma_ > 0)
        mv += inputNoiseSigma_ * gaussian(inputNoise_);
    Live live = liveFor(mv);
    // Count noise is added after the ADC, so normalisation and linearisation are recomputed from
    // the noisy count.
    if (noiseSigma_ > 0) {
        live.raw += noiseSigma_ * gaussian(noise_);
        live.normalised = normalise(live.raw, *this);
        live.calibrated = linearise(live.normalised, *this);
    }
    setRamFloat(addr::kLiveRaw, float(live.raw));
    setRamFloat(addr::kLiveNormalised, float(live.normalised));
    setRamFloat(addr::kLiveCalibrated, float(live.calibrated));
}

double Vm8kpBoard::currentForCode(double code) const
{
    // Linear map from output code to mA through the two points in line_; e.g. codes 0 and 65535 at
    // 4 and 20 mA put code 32768 at about 12 mA.
    const double k = (line_.currentB - line_.currentA) / (line_.codeB - line_.codeA);
    return line_.currentA + (code - line_.codeA) * k;
}

double Vm8kpBoard::loopCurrentMa() const
{
    double code;
    if (dac_) {
        // DAC mode outputs the raw code from RAM and skips the measurement and the configured
        // limits.
        code = ramUint16(addr::kDacCode);
    } else {
        const double bsl = ramInt16(addr::kBsl);
        const double bsh = ramInt16(addr::kBsh);
        const double iul = ramFloat(addr::kOutZero);
        const double iuh = ramFloat(addr::kOutFull);
        const double value = computeLive().calibrated;
        code = bsl;
        // Maps the calibrated value from the output range iul..iuh onto codes bsl..bsh; if that
        // range is unusable, the code stays at bsl.
        if (finite(iul) && finite(iuh) && iul != iuh && finite(value))
            code = bsl + (value - iul) * (bsh - bsl) / (iuh - iul);
        code = std::clamp(code, 0.0, 65535.0);
    }
    double ma = currentForCode(code);
    if (!dac_ && ram_[addr::kLimitEnable] == 1) {
        // The limits are stored in thousandths of a mA and may be given in either order.
        const double a = ramInt16(addr::kLimitLow) / 1000.0;
        const double b = ramInt16(addr::kLimitHigh) / 1000.0;
        ma = std::clamp(ma, std::min(a, b), std::max(a, b));
    }
    return std::clamp(ma, kLoopMinMa, kLoopMaxMa);
}

} // namespace sim
