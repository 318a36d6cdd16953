// A reference's stated accuracy as typed and as a record keeps it, and a
// reference standard's round trip through a record.

#include "model/verification/reference_standard.h"

#include <QtTest>

#include <cmath>

using model::verify::Accuracy;
using model::verify::ReferenceKind;
using model::verify::ReferenceStandard;

// Covers parsing and writing back accuracy text, the uncertainty derived from it, and the JSON
// record of a reference standard.
class TestReferenceStandard : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void uncertainty();
    void roundTrip();
};

// Each row gives the text as typed, whether it is accepted, its percent-of-reading part, its fixed
// part, its coverage factor, and the text written back.
void TestReferenceStandard::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("percent");
    QTest::addColumn<double>("fixed");
    QTest::addColumn<double>("k"); // 0: rectangular
    QTest::addColumn<QString>("back");

    QTest::newRow("percent and fixed") << "0.01%+0.002" << true << 0.01 << 0.002 << 0.0 << "0.01%+0.002";
    QTest::newRow("spaces") << " 0.05 % + 0.01 " << true << 0.05 << 0.01 << 0.0 << "0.05%+0.01";
    QTest::newRow("percent only") << "0.02%" << true << 0.02 << 0.0 << 0.0 << "0.02%";
    QTest::newRow("fixed only") << "0.0015" << true << 0.0 << 0.0015 << 0.0 << "0.0015";
    QTest::newRow("coverage") << "0.01%+0.0015;k=2" << true << 0.01 << 0.0015 << 2.0 << "0.01%+0.0015;k=2";
    // A comma before k is accepted, but the text is written back with a semicolon.
    QTest::newRow("coverage comma") << "0.01%,k=2" << true << 0.01 << 0.0 << 2.0 << "0.01%;k=2";
    // A bare 0 parses to zero on both parts and is written back as "0%".
    QTest::newRow("zero") << "0" << true << 0.0 << 0.0 << 0.0 << "0%";
    QTest::newRow("empty") << "" << false << 0.0 << 0.0 << 0.0 << "";
    QTest::newRow("negative") << "-0.01%+0.002" << false << 0.0 << 0.0 << 0.0 << "";
    QTest::newRow("trailing plus") << "0.01%+" << false << 0.0 << 0.0 << 0.0 << "";
    // The percent part must come first; a fixed part followed by a percent part is refused.
    QTest::newRow("fixed before percent") << "0.002+0.01%" << false << 0.0 << 0.0 << 0.0 << "";
    QTest::newRow("words") << "good" << false << 0.0 << 0.0 << 0.0 << "";
    // A coverage factor of zero is refused.
    QTest::newRow("k zero") << "0.01%;k=0" << false << 0.0 << 0.0 << 0.0 << "";
    QTest::newRow("k no number") << "0.01%;k=two" << false << 0.0 << 0.0 << 0.0 << "";
}

// A refused text must leave a problem message. An accepted one must match the row's fields and
// written text, and parsing that text again must give an equal accuracy.
void TestReferenceStandard::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QString problem;
    const std::optional<Accuracy> a = Accuracy::parse(text, &problem);
    QCOMPARE(bool(a), ok);
    if (!ok) {
        QVERIFY(!problem.isEmpty());
        return;
    }
    QFETCH(double, percent);
    QFETCH(double, fixed);
    QFETCH(double, k);
    QFETCH(QString, back);
    QCOMPARE(a->percentOfReading, percent);
    QCOMPARE(a->fixed, fixed);
    QCOMPARE(a->k.value_or(0.0), k);
    QCOMPARE(a->text(), back);
    QCOMPARE(Accuracy::parse(a->text()), a);
}

void TestReferenceStandard::uncertainty()
{
    // ±(0.01 % + 1.5 µA) at 20 mA: 0.002 + 0.0015 = 0.0035 mA.
    const Accuracy rectangular = *Accuracy::parse(QStringLiteral("0.01%+0.0015"));
    // The limit uses the magnitude of the reading, so −20 gives the same 0.0035.
    QVERIFY(std::abs(rectangular.limit(20.0) - 0.0035) < 1e-12);
    QVERIFY(std::abs(rectangular.limit(-20.0) - 0.0035) < 1e-12);
    // Without k the limit is treated as rectangular and divided by √3.
    QVERIFY(std::abs(rectangular.standardUncertainty(20.0) - 0.0035 / std::sqrt(3.0)) < 1e-12);
    const Accuracy expanded = *Accuracy::parse(QStringLiteral("0.01%+0.0015;k=2"));
    // With k = 2 the limit is divided by k instead: 0.0035 / 2 = 0.00175.
    QVERIFY(std::abs(expanded.standardUncertainty(20.0) - 0.00175) < 1e-12);
}

// Every field is set, the standard goes through toJson and fromJson, and the restored standard
// must write the same record.
void TestReferenceStandard::roundTrip()
{
    ReferenceStandard r;
    r.serial = QStringLiteral("S-100");
    r.model = QStringLiteral("MV-1");
    r.kind = ReferenceKind::Pressure;
    r.unit = QStringLiteral("kPa");
    r.accuracy = *Accuracy::parse(QStringLiteral("0.02%+0.01;k=2"));
    r.certificate = QStringLiteral("C-7");
    r.calibratedOn = QDate(2026, 1, 5);
    r.due = QDate(2027, 1, 5);
    r.overrideBy = QStringLiteral("admin");
    r.overrideReason = QStringLiteral("due tomorrow");
    const std::optional<ReferenceStandard> back = ReferenceStandard::fromJson(r.toJson());
    QVERIFY(back);
    QCOMPARE(back->toJson(), r.toJson());
    // The due date itself is not overdue; the day after it is.
    QVERIFY(!r.overdue(QDate(2027, 1, 5)));
    QVERIFY(r.overdue(QDate(2027, 1, 6)));
    // A default-constructed standard is not overdue, even at a far date.
    QVERIFY(!ReferenceStandard{}.overdue(QDate(2099, 1, 1)));

    QJsonObject unknownKind = r.toJson();
    // A kind word that fromJson does not know makes it refuse the whole record.
    unknownKind.insert(QStringLiteral("kind"), QStringLiteral("volts"));
    QVERIFY(!ReferenceStandard::fromJson(unknownKind));
}

QTEST_GUILESS_MAIN(TestReferenceStandard)
#include "tst_reference_standard.moc"
