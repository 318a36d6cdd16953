#pragma once

#include <QObject>
#include <QString>

class QLineEdit;
struct AppContext;

// The tool's own ammeter and voltmeter (tab 0): reading, collecting and
// writing their two calibration points each, and the two periodic readers.
// The tool does all the arithmetic; this page only moves texts between the
// tool and the fields, "Err" included.
class ToolMetersPage : public QObject {
    Q_OBJECT
public:
    enum class Meter { Ammeter, Voltmeter };
    enum class Point { ADL, ADH, DSL, DSH };

    ToolMetersPage(AppContext &ctx, QObject *parent = nullptr);

    // "全读": the four points and the present reading, then the meter's
    // periodic reader gets its period (300 / 200 ms) and starts. The
    // connection calls these too.
    void readAmmeter();
    void readVoltmeter();

    // "全写/保存": the four points, each answered into its field, then the
    // tool saves both meters ("A_V_SAVE!"), its answer in the status bar.
    void writeAll(Meter meter);
    // "写入L/H", "写入零位/满位电流值": one point, no save.
    void writePoint(Meter meter, Point point);
    // "采集L/H": the live ADC reading into the ADL or ADH field.
    void collect(Meter meter, Point point);

    // One tick of Timer_amp / Timer_VOT; false when the tool answered none
    // of the tick's exchanges.
    bool ammeterTick();
    bool voltmeterTick();

    // The tool's command text for a point, "W_A_ADL=" + text and the like.
    static QString pointName(Point point);
    static QString writeCommand(Meter meter, Point point, const QString &text);

private:
    struct Fields {
        QLineEdit *adc;
        QLineEdit *adl;
        QLineEdit *adh;
        QLineEdit *dsl;
        QLineEdit *dsh;
        QLineEdit *adp;
        QLineEdit *point(Point p) const;
    };

    Fields fields(Meter meter) const;
    void exchangeInto(QLineEdit *field, const QString &command, int timeoutMs);
    void connectControls();

    AppContext &ctx_;
};
