// Judging a point: the decision under each rule at each place an error may
// lie (inside, in the guard band, on the tolerance's edge, beyond it by up
// to U, further), and the typed tolerances in percent of span.

#include "model/verification/decision.h"
#include "model/verification/verification.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace verify = model::verify;
using verify::Decision;
using verify::DecisionRule;
using verify::Tolerance;

// Registering Decision as a metatype lets it travel through QTest::addColumn and QFETCH like the
// built-in column types.
Q_DECLARE_METATYPE(verify::Decision)

namespace {
// A quiet NaN is fed in as an error, as an expanded uncertainty and as a tolerance magnitude, so
// that each input is shown to fail when it is no number.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

// QtTest runs each private slot as a test, and feeds each slot from the _data slot of the same
// name, one row at a time; keys has no data slot.
class TestDecision : public QObject {
    Q_OBJECT
private slots:
    void decide_data();
    void decide();
    void tolerance_data();
    void tolerance();
    void keys();
};

// Each row gives an error, its expanded uncertainty U, the lower and upper tolerance magnitudes,
// and the decision expected under the simple, guard-band and non-binary rules.
void TestDecision::decide_data()
{
    QTest::addColumn<double>("error");
    QTest::addColumn<double>("expanded");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<Decision>("simple");
    QTest::addColumn<Decision>("guardBand");
    QTest::addColumn<Decision>("nonBinary");
    const Decision P = Decision::Pass, CP = Decision::ConditionalPass, CF = Decision::ConditionalFail,
                   F = Decision::Fail;
    // ±0.1 % with U = 0.03 %: the acceptance limit lies at 0.07 %.
    // clang-format off
    QTest::newRow("no error")                 << 0.0            << 0.03 << 0.1 << 0.1 << P << P  << P;
    // Under the guard band a pass needs |error| ≤ tolerance − U; here 0.05 ≤ 0.1 − 0.03 = 0.07.
    QTest::newRow("inside")                   << 0.05           << 0.03 << 0.1 << 0.1 << P << P  << P;
    QTest::newRow("on the acceptance limit")  << 0.07           << 0.03 << 0.1 << 0.1 << P << P  << P;
    // 0.09 lies between 0.07 and 0.1: inside the tolerance but not inside the acceptance limit, so
    // simple passes, guard band fails and non-binary gives a conditional pass.
    QTest::newRow("in the guard band")        << 0.09           << 0.03 << 0.1 << 0.1 << P << F  << CP;
    QTest::newRow("below zero, guard band")   << -0.09          << 0.03 << 0.1 << 0.1 << P << F  << CP;
    QTest::newRow("tolerance edge")           << 0.1            << 0.03 << 0.1 << 0.1 << P << F  << CP;
    // An error a hair above 0.1 still counts as on the edge, so the comparison allows for rounding
    // of about this size; the "just over" row at 0.1001 shows the allowance is far below 1e-4.
    QTest::newRow("edge computed a hair over") << 0.1000000000001 << 0.03 << 0.1 << 0.1 << P << F << CP;
    // 0.12 is past 0.1 but within 0.1 + 0.03 = 0.13, so non-binary gives a conditional fail rather
    // than a fail.
    QTest::newRow("beyond, within U")         << 0.12           << 0.03 << 0.1 << 0.1 << F << F  << CF;
    // Exactly −(0.1 + 0.03) is still a conditional fail, so that outer limit is inclusive.
    QTest::newRow("on tolerance + U")         << -0.13          << 0.03 << 0.1 << 0.1 << F << F  << CF;
    // 0.131 lies past 0.13, so every rule fails it.
    QTest::newRow("beyond tolerance + U")     << 0.131          << 0.03 << 0.1 << 0.1 << F << F  << F;
    // Without uncertainty every rule is simple acceptance.
    QTest::newRow("U 0, on the edge")         << 0.1000000000001 << 0.0 << 0.1 << 0.1 << P << P << P;
    QTest::newRow("U 0, just over")           << 0.1001         << 0.0  << 0.1 << 0.1 << F << F  << F;
    // U above the tolerance: nothing passes a guard band.
    QTest::newRow("U beyond the tolerance")   << 0.0            << 0.2  << 0.1 << 0.1 << P << F  << CP;
    // Asymmetric: 0.05 below, 0.1 above.
    QTest::newRow("asymmetric, low side in")  << -0.04          << 0.03 << 0.05 << 0.1 << P << F << CP;
    // −0.06 is past −0.05 but within −(0.05 + 0.03) = −0.08, so non-binary gives a conditional
    // fail.
    QTest::newRow("asymmetric, low side out") << -0.06          << 0.03 << 0.05 << 0.1 << F << F << CF;
    // On the high side 0.06 ≤ 0.1 − 0.03 = 0.07, so the row passes under every rule.
    QTest::newRow("asymmetric, high side")    << 0.06           << 0.03 << 0.05 << 0.1 << P << P << P;
    // Nothing that is no number passes.
    QTest::newRow("error no number")          << kNaN           << 0.03 << 0.1 << 0.1 << F << F  << F;
    QTest::newRow("U no number")              << 0.0            << kNaN << 0.1 << 0.1 << F << F  << F;
    // A negative U is refused like a missing one, even with zero error.
    QTest::newRow("negative U")               << 0.0            << -0.01 << 0.1 << 0.1 << F << F << F;
    // clang-format on
}

// The same error, U and limits are judged under all three rules, and each decision is checked
// against the row.
void TestDecision::decide()
{
    QFETCH(double, error);
    QFETCH(double, expanded);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(Decision, simple);
    QFETCH(Decision, guardBand);
    QFETCH(Decision, nonBinary);
    // Limits are listed lower first, both as positive magnitudes; the rows apply lower to negative
    // errors and upper to positive ones.
    const Tolerance::Limits limits{lower, upper};
    QCOMPARE(verify::decide(error, expanded, limits, DecisionRule::Simple), simple);
    QCOMPARE(verify::decide(error, expanded, limits, DecisionRule::GuardBand), guardBand);
    QCOMPARE(verify::decide(error, expanded, limits, DecisionRule::NonBinary), nonBinary);
    // Simple acceptance is the old edge rule.
    if (std::isfinite(expanded) && expanded >= 0 && lower == upper)
        QCOMPARE(simple == Decision::Pass, verify::withinTolerance(error, upper));
    // A conditional pass passes under the non-binary rule only.
    QCOMPARE(verify::passes(nonBinary, DecisionRule::NonBinary),
             nonBinary == Decision::Pass || nonBinary == Decision::ConditionalPass);
    // Neither of these depends on the row; they are checked again in every row.
    QVERIFY(!verify::passes(Decision::ConditionalPass, DecisionRule::GuardBand));
    QVERIFY(!verify::passes(Decision::ConditionalFail, DecisionRule::NonBinary));
}

// Each row gives a tolerance kind and its two magnitudes, the expected value at the point, the
// span, whether the tolerance converts to percent of span, and the limits it should give.
void TestDecision::tolerance_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("span");
    QTest::addColumn<bool>("defined");
    QTest::addColumn<double>("lowerPercent");
    QTest::addColumn<double>("upperPercent");
    const int span = int(Tolerance::Kind::PercentOfSpan), reading = int(Tolerance::Kind::PercentOfReading),
              absolute = int(Tolerance::Kind::Absolute), asymmetric = int(Tolerance::Kind::Asymmetric);
    // clang-format off
    QTest::newRow("percent of span")            << span       << 0.1 << 0.1 << 50.0 << 100.0 << true << 0.1 << 0.1;
    QTest::newRow("percent of span, any value") << span       << 0.1 << 0.1 << 0.0  << 200.0 << true << 0.1 << 0.1;
    // 0.2 % of 50 kPa is 0.1 kPa, 0.1 % of a 100 kPa span.
    QTest::newRow("percent of reading")         << reading    << 0.2 << 0.2 << 50.0 << 100.0 << true << 0.1 << 0.1;
    // A negative reading uses its magnitude: 0.2 % of 50 is 0.1, which is 0.1 % of a span of 100.
    QTest::newRow("percent of reading, below 0") << reading   << 0.2 << 0.2 << -50.0 << 100.0 << true << 0.1 << 0.1;
    // 0.1 % of 20 is 0.02; 0.02 over a span of 16 is 0.125 %.
    QTest::newRow("percent of reading at 20 mA") << reading   << 0.1 << 0.1 << 20.0 << 16.0  << true << 0.125 << 0.125;
    // At a reading of 0 the limits shrink to zero width but are still defined.
    QTest::newRow("percent of reading at 0")    << reading    << 0.2 << 0.2 << 0.0  << 100.0 << true << 0.0 << 0.0;
    // 0.2 absolute over a span of 200 gives 0.1 %; the reversed range shows that the span's
    // magnitude is used.
    QTest::newRow("absolute")                   << absolute   << 0.2 << 0.2 << 50.0 << 200.0 << true << 0.1 << 0.1;
    QTest::newRow("absolute, reversed range")   << absolute   << 0.2 << 0.2 << 50.0 << -200.0 << true << 0.1 << 0.1;
    // 0.016 mA over a span of 16 mA gives 0.1 %.
    QTest::newRow("absolute mA")                << absolute   << 0.016 << 0.016 << 12.0 << 16.0 << true << 0.1 << 0.1;
    QTest::newRow("asymmetric")                 << asymmetric << 0.1 << 0.3 << 50.0 << 100.0 << true << 0.1 << 0.3;
    // An asymmetric tolerance may allow nothing below the expected value.
    QTest::newRow("asymmetric, none below")     << asymmetric << 0.0 << 0.3 << 50.0 << 100.0 << true << 0.0 << 0.3;
    QTest::newRow("no span")                    << span       << 0.1 << 0.1 << 50.0 << 0.0   << false << 0.0 << 0.0;
    QTest::newRow("negative magnitude")         << absolute   << -0.1 << -0.1 << 50.0 << 100.0 << false << 0.0 << 0.0;
    // A symmetric kind given two different magnitudes is refused.
    QTest::newRow("symmetric kind, two sizes")  << absolute   << 0.1 << 0.2 << 50.0 << 100.0 << false << 0.0 << 0.0;
    QTest::newRow("magnitude no number")        << span       << kNaN << kNaN << 50.0 << 100.0 << false << 0.0 << 0.0;
    // clang-format on
}

// The tolerance is converted to percent of span, checked against the row and round-tripped through
// JSON, and its limits are then probed with simple decisions at U = 0.
void TestDecision::tolerance()
{
    QFETCH(int, kind);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, expected);
    QFETCH(double, span);
    QFETCH(bool, defined);
    QFETCH(double, lowerPercent);
    QFETCH(double, upperPercent);
    const Tolerance t{Tolerance::Kind(kind), lower, upper};
    const auto limits = t.inPercentOfSpan(expected, span);
    QCOMPARE(limits.has_value(), defined);
    // A tolerance that makes no sense is refused when read back too.
    QCOMPARE(Tolerance::fromJson(t.toJson()).has_value(), t.valid());
    if (!limits)
        return;
    // The limits come from a division, so they are compared within 1e-12 rather than exactly.
    QVERIFY(std::fabs(limits->lower - lowerPercent) < 1e-12);
    QVERIFY(std::fabs(limits->upper - upperPercent) < 1e-12);
    QCOMPARE(Tolerance::fromJson(t.toJson()), std::optional<Tolerance>(t));
    // An error just inside each limit passes, just outside fails.
    QCOMPARE(verify::decide(upperPercent * 0.999, 0, *limits, DecisionRule::Simple), Decision::Pass);
    QCOMPARE(verify::decide(-lowerPercent * 0.999, 0, *limits, DecisionRule::Simple), Decision::Pass);
    // Going 1e-6 past a limit fails, so any rounding allowance at the edge is smaller than that.
    QCOMPARE(verify::decide(upperPercent + 1e-6, 0, *limits, DecisionRule::Simple), Decision::Fail);
    QCOMPARE(verify::decide(-lowerPercent - 1e-6, 0, *limits, DecisionRule::Simple), Decision::Fail);
}

// The record's words and back; anything else is no kind.
void TestDecision::keys()
{
    // Each kind's key maps back to the same kind.
    for (auto kind : {Tolerance::Kind::PercentOfSpan, Tolerance::Kind::PercentOfReading, Tolerance::Kind::Absolute,
                      Tolerance::Kind::Asymmetric})
        QCOMPARE(Tolerance::kindFromKey(Tolerance::kindKey(kind)), std::optional(kind));
    QCOMPARE(Tolerance::kindKey(Tolerance::Kind::PercentOfReading), QStringLiteral("percent-of-reading"));
    // A word that is only part of a key is not a kind.
    QVERIFY(!Tolerance::kindFromKey(QStringLiteral("percent")));
    for (auto rule : {DecisionRule::Simple, DecisionRule::GuardBand, DecisionRule::NonBinary})
        QCOMPARE(verify::decisionRuleFromKey(verify::decisionRuleKey(rule)), std::optional(rule));
    QCOMPARE(verify::decisionRuleKey(DecisionRule::GuardBand), QStringLiteral("guard-band"));
    // Keys are matched with case: "Simple" is refused.
    QVERIFY(!verify::decisionRuleFromKey(QStringLiteral("Simple")));
    for (auto d : {Decision::Pass, Decision::ConditionalPass, Decision::ConditionalFail, Decision::Fail})
        QCOMPARE(verify::decisionFromKey(verify::decisionKey(d)), std::optional(d));
    QCOMPARE(verify::decisionKey(Decision::ConditionalFail), QStringLiteral("conditional-fail"));
    // worse returns the more severe of its two decisions: a conditional pass outranks a pass, and
    // a fail outranks a conditional pass.
    QCOMPARE(verify::worse(Decision::ConditionalPass, Decision::Pass), Decision::ConditionalPass);
    QCOMPARE(verify::worse(Decision::ConditionalPass, Decision::Fail), Decision::Fail);
}

// QTEST_GUILESS_MAIN supplies main() with a core application and no widgets.
QTEST_GUILESS_MAIN(TestDecision)
#include "tst_decision.moc"
