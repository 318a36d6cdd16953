#pragma once

#include "sim/pressure_sensor.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <array>
#include <functional>

namespace sim {

// The VM-8KP board behind the tool: 256 bytes of working memory (RAM) and
// the saved copy it boots from (flash), the command mailbox at 0xF0..0xF3,
// the live values it measures and the loop current its DAC drives.
//
// The board computes from its working parameters, so the live values and
// the loop current follow every write at once; they are recomputed on every
// read of the live addresses, which makes ComputeEnable a formality here.
class Vm8kpBoard {
public:
    static constexpr int kSize = 256;
    using Memory = std::array<quint8, kSize>;

    enum class Command { None, EnterConfig, LeaveConfig, DacMode, ComputeEnable, SaveParameters, Unknown };

    // How the board's DAC code turns into loop current: a straight line
    // through two measured points, different on every board.
    struct DacLine {
        double codeA = 5000;
        double currentA = 4.100;
        double codeB = 19000;
        double currentB = 20.300;
    };

    // Starts with the default configured board in flash and RAM.
    Vm8kpBoard();

    // Another unit of the same product: the default configuration but its
    // own ID and its own calibration (a DAC on another line with the codes
    // its calibration found, collected points and a normalisation pair of
    // its own sensor), and a filter of 8 where the default board has 10.
    // unit 0 is the default board itself.
    static Vm8kpBoard another(qint32 id, int unit = 1);
    // The ID the board holds (RAM) at 0x8E.
    qint32 boardId() const { return ramInt32(0x8E); }

    // The default board measures 0..100 kPa as 0.5..8.5 mV; it starts at 50 kPa.
    static constexpr double kDefaultInputMv = 4.5;

    // ---- one-wire access (what the tool does for OWIR/OWIW) ----
    // count bytes from address; the live values are brought up to date first.
    QByteArray read(int address, int count);
    // Stores the bytes; a four-byte write at 0xF0 runs the mailbox command.
    // Returns the command it ran (None for any other write).
    Command write(int address, const QByteArray &bytes);
    // Power cycle: RAM reloads from flash, configuration and DAC mode end.
    void powerCycle();

    // ---- memory, for tests and tools ----
    const Memory &ram() const { return ram_; }
    const Memory &flash() const { return flash_; }
    quint8 ramByte(int address) const { return ram_[size_t(address & 0xFF)]; }
    quint8 flashByte(int address) const { return flash_[size_t(address & 0xFF)]; }
    float ramFloat(int address) const { return floatAt(ram_, address); }
    float flashFloat(int address) const { return floatAt(flash_, address); }
    qint16 ramInt16(int address) const { return qint16(uint16At(ram_, address)); }
    quint16 ramUint16(int address) const { return uint16At(ram_, address); }
    qint32 ramInt32(int address) const;
    // Direct stores that bypass the mailbox (for setting a board up).
    void setRamBytes(int address, const QByteArray &bytes);
    void setRamByte(int address, quint8 value) { ram_[size_t(address & 0xFF)] = value; }
    void setRamFloat(int address, float value);
    void setRamInt16(int address, qint16 value);
    void setRamInt32(int address, qint32 value);
    // Replaces flash (256 bytes) and reloads RAM from it.
    bool loadFlash(const QByteArray &image);
    QByteArray flashImage() const;
    void saveToFlash();
    // A flash cell that keeps its old value on the next saves (-1: none).
    void setStuckFlashByte(int address) { stuckFlash_ = address; }
    // The configured board the simulator starts with.
    static Memory defaultFlash();

    // ---- modes ----
    bool inConfigMode() const { return config_; }
    bool inDacMode() const { return dac_; }
    Command lastCommand() const { return lastCommand_; }
    int commandCount(Command command) const { return counts_[size_t(command)]; }

    // ---- the applied input ----
    // The sensor signal at the ADC input, in millivolts.
    void setInputMillivolts(double mv);
    // A Pt100 at this resistance, fed by the excitation current the board's
    // code at 0x0A selects (so changing that code changes the signal).
    void setInputResistance(double ohms);
    // A Pt100 at this temperature (Callendar–Van Dusen).
    void setInputTemperature(double celsius);
    // A pressure on the board's pressure sensor (its signal in millivolts).
    void setInputPressure(double pressure);
    void setPressureSensor(const PressureSensor &sensor) { pressureSensor_ = sensor; }
    const PressureSensor &pressureSensor() const { return pressureSensor_; }
    double inputMillivolts() const;
    // Gaussian noise on the raw ADC value, in counts (0: off).
    void setRawNoise(double sigmaCounts, quint32 seed = 1);
    // Gaussian noise on the input signal, in millivolts (0: off): what a
    // noisy front end adds to every reading.
    void setInputNoise(double sigmaMv, quint32 seed = 1);
    double inputNoiseMv() const { return inputNoiseSigma_; }
    // The front end drifts: the signal moves by this many millivolts per
    // minute of the board's clock, counted from this call (0: off).
    void setInputDrift(double mvPerMinute);
    double inputDriftMvPerMinute() const { return driftMvPerMin_; }
    // The board's clock in milliseconds (default: a monotonic real-time
    // clock); a test gives its virtual time. The drift counts from now on.
    void setClock(std::function<qint64()> clockMs);

    // ---- what the board computes ----
    struct Live {
        double raw = 0;
        double normalised = 0;
        double calibrated = 0;
    };
    // From the input (with its drift) and the working parameters, without noise.
    Live computeLive() const;
    // Writes the live values (with noise, if on) into RAM at 101, 97, 105.
    void refreshLive();

    void setDacLine(const DacLine &line) { line_ = line; }
    const DacLine &dacLine() const { return line_; }
    double currentForCode(double code) const;
    // What the loop carries now: the DAC code register in DAC mode, else the
    // calibrated measurement through the output range and BSL/BSH, limited
    // to xfl..xfh when the limit is on.
    double loopCurrentMa() const;

private:
    static float floatAt(const Memory &m, int address);
    static quint16 uint16At(const Memory &m, int address);
    Command runMailbox();
    Live liveFor(double millivolts) const;
    double driftMillivolts() const;

    Memory ram_{};
    Memory flash_{};
    int stuckFlash_ = -1;
    bool config_ = false;
    bool dac_ = false;
    Command lastCommand_ = Command::None;
    std::array<int, 7> counts_{};

    enum class InputKind { Millivolts, Resistance };
    InputKind inputKind_ = InputKind::Millivolts;
    double inputMv_ = 0;
    double inputOhms_ = 100;
    double noiseSigma_ = 0;
    QRandomGenerator noise_;
    double inputNoiseSigma_ = 0;
    QRandomGenerator inputNoise_;
    double driftMvPerMin_ = 0;
    qint64 driftOriginMs_ = 0;
    std::function<qint64()> clock_;
    PressureSensor pressureSensor_;
    DacLine line_;
};

} // namespace sim
