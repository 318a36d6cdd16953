// How the history reads a "verification" event: the keys the verification
// writes, values it could not measure (null), and data of the wrong type.

#include "ui/verification/verification_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace records;
using namespace ui::history;

namespace {

// Tests how verificationOf turns a verification-kind Event into a VerificationRun with its points,
// and how pointCells, runTitle, runConditions, pointColumnTitles and toleranceText show it. Each
// case builds its events through eventOf from a JSON literal, so only the data object varies. The
// cases pin two rules. A JSON null or a value of the wrong type reads as an empty optional, or
// false for flags, and shows as kMissing, never as 0. lastRun picks the latest run of one "as"
// kind from a Record's events and skips events of other kinds.
Event eventOf(const char *json)
{
    Event e;
    // verificationOf reads only events of this kind; lastRunOfEachKind shows that a WriteAll event
    // gives no run even when it carries an "as" key.
    e.kind = QLatin1String(kind::Verification);
    // A fixed timestamp keeps every event alike; no case here reads it.
    e.at = QDateTime(QDate(2026, 4, 1), QTime(10, 0));
    // QJsonDocument::fromJson gives a null document on a parse error, and its object() is empty,
    // so a mistyped literal would read like "{}" instead of failing.
    e.data = QJsonDocument::fromJson(json).object();
    return e;
}

// A run as the verification writes it: one point measured and out of
// tolerance on its current, one the board did not answer for.
const char kRun[] = R"({
    "as": "left", "valueTolerance": 0.1, "currentTolerance": 0.2,
    "boardId": "VM8KP-7", "temperature": 23.5, "unit": "°C",
    "rangeLow": 0, "rangeHigh": 150, "outputLow": 4, "outputHigh": 20,
    "points": [
      {"percent": 50, "nominal": 75, "reference": 75.01, "expectedValue": 75.01, "measuredValue": 75.02,
       "valueReadings": ["75.02", "75.03", "75.01"], "expectedCurrent": 12.0, "measuredCurrent": 12.05,
       "currentReadings": ["12.05"], "valueError": 0.0067, "currentError": 0.3125,
       "valuePassed": true, "currentPassed": false, "passed": false, "failure": ""},
      {"percent": 100, "nominal": 150, "reference": 150.0, "expectedValue": 150.0, "measuredValue": null,
       "valueReadings": [], "expectedCurrent": 20.0, "measuredCurrent": null, "currentReadings": [],
       "valueError": null, "currentError": null, "valuePassed": null, "currentPassed": null,
       "passed": false, "failure": "板子无应答"}
    ],
    "passed": false, "completed": false, "cancelled": true, "failure": "操作员取消"
})";

} // namespace

class TestVerificationData : public QObject {
    Q_OBJECT
private slots:
    void readsTheRun();
    void unmeasuredValuesShowAsMissing();
    void wrongTypesCountAsMissing_data();
    void wrongTypesCountAsMissing();
    void lastRunOfEachKind();
};

void TestVerificationData::readsTheRun()
{
    const std::optional<VerificationRun> run = verificationOf(eventOf(kRun));
    QVERIFY(run);
    QCOMPARE(run->as, QStringLiteral("left"));
    QCOMPARE(run->valueTolerance, 0.1);
    QCOMPARE(run->currentTolerance, 0.2);
    QCOMPARE(run->boardId, QStringLiteral("VM8KP-7"));
    QCOMPARE(run->unit, QStringLiteral("°C"));
    QCOMPARE(run->rangeHigh, 150.0);
    QCOMPARE(run->outputLow, 4.0);
    QCOMPARE(run->temperature, 23.5);
    QCOMPARE(run->passed, false);
    QCOMPARE(run->cancelled, true);
    QCOMPARE(run->failure, QStringLiteral("操作员取消"));
    QCOMPARE(run->points.size(), 2);

    const VerificationPoint &p = run->points[0];
    QCOMPARE(p.valueReadings, QStringList({"75.02", "75.03", "75.01"}));
    QCOMPARE(p.currentReadings, QStringList({"12.05"}));
    QCOMPARE(p.valuePassed, true);
    QCOMPARE(p.currentPassed, false);
    // Column 8 shows currentError signed and rounded to three decimals: 0.3125 becomes "+0.313".
    QCOMPARE(pointCells(p).at(8), QStringLiteral("+0.313"));
    QCOMPARE(pointCells(p).last(), QStringLiteral("不合格"));

    // Both tolerances appear with three decimals and a percent sign, 0.1 as "±0.100 %"; a
    // cancelled run shows both its cancelled mark and its failure text.
    const QString title = runTitle(run, QStringLiteral("left"));
    QVERIFY2(title.contains(QStringLiteral("±0.100 %")) && title.contains(QStringLiteral("±0.200 %")),
             qPrintable(title));
    QVERIFY2(title.contains(QStringLiteral("已取消")) && title.contains(QStringLiteral("操作员取消")),
             qPrintable(title));
    const QString conditions = runConditions(*run);
    // The whole-number range ends, 0 and 150, print without decimals and are followed by the unit.
    QVERIFY2(conditions.contains(QStringLiteral("量程 0 … 150 °C")), qPrintable(conditions));
    QVERIFY2(conditions.contains(QStringLiteral("温度 23.5 °C")), qPrintable(conditions));
    QCOMPARE(pointColumnTitles(run->unit).at(4), QStringLiteral("测量值 °C"));
}

void TestVerificationData::unmeasuredValuesShowAsMissing()
{
    const VerificationPoint p = verificationOf(eventOf(kRun))->points[1];
    // Each null in the JSON reads as an empty optional, not as a zero.
    QVERIFY(!p.measuredValue && !p.measuredCurrent && !p.valueError && !p.currentError);
    QVERIFY(!p.valuePassed && !p.currentPassed);
    QCOMPARE(p.failure, QStringLiteral("板子无应答"));
    const QStringList cells = pointCells(p);
    // Never a 0 for what was not measured.
    for (int column : {4, 5, 7, 8})
        QCOMPARE(cells[column], kMissing);
    // A value that is present still prints, here this point's 150 with four decimals.
    QCOMPARE(cells[1], QStringLiteral("150.0000"));
}

void TestVerificationData::wrongTypesCountAsMissing_data()
{
    QTest::addColumn<QByteArray>("json");
    // Each row is data of the wrong shape; every row must still give a run whose unreadable fields
    // are empty.
    QTest::newRow("strings for numbers") << QByteArray(
        R"({"as":"found","valueTolerance":"0.1","points":[{"percent":"50","valueError":"x"}]})");
    QTest::newRow("points not objects") << QByteArray(R"({"as":"found","points":[1, "a", null]})");
    QTest::newRow("points not an array") << QByteArray(R"({"as":"found","points":{"percent":50}})");
    QTest::newRow("empty") << QByteArray("{}");
}

void TestVerificationData::wrongTypesCountAsMissing()
{
    QFETCH(QByteArray, json);
    const std::optional<VerificationRun> run = verificationOf(eventOf(json.constData()));
    QVERIFY(run);
    // "0.1" written as a string is not taken as a number.
    QVERIFY(!run->valueTolerance);
    QVERIFY(!run->passed);
    // When points are not objects or not an array, the list may hold empty points or none; the
    // checks hold either way.
    for (const VerificationPoint &p : run->points) {
        QVERIFY(!p.percent);
        QVERIFY(!p.valueError);
    }
    QCOMPARE(toleranceText(run->valueTolerance), kMissing);
}

void TestVerificationData::lastRunOfEachKind()
{
    Record r;
    Event other;
    other.kind = QLatin1String(kind::WriteAll);
    other.data = {{QStringLiteral("as"), QStringLiteral("left")}};
    // Order matters: two "left" runs, failing then passing, and last the WriteAll event, which
    // also carries "as": "left".
    r.events = {eventOf(R"({"as":"found","passed":false})"), eventOf(R"({"as":"left","passed":false})"),
                eventOf(R"({"as":"check","passed":true})"), eventOf(R"({"as":"left","passed":true})"), other};
    // The later "left" run wins, and the WriteAll event after it is skipped because of its kind.
    QCOMPARE(lastRun(r, QStringLiteral("left"))->passed, true);
    QCOMPARE(lastRun(r, QStringLiteral("found"))->passed, false);
    QVERIFY(!verificationOf(other));
    // A record without events gives no run.
    QVERIFY(!lastRun(Record(), QStringLiteral("left")));
}

QTEST_GUILESS_MAIN(TestVerificationData)
#include "tst_verification_data.moc"
