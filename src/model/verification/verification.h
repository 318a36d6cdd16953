#pragma once

#include "model/verification/decision.h"
#include "model/verification/reference_standard.h"
#include "model/verification/uncertainty.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QSettings;

namespace model {

class BoardModel;

// The arithmetic of a verification: where the test points lie, what the
// loop should carry there and how far off a reading is. Pure functions.
namespace verify {

// The loop current spans 4..20 mA over the output range.
inline constexpr double kLoopLowMa = 4.0;
inline constexpr double kLoopSpanMa = 16.0;

// The value at percent of the range low..high (a reversed range, low above
// high, counts from low all the same).
double valueAt(double percent, double low, double high);

// The loop current for value: 4 mA at outLow, 20 mA at outHigh, on the line
// through them (so a reversed output range gives 20 mA at outLow).
// Nothing for an output range without span or a value that is no number.
std::optional<double> expectedCurrent(double value, double outLow, double outHigh);

// measured - expected as percent of span (its size; the sign of the span
// does not matter). Nothing when the span is 0 or anything is no number.
std::optional<double> errorPercent(double measured, double expected, double span);

// Whether an error lies within ±tolerance (both in percent). The edge
// passes: an error computed as 0.1000000000001 % is 0.1 % on the bench.
bool withinTolerance(double errorPercent, double tolerancePercent);

// The mean of values (nothing for none).
std::optional<double> mean(const QList<double> &values);

// "0, 25,50" as numbers. Nothing for an empty list or an entry that is no
// finite number; problem then names it.
std::optional<QList<double>> parseNumberList(const QString &text, QString *problem = nullptr);
// Test points: a number list whose every entry lies in 0..100 (a point
// beyond the range would ask the loop for a current outside 4..20 mA,
// where the output is clamped).
std::optional<QList<double>> parsePointList(const QString &text, QString *problem = nullptr);
// The first point outside 0..100 (or no number), as the problem text;
// empty when all are fine.
QString pointsProblem(const QList<double> &points);
// The list as "0,25,50".
QString numberListText(const QList<double> &values);

// The order the points are measured in: as listed ("up"), or upward and
// back down ("up-down": the points from the lowest to the highest and down
// again, the highest once, each point once each way).
enum class Procedure { Up, UpDown };
// "up", "up-down" and back.
QString procedureKey(Procedure procedure);
std::optional<Procedure> procedureFromKey(const QString &key);
enum class Direction { Up, Down };
// "up", "down".
QString directionKey(Direction direction);
struct SequencePoint {
    double percent = 0;
    Direction direction = Direction::Up;
    bool operator==(const SequencePoint &) const = default;
};
// The points as measured: up-down sorts them, leaves out repeats, and goes
// 0,25,50,75,100,75,50,25,0.
QList<SequencePoint> sequence(const QList<double> &points, Procedure procedure);

} // namespace verify

// The bench's choice of test points and tolerances, kept in the settings
// ("verification/points" as "0,25,50,75,100", "verification/valueTolerance"
// and "verification/currentTolerance" in percent of span). A missing or
// unusable entry gives its default.
//
// The tolerances' kinds ("verification/valueToleranceKind" and
// "verification/currentToleranceKind": "percent-of-span" by default,
// "percent-of-reading", "absolute", "asymmetric"): for the symmetric kinds
// the magnitude is the tolerance above, in the kind's unit; an asymmetric
// one takes "verification/valueToleranceLower"/"…Upper" (and the current's
// alike), and without both usable ones the tolerance is the default ± %
// of span. "verification/decisionRule" ("simple", "guard-band",
// "non-binary") and "verification/procedure" ("up", "up-down"). The
// ammeter's accuracy, for a run that names no current reference, is the
// setting "references/ammeterAccuracy" (default "0.01%+0.0015" mA,
// rectangular).
struct VerificationSettings {
    static QList<double> defaultPoints() { return {0, 25, 50, 75, 100}; }
    static constexpr double kDefaultTolerance = 0.10;
    static verify::Accuracy defaultAmmeterAccuracy() { return {0.01, 0.0015, std::nullopt}; }

    QList<double> points = defaultPoints();
    double valueTolerance = kDefaultTolerance;   // ± % of the calibration span
    double currentTolerance = kDefaultTolerance; // ± % of 16 mA
    verify::Tolerance::Kind valueToleranceKind = verify::Tolerance::Kind::PercentOfSpan;
    verify::Tolerance::Kind currentToleranceKind = verify::Tolerance::Kind::PercentOfSpan;
    // The magnitudes below and above of an asymmetric tolerance.
    double valueToleranceLower = kDefaultTolerance;
    double valueToleranceUpper = kDefaultTolerance;
    double currentToleranceLower = kDefaultTolerance;
    double currentToleranceUpper = kDefaultTolerance;
    verify::DecisionRule decisionRule = verify::DecisionRule::Simple;
    verify::Procedure procedure = verify::Procedure::Up;
    verify::Accuracy ammeterAccuracy = defaultAmmeterAccuracy();

    // The tolerances these settings make.
    verify::Tolerance valueToleranceSpec() const;
    verify::Tolerance currentToleranceSpec() const;

    static VerificationSettings fromSettings(const QSettings &settings);
    void store(QSettings &settings) const;
};

// A verification measures the board at test points without changing it:
// into configuration mode as the calibration-mode switch goes, and for each
// point (in percent of the board's calibration range) a reference on the
// input, a pause for it to settle, four readings of the calibrated value
// and of the loop current (the tool's ammeter), their means, and their
// errors against the reference and the current the output range asks for,
// the uncertainty of each (verify::UncertaintyBudget) and the decision under
// the plan's rule. Then out of configuration mode again. Every run, finished or not, is told
// to the board's journal as "verification".
//
// It also follows the journal to know which verification a run now would
// be: "as found" before any adjustment of the board connected, "as left"
// right after a write all that was verified, otherwise a plain check.
class Verification : public QObject {
    Q_OBJECT
public:
    enum class As { Found, Left, Check };
    // "found", "left", "check" (the journal's words) and back.
    static QString key(As as);
    static std::optional<As> fromKey(const QString &key);
    // "校准前校验", "校准后校验", "校验".
    static QString title(As as);

    static constexpr int kReadings = 4;
    static constexpr int kSettleMs = 1000;
    // The readings are spaced like the live reader's.
    static constexpr int kReadingIntervalMs = 500;

    struct Plan {
        QList<double> points = VerificationSettings::defaultPoints();
        double valueTolerance = VerificationSettings::kDefaultTolerance;
        double currentTolerance = VerificationSettings::kDefaultTolerance;
        // Which verification the run is; nothing: the moment says (moment()).
        std::optional<As> as;
        // The references the points are measured with (the input's and the
        // ammeter), as the register holds them at the start of the run.
        QList<verify::ReferenceStandard> references;
        verify::Environment environment;

        // The tolerances' kinds; nothing: ± valueTolerance (currentTolerance)
        // % of span.
        std::optional<verify::Tolerance> valueToleranceSpec;
        std::optional<verify::Tolerance> currentToleranceSpec;
        verify::DecisionRule decisionRule = verify::DecisionRule::Simple;
        verify::Procedure procedure = verify::Procedure::Up;
        // The ammeter's accuracy when no reference of kind current is named.
        verify::Accuracy ammeterAccuracy = VerificationSettings::defaultAmmeterAccuracy();

        verify::Tolerance valueSpec() const;
        verify::Tolerance currentSpec() const;
    };
    static Plan planFrom(const VerificationSettings &settings, std::optional<As> as = std::nullopt);

    // What the operator is asked at a point.
    struct Prompt {
        int index = 0; // 0-based
        int count = 0;
        double percent = 0;
        double nominal = 0;
        bool temperature = false; // a Pt100 temperature (°C), else a pressure
        QString unit;             // the board's calibration unit
        // Which way the point is approached, in the up-and-down procedure.
        std::optional<verify::Direction> direction;
    };
    // Where a point's reference came from: read off the reference
    // instrument (typed, or confirmed by the operator), the nominal value
    // that nobody measured ("nominal, not measured"), or put on the input
    // by the simulator.
    enum class Source { Measured, Nominal, Simulator };
    // "measured", "nominal", "simulator".
    static QString sourceKey(Source source);
    struct Reference {
        Reference(double v, Source s = Source::Measured) : value(v), source(s) {}
        double value = 0;
        Source source = Source::Measured;
    };
    // What the reference instrument shows; nothing when the operator
    // cancels.
    using ReferencePrompt = std::function<std::optional<Reference>(const Prompt &)>;
    // Puts the reference on the board's input (the simulator can).
    using ReferenceHook = std::function<void(double reference, bool temperature)>;

    struct PointResult {
        double percent = 0;
        double nominal = 0;
        double reference = 0; // what the board should show (the expected value)
        Source source = Source::Measured;
        QStringList valueReadings;             // as read ("50.00001", "ERR")
        QStringList currentReadings;           // as the tool answered ("12.000", "Err")
        std::optional<double> measuredValue;   // the mean, when every reading was a number
        std::optional<double> expectedCurrent; // mA
        std::optional<double> measuredCurrent; // the mean, mA
        std::optional<double> valueError;      // % of the calibration span
        std::optional<double> currentError;    // % of 16 mA
        bool valuePassed = false;
        bool currentPassed = false;
        bool passed = false;
        QString failure; // the readings that were no number
        // The way the point was approached (the up-and-down procedure only).
        std::optional<verify::Direction> direction;
        verify::PointUncertainty uncertainty;
        // The worse of the value's and the current's decisions.
        verify::Decision decision = verify::Decision::Fail;
    };

    // Per point measured both ways: |up − down| of the errors, value in %
    // of span, current in % of 16 mA (nothing where either was not measured).
    struct Hysteresis {
        double percent = 0;
        std::optional<double> value;
        std::optional<double> current;
    };

    struct Result {
        As as = As::Check;
        double valueTolerance = 0;
        double currentTolerance = 0;
        QString boardId;
        bool temperature = false;
        QString unit;
        double rangeLow = 0;
        double rangeHigh = 0;
        double outputLow = 0;
        double outputHigh = 0;
        QList<verify::ReferenceStandard> references;
        verify::Environment environment;
        verify::Tolerance valueToleranceSpec = verify::Tolerance::percentOfSpan(0);
        verify::Tolerance currentToleranceSpec = verify::Tolerance::percentOfSpan(0);
        verify::DecisionRule decisionRule = verify::DecisionRule::Simple;
        verify::Procedure procedure = verify::Procedure::Up;
        QList<PointResult> points;
        bool completed = false; // every point was measured
        bool cancelled = false; // the operator ended it
        bool passed = false;    // completed, and every point passed
        QString failure;        // why it could not go on
        QString cause;          // the communication fault that stopped it, if one did

        // Whether any point's reference is its nominal value, not measured.
        bool nominalReferences() const;
        // Whether some point's TUR lies below 4:1.
        bool turWarning() const;
        // The points measured both ways, in the order of the upward pass.
        QList<Hysteresis> hysteresis() const;
    };

    // A run passed (every point within tolerance), failed (a point out of
    // tolerance) or was not completed (cancelled, the tool or board stopped
    // answering, the board could not be measured): an incomplete run says
    // nothing about the board.
    enum class Verdict { Passed, Failed, Incomplete };
    static Verdict verdictOf(const Result &result);
    // "passed", "failed", "incomplete".
    static QString verdictKey(Verdict verdict);

    explicit Verification(BoardModel &m, QObject *parent = nullptr);

    // The hook applies each point's reference to the board's input while
    // available says it can (always when available is empty).
    void setReferenceHook(ReferenceHook apply, std::function<bool()> available = {});
    bool appliesReferences() const;

    // One verification, inside an operation of the runner. It first makes
    // sure which board it measures (BoardIdentity::confirm). Without a
    // prompt each point's reference is its nominal value, recorded as not
    // measured (unless the simulator applies it). The first reading the
    // tool or the board does not answer stops the run at once: incomplete,
    // with its cause, never a failed board. A plan without points, or with a point or tolerance
    // that is no finite number, is refused before anything is sent. True
    // when it was completed and every point passed.
    bool run(const Plan &plan, const ReferencePrompt &prompt = {});
    // Ends the running verification before its next reading (the operator
    // pressed cancel while it measured).
    void cancel() { cancelRequested_ = true; }

    const Result &lastResult() const { return result_; }
    // The journal's data of a run ("verification").
    static QJsonObject toJson(const Result &result);

    // Which verification a run now would be.
    As moment() const;
    // Whether the moment asks for one that was not yet done: as found once
    // a board was connected and read, as left after a verified write all.
    bool due() const;

signals:
    // moment() or due() may have changed.
    void momentChanged();
    void started();
    // lastResult().points[index] was measured.
    void pointMeasured(int index);
    void finished();

private:
    void onJournal(const QString &kind, const QJsonObject &data);
    void forgetBoard();
    void measure(const Plan &plan, const ReferencePrompt &prompt);
    bool readBoardSettings();
    enum class Step { Measured, Cancelled, Interrupted };
    Step measurePoint(int index, const verify::SequencePoint &at, int count, const ReferencePrompt &prompt);
    // The uncertainties and decisions of a point whose errors are known.
    void judge(PointResult &point) const;
    // The communication fault of the last exchange, in the operator's words.
    QString communicationCause() const;
    void stop(const QString &message);

    BoardModel &m_;
    ReferenceHook hook_;
    std::function<bool()> hookAvailable_;
    Result result_;
    // The ammeter's accuracy of the run (a current reference's, or the plan's).
    verify::Accuracy ammeterAccuracy_;
    bool cancelRequested_ = false;
    bool running_ = false;

    // The journal's story of the board connected.
    bool boardRead_ = false;
    QString boardId_;
    bool adjusted_ = false;
    bool leftReady_ = false;
    bool foundDone_ = false;
    bool leftDone_ = false;
};

} // namespace model
