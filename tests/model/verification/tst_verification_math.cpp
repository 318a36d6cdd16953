// The arithmetic of a verification: test points, the loop current the
// output range asks for, errors in percent of span, tolerance edges, and the
// bench's settings.

#include "model/verification/verification.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using model::Verification;
using model::VerificationSettings;
namespace verify = model::verify;

namespace {
// Runs the pure arithmetic in model::verify and the settings of VerificationSettings through Qt
// Test data tables: each _data slot lists rows of inputs and expected results, and its partner
// slot fetches one row and checks one call. Values scale linearly between the range ends, values
// map onto a 4…20 mA loop, errors are taken in percent of the span's magnitude, and tolerance
// checks reject NaN and negative limits. The settings tests write an INI file in a temporary
// directory, read it with fromSettings, store it back and read it again, so a default that
// replaced an unusable entry must also survive that round trip. kNaN and kInf feed the rows whose
// result is undefined.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
} // namespace

// Each slot pair runs once per row of its _data table; kinds has no table and checks the As keys
// directly.
class TestVerificationMath : public QObject {
    Q_OBJECT
private slots:
    void valueAt_data();
    void valueAt();
    void expectedCurrent_data();
    void expectedCurrent();
    void errorPercent_data();
    void errorPercent();
    void tolerance_data();
    void tolerance();
    void numberList_data();
    void numberList();
    void settings_data();
    void settings();
    void judgementSettings_data();
    void judgementSettings();
    void sequence_data();
    void sequence();
    void kinds();
};

void TestVerificationMath::valueAt_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("value");
    QTest::newRow("zero") << 0.0 << 0.0 << 100.0 << 0.0;
    QTest::newRow("quarter") << 25.0 << 0.0 << 100.0 << 25.0;
    // The percent counts from low across the whole span: −20 + 100 % × (80 − (−20)) = 80.
    QTest::newRow("full") << 100.0 << -20.0 << 80.0 << 80.0;
    QTest::newRow("offset range") << 50.0 << -50.0 << 150.0 << 50.0;
    // With low 100 and high 0, 25 % goes a quarter of the way from low: 100 + 0.25 × (0 − 100) =
    // 75, so the ends are never swapped.
    QTest::newRow("reversed range counts from low") << 25.0 << 100.0 << 0.0 << 75.0;
    // The percent is not clamped: 110 % of 0…200 gives 220.
    QTest::newRow("beyond the range") << 110.0 << 0.0 << 200.0 << 220.0;
}

void TestVerificationMath::valueAt()
{
    QFETCH(double, percent);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, value);
    // QCOMPARE on doubles uses Qt's fuzzy comparison, so these rows need no tolerance of their
    // own.
    QCOMPARE(verify::valueAt(percent, low, high), value);
}

void TestVerificationMath::expectedCurrent_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("outLow");
    QTest::addColumn<double>("outHigh");
    QTest::addColumn<bool>("defined");
    QTest::addColumn<double>("milliamperes");
    // The rows fit 4 + 16 × (value − outLow) / (outHigh − outLow) mA; 50 in 0…100 gives 12.
    QTest::newRow("output zero") << 0.0 << 0.0 << 100.0 << true << 4.0;
    QTest::newRow("middle") << 50.0 << 0.0 << 100.0 << true << 12.0;
    QTest::newRow("output full") << 100.0 << 0.0 << 100.0 << true << 20.0;
    // 25 in 20…30 is half of the output range, so the result is 12 mA even though the value sits
    // low in 0…100.
    QTest::newRow("output range narrower than the value") << 25.0 << 20.0 << 30.0 << true << 12.0;
    QTest::newRow("reversed: 20 mA at the low end") << 0.0 << 100.0 << 0.0 << true << 20.0;
    QTest::newRow("reversed: 4 mA at the high end") << 100.0 << 100.0 << 0.0 << true << 4.0;
    // (25 − 100) / (0 − 100) = 0.75, and 4 + 0.75 × 16 = 16 mA.
    QTest::newRow("reversed: a quarter") << 25.0 << 100.0 << 0.0 << true << 16.0;
    // 1.1 × 16 + 4 = 21.6: nothing is clamped at 20 mA.
    QTest::newRow("above the range goes on in a line") << 110.0 << 0.0 << 100.0 << true << 21.6;
    // Equal ends give no span, and a NaN value or an infinite end gives no number. Each of these
    // returns an empty optional, and that row's milliamperes column goes unused.
    QTest::newRow("no span") << 50.0 << 10.0 << 10.0 << false << 0.0;
    QTest::newRow("value no number") << kNaN << 0.0 << 100.0 << false << 0.0;
    QTest::newRow("range no number") << 50.0 << 0.0 << kInf << false << 0.0;
}

void TestVerificationMath::expectedCurrent()
{
    QFETCH(double, value);
    QFETCH(double, outLow);
    QFETCH(double, outHigh);
    QFETCH(bool, defined);
    QFETCH(double, milliamperes);
    const std::optional<double> ma = verify::expectedCurrent(value, outLow, outHigh);
    QCOMPARE(ma.has_value(), defined);
    // A result is compared only when one is defined, to within 1e-12 mA. A failure prints all 17
    // digits of what came back.
    if (defined)
        QVERIFY2(std::fabs(*ma - milliamperes) < 1e-12, qPrintable(QString::number(*ma, 'g', 17)));
}

void TestVerificationMath::errorPercent_data()
{
    QTest::addColumn<double>("measured");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("span");
    QTest::addColumn<bool>("defined");
    QTest::addColumn<double>("error");
    QTest::newRow("exact") << 50.0 << 50.0 << 100.0 << true << 0.0;
    // 0.1 over a span of 100 is 0.1 % of span.
    QTest::newRow("high") << 50.1 << 50.0 << 100.0 << true << 0.1;
    QTest::newRow("low") << 49.0 << 50.0 << 200.0 << true << -0.5;
    // The span enters by its magnitude: −1 / |−200| × 100 = −0.5.
    QTest::newRow("the span's sign does not matter") << 49.0 << 50.0 << -200.0 << true << -0.5;
    // 0.032 mA over the 16 mA loop span is 0.2 %.
    QTest::newRow("current over 16 mA") << 12.032 << 12.0 << 16.0 << true << 0.2;
    // A zero span, a NaN reading or an infinite expected value leaves the error undefined.
    QTest::newRow("no span") << 1.0 << 0.0 << 0.0 << false << 0.0;
    QTest::newRow("measured no number") << kNaN << 0.0 << 100.0 << false << 0.0;
    QTest::newRow("expected infinite") << 1.0 << kInf << 100.0 << false << 0.0;
}

void TestVerificationMath::errorPercent()
{
    QFETCH(double, measured);
    QFETCH(double, expected);
    QFETCH(double, span);
    QFETCH(bool, defined);
    QFETCH(double, error);
    const std::optional<double> e = verify::errorPercent(measured, expected, span);
    QCOMPARE(e.has_value(), defined);
    // 1e-9 absorbs rounding in the subtraction and division, because 50.1 − 50.0 is not exactly
    // 0.1 as a double.
    if (defined)
        QVERIFY2(std::fabs(*e - error) < 1e-9, qPrintable(QString::number(*e, 'g', 17)));
}

void TestVerificationMath::tolerance_data()
{
    QTest::addColumn<double>("error");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<bool>("within");
    // An error is within when its magnitude does not exceed the tolerance, with both edges
    // included.
    QTest::newRow("none") << 0.0 << 0.1 << true;
    QTest::newRow("on the edge") << 0.1 << 0.1 << true;
    QTest::newRow("on the negative edge") << -0.1 << 0.1 << true;
    // 100.1 against 100 over a span of 100, as a double: 0.09999999999999432.
    QTest::newRow("value edge as computed") << *verify::errorPercent(100.1, 100.0, 100.0) << 0.1 << true;
    // 4.016 mA against 4 mA: 0.10000000000000009.
    QTest::newRow("current edge as computed") << *verify::errorPercent(4.016, 4.0, verify::kLoopSpanMa) << 0.1 << true;
    // The computed 4.016 mA edge lands just above 0.1 and still passes, while 0.1001 fails.
    // Whatever slack withinTolerance allows lies between these two.
    QTest::newRow("just beyond") << 0.1001 << 0.1 << false;
    QTest::newRow("just beyond, negative") << -0.1001 << 0.1 << false;
    // A zero tolerance accepts only an error of exactly zero.
    QTest::newRow("zero tolerance, exact") << 0.0 << 0.0 << true;
    QTest::newRow("zero tolerance, off") << 0.001 << 0.0 << false;
    // NaN on either side is never within, and a negative tolerance rejects even an error of zero.
    QTest::newRow("error no number") << kNaN << 0.1 << false;
    QTest::newRow("tolerance no number") << 0.0 << kNaN << false;
    QTest::newRow("negative tolerance") << 0.0 << -0.1 << false;
}

void TestVerificationMath::tolerance()
{
    QFETCH(double, error);
    QFETCH(double, tolerance);
    QFETCH(bool, within);
    QCOMPARE(verify::withinTolerance(error, tolerance), within);
}

void TestVerificationMath::numberList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("pointsOk"); // also as test points (0..100)
    QTest::addColumn<QList<double>>("values");
    QTest::newRow("default") << "0,25,50,75,100" << true << true << QList<double>{0, 25, 50, 75, 100};
    QTest::newRow("blanks around entries") << " 0 , 50 " << true << true << QList<double>{0, 50};
    // parseNumberList takes a sign and an exponent, so −1.5e1 is −15. parsePointList refuses it
    // because it lies below 0.
    QTest::newRow("one point, negative, exponent") << "-1.5e1" << true << false << QList<double>{-15};
    // 100.5 parses as a number but lies outside 0…100, so only the point parse fails.
    QTest::newRow("just above the range") << "0,100.5" << true << false << QList<double>{0, 100.5};
    QTest::newRow("empty") << "" << false << false << QList<double>{};
    // Empty entries, including the one after a trailing comma, fail the whole list instead of
    // being skipped.
    QTest::newRow("empty entry") << "0,,100" << false << false << QList<double>{};
    QTest::newRow("trailing comma") << "0,100," << false << false << QList<double>{};
    QTest::newRow("not a number") << "0,half" << false << false << QList<double>{};
    // Characters after a number fail the whole list, not just that entry.
    QTest::newRow("number with junk") << "0,50%" << false << false << QList<double>{};
}

void TestVerificationMath::numberList()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(bool, pointsOk);
    QFETCH(QList<double>, values);
    QString problem;
    const auto parsed = verify::parseNumberList(text, &problem);
    QCOMPARE(parsed.has_value(), ok);
    QString pointProblem;
    const auto points = verify::parsePointList(text, &pointProblem);
    QCOMPARE(points.has_value(), pointsOk);
    // parsePointList fills its problem text exactly when it returns nothing.
    QCOMPARE(pointProblem.isEmpty(), pointsOk);
    // For a failed list the values column goes unused; only a non-empty problem is required.
    if (!ok) {
        QVERIFY(!problem.isEmpty());
        return;
    }
    QCOMPARE(*parsed, values);
    // numberListText must write a list that parses back to the same values.
    QCOMPARE(verify::parseNumberList(verify::numberListText(*parsed)), parsed);
}

void TestVerificationMath::settings_data()
{
    QTest::addColumn<QString>("points");
    QTest::addColumn<QVariant>("valueTolerance");
    QTest::addColumn<QList<double>>("expectedPoints");
    QTest::addColumn<double>("expectedValueTolerance");
    // The defaults are fetched here, so rows that fall back are compared against whatever the
    // defaults are.
    const QList<double> defaults = VerificationSettings::defaultPoints();
    // A null QString or an invalid QVariant means that row writes no key at all.
    QTest::newRow("nothing stored") << QString() << QVariant() << defaults << 0.10;
    QTest::newRow("own points and tolerance") << "0,50,100" << QVariant(0.25) << QList<double>{0, 50, 100} << 0.25;
    QTest::newRow("damaged points, text tolerance") << "0,x" << QVariant("abc") << defaults << 0.10;
    // One point past 100 discards the whole stored list in favour of the defaults, while the valid
    // tolerance 0.2 is kept.
    QTest::newRow("a point beyond the range") << "0,150" << QVariant(0.2) << defaults << 0.2;
    // A negative tolerance falls back to 0.10, while the single point 10 is kept, so the two
    // entries fall back independently.
    QTest::newRow("negative tolerance") << "10" << QVariant(-1.0) << QList<double>{10} << 0.10;
}

// What the bench keeps, and what an entry that makes no sense gives.
void TestVerificationMath::settings()
{
    QFETCH(QString, points);
    QFETCH(QVariant, valueTolerance);
    QFETCH(QList<double>, expectedPoints);
    QFETCH(double, expectedValueTolerance);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    {
        // The writer lives in its own block so that it is destroyed, putting its changes into the
        // INI file, before fromSettings opens a second QSettings on it.
        QSettings s(file, QSettings::IniFormat);
        if (!points.isNull())
            s.setValue(QStringLiteral("verification/points"), points);
        if (valueTolerance.isValid())
            s.setValue(QStringLiteral("verification/valueTolerance"), valueTolerance);
    }
    const VerificationSettings read = VerificationSettings::fromSettings(QSettings(file, QSettings::IniFormat));
    QCOMPARE(read.points, expectedPoints);
    QCOMPARE(read.valueTolerance, expectedValueTolerance);
    // Only points and value tolerance are written here, so the current tolerance read back must be
    // the default in every row.
    QCOMPARE(read.currentTolerance, VerificationSettings::kDefaultTolerance);

    // Stored and read again, nothing changes.
    {
        QSettings s(file, QSettings::IniFormat);
        // store writes into the same file, and the block again ends the writer before the second
        // read.
        read.store(s);
    }
    const VerificationSettings again = VerificationSettings::fromSettings(QSettings(file, QSettings::IniFormat));
    QCOMPARE(again.points, read.points);
    QCOMPARE(again.valueTolerance, read.valueTolerance);
    QCOMPARE(again.currentTolerance, read.currentTolerance);
}

void TestVerificationMath::judgementSettings_data()
{
    QTest::addColumn<QStringList>("entries"); // key=value under verification/ (and references/)
    QTest::addColumn<QString>("valueSpec");   // kind:lower:upper
    QTest::addColumn<QString>("currentSpec");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QString>("ammeter");
    // Every unusable or absent entry falls back to this spec, for the value and the current alike.
    const QString today = QStringLiteral("percent-of-span:0.1:0.1");
    // clang-format off
    QTest::newRow("nothing stored") << QStringList{} << today << today << "simple" << "up" << "0.01%+0.0015";
    // The ammeter value holds a second '=', and judgementSettings keeps it as part of the value.
    QTest::newRow("all chosen")
        << QStringList{"verification/valueToleranceKind=percent-of-reading", "verification/valueTolerance=0.2",
                       "verification/currentToleranceKind=absolute", "verification/currentTolerance=0.004",
                       "verification/decisionRule=non-binary", "verification/procedure=up-down",
                       "references/ammeterAccuracy=0.02%+0.001;k=2"}
        << "percent-of-reading:0.2:0.2" << "absolute:0.004:0.004" << "non-binary" << "up-down" << "0.02%+0.001;k=2";
    QTest::newRow("asymmetric")
        << QStringList{"verification/valueToleranceKind=asymmetric", "verification/valueToleranceLower=0.05",
                       "verification/valueToleranceUpper=0.2", "verification/decisionRule=guard-band"}
        << "asymmetric:0.05:0.2" << today << "guard-band" << "up" << "0.01%+0.0015";
    // A missing upper side throws away the whole asymmetric spec, lower side included, instead of
    // mixing it with the default.
    QTest::newRow("asymmetric without its upper side")
        << QStringList{"verification/valueToleranceKind=asymmetric", "verification/valueToleranceLower=0.05"}
        << today << today << "simple" << "up" << "0.01%+0.0015";
    // Unknown kind, rule and procedure names, a negative lower side, a non-numeric upper side and
    // unparseable accuracy text each yield the default.
    QTest::newRow("unusable entries")
        << QStringList{"verification/valueToleranceKind=percent", "verification/currentToleranceKind=asymmetric",
                       "verification/currentToleranceLower=-1", "verification/currentToleranceUpper=x",
                       "verification/decisionRule=strict", "verification/procedure=down",
                       "references/ammeterAccuracy=one percent"}
        << today << today << "simple" << "up" << "0.01%+0.0015";
    // clang-format on
}

// The tolerances' kinds, the decision rule, the procedure and the
// ammeter's accuracy as the bench keeps them; anything unusable is today's
// default. A plan made from them carries them.
void TestVerificationMath::judgementSettings()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, valueSpec);
    QFETCH(QString, currentSpec);
    QFETCH(QString, rule);
    QFETCH(QString, procedure);
    QFETCH(QString, ammeter);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings s(file, QSettings::IniFormat);
        // Each entry splits at its first '='. section(…, 1) returns everything after that sign, so
        // "k=2" survives in the accuracy text, and the slash in each key makes an INI group.
        for (const QString &entry : entries)
            s.setValue(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    }
    // For symmetric kinds lower equals upper, which is why the table strings repeat the number;
    // arg(double) prints 0.1 as 0.1, matching them.
    auto specText = [](const verify::Tolerance &t) {
        return QStringLiteral("%1:%2:%3").arg(verify::Tolerance::kindKey(t.kind)).arg(t.lower).arg(t.upper);
    };
    // Pass 0 reads the raw entries the row wrote, and pass 1 reads what store wrote over them,
    // defaults included.
    for (int pass = 0; pass < 2; ++pass) {
        const VerificationSettings read = VerificationSettings::fromSettings(QSettings(file, QSettings::IniFormat));
        QCOMPARE(specText(read.valueToleranceSpec()), valueSpec);
        QCOMPARE(specText(read.currentToleranceSpec()), currentSpec);
        QCOMPARE(verify::decisionRuleKey(read.decisionRule), rule);
        QCOMPARE(verify::procedureKey(read.procedure), procedure);
        QCOMPARE(read.ammeterAccuracy.text(), ammeter);
        // planFrom must carry each judgement choice unchanged into the plan, so the plan's specs
        // are checked against the same strings.
        const Verification::Plan plan = Verification::planFrom(read);
        QCOMPARE(specText(plan.valueSpec()), valueSpec);
        QCOMPARE(specText(plan.currentSpec()), currentSpec);
        QCOMPARE(plan.decisionRule, read.decisionRule);
        QCOMPARE(plan.procedure, read.procedure);
        QCOMPARE(plan.ammeterAccuracy, read.ammeterAccuracy);
        // Stored and read again (the second pass), nothing changes.
        QSettings s(file, QSettings::IniFormat);
        // s is destroyed at the end of each pass, which flushes the stored values before the next
        // read and before the check below.
        read.store(s);
    }
    // A bench that never chose keeps no entry for them (nothing looks
    // edited by hand to the audit trail).
    if (entries.isEmpty()) {
        // A fresh QSettings sees only what store left on disk.
        const QSettings s(file, QSettings::IniFormat);
        for (const char *key : {"verification/valueToleranceKind", "verification/currentToleranceKind",
                                "verification/decisionRule", "verification/procedure"})
            QVERIFY2(!s.contains(QLatin1String(key)), key);
    }
}

void TestVerificationMath::sequence_data()
{
    QTest::addColumn<QList<double>>("points");
    QTest::addColumn<int>("procedure");
    QTest::addColumn<QString>("measured");
    // Procedures travel through the table as ints and are cast back in sequence().
    const int up = int(verify::Procedure::Up), upDown = int(verify::Procedure::UpDown);
    // Up keeps the list as given, its order and duplicates included.
    QTest::newRow("up: as listed") << QList<double>{0, 100, 50, 50} << up << "0u 100u 50u 50u";
    // Up-down climbs and then comes back down without repeating the top point, so 100 is measured
    // once.
    QTest::newRow("up-down") << QList<double>{0, 25, 50, 75, 100} << upDown << "0u 25u 50u 75u 100u 75d 50d 25d 0d";
    // Up-down sorts the points and drops the duplicate 50 before building both legs.
    QTest::newRow("up-down sorts, once a point") << QList<double>{100, 0, 50, 50} << upDown << "0u 50u 100u 50d 0d";
    // A single point has no way down, so only its up reading is taken.
    QTest::newRow("up-down, one point") << QList<double>{50} << upDown << "50u";
}

void TestVerificationMath::sequence()
{
    QFETCH(QList<double>, points);
    QFETCH(int, procedure);
    QFETCH(QString, measured);
    QStringList texts;
    // Each point prints as its percent in shortest form followed by u or d, which turns the
    // sequence into one comparable string.
    for (const verify::SequencePoint &p : verify::sequence(points, verify::Procedure(procedure)))
        texts << QString::number(p.percent)
                     + (p.direction == verify::Direction::Up ? QLatin1Char('u') : QLatin1Char('d'));
    QCOMPARE(texts.join(QLatin1Char(' ')), measured);
}

void TestVerificationMath::kinds()
{
    // key and fromKey must round-trip for each of the three kinds.
    for (Verification::As as : {Verification::As::Found, Verification::As::Left, Verification::As::Check})
        QCOMPARE(Verification::fromKey(Verification::key(as)), std::optional<Verification::As>(as));
    QCOMPARE(Verification::key(Verification::As::Found), QStringLiteral("found"));
    QCOMPARE(Verification::title(Verification::As::Found), QStringLiteral("校准前校验"));
    QCOMPARE(Verification::title(Verification::As::Left), QStringLiteral("校准后校验"));
    // fromKey matches keys case-sensitively and rejects an empty key.
    QVERIFY(!Verification::fromKey(QStringLiteral("Found")));
    QVERIFY(!Verification::fromKey(QString()));
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, since nothing here needs the GUI.
QTEST_GUILESS_MAIN(TestVerificationMath)
#include "tst_verification_math.moc"
