#pragma once

#include <QString>

namespace model {

class BoardModel;

// The tool's own ammeter and voltmeter (the meter page): reading,
// collecting and writing their two calibration points each, and the two
// periodic readers (Timer_amp, whose loop current also feeds the large
// display of the transmitter page, and Timer_VOT). The tool does all the
// arithmetic; this only moves texts between the tool and the fields, "Err"
// included.
class ToolMeters {
public:
    enum class Meter { Ammeter, Voltmeter };
    enum class Point { ADL, ADH, DSL, DSH };

    static constexpr int kAmmeterPeriodMs = 300;
    static constexpr int kVoltmeterPeriodMs = 200;

    explicit ToolMeters(BoardModel &m);

    // "全读": the four points and the present reading, then the meter's
    // periodic reader gets its period and starts. The connection calls these too.
    void readAmmeter();
    void readVoltmeter();
    // "全写/保存": the four points, each answered into its field, then the
    // tool saves both meters ("A_V_SAVE!"), its answer in the status line.
    void writeAll(Meter meter);
    // "写入L/H", "写入零位/满位电流值": one point, no save.
    void writePoint(Meter meter, Point point);
    // "采集L/H": the live ADC reading into the ADL or ADH field.
    void collect(Meter meter, Point point);

    // One tick of Timer_amp / Timer_VOT; true when the tool answered.
    bool ammeterTick();
    bool voltmeterTick();

    // One reading of the loop current through the tool's ammeter ("A_ADP"),
    // as the tool answers it ("Err" when it did not).
    QString readLoopCurrent();

    // The field of a meter's point (ammeter_adl …, see Element) and the tool's command
    // text for writing it ("W_A_ADL=" + text).
    static QString fieldKey(Meter meter, const QString &what);
    static QString pointName(Point point);
    static QString writeCommand(Meter meter, Point point, const QString &text);

private:
    void exchangeInto(const QString &key, const QString &command, int timeoutMs);
    bool onMeterPage() const;

    BoardModel &m_;
};

} // namespace model
