#pragma once

#include <QRandomGenerator>
#include <QString>

#include <optional>

namespace sim {

enum class MeterPoint { ADL, ADH, DSL, DSH };

// One of the tool's meters: an ADC that reads a physical quantity, turned
// into a display value by two stored points,
//   ADP = DSL + (adc - ADL) * (DSH - DSL) / (ADH - ADL).
// ADL/ADH are ADC counts (whole numbers), DSL/DSH display values; replies
// show counts without decimals and display values with three.
class TwoPointMeter {
public:
    struct Points {
        double adl = 0;
        double adh = 1;
        double dsl = 0;
        double dsh = 1;
    };

    // adc = round(physical * countsPerUnit + countsOffset).
    TwoPointMeter(double countsPerUnit, double countsOffset, const Points &points);

    void setConversion(double countsPerUnit, double countsOffset);
    // Gaussian noise on the physical quantity before conversion (0: off).
    void setNoise(double sigma, quint32 seed = 1);

    int adc(double physical);
    // The display value for an ADC reading; nullopt when ADL equals ADH.
    std::optional<double> display(double adc) const;

    // Reply texts.
    QString adcText(double physical);          // "4100"
    QString displayText(double physical);      // "4.100", or "ERR CAL"
    QString pointText(MeterPoint point) const; // "4000" / "4.000"

    // Stores the number at the start of text; nullopt (nothing stored)
    // when the text holds no number.
    std::optional<QString> writePoint(MeterPoint point, const QString &text);

    const Points &points() const { return points_; }
    void setPoints(const Points &points) { points_ = points; }
    // What survives the tool's power cycle (A_V_SAVE!).
    const Points &savedPoints() const { return saved_; }
    void setSavedPoints(const Points &points) { saved_ = points; }
    void save() { saved_ = points_; }

private:
    double countsPerUnit_;
    double countsOffset_;
    Points points_;
    Points saved_;
    double noiseSigma_ = 0;
    QRandomGenerator noise_;
};

// The tool's ammeter (in series with the board's loop, mA) and voltmeter
// (across the loop supply, V). Their defaults read the true values.
class ToolMeters {
public:
    ToolMeters();

    TwoPointMeter &ammeter() { return ammeter_; }
    TwoPointMeter &voltmeter() { return voltmeter_; }
    const TwoPointMeter &ammeter() const { return ammeter_; }
    const TwoPointMeter &voltmeter() const { return voltmeter_; }

    double supplyVolts() const { return supplyVolts_; }
    void setSupplyVolts(double volts) { supplyVolts_ = volts; }

    void save()
    {
        ammeter_.save();
        voltmeter_.save();
    }

private:
    TwoPointMeter ammeter_;
    TwoPointMeter voltmeter_;
    double supplyVolts_ = 24.0;
};

// The number at the start of a text ("12abc" -> 12, " -0.5e3x" -> -500);
// nullopt when there is none.
std::optional<double> leadingNumber(const QString &text);

} // namespace sim
