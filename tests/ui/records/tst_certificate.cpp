// The calibration certificate of a record: what it says, and the PDF.

#include "ui/records/certificate.h"

#include <QFontDatabase>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QtTest>

using namespace records;

namespace {

QJsonObject point(double percent, double valueError, bool passed)
{
    return {{QStringLiteral("percent"), percent},
            {QStringLiteral("reference"), percent * 1.5},
            {QStringLiteral("measuredValue"), percent * 1.5 + valueError * 1.5},
            {QStringLiteral("expectedCurrent"), 4 + percent * 0.16},
            {QStringLiteral("measuredCurrent"), 4 + percent * 0.16},
            {QStringLiteral("valueError"), valueError},
            {QStringLiteral("currentError"), 0.0},
            {QStringLiteral("passed"), passed}};
}

Event verification(const char *as, bool passed, double error)
{
    QJsonArray points;
    for (int p = 0; p <= 100; p += 25)
        points.append(point(p, error, passed));
    Event e;
    e.kind = QLatin1String(kind::Verification);
    e.at = QDateTime(QDate(2026, 3, 2), QTime(9, 30));
    e.data = {{QStringLiteral("as"), QLatin1String(as)},
              {QStringLiteral("valueTolerance"), 0.1},
              {QStringLiteral("currentTolerance"), 0.15},
              {QStringLiteral("points"), points},
              {QStringLiteral("passed"), passed}};
    return e;
}

Record sampleRecord(const QString &board = QStringLiteral("VM8KP-00042"))
{
    Record r;
    r.uuid = QStringLiteral("0b7c5a52-58c4-4a53-9d64-1f7f8f0c2a11");
    r.header.boardId = board;
    r.header.productType = QStringLiteral("VM-8KP 温度");
    r.header.toolVersion = QStringLiteral("KR21 V2.3");
    r.header.programVersion = QStringLiteral("1.0.0");
    r.header.operatorName = QStringLiteral("王工");
    r.header.startedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
    r.events = {verification("found", false, 0.25), verification("left", true, 0.02)};
    Event ended;
    ended.kind = QLatin1String(kind::Ended);
    ended.at = QDateTime(QDate(2026, 3, 2), QTime(9, 45));
    r.events << ended;
    r.verdict = Verdict::Pass;
    r.asFound = Verdict::Fail;
    return r;
}

// The images the document shows.
QList<QImage> imagesOf(QTextDocument &doc)
{
    QList<QImage> images;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) {
                images << doc.resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name())).value<QImage>();
            }
        }
    }
    return images;
}

} // namespace

class TestCertificate : public QObject {
    Q_OBJECT
private slots:
    void saysWhatTheRecordHolds();
    void verdicts_data();
    void verdicts();
    void nominalAndIncompleteRunsSaySo();
    void correctedRecordSaysByWhomAndWhen();
    void interruptedRecordSaysSo();
    void reviewsTakeThePlaceOfTheInkLines();
    void writesPdf();
    void refusesUnwritablePath();
    void suggestedFileName();
};

void TestCertificate::saysWhatTheRecordHolds()
{
    // The board id carries <, > and &, which must reach the plain text exactly as written, neither
    // dropped as markup nor shown as entities.
    const auto doc = ui::certificate::document(sampleRecord(QStringLiteral("VM8KP-<42>&1")));
    const QString text = doc->toPlainText();
    // One string per field: the title, board, product, tool, operator, start and end time to the
    // second, both run headings, each run's error signed to three decimals, both tolerances, the
    // as-found run's failed verdict and the record's uuid.
    for (const QString &expected :
         {QStringLiteral("校准证书"), QStringLiteral("VM8KP-<42>&1"), QStringLiteral("VM-8KP 温度"),
          QStringLiteral("KR21 V2.3"), QStringLiteral("王工"), QStringLiteral("2026-03-02 09:00:00"),
          QStringLiteral("2026-03-02 09:45:00"), QStringLiteral("校准前 (as found)"),
          QStringLiteral("校准后 (as left)"), QStringLiteral("+0.250"), QStringLiteral("+0.020"),
          QStringLiteral("±0.100 %"), QStringLiteral("±0.150 %"), QStringLiteral("不合格"),
          QStringLiteral("0b7c5a52-58c4-4a53-9d64-1f7f8f0c2a11")}) {
        QVERIFY2(text.contains(expected), qPrintable(expected));
    }
    // Exactly one image, the error plot of the two runs; a null image would mean its resource was
    // never added.
    const QList<QImage> images = imagesOf(*doc);
    QCOMPARE(images.size(), 1);
    QVERIFY(!images.first().isNull());
}

// A record whose run never ended says so plainly, next to its verdict.
void TestCertificate::interruptedRecordSaysSo()
{
    Record r = sampleRecord();
    // The interrupted wording is first checked absent, so the later check cannot pass on text
    // every certificate carries.
    QVERIFY(!ui::certificate::document(r)->toPlainText().contains(QStringLiteral("已中断")));
    r.interrupted = true;
    const QString text = ui::certificate::document(r)->toPlainText();
    // The end-time field keeps its label, and the interrupted word stands before the time of the
    // record's end event.
    QVERIFY2(text.contains(QStringLiteral("本记录已中断")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("结束时间")) && text.contains(QStringLiteral("中断 2026-03-02 09:45:00")),
             qPrintable(text));
}

void TestCertificate::verdicts_data()
{
    // The verdict travels as an int and is turned back with Verdict(verdict), so the enum needs no
    // metatype of its own for a QTest column.
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("text");
    QTest::newRow("pass") << int(Verdict::Pass) << QStringLiteral("板号 VM8KP-00042: 合格");
    QTest::newRow("fail") << int(Verdict::Fail) << QStringLiteral("板号 VM8KP-00042: 不合格");
    QTest::newRow("none") << int(Verdict::None) << QStringLiteral("板号 VM8KP-00042: 未验证");
}

void TestCertificate::verdicts()
{
    QFETCH(int, verdict);
    QFETCH(QString, text);
    Record r = sampleRecord();
    r.verdict = Verdict(verdict);
    // An unverified record here also loses its runs and end event, so there is nothing to plot and
    // the image count expected below drops from one to zero.
    if (r.verdict == Verdict::None)
        r.events.clear();
    const auto doc = ui::certificate::document(r);
    QVERIFY(doc->toPlainText().contains(text));
    // Without a run there is nothing to plot, and the certificate says so.
    QCOMPARE(imagesOf(*doc).size(), r.events.isEmpty() ? 0 : 1);
}

// References that were nominal values are not passed off as measured, and
// a run the tool cut short is no failed board.
void TestCertificate::nominalAndIncompleteRunsSaySo()
{
    Record r = sampleRecord();
    // A fresh as-left run that failed with error 0.02; it replaces event 1, the sample's passing
    // as-left run, so the as-found run stays as it was.
    Event left = verification("left", false, 0.02);
    // QJsonObject and QJsonArray values are copies: the point and the array are edited, then
    // written back with replace and insert, or the event would keep its old points.
    QJsonArray points = left.data.value(QStringLiteral("points")).toArray();
    QJsonObject first = points.at(0).toObject();
    first.insert(QStringLiteral("referenceSource"), QStringLiteral("nominal"));
    points.replace(0, first);
    left.data.insert(QStringLiteral("points"), points);
    // completed false with a failure message marks a run the tool stopped, and the verdict None
    // below agrees: the board was never judged.
    left.data.insert(QStringLiteral("completed"), false);
    left.data.insert(QStringLiteral("failure"),
                     QStringLiteral("校验第2点时通信中断（调试器无应答），校验已停止，未完成。"));
    r.events[1] = left;
    r.verdict = Verdict::None;
    const QString text = ui::certificate::document(r)->toPlainText();
    // Only the first point carries referenceSource nominal, and the certificate must flag that
    // reference as not measured.
    QVERIFY2(text.contains(QStringLiteral("参考值为标称值，未测量")), qPrintable(text));
    // The as-left heading says not completed, never failed, even though every point of the run is
    // marked failed.
    QVERIFY2(text.contains(QStringLiteral("校准后: 未完成")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("校准后: 不合格")), qPrintable(text));
    // The first point's reference is 0 × 1.5 = 0, printed with four decimals and followed by the
    // nominal marker.
    QVERIFY2(text.contains(QStringLiteral("0.0000 标称")), qPrintable(text));
}

// A record put right later says so on its certificate: who, when, which record.
void TestCertificate::correctedRecordSaysByWhomAndWhen()
{
    records::Record r = sampleRecord(QStringLiteral("B-1"));
    // Before the correction fields are set, the correction wording must be absent.
    QVERIFY(!ui::certificate::document(r)->toPlainText().contains(QStringLiteral("更正")));
    r.correctedBy = QStringLiteral("0b7c5d7e-8d55-4d8b-9b51-1f0c2f3a9e77");
    r.correctedByOperator = QStringLiteral("王<五>");
    r.correctedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 15));
    const QString text = ui::certificate::document(r)->toPlainText();
    // The operator's < and > come through literally, and the correction time is printed to the
    // minute only.
    QVERIFY2(text.contains(QStringLiteral("本记录已被 王<五> 于 2026-03-02 09:15")), qPrintable(text));
    // The uuid of the correcting record appears in full as well.
    QVERIFY(text.contains(r.correctedBy));
}

// A record signed by its reviewers shows who signed, when and what the
// signature means; one without keeps the lines for ink.
void TestCertificate::reviewsTakeThePlaceOfTheInkLines()
{
    Record r = sampleRecord();
    // With no review events the signature block is drawn as underscore lines to sign by hand.
    QVERIFY(ui::certificate::document(r)->toPlainText().contains(QStringLiteral("______")));
    Event reviewed;
    reviewed.kind = QString::fromLatin1(kind::Review);
    reviewed.at = QDateTime(QDate(2026, 3, 3), QTime(10, 15, 0));
    reviewed.data = {{QStringLiteral("meaning"), QStringLiteral("reviewed")},
                     {QStringLiteral("by"), QStringLiteral("审核员<甲>")},
                     {QStringLiteral("printedName"), QStringLiteral("审核员<甲>")},
                     {QStringLiteral("role"), QStringLiteral("reviewer")}};
    // Copying the first review keeps its kind; only the time and the data are replaced.
    Event approved = reviewed;
    approved.at = QDateTime(QDate(2026, 3, 4), QTime(8, 0, 0));
    approved.data = {{QStringLiteral("meaning"), QStringLiteral("approved")},
                     {QStringLiteral("by"), QStringLiteral("王工")},
                     {QStringLiteral("printedName"), QStringLiteral("王工")},
                     {QStringLiteral("role"), QStringLiteral("administrator")},
                     {QStringLiteral("selfApproval"), true}};
    r.events << reviewed << approved;
    const QString text = ui::certificate::document(r)->toPlainText();
    // Once any review exists, none of the underscore lines remain.
    QVERIFY2(!text.contains(QStringLiteral("______")), qPrintable(text));
    // Each review line gives its meaning in both languages, the signer and the role, followed by
    // its time to the second.
    for (const QString &expected :
         {QStringLiteral("审核 (reviewed): 审核员<甲> (reviewer)"), QStringLiteral("2026-03-03 10:15:00"),
          QStringLiteral("批准 (approved): 王工 (administrator)"), QStringLiteral("2026-03-04 08:00:00"),
          QStringLiteral("本人批准")}) {
        QVERIFY2(text.contains(expected), qPrintable(expected));
    }
}

void TestCertificate::writesPdf()
{
    // The folder and everything in it are removed when dir goes out of scope; the non-ASCII file
    // name tests path handling.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("证书.pdf"));
    QString error;
    // writePdf returns false and fills error on failure; QVERIFY2 prints that error.
    QVERIFY2(ui::certificate::writePdf(sampleRecord(), path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    QVERIFY(pdf.startsWith("%PDF-"));
    // trimmed() drops a trailing newline after the end-of-file marker.
    QVERIFY(pdf.trimmed().endsWith("%%EOF"));
    // More than 10000 bytes is a rough sign that fonts and the plot image were written, not just
    // an empty page.
    QVERIFY(pdf.size() > 10000);
    // The Chinese text is drawn in the CJK font, embedded.
    if (QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK SC")))
        QVERIFY(pdf.contains("NotoSansCJK"));
}

void TestCertificate::refusesUnwritablePath()
{
    QTemporaryDir dir;
    // The subfolder does not exist inside the temporary folder, so the file cannot be created.
    const QString path = dir.filePath(QStringLiteral("missing/cert.pdf"));
    QString error;
    QVERIFY(!ui::certificate::writePdf(sampleRecord(), path, &error));
    // The error names the file, and no partial file is left behind.
    QVERIFY(error.contains(QStringLiteral("cert.pdf")));
    QVERIFY(!QFile::exists(path));
}

void TestCertificate::suggestedFileName()
{
    Record r = sampleRecord(QStringLiteral("A/B:C*?"));
    const QString name = ui::certificate::suggestedFileName(r);
    // Each of /, :, * and ? becomes an underscore, so A/B:C*? turns into A_B_C__; one more
    // underscore separates it from the start time, written as year, month and day digits, an
    // underscore, then hour, minute and second digits, hence three underscores in a row.
    QCOMPARE(name, QStringLiteral("校准证书_A_B_C___20260302_090000.pdf"));
}

// QTEST_MAIN creates the application object and runs every private slot; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestCertificate)
#include "tst_certificate.moc"
