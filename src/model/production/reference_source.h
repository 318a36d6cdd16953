#pragma once

#include "model/verification/verification.h"

#include <QObject>
#include <QString>

#include <functional>

namespace model::production {

// One reference point the stations of a line wait for: the value the input
// must show, in the board's calibration unit (a pressure, or a Pt100
// temperature in °C), and what it is for.
struct ReferenceSetting {
    double value = 0;
    QString unit;
    bool temperature = false;
    QString purpose; // e.g. "as-found 50 %", "linearisation 2"

    // Two stations wait for the same point when these are equal.
    bool sameAs(const ReferenceSetting &other) const;
};

// What came of setting a reference: the value the reference shows now
// (read back from the source, typed by the operator, or the nominal value
// nobody measured) and where it came from; ok false when it could not be
// set (problem says why) or the operator cancelled.
struct ReferenceOutcome {
    bool ok = false;
    double value = 0;
    Verification::Source source = Verification::Source::Nominal;
    QString problem;
};

// Sets the reference of a line once for every station that waits for it.
// One interface, three kinds: the operator (asked to set it, and to type
// what the instrument shows, or to confirm the nominal value), the
// simulator (the stations' simulated inputs take it; see
// StationHooks::applyReference), and a programmable source on a serial port
// speaking text commands. Lives and answers on the thread that made the
// line (the coordinator); set() returns at once and calls done later, on
// that thread, exactly once.
class ReferenceSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ReferenceSource() override = default;
    using Done = std::function<void(const ReferenceOutcome &)>;
    virtual void set(const ReferenceSetting &setting, Done done) = 0;
    // Ends a set() in progress (the line stops): done is called with ok false.
    virtual void cancel() {}
    // "operator", "simulator", "serial".
    virtual QString kind() const = 0;
    // For the operator and the record: e.g. "serial /dev/ttyUSB3 (SIM,REFSRC,1)".
    virtual QString describe() const = 0;
};

// Nominal references with nobody to set them: each point is taken as its
// nominal value, recorded as not measured; or, on simulated stations, as
// put on the input by the simulator (source Simulator).
class NominalReferenceSource : public ReferenceSource {
    Q_OBJECT
public:
    explicit NominalReferenceSource(Verification::Source source = Verification::Source::Nominal,
                                    QObject *parent = nullptr)
        : ReferenceSource(parent),
          source_(source)
    {
    }
    void set(const ReferenceSetting &setting, Done done) override { done({true, setting.value, source_, {}}); }
    QString kind() const override
    {
        return source_ == Verification::Source::Simulator ? QStringLiteral("simulator") : QStringLiteral("nominal");
    }
    QString describe() const override { return kind(); }

private:
    Verification::Source source_;
};

} // namespace model::production
