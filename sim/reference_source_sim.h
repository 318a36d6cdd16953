#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace sim {

// A programmable reference source (a pressure controller that also
// simulates a Pt100) as text lines in and out, in the style of SCPI
// instruments: one command a line ("\n" or "\r\n"), headers in any case and
// in short or long form, one answer line for each query.
//
//   "*IDN?"                    -> "VM8KP-SIM,REFSRC,0,1.0"
//   "SOUR:PRES <v>"            sets the pressure (the boards' calibration unit)
//   "SOUR:TEMP <v>"            sets the temperature (°C, -200..850)
//   "MEAS:PRES?", "MEAS:TEMP?" -> the value set ("9.91E+37", SCPI's not-a-number,
//                                 for a temperature never set)
//   "SYST:ERR?"                -> "0,\"No error\"" or the oldest error, which it removes
//   "*CLS"                     clears the errors; "*RST" sets 50 kPa again
//
// Each value set goes to apply (the simulated tools' inputs). A command it
// does not know, a missing or bad number, or a value out of range changes
// nothing and is kept as an error for "SYST:ERR?".
class ReferenceSourceSim {
public:
    using Apply = std::function<void(double value, bool temperature)>;

    static constexpr double kStartPressure = 50.0;
    static constexpr int kMaxLine = 256;
    static constexpr int kMaxErrors = 16;

    explicit ReferenceSourceSim(Apply apply = {});

    // One command line (without its end); the answer line, or nothing.
    std::optional<QString> handleLine(const QString &line);
    // Bytes as they arrive; the answers, each ending in "\n". A line longer
    // than kMaxLine is dropped whole (error -223).
    QByteArray receive(const QByteArray &bytes);

    double pressure() const { return pressure_; }
    std::optional<double> temperature() const { return temperature_; }
    // The errors not yet asked for, oldest first ("-113,\"Undefined header\"").
    const QList<QString> &errors() const { return errors_; }

private:
    void pushError(int code, const QString &text);

    Apply apply_;
    double pressure_ = kStartPressure;
    std::optional<double> temperature_;
    QList<QString> errors_;
    QByteArray pending_;
    bool overlong_ = false;
};

} // namespace sim
