// Certificate numbers on the bench's database: one per record, the same
// every time it is issued, unique, kept for good; and what the bench's
// settings make of the prefix.

#include "records/certificate_content.h"
#include "records/record_store.h"

#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace records;

namespace {

// Builds a store config whose database and key files both sit in the given temporary directory.
// Two stores built from the same dir therefore share one database, which the test with the second
// store relies on. The dir must outlive every store made from it.
StoreConfig configIn(const QTemporaryDir &dir)
{
    StoreConfig config;
    config.localPath = dir.filePath(QStringLiteral("records.sqlite"));
    config.keyPath = dir.filePath(QStringLiteral("bench.key"));
    return config;
}

// Starts a record for the given board with a fixed product type and operator, and returns the uuid
// from beginRecord. Callers check that it is not empty where that matters.
QString begin(RecordStore &store, const QString &board)
{
    RecordHeader h;
    h.boardId = board;
    h.productType = QStringLiteral("压力类型");
    h.operatorName = QStringLiteral("王工");
    return store.beginRecord(h);
}

} // namespace

class TestCertificateNumbers : public QObject {
    Q_OBJECT
private slots:
    void sameRecordSameNumberOthersTheNext();
    void numbersAreKeptForGood();
    void issueTakesThePrefixFromTheSettings_data();
    void issueTakesThePrefixFromTheSettings();
};

// Numbers follow the order in which records are first asked for: a is asked first and gets 000001,
// b gets 000002. Asking again returns the stored number. A different prefix keeps its own count. A
// second store on the same files goes on from the database's count rather than from its own.
void TestCertificateNumbers::sameRecordSameNumberOthersTheNext()
{
    QTemporaryDir dir;
    RecordStore store(configIn(dir));
    const QString a = begin(store, QStringLiteral("B-1"));
    const QString b = begin(store, QStringLiteral("B-2"));
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    QString error;
    // The number is the prefix, a hyphen and the sequence padded to six digits, so the first LAB
    // number is LAB-000001.
    QCOMPARE(store.certificateNumber(a, QStringLiteral("LAB"), &error), QStringLiteral("LAB-000001"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(store.certificateNumber(b, QStringLiteral("LAB")), QStringLiteral("LAB-000002"));
    // Issued again, even after the prefix changed: the number it has.
    QCOMPARE(store.certificateNumber(a, QStringLiteral("LAB")), QStringLiteral("LAB-000001"));
    // Record a already holds a number, so prefix NEW is ignored and the stored LAB number comes
    // back. The prefix only counts on a record's first issue.
    QCOMPARE(store.certificateNumber(a, QStringLiteral("NEW")), QStringLiteral("LAB-000001"));
    // Each prefix counts on its own.
    const QString c = begin(store, QStringLiteral("B-3"));
    QCOMPARE(store.certificateNumber(c, QStringLiteral("NEW")), QStringLiteral("NEW-000001"));

    // Another program on the same database goes on from there.
    RecordStore other(configIn(dir));
    // other was just built and has issued nothing itself, so b's number has to be read back from
    // the shared file.
    QCOMPARE(other.certificateNumber(b, QStringLiteral("LAB")), QStringLiteral("LAB-000002"));
    const QString d = begin(other, QStringLiteral("B-4"));
    // d is the first record other numbers, yet it gets 000003: the count comes from the database,
    // not the object.
    QCOMPARE(other.certificateNumber(d, QStringLiteral("LAB")), QStringLiteral("LAB-000003"));
}

// A number given is never changed nor taken back, not even with a database tool.
void TestCertificateNumbers::numbersAreKeptForGood()
{
    // Issues one number through a store, then opens the same SQLite file over a raw Qt connection
    // with no RecordStore involved. Every UPDATE, DELETE and duplicate INSERT on the certificates
    // table must fail, so the refusals come from the database file itself. A fresh store
    // afterwards still returns LAB-000001.
    QTemporaryDir dir;
    QString uuid;
    {
        RecordStore store(configIn(dir));
        uuid = begin(store, QStringLiteral("B-1"));
        QCOMPARE(store.certificateNumber(uuid, QStringLiteral("LAB")), QStringLiteral("LAB-000001"));
    }
    {
        // The named connection "raw" stays apart from the store's connections. Its QSqlDatabase
        // and QSqlQuery must be out of scope before removeDatabase below, which is why this block
        // closes first.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(dir.filePath(QStringLiteral("records.sqlite")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Neither the UPDATE nor the DELETE has a WHERE clause, so each would touch every row if
        // it were allowed.
        QVERIFY(!q.exec(QStringLiteral("UPDATE certificates SET number = 'LAB-000009'")));
        QVERIFY(!q.exec(QStringLiteral("DELETE FROM certificates")));
        // A second row for the record, or a number given twice, is refused.
        QVERIFY(!q.exec(QStringLiteral("INSERT INTO certificates (record_uuid, number, prefix, sequence, issued_ms) "
                                       "VALUES ('%1', 'LAB-000002', 'LAB', 2, 0)")
                            .arg(uuid)));
        // The number LAB-000001 is reused here under a different record uuid. It is refused as a
        // number given twice.
        QVERIFY(!q.exec(QStringLiteral("INSERT INTO certificates (record_uuid, number, prefix, sequence, issued_ms) "
                                       "VALUES ('other', 'LAB-000001', 'LAB', 1, 0)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    RecordStore store(configIn(dir));
    QCOMPARE(store.certificateNumber(uuid, QStringLiteral("LAB")), QStringLiteral("LAB-000001"));
}

// An invalid QVariant leaves certificate/prefix unset. A value of only blanks is treated like
// unset. A blank inside, a quote, or 25 characters makes issue refuse; these rows do not show
// where the length limit lies.
void TestCertificateNumbers::issueTakesThePrefixFromTheSettings_data()
{
    QTest::addColumn<QVariant>("prefix");
    QTest::addColumn<QString>("expected"); // "bench": the bench id's first 8 characters; empty: refused
    QTest::newRow("unset: the bench's id") << QVariant() << QStringLiteral("bench");
    QTest::newRow("blank: the bench's id") << QVariant(QStringLiteral("  ")) << QStringLiteral("bench");
    QTest::newRow("set") << QVariant(QStringLiteral("SH-CAL")) << QStringLiteral("SH-CAL");
    QTest::newRow("a space inside") << QVariant(QStringLiteral("SH CAL")) << QString();
    QTest::newRow("a quote") << QVariant(QStringLiteral("A'B")) << QString();
    QTest::newRow("too long") << QVariant(QString(25, QLatin1Char('A'))) << QString();
}

void TestCertificateNumbers::issueTakesThePrefixFromTheSettings()
{
    QFETCH(QVariant, prefix);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    RecordStore store(configIn(dir));
    Record record;
    record.uuid = begin(store, QStringLiteral("B-1"));
    // The settings are an INI file inside the temporary dir, so the test never touches the user's
    // own settings.
    QSettings settings(dir.filePath(QStringLiteral("bench.conf")), QSettings::IniFormat);
    if (prefix.isValid())
        settings.setValue(QStringLiteral("certificate/prefix"), prefix);
    settings.setValue(QStringLiteral("certificate/issuer"), QStringLiteral("某某计量室"));
    QString error;
    // issue takes the number from the store and the issuer from the settings. On refusal it
    // returns no value and writes an error.
    const std::optional<certificate::Options> options = certificate::issue(store, record, settings, &error);
    if (expected.isEmpty()) {
        QVERIFY(!options);
        // For a refused row, prefix.toString() is the raw value, for example A'B, so the error
        // must name the rejected prefix itself.
        QVERIFY2(error.contains(prefix.toString()), qPrintable(error));
        return;
    }
    QVERIFY2(options, qPrintable(error));
    if (expected == QLatin1String("bench")) {
        // The database id must be 32 characters. The expected prefix is its first 8 characters
        // uppercased: an id beginning 3f9a0c1b would give 3F9A0C1B-000001.
        QCOMPARE(store.databaseId().size(), 32);
        expected = store.databaseId().left(8).toUpper();
    }
    QCOMPARE(options->number, expected + QStringLiteral("-000001"));
    QCOMPARE(options->issuer, QStringLiteral("某某计量室"));
    QCOMPARE(options->issued, QDate::currentDate());
    // Issued again: the same number.
    QCOMPARE(certificate::issue(store, record, settings)->number, options->number);
}

QTEST_GUILESS_MAIN(TestCertificateNumbers)
#include "tst_certificate_numbers.moc"
