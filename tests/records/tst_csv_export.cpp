/*
 * Checks the bytes that toCsv makes from records. There is one header line, then one line per
 * event that repeats its record's columns; a record with no events gets one line whose four event
 * cells are empty. Every line ends in CRLF. A field holding a comma, quote, CR or LF is wrapped in
 * quotes with its inner quotes doubled, and text is written as UTF-8. An optional byte order mark
 * can lead the output. A cell that starts like a spreadsheet formula gets an apostrophe in front.
 * Expected lines are assembled from fixed fragments placed around the field under test.
 */
#include "records/record_store.h"

#include <QTimeZone>
#include <QtTest>

using namespace records;

namespace {

// Every field but board, operator and events is fixed. The fragments below spell those fixed
// values out in CSV.
Record recordWith(const QString &boardId, const QString &operatorName, const QList<Event> &events)
{
    Record r;
    r.uuid = QStringLiteral("0b7c5d7e-8d55-4d8b-9b51-1f0c2f3a9e01");
    r.header.boardId = boardId;
    r.header.productType = QStringLiteral("VM-8KP");
    r.header.toolVersion = QStringLiteral("KR21 V2.3");
    r.header.programVersion = QStringLiteral("1.0");
    r.header.hostName = QStringLiteral("bench-1");
    r.header.operatorName = operatorName;
    // A start time with 250 ms shows that the export keeps milliseconds: 2026-03-01T08:30:00.250Z.
    r.header.startedAt = QDateTime(QDate(2026, 3, 1), QTime(8, 30, 0, 250), QTimeZone::utc());
    r.verdict = Verdict::Pass;
    r.events = events;
    return r;
}

// The record's columns come first, then the four event columns seq, event, at and data.
const QByteArray kHeaderLine = "record,board_id,product_type,tool_version,program_version,host_name,operator,"
                               "started_at,corrects_record,verdict,corrected_by,seq,event,at,data\r\n";
const QByteArray kRecordFields = "0b7c5d7e-8d55-4d8b-9b51-1f0c2f3a9e01,";
// The fields between board id and operator: product type, tool version, program version and host
// name.
const QByteArray kMiddleFields = ",VM-8KP,KR21 V2.3,1.0,bench-1,";
// From after the operator up to seq: the start time in UTC, an empty corrects_record, the verdict
// pass, and an empty corrected_by.
const QByteArray kAfterOperator = ",2026-03-01T08:30:00.250Z,,pass,,";

} // namespace

class TestCsvExport : public QObject {
    Q_OBJECT

private slots:
    void quoting_data();
    void quoting();
    void eventLines();
    void byteOrderMark();
    void formulasAreNeutralised_data();
    void formulasAreNeutralised();
};

// A bare CR or a bare LF is enough to need quoting. Leading and trailing blanks neither need
// quotes nor are trimmed. Chinese text is written as its raw UTF-8 bytes.
void TestCsvExport::quoting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("field");

    QTest::newRow("plain") << "B-0001" << QByteArray("B-0001");
    QTest::newRow("empty") << "" << QByteArray("");
    QTest::newRow("comma") << "B,1" << QByteArray("\"B,1\"");
    QTest::newRow("quote") << "B\"1" << QByteArray("\"B\"\"1\"");
    // Each of the two quotes is doubled to make four, and wrapping adds two more, giving six.
    QTest::newRow("only quotes") << "\"\"" << QByteArray("\"\"\"\"\"\"");
    QTest::newRow("line feed") << "B\n1" << QByteArray("\"B\n1\"");
    QTest::newRow("carriage return") << "B\r1" << QByteArray("\"B\r1\"");
    QTest::newRow("CRLF") << "B\r\n1" << QByteArray("\"B\r\n1\"");
    QTest::newRow("blanks kept as they are") << " B 1 " << QByteArray(" B 1 ");
    QTest::newRow("Chinese, UTF-8") << QStringLiteral("张三") << QByteArray("\xE5\xBC\xA0\xE4\xB8\x89");
}

void TestCsvExport::quoting()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, field);
    // The same value as board ID (first quoted field) and as operator.
    const QByteArray csv = toCsv({recordWith(value, value, {})});
    // The four event cells are empty because recordWith was given no events.
    QCOMPARE(csv, kHeaderLine + kRecordFields + field + kMiddleFields + field + kAfterOperator + ",,,\r\n");
}

// Data is written as compact JSON with its keys sorted, so note comes before point even though
// point was given first. The JSON's own backslash-escaped quotes are then doubled for CSV. The
// JSON holds a comma, so the whole cell is quoted.
void TestCsvExport::eventLines()
{
    Event collect;
    collect.seq = 1;
    collect.kind = QLatin1String(kind::Collect);
    collect.at = QDateTime(QDate(2026, 3, 1), QTime(8, 31), QTimeZone::utc());
    collect.data = {{QStringLiteral("point"), 1}, {QStringLiteral("note"), QStringLiteral("a \"b\", c")}};
    Event ended;
    ended.seq = 2;
    ended.kind = QLatin1String(kind::Ended);
    // QTimeZone(8 * 3600) is a fixed offset of UTC+8. 09:00 there is 01:00 UTC, and the line shows
    // it converted to Z. The event has no data, so its cell is {}.
    ended.at = QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone(8 * 3600));

    const QByteArray prefix = kRecordFields + "B-1" + kMiddleFields + "li" + kAfterOperator;
    const QByteArray csv = toCsv({recordWith(QStringLiteral("B-1"), QStringLiteral("li"), {collect, ended})});
    QCOMPARE(
        csv,
        kHeaderLine + prefix
            + "1,collect,2026-03-01T08:31:00.000Z,\"{\"\"note\"\":\"\"a \\\"\"b\\\"\", c\"\",\"\"point\"\":1}\"\r\n"
            + prefix + "2,ended,2026-03-01T01:00:00.000Z,{}\r\n");
}

void TestCsvExport::byteOrderMark()
{
    // With no records the output is only the header line. Passing true puts the UTF-8 byte order
    // mark EF BB BF before it.
    QCOMPARE(toCsv({}), kHeaderLine);
    QCOMPARE(toCsv({}, true), QByteArray("\xEF\xBB\xBF") + kHeaderLine);
}

// A cell a spreadsheet program would run as a formula shows as text. Every
// column is text (seq is numbered by the program from 1), so a leading minus
// is neutralised too.
void TestCsvExport::formulasAreNeutralised_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("field");

    // The apostrophe goes in before CSV quoting. A cell that also needs quotes therefore comes out
    // as "'=..." with its inner quotes doubled, as in the HYPERLINK row.
    QTest::newRow("equals") << "=1+2" << QByteArray("'=1+2");
    QTest::newRow("plus") << "+1" << QByteArray("'+1");
    QTest::newRow("minus") << "-5" << QByteArray("'-5");
    QTest::newRow("at") << "@SUM(A1)" << QByteArray("'@SUM(A1)");
    QTest::newRow("HYPERLINK") << "=HYPERLINK(\"http://x\")" << QByteArray("\"'=HYPERLINK(\"\"http://x\"\")\"");
    QTest::newRow("DDE with a comma") << "=cmd|' /C calc'!A0,x" << QByteArray("\"'=cmd|' /C calc'!A0,x\"");
    // A tab alone does not need quoting, so only the apostrophe is added. A CR does need quoting,
    // hence the quotes in the next row.
    QTest::newRow("tab first") << "\t=1" << QByteArray("'\t=1");
    QTest::newRow("carriage return first") << "\r=1" << QByteArray("\"'\r=1\"");
    // Only the first character decides. An = or - inside the value, a leading apostrophe, or a
    // blank before = is left as it is.
    QTest::newRow("equals inside stays") << "B=1" << QByteArray("B=1");
    QTest::newRow("minus inside stays") << "B-1" << QByteArray("B-1");
    QTest::newRow("quote first stays") << "'x" << QByteArray("'x");
    QTest::newRow("blank before equals stays") << " =1" << QByteArray(" =1");
}

void TestCsvExport::formulasAreNeutralised()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, field);
    // The same value goes in as both board id and operator, and both cells must match field.
    const QByteArray csv = toCsv({recordWith(value, value, {})});
    QCOMPARE(csv, kHeaderLine + kRecordFields + field + kMiddleFields + field + kAfterOperator + ",,,\r\n");

    // In an event's data too: the cell is JSON, which begins with a brace.
    Event e;
    e.seq = 1;
    // The value is put in as the event kind, so the event column gets the same treatment as the
    // record's columns.
    e.kind = value;
    e.at = QDateTime(QDate(2026, 3, 1), QTime(8, 31), QTimeZone::utc());
    const QByteArray withEvent = toCsv({recordWith(QStringLiteral("B-1"), QStringLiteral("li"), {e})});
    // The record columns are those of B-1 and li, so checking the tail of the event line is
    // enough.
    QVERIFY(withEvent.contains("," + field + ",2026-03-01T08:31:00.000Z,{}\r\n"));
}

QTEST_GUILESS_MAIN(TestCsvExport)

#include "tst_csv_export.moc"
