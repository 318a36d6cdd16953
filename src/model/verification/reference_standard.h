#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace model::verify {

// The accuracy a reference's certificate states: ±(P % of reading + F), F
// in the reference's own unit. Without a coverage factor the limit is
// rectangular (its standard uncertainty is the limit / √3); with one (k = 2
// on most certificates) the limit is an expanded uncertainty (limit / k).
struct Accuracy {
    double percentOfReading = 0;
    double fixed = 0;
    std::optional<double> k;

    // "0.01%+0.002", "0.01%", "0.002", "0.05% + 0.01", with an optional
    // coverage ";k=2" (or ",k=2"). Nothing for anything else (a negative
    // part, a k that is not above 0, text that is no number); problem then
    // says why.
    static std::optional<Accuracy> parse(const QString &text, QString *problem = nullptr);
    // The text parse reads back: "0.01%+0.002", "0.01%+0.002;k=2".
    QString text() const;
    // The half-width of the limit at reading: P/100·|reading| + F.
    double limit(double reading) const;
    // The standard uncertainty at reading: the limit / k, or / √3 when
    // the limit is rectangular.
    double standardUncertainty(double reading) const;

    bool operator==(const Accuracy &) const = default;
};

// What a reference measures: the input put on the board (millivolts, a
// resistance, a pressure) or the loop current (the tool's ammeter).
enum class ReferenceKind { Millivolt, Ohm, Pressure, Current };
// "mV", "ohm", "pressure", "current" and back.
QString referenceKindKey(ReferenceKind kind);
std::optional<ReferenceKind> referenceKindFromKey(const QString &key);

// One reference standard, as its calibration certificate states it, and as
// a record keeps it: a verification names every reference it was measured
// with, so a record stays evidence when the register changes.
struct ReferenceStandard {
    QString serial;
    QString model;
    QString maker;
    ReferenceKind kind = ReferenceKind::Millivolt;
    QString range; // as written: "0..100 mV"
    QString unit;  // the unit of Accuracy::fixed: "mV", "Ω", "kPa", "mA"
    Accuracy accuracy;
    QString certificate; // the reference's own calibration certificate number
    QDate calibratedOn;
    QDate due;
    QString traceability; // "traced to … through certificate …"
    // An administrator used it past its due date: who and why.
    QString overrideBy;
    QString overrideReason;

    // Whether today lies after its due date (one without a due date is not).
    bool overdue(const QDate &today) const { return due.isValid() && today > due; }

    // The record's form: {"serial", "model", "maker", "kind", "range",
    // "unit", "accuracy" (Accuracy::text), "certificate", "calibratedOn",
    // "due" (ISO dates, empty when unknown), "traceability", and
    // "overrideBy"/"overrideReason" when set}.
    QJsonObject toJson() const;
    // Nothing when serial is empty, the kind unknown or the accuracy
    // unreadable.
    static std::optional<ReferenceStandard> fromJson(const QJsonObject &json);
};

// The conditions on the bench during a run: typed for the run, or the
// bench's setting as the operator confirmed it for the shift.
struct Environment {
    std::optional<double> temperature; // °C
    std::optional<double> humidity;    // % relative humidity
    QString source;                    // "typed" or "bench"

    bool empty() const { return !temperature && !humidity; }
    // {"temperature", "humidity" (left out when unknown), "source"}.
    QJsonObject toJson() const;
    static Environment fromJson(const QJsonObject &json);
};

} // namespace model::verify
