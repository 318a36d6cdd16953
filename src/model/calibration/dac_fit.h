#pragma once

#include <QString>
#include <QtGlobal>

// The DAC base-current fit: two ammeter readings at two known DAC codes give
// the board's line from code to loop current, and from it the codes for the
// two target currents (BSL for L, BSH for H). Pure; no board traffic.
namespace model::dacfit {

// The codes the calibration puts on the DAC while the ammeter reads.
inline constexpr int kFirstCode = 5000;
inline constexpr int kSecondCode = 19000;

enum class Outcome {
    Ok,
    FirstReadingNoNumber,  // the first ammeter reply holds no number
    SecondReadingNoNumber, // the second one holds none
    EqualReadings,         // both readings the same: no slope
    CodeOutOfRange,        // BSL or BSH does not fit the 16-bit signed field
};

struct Result {
    Outcome outcome = Outcome::Ok;
    double k = 0;   // mA per code
    double b = 0;   // mA at code 0
    qint64 bsl = 0; // code for target L (valid for Ok and CodeOutOfRange)
    qint64 bsh = 0; // code for target H (likewise)

    bool ok() const { return outcome == Outcome::Ok; }
};

// The code whose current is target on the line (k, b), rounded half up:
// the largest whole number not above (target - b) / k + 0.5.
qint64 codeForCurrent(double target, double k, double b);

// reading1/reading2: the ammeter's replies at kFirstCode/kSecondCode as
// shown ("4.100"); their leading numbers are the currents. targetL/H in mA.
Result fit(const QString &reading1, const QString &reading2, double targetL, double targetH);

} // namespace model::dacfit
