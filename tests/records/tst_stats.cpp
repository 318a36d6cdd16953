// The line's yield: first-pass yield and retests from sets of records (a
// board's first test by time, not by list order; records without a
// verdict; corrections), per station, and the records and stations a
// bench's database gives.

#include "records/record_store.h"
#include "records/stats.h"

#include "text/translated.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

using namespace records;
using stats::Row;

namespace {

const QDateTime kDay(QDate(2026, 3, 2), QTime(8, 0), QTimeZone::utc());

// One record a line: "BOARD MINUTE VERDICT [STATION] [corrects=N]" with
// VERDICT P, F or N (none), BOARD "-" for no board ID; the records are
// r0, r1, ... in the order given.
QList<Row> rowsOf(const QStringList &lines)
{
    QList<Row> rows;
    for (const QString &line : lines) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        Row r;
        r.uuid = QStringLiteral("r%1").arg(rows.size());
        r.boardId = f.at(0) == QLatin1String("-") ? QString() : f.at(0);
        r.startedAt = kDay.addSecs(60 * f.at(1).toInt());
        r.verdict = f.at(2) == QLatin1String("P")   ? Verdict::Pass
                    : f.at(2) == QLatin1String("F") ? Verdict::Fail
                                                    : Verdict::None;
        for (const QString &extra : f.mid(3)) {
            if (extra.startsWith(QLatin1String("corrects=")))
                r.correctsRecord = QStringLiteral("r") + extra.mid(9);
            else
                r.station = extra;
        }
        rows << r;
    }
    // The store names the newest correction on the record it corrects.
    for (const Row &r : std::as_const(rows)) {
        if (!r.correctsRecord.isEmpty())
            rows[r.correctsRecord.mid(1).toInt()].correctedBy = r.uuid;
    }
    return rows;
}

Event at(const char *kind, const QJsonObject &data, const QDateTime &when)
{
    Event e;
    e.kind = QLatin1String(kind);
    e.at = when;
    e.data = data;
    return e;
}

} // namespace

class TestStats : public QObject {
    Q_OBJECT
private slots:
    void yield_data();
    void yield();
    void perStationAndBoard();
    void fromTheBenchDatabase();
};

void TestStats::yield_data()
{
    QTest::addColumn<QStringList>("records");
    // records, with a verdict, boards, first tested, first passed, retests
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<double>("firstPassYield"); // -1: none

    QTest::newRow("none") << QStringList{} << QList<int>{0, 0, 0, 0, 0, 0} << -1.0;
    QTest::newRow("only without verdict") << QStringList{"A 1 N", "B 2 N"} << QList<int>{2, 0, 2, 0, 0, 0} << -1.0;
    QTest::newRow("one pass") << QStringList{"A 1 P"} << QList<int>{1, 1, 1, 1, 1, 0} << 1.0;
    QTest::newRow("fail, then pass") << QStringList{"A 1 F", "A 5 P"} << QList<int>{2, 2, 1, 1, 0, 1} << 0.0;
    // The history lists the newest first: the first test is the earliest.
    QTest::newRow("listed newest first") << QStringList{"A 9 P", "A 5 F"} << QList<int>{2, 2, 1, 1, 0, 1} << 0.0;
    QTest::newRow("same start: by uuid") << QStringList{"A 5 P", "A 5 F"} << QList<int>{2, 2, 1, 1, 1, 1} << 1.0;
    // An interrupted read before the first verdict is no first test.
    QTest::newRow("no verdict first") << QStringList{"A 1 N", "A 2 P"} << QList<int>{2, 1, 1, 1, 1, 0} << 1.0;
    QTest::newRow("two boards") << QStringList{"A 1 P", "B 2 F", "B 3 F", "B 4 P"} << QList<int>{4, 4, 2, 2, 1, 2}
                                << 0.5;
    // A correction that turns a failure into a pass is that test, passed.
    QTest::newRow("correction replaces") << QStringList{"A 1 F", "A 30 P corrects=0"} << QList<int>{1, 1, 1, 1, 1, 0}
                                         << 1.0;
    QTest::newRow("correction of a retest")
        << QStringList{"A 1 P", "A 2 P", "A 40 F corrects=1"} << QList<int>{2, 2, 1, 1, 1, 1} << 1.0;
    QTest::newRow("no board ID") << QStringList{"- 1 P", "A 2 F"} << QList<int>{2, 2, 1, 1, 0, 0} << 0.0;
}

void TestStats::yield()
{
    QFETCH(QStringList, records);
    QFETCH(QList<int>, counts);
    QFETCH(double, firstPassYield);
    const stats::Counts c = stats::computeYield(rowsOf(records)).total;
    QCOMPARE((QList<int>{c.records, c.recordsWithVerdict, c.boards, c.firstTested, c.firstPassed, c.retests}), counts);
    if (firstPassYield < 0)
        QVERIFY(!c.firstPassYield());
    else
        QCOMPARE(c.firstPassYield().value_or(-1), firstPassYield);
}

void TestStats::perStationAndBoard()
{
    // B fails at A1 and passes on retest at A2; C is retested twice at A2;
    // D passes on the bench.
    const stats::Yield y = stats::computeYield(
        rowsOf({"B 1 F A1", "C 2 P A2", "B 3 P A2", "C 4 F A2", "C 5 P A2", "D 6 P", "E 7 N A1"}));
    QCOMPARE(y.stations.size(), 3);
    QCOMPARE(y.stations.at(0).station, QString());
    QCOMPARE(y.stations.at(1).station, QStringLiteral("A1"));
    QCOMPARE(y.stations.at(2).station, QStringLiteral("A2"));
    const stats::Counts &bench = y.stations.at(0).counts;
    const stats::Counts &a1 = y.stations.at(1).counts;
    const stats::Counts &a2 = y.stations.at(2).counts;
    QCOMPARE((QList<int>{bench.records, bench.boards, bench.firstTested, bench.firstPassed, bench.retests}),
             (QList<int>{1, 1, 1, 1, 0}));
    QCOMPARE((QList<int>{a1.records, a1.recordsWithVerdict, a1.boards, a1.firstTested, a1.firstPassed, a1.retests}),
             (QList<int>{2, 1, 2, 1, 0, 0}));
    QCOMPARE((QList<int>{a2.records, a2.boards, a2.firstTested, a2.firstPassed, a2.retests}),
             (QList<int>{4, 2, 1, 1, 3}));
    QCOMPARE(y.total.retests, 3);
    QCOMPARE(y.retestsPerBoard.size(), 2);
    QCOMPARE(y.retestsPerBoard.at(0).boardId, QStringLiteral("C"));
    QCOMPARE(y.retestsPerBoard.at(0).retests, 2);
    QCOMPARE(y.retestsPerBoard.at(1).boardId, QStringLiteral("B"));
    QCOMPARE(y.retestsPerBoard.at(1).retests, 1);
    const core::trtext::SourceLanguage zh;
    QCOMPARE(stats::stationText(QString()), QStringLiteral("(工作台)"));
}

void TestStats::fromTheBenchDatabase()
{
    QTemporaryDir dir;
    StoreConfig config;
    config.localPath = dir.filePath(QStringLiteral("records.sqlite"));
    config.keyPath = dir.filePath(QStringLiteral("bench.key"));
    RecordStore store(config);
    // board, day offset, station events, as-left verdict
    struct Made {
        const char *board;
        int day;
        QStringList stations;
        QJsonValue passed; // undefined: no verification
    };
    const QList<Made> made{
        {"1", 0, {}, true},
        {"2", 1, {QStringLiteral("A1")}, false},
        // Taken up again at another station: the last one counts.
        {"2", 1, {QStringLiteral("A1"), QStringLiteral("A2")}, true},
        {"3", 2, {QStringLiteral("A2")}, QJsonValue::Undefined},
        {"4", 5, {QStringLiteral("A1")}, true},
    };
    QStringList uuids;
    for (const Made &m : made) {
        RecordHeader h;
        h.boardId = QLatin1String(m.board);
        h.productType = QStringLiteral("压力类型");
        h.operatorName = QStringLiteral("李四");
        h.startedAt = kDay.addDays(m.day).addSecs(uuids.size());
        const QString uuid = store.beginRecord(h);
        QVERIFY2(!uuid.isEmpty(), qPrintable(store.lastError()));
        uuids << uuid;
        for (const QString &s : m.stations) {
            QVERIFY(
                store.append(uuid, at("station", {{QStringLiteral("station"), s}, {QStringLiteral("port"), "/dev/x"}},
                                      h.startedAt.addSecs(1))));
        }
        if (!m.passed.isUndefined()) {
            QVERIFY(store.append(
                uuid, at("verification",
                         {{QStringLiteral("as"), QStringLiteral("left")}, {QStringLiteral("passed"), m.passed}},
                         h.startedAt.addSecs(2))));
        }
        // A "collect" with a "station" key of its own names no station.
        QVERIFY(store.append(
            uuid, at("collect", {{QStringLiteral("station"), QStringLiteral("no")}}, h.startedAt.addSecs(3))));
    }

    QString error;
    std::optional<QList<Row>> rows = stats::gatherRows(store, {}, &error);
    QVERIFY2(rows, qPrintable(error));
    QCOMPARE(rows->size(), 5);
    QHash<QString, Row> byUuid;
    for (const Row &r : *rows)
        byUuid.insert(r.uuid, r);
    QCOMPARE(byUuid.value(uuids.at(0)).station, QString());
    QCOMPARE(byUuid.value(uuids.at(1)).station, QStringLiteral("A1"));
    QCOMPARE(byUuid.value(uuids.at(2)).station, QStringLiteral("A2"));
    QCOMPARE(byUuid.value(uuids.at(2)).verdict, Verdict::Pass);
    QCOMPARE(byUuid.value(uuids.at(3)).verdict, Verdict::None);
    const stats::Counts all = stats::computeYield(*rows).total;
    QCOMPARE((QList<int>{all.records, all.boards, all.firstTested, all.firstPassed, all.retests}),
             (QList<int>{5, 4, 3, 2, 1}));

    // One station; the bench's own; a span of days.
    stats::Filter a2;
    a2.station = QStringLiteral("A2");
    rows = stats::gatherRows(store, a2, &error);
    QVERIFY2(rows, qPrintable(error));
    QCOMPARE(rows->size(), 2);
    stats::Filter bench;
    bench.station = QString();
    rows = stats::gatherRows(store, bench, &error);
    QVERIFY2(rows, qPrintable(error));
    QCOMPARE(rows->size(), 1);
    QCOMPARE(rows->first().uuid, uuids.at(0));
    stats::Filter span;
    span.from = kDay.addDays(1);
    span.to = kDay.addDays(3);
    rows = stats::gatherRows(store, span, &error);
    QVERIFY2(rows, qPrintable(error));
    QCOMPARE(rows->size(), 3);
    for (const Row &r : *rows)
        QVERIFY(r.boardId == QLatin1String("2") || r.boardId == QLatin1String("3"));
}

QTEST_GUILESS_MAIN(TestStats)
#include "tst_stats.moc"
