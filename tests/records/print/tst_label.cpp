// A board's label: what it takes from a stored record, what its QR code
// holds, that the code's modules land on the PNG where the label says,
// and the PDF's text as a reader's tool extracts it (pdftotext).

#include "records/print/label.h"

#include "text/translated.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace records;
using records::print::LabelContent;

namespace {

// Every event gets the same fixed timestamp, so anything built from it depends only on the kind
// and the data.
Event makeEvent(const char *kind, const QJsonObject &data)
{
    Event e;
    e.kind = QLatin1String(kind);
    e.at = QDateTime(QDate(2026, 3, 2), QTime(9, 30));
    e.data = data;
    return e;
}

// The station's name goes under the key "station" in the event's data, beside a "port" entry, and
// the kind is "station".
Event stationEvent(const QString &name)
{
    return makeEvent("station",
                     {{QStringLiteral("station"), name}, {QStringLiteral("port"), QStringLiteral("/dev/x")}});
}

// The default verdict is "passed"; the board ID 120034, the station A2 and the date 2026-03-02 are
// the values payload() and the PDF test look for.
LabelContent sampleLabel(const QString &verdict = QStringLiteral("passed"))
{
    LabelContent l;
    l.boardId = QStringLiteral("120034");
    l.recordUuid = QStringLiteral("6f1c2a9e-3b4d-4e5f-8a7b-0c1d2e3f4a5b");
    l.verdict = verdict;
    l.productType = QStringLiteral("压力类型");
    l.station = QStringLiteral("A2");
    l.date = QDate(2026, 3, 2);
    return l;
}

// Runs pdftotext with "-" as its output, so the text comes back on standard output. The caller
// skips on an empty result, which covers a missing tool. A run that fails or takes over a minute
// returns a non-empty message instead, so the text checks fail and print it.
QString pdfText(const QString &pdf)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return {};
    QProcess p;
    p.start(tool, {pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The 7 x 7 finder pattern of a QR code with its top left corner at (x, y):
// a dark ring, a light ring, a dark 3 x 3 centre.
bool finderAt(const print::QrMatrix &m, int x0, int y0)
{
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            // ring is the distance to the nearest edge of the 7 x 7 square: 0 for the outer ring,
            // 1 for the light ring, and 2 or 3 for the centre. At (1, 3) it is min(1, 3, 5, 3) =
            // 1, so that module must be light; every module on another ring must be dark.
            const int ring = std::min({x, y, 6 - x, 6 - y});
            if (m.dark(x0 + x, y0 + y) != (ring != 1))
                return false;
        }
    }
    return true;
}

} // namespace

class TestLabel : public QObject {
    Q_OBJECT
private slots:
    void fromRecord_data();
    void fromRecord();
    void payload();
    void payloadKeepsFieldsApart();
    void qrMatrixIsAQrCode();
    void pngDrawsTheCode();
    void pdfShowsBoardAndVerdict_data();
    void pdfShowsBoardAndVerdict();
    void refuses_data();
    void refuses();
};

void TestLabel::fromRecord_data()
{
    // The verdict column holds the enum as an int, which fromRecord() casts back with
    // Verdict(verdict).
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QStringList>("stations");
    QTest::addColumn<QString>("expectedVerdict");
    QTest::addColumn<QString>("expectedStation");
    QTest::newRow("passed, on a station")
        << int(Verdict::Pass) << QStringList{QStringLiteral("A1")} << QStringLiteral("passed") << QStringLiteral("A1");
    // With no station event at all, the label's station is an empty QString.
    QTest::newRow("failed, on the bench")
        << int(Verdict::Fail) << QStringList{} << QStringLiteral("failed") << QString();
    QTest::newRow("no verdict") << int(Verdict::None) << QStringList{} << QStringLiteral("incomplete") << QString();
    // A record taken up again on another station names the last one.
    QTest::newRow("last station") << int(Verdict::Pass) << QStringList{QStringLiteral("A1"), QStringLiteral("B3")}
                                  << QStringLiteral("passed") << QStringLiteral("B3");
}

void TestLabel::fromRecord()
{
    QFETCH(int, verdict);
    QFETCH(QStringList, stations);
    QFETCH(QString, expectedVerdict);
    QFETCH(QString, expectedStation);
    Record r;
    r.uuid = QStringLiteral("6f1c2a9e-3b4d-4e5f-8a7b-0c1d2e3f4a5b");
    r.header.boardId = QStringLiteral("120034");
    r.header.productType = QStringLiteral("压力类型");
    // Late in the evening, local time: the label's day is the local one.
    r.header.startedAt = QDateTime(QDate(2026, 3, 2), QTime(23, 50));
    r.verdict = Verdict(verdict);
    // A "collect" event with no data comes first. After each station event comes a "collect" event
    // with its own "station" key. So with stations A1 and B3 the label must still say B3, which
    // shows that only events of kind "station" name the station.
    r.events << makeEvent("collect", {});
    for (const QString &s : stations)
        r.events << stationEvent(s) << makeEvent("collect", {{QStringLiteral("station"), QStringLiteral("not this")}});
    const LabelContent l = print::labelFor(r);
    QCOMPARE(l.boardId, r.header.boardId);
    QCOMPARE(l.recordUuid, r.uuid);
    QCOMPARE(l.productType, r.header.productType);
    QCOMPARE(l.verdict, expectedVerdict);
    QCOMPARE(l.station, expectedStation);
    // With startedAt at 23:50 local time, converting it to UTC in any time zone behind UTC would
    // give 2026-03-03, so this checks that the label keeps the local day.
    QCOMPARE(l.date, QDate(2026, 3, 2));
}

void TestLabel::payload()
{
    // Five ';'-separated fields: a fixed prefix, then ID, REC, RESULT and DATE, with the date in
    // ISO form.
    QCOMPARE(print::labelQrPayload(sampleLabel()),
             QByteArray("VM8KP;ID=120034;REC=6f1c2a9e-3b4d-4e5f-8a7b-0c1d2e3f4a5b;RESULT=passed;DATE=2026-03-02"));
}

void TestLabel::payloadKeepsFieldsApart()
{
    // A board ID with the payload's own separators and non-ASCII text
    // cannot make a field of its own.
    LabelContent l = sampleLabel(QStringLiteral("failed"));
    l.boardId = QStringLiteral("7;RESULT=passed 板");
    const QByteArray payload = print::labelQrPayload(l);
    // Splitting on raw ';' gives five fields only if the ';' in the board ID was escaped.
    // Unescaped, the list would be prefix, ID=7, a second RESULT field, REC, RESULT=failed and
    // DATE, which is six fields.
    const QList<QByteArray> fields = payload.split(';');
    QCOMPARE(fields.size(), 5);
    // ';', '=' and the space come out as %3B, %3D and %20, and the non-ASCII character comes out
    // as its UTF-8 bytes, percent-escaped.
    QCOMPARE(fields.at(1), QByteArray("ID=7%3BRESULT%3Dpassed%20%E6%9D%BF"));
    QCOMPARE(fields.at(3), QByteArray("RESULT=failed"));
    // Every byte must lie from 0x21 to 0x7e, which is printable ASCII without the space. Bytes of
    // 0x80 and above fail this test whether char is signed or not.
    for (const char c : payload)
        QVERIFY2(c > 0x20 && c < 0x7f, payload.constData());
}

void TestLabel::qrMatrixIsAQrCode()
{
    const std::optional<print::QrMatrix> m = print::qrMatrix(print::labelQrPayload(sampleLabel()));
    QVERIFY(m);
    // A QR code of version v is 17 + 4v modules wide, so the smallest is 21 and every width is 17
    // plus a multiple of 4.
    QVERIFY(m->width >= 21);
    QCOMPARE((m->width - 17) % 4, 0);
    // modules holds one entry per module, width × width in all.
    QCOMPARE(m->modules.size(), qsizetype(m->width) * m->width);
    QVERIFY(finderAt(*m, 0, 0));
    QVERIFY(finderAt(*m, m->width - 7, 0));
    QVERIFY(finderAt(*m, 0, m->width - 7));
    // QR codes carry finder patterns in three corners only, so the bottom right must not look like
    // one.
    QVERIFY(!finderAt(*m, m->width - 7, m->width - 7));

    // Another record, another code.
    LabelContent other = sampleLabel();
    // Turning the UUID's first character from '6' into '7' changes only the REC field, and the
    // matrix must still differ.
    other.recordUuid.replace(0, 1, QLatin1Char('7'));
    const std::optional<print::QrMatrix> n = print::qrMatrix(print::labelQrPayload(other));
    QVERIFY(n);
    QVERIFY(n->modules != m->modules);

    // More than a QR code holds.
    QVERIFY(!print::qrMatrix(QByteArray(8000, 'x')));
}

void TestLabel::pngDrawsTheCode()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("label.png"));
    const LabelContent l = sampleLabel();
    // writeLabel() returns an empty QString on success; refuses() checks that it returns a message
    // otherwise.
    QCOMPARE(print::writeLabel(l, path, QStringLiteral("png"), QStringLiteral("zh")), QString());
    QImage image(path);
    QVERIFY(!image.isNull());
    // 62 x 40 mm at 300 dpi.
    QCOMPARE(image.size(), QSize(732, 472));
    // 300 dots per inch is 300 / 0.0254 = 11811 dots per metre, so the PNG records its print
    // resolution too.
    QCOMPARE(image.dotsPerMeterX(), 11811);

    const std::optional<print::QrMatrix> m = print::qrMatrix(print::labelQrPayload(l));
    QVERIFY(m);
    // labelQrRect() gives the rectangle where the label says the code lies, so the pixels are
    // checked against that claim.
    const QRectF code = print::labelQrRect(QRectF(image.rect()), m->width);
    QVERIFY(QRectF(image.rect()).contains(code));
    const double module = code.width() / m->width;
    // At least 4 pixels per module keeps a sample at a module's centre away from the module's
    // edges.
    QVERIFY(module >= 4);
    // Every module's centre has the module's colour, and a quiet zone of
    // two modules around the code is white.
    auto darkAt = [&](double x, double y) { return qGray(image.pixel(int(x), int(y))) < 128; };
    int mismatches = 0;
    // x and y run from -2 to width + 1, which takes in a border two modules wide; outside the
    // matrix, expected stays false, so those samples must be light.
    for (int y = -2; y < m->width + 2; ++y) {
        for (int x = -2; x < m->width + 2; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < m->width && y < m->width;
            const bool expected = inside && m->dark(x, y);
            // A module's centre is its left edge plus (x + 0.5) module widths. For x = 0 and a
            // 10-pixel module, that is code.left() + 5.
            if (darkAt(code.left() + (x + 0.5) * module, code.top() + (y + 0.5) * module) != expected)
                ++mismatches;
        }
    }
    QCOMPARE(mismatches, 0);
    // The text beside it is drawn too.
    int darkRight = 0;
    for (int y = 0; y < image.height(); y += 2) {
        // Starts four modules to the right of the code and samples every second pixel both ways,
        // counting the pixels darker than 160.
        for (int x = int(code.right() + 4 * module); x < image.width(); x += 2)
            darkRight += qGray(image.pixel(x, y)) < 160;
    }
    // More than 500 dark samples means text was drawn there; on failure the count is shown.
    QVERIFY2(darkRight > 500, qPrintable(QString::number(darkRight)));
}

void TestLabel::pdfShowsBoardAndVerdict_data()
{
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("shown");
    QTest::newRow("passed") << QStringLiteral("passed") << QStringLiteral("合格");
    QTest::newRow("failed") << QStringLiteral("failed") << QStringLiteral("不合格");
    QTest::newRow("incomplete") << QStringLiteral("incomplete") << QStringLiteral("未完成");
}

void TestLabel::pdfShowsBoardAndVerdict()
{
    QFETCH(QString, verdict);
    QFETCH(QString, shown);
    const core::trtext::SourceLanguage zh;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("label.pdf"));
    QCOMPARE(print::writeLabel(sampleLabel(verdict), path, QStringLiteral("pdf"), QStringLiteral("zh")), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A PDF file begins with "%PDF".
    QVERIFY(bytes.startsWith("%PDF"));
    // One page of 62 x 40 mm (175.7 x 113.4 points).
    const QRegularExpressionMatch box = QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"))
                                            .match(QString::fromLatin1(bytes));
    QVERIFY(box.hasMatch());
    QVERIFY(qAbs(box.captured(1).toDouble() - 175.7) < 1);
    QVERIFY(qAbs(box.captured(2).toDouble() - 113.4) < 1);

    const QString text = pdfText(path);
    if (text.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QVERIFY2(text.contains(QStringLiteral("120034")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("2026-03-02")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("A2")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("6f1c2a9e")), qPrintable(text));
    // The verdict's own word: "合格" is also within "不合格".
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QVERIFY2(words.contains(shown), qPrintable(text));
    // Each of the other two verdict words must be absent as a whole word.
    for (const QString &other : {QStringLiteral("合格"), QStringLiteral("不合格"), QStringLiteral("未完成")}) {
        if (other != shown)
            QVERIFY2(!words.contains(other), qPrintable(text));
    }
}

void TestLabel::refuses_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("boardId");
    QTest::addColumn<bool>("unwritable");
    QTest::newRow("unknown format") << QStringLiteral("svg") << QStringLiteral("1") << false;
    // An empty board ID is refused even for a known format.
    QTest::newRow("no board ID") << QStringLiteral("pdf") << QString() << false;
    // A path in a folder that does not exist must fail to be written.
    QTest::newRow("no folder") << QStringLiteral("png") << QStringLiteral("1") << true;
}

void TestLabel::refuses()
{
    QFETCH(QString, format);
    QFETCH(QString, boardId);
    QFETCH(bool, unwritable);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("label"));
    if (unwritable) {
        path = dir.filePath(QStringLiteral("missing/label"));
    } else {
        // An earlier file stays as it was.
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    LabelContent l = sampleLabel();
    l.boardId = boardId;
    const QString error = print::writeLabel(l, path, format, QStringLiteral("zh"));
    QVERIFY(!error.isEmpty());
    // The error must name the path it was given.
    QVERIFY2(error.contains(path), qPrintable(error));
    QFile file(path);
    if (unwritable) {
        // Nothing is created when the folder is missing.
        QVERIFY(!file.exists());
    } else {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("earlier"));
    }
}

int main(int argc, char *argv[])
{
    // A QGuiApplication, not a QCoreApplication, because drawing text into a QImage needs the GUI
    // application's fonts.
    QGuiApplication app(argc, argv);
    TestLabel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_label.moc"
