#pragma once

#include "model/production/reference_source.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class QSettings;

namespace model::production {

// How to talk to a programmable reference source (a pressure controller, a
// Pt100 simulator) on a serial port: text commands, one a line.
struct SerialSourceSettings {
    QString port;
    int baud = 9600;
    // "%1" stands for the value, written in C locale with as many digits as
    // it takes to give the same number back; nothing else is replaced.
    QString setCommand = QStringLiteral("SOUR:PRES %1");
    QString setTemperatureCommand = QStringLiteral("SOUR:TEMP %1");
    // Queries of the value the source holds now; empty: no read-back (the
    // value set counts, as a nominal value nobody measured).
    QString readCommand = QStringLiteral("MEAS:PRES?");
    QString readTemperatureCommand = QStringLiteral("MEAS:TEMP?");
    // Asked after each set: the source's error queue ("0,..." is no error);
    // empty: not asked.
    QString errorCommand = QStringLiteral("SYST:ERR?");
    // Asked once when the port opens, for describe(); empty: not asked.
    QString identifyCommand = QStringLiteral("*IDN?");
    QByteArray lineEnd = "\n";
    int settleMs = 1000;  // from the set command to the read-back
    int timeoutMs = 2000; // for each answer
    // How far the read-back may lie from the value set: the larger of
    // tolerancePercent of the value and toleranceAbsolute (in its unit).
    double tolerancePercent = 0.5;
    double toleranceAbsolute = 0.01;

    // Everything wrong with these settings, each named; empty when usable.
    QStringList problems() const;
    // From the settings "referenceSource/port", "…/baud", "…/setCommand",
    // "…/setTemperatureCommand", "…/readCommand", "…/readTemperatureCommand",
    // "…/errorCommand", "…/identifyCommand", "…/lineEnd" ("lf", "crlf",
    // "cr"), "…/settleMs", "…/timeoutMs" and "…/tolerance" ("0.5%", "0.01"
    // or both: "0.5%, 0.01"); missing keys keep the defaults above. Every
    // problem goes to problems (also those of problems()).
    static SerialSourceSettings fromSettings(const QSettings &settings, QStringList *problems);

    // The command for this value: the template with "%1" replaced; nothing
    // when the template does not hold exactly one "%1" or the value is no
    // finite number.
    static std::optional<QByteArray> command(const QString &templ, double value);
    // The value in C locale, shortest exact form ("50", "0.1", "-12.5").
    static QString number(double value);
};

// A programmable reference source on a serial port. set() sends the set
// command, waits settleMs, asks the error queue and reads the value back;
// every wait is a timer on this object's thread, never a blocking call.
// The outcome is ok with the value read back (source Measured), or with the
// value set (source Nominal) when no read-back is configured; or not ok with
// the cause: the settings, the port, no answer, an error the source
// reports, an answer that is no number, or a read-back out of tolerance.
class SerialReferenceSource : public ReferenceSource {
    Q_OBJECT
public:
    explicit SerialReferenceSource(SerialSourceSettings settings, QObject *parent = nullptr);
    ~SerialReferenceSource() override;

    // A set() while another is in progress is refused (not ok).
    void set(const ReferenceSetting &setting, Done done) override;
    void cancel() override;
    QString kind() const override { return QStringLiteral("serial"); }
    // "serial /dev/ttyUSB3 (VM8KP-SIM,REFSRC,0,1.0)".
    QString describe() const override;

    const SerialSourceSettings &settings() const { return settings_; }
    bool busy() const { return bool(done_); }

private:
    using Answer = std::function<void(std::optional<QString> line)>;

    bool ensureOpen(QString *why);
    bool sendLine(const QByteArray &command, QString *why);
    void query(const QString &command, Answer then);
    void readable();
    void sendSet();
    void afterSettle();
    void readBack();
    void fail(const QString &problem);
    void finish(const ReferenceOutcome &outcome);

    SerialSourceSettings settings_;
    QSerialPort port_;
    QTimer timer_;
    std::function<void()> onTimer_;
    Answer answer_;
    QByteArray buffer_;
    QString pendingCommand_;
    QString identity_;
    bool identityAsked_ = false;
    ReferenceSetting setting_;
    Done done_;
};

} // namespace model::production
