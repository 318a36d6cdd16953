// The calibration certificate: what it states from a stored record (old
// records without uncertainties too), its JSON twin, and the PDF as a
// reader's tool extracts it (pdftotext): the number and "page x of N" on
// every page, the simulator's mark, headings kept with what follows.

#include "records/certificate_content.h"
#include "records/print/certificate_pdf.h"

#include "text/translated.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTranslator>
#include <QtTest>

using namespace records;

namespace {

// Builds a sample calibration Record in memory and checks the certificate made from it at three
// levels. The first is the Content that certificate::build returns, with sections, tables and
// cells looked up by key. The second is the plain text and PDF that print::certificateDocument and
// print::writePdf render from that Content, and the third is the JSON that certificate::toJson
// makes of it. sampleRecord lays out a fixed sequence of events: an old-style as-found run, two
// adjustments and a fully keyed as-left run; several tests edit those events by index before
// building. PDF pages are read back through pdftotext, and those tests skip when the tool is
// absent.
const QString kNumber = QStringLiteral("LAB7-000042");

// Makes one point of a run over 0…150. The reference is 1.5 × percent, and the measured value is
// offset by valueError × 1.5, so its error is valueError percent of the 150 span; 0.25 at 50 %
// gives 75.375 against 75. The current is 4 + 0.16 × percent mA and is measured exactly, so the
// current error is 0.
QJsonObject point(double percent, double valueError, bool passed, bool withUncertainty, const QString &direction = {})
{
    QJsonObject p{{QStringLiteral("percent"), percent},
                  {QStringLiteral("reference"), percent * 1.5},
                  {QStringLiteral("measuredValue"), percent * 1.5 + valueError * 1.5},
                  {QStringLiteral("expectedCurrent"), 4 + percent * 0.16},
                  {QStringLiteral("measuredCurrent"), 4 + percent * 0.16},
                  {QStringLiteral("valueError"), valueError},
                  {QStringLiteral("currentError"), 0.0},
                  {QStringLiteral("valuePassed"), passed},
                  {QStringLiteral("currentPassed"), true},
                  {QStringLiteral("passed"), passed}};
    // Only today's points carry expanded uncertainties, each twice its combined value with k = 2,
    // along with TURs of 3.2 for the value and 10 for the current, and a decision.
    if (withUncertainty) {
        p.insert(QStringLiteral("uncertainty"),
                 QJsonObject{{QStringLiteral("current"), QJsonObject{{QStringLiteral("combined"), 0.0012},
                                                                     {QStringLiteral("expanded"), 0.0024},
                                                                     {QStringLiteral("k"), 2},
                                                                     {QStringLiteral("tur"), 10.0}}},
                             {QStringLiteral("value"), QJsonObject{{QStringLiteral("combined"), 0.0125},
                                                                   {QStringLiteral("expanded"), 0.025},
                                                                   {QStringLiteral("k"), 2},
                                                                   {QStringLiteral("tur"), 3.2}}}});
        // A passing point is recorded as a conditional pass, not a plain pass.
        p.insert(QStringLiteral("decision"), passed ? QStringLiteral("conditional-pass") : QStringLiteral("fail"));
    }
    // Old-style points have no direction key at all.
    if (!direction.isEmpty())
        p.insert(QStringLiteral("direction"), direction);
    return p;
}

// Every event falls on the same fixed day, so only the time varies and the timestamps the
// certificate prints can be matched as literal strings.
Event makeEvent(const char *kind, const QJsonObject &data, QTime at)
{
    Event e;
    e.kind = QLatin1String(kind);
    e.at = QDateTime(QDate(2026, 3, 2), at);
    e.data = data;
    return e;
}

// An as-found run as older programs wrote it (no uncertainty, no
// references), and an as-left run with every key of today.
Event verification(const char *as, bool passed, double error, bool today, int points = 5)
{
    QJsonArray list;
    for (int i = 0; i < points; ++i) {
        // Points spread evenly over 0…100: five points give 0, 25, 50, 75 and 100, and a single
        // point sits at 50 so that nothing is divided by zero.
        const double percent = points > 1 ? 100.0 * i / (points - 1) : 50.0;
        list.append(point(percent, error, passed, today, today ? QStringLiteral("up") : QString()));
    }
    QJsonObject data{{QStringLiteral("as"), QLatin1String(as)},
                     {QStringLiteral("valueTolerance"), 0.1},
                     {QStringLiteral("currentTolerance"), 0.15},
                     {QStringLiteral("unit"), QStringLiteral("Kpa")},
                     {QStringLiteral("rangeLow"), 0},
                     {QStringLiteral("rangeHigh"), 150},
                     {QStringLiteral("outputLow"), 0},
                     {QStringLiteral("outputHigh"), 150},
                     {QStringLiteral("points"), list},
                     {QStringLiteral("passed"), passed}};
    // Only today's run records a decision rule, the up-down procedure, a reference standard and
    // the ambient conditions; the old run lacks all of them.
    if (today) {
        data.insert(QStringLiteral("decisionRule"), QStringLiteral("non-binary"));
        data.insert(QStringLiteral("procedure"), QStringLiteral("up-down"));
        data.insert(QStringLiteral("references"),
                    QJsonArray{QJsonObject{{QStringLiteral("serial"), QStringLiteral("PC-7781")},
                                           {QStringLiteral("model"), QStringLiteral("DPI 620")},
                                           {QStringLiteral("maker"), QStringLiteral("Druck")},
                                           {QStringLiteral("kind"), QStringLiteral("pressure")},
                                           {QStringLiteral("accuracy"), QStringLiteral("0.01%+0.002;k=2")},
                                           {QStringLiteral("certificate"), QStringLiteral("NIM-2025-0815")},
                                           {QStringLiteral("due"), QStringLiteral("2027-01-31")}}});
        data.insert(QStringLiteral("environment"), QJsonObject{{QStringLiteral("temperature"), 22.5},
                                                               {QStringLiteral("humidity"), 45},
                                                               {QStringLiteral("source"), QStringLiteral("typed")}});
    }
    // The old run is stamped 9:10 and today's run 9:40, which places each among the other events.
    return makeEvent(kind::Verification, data, QTime(9, today ? 40 : 10));
}

// Tests rely on the events landing at fixed indexes: 0 as-found image, 1 as-found run, 2 DAC
// calibration, 3 write-all, 4 as-left run, 5 end.
Record sampleRecord(bool simulated = false, int points = 5, const QString &names = QStringLiteral("王工"))
{
    Record r;
    r.uuid = QStringLiteral("0b7c5a52-58c4-4a53-9d64-1f7f8f0c2a11");
    // The board id contains <, > and &, so any output that treats it as markup would lose or
    // mangle it.
    r.header.boardId = QStringLiteral("VM8KP-<42>&1");
    r.header.productType = QStringLiteral("压力类型"); // the board list's name, translated when shown
    r.header.toolVersion = QStringLiteral("KR21V1.04");
    r.header.programVersion = QStringLiteral("1.0.0");
    r.header.operatorName = names;
    r.header.startedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
    QJsonObject image{{QStringLiteral("boardId"), r.header.boardId},
                      {QStringLiteral("fields"), QJsonObject{{QStringLiteral("filter"), QStringLiteral("4")}}}};
    // This port in the as-found image is the only difference between a simulated sample and a
    // measured one.
    if (simulated)
        image.insert(QStringLiteral("port"), QStringLiteral("SIM"));
    r.events << makeEvent(kind::AsFoundImage, image, QTime(9, 1));
    r.events << verification("found", false, 0.25, false, points);
    // These before and after values show up in the adjustment table, for example as 1200 → 1234.
    r.events << makeEvent(kind::DacCalibration,
                          {{QStringLiteral("ok"), true},
                           {QStringLiteral("bslBefore"), 1200},
                           {QStringLiteral("bslAfter"), 1234},
                           {QStringLiteral("bshBefore"), 40000},
                           {QStringLiteral("bshAfter"), 40321}},
                          QTime(9, 20));
    // The filter field goes from 4 in the as-found image to 8 here, which the certificate lists as
    // an adjustment.
    r.events << makeEvent(kind::WriteAll,
                          {{QStringLiteral("ok"), true},
                           {QStringLiteral("fields"), QJsonObject{{QStringLiteral("filter"), QStringLiteral("8")}}}},
                          QTime(9, 30));
    r.events << verification("left", true, 0.02, true, points);
    r.events << makeEvent(kind::Ended, {}, QTime(9, 45));
    // The verdicts are set by hand to match the runs: the as-found run failed and the as-left run
    // passed.
    r.verdict = Verdict::Pass;
    r.asFound = Verdict::Fail;
    return r;
}

// Fixed options, so that the number, issuer, customer and issue date can be searched for in the
// output.
certificate::Options options()
{
    certificate::Options o;
    o.number = kNumber;
    o.issuer = QStringLiteral("Metrology Lab 7");
    o.customer = QStringLiteral("ACME Instruments");
    o.issued = QDate(2026, 3, 3);
    return o;
}

// The certificate in Chinese, the source language, whatever the test speaks.
certificate::Content chinese(const Record &r, const certificate::Options &o = options())
{
    // zh stays in scope for the whole build call, and the code never reads it by name.
    const core::trtext::SourceLanguage zh;
    return certificate::build(r, o);
}

// Finds a table by its key inside a named section, returning nullptr when either is missing. The
// pointer points into c and is valid only while c lives.
const certificate::Table *table(const certificate::Content &c, const char *section, const char *key)
{
    const certificate::Section *s = c.section(QLatin1String(section));
    if (!s)
        return nullptr;
    for (const certificate::Table &t : s->tables) {
        if (t.key == QLatin1String(key))
            return &t;
    }
    return nullptr;
}

// Returns a cell's text by column key. A row past the end gives empty text, since QList::value
// returns a default. A missing column gives a marker naming it, which tests compare against to
// show that the column is absent.
QString cell(const certificate::Table &t, int row, const char *column)
{
    for (int i = 0; i < t.columns.size(); ++i) {
        if (t.columns[i].key == QLatin1String(column))
            return t.rows.value(row).value(i).text;
    }
    return QStringLiteral("(no column %1)").arg(QLatin1String(column));
}

// Each page's text as pdftotext gives it; empty when it is not installed.
QStringList pagesOf(const QString &pdf)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return {};
    QProcess p;
    // -layout keeps table columns on their lines, and the "-" target sends the text to standard
    // output.
    p.start(tool, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A timeout or a failing exit returns one page holding the error instead of an empty list, so
    // callers fail on it instead of skipping.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {QStringLiteral("pdftotext failed: ") + QString::fromLocal8Bit(p.readAllStandardError())};
    // pdftotext ends each page with a form feed, so the empty piece after the last one is dropped
    // to make the count match the page count.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Qt's PDF names a CJK glyph that a radical shares with an ideograph by
// the radical's code point ("页" reads back as U+2EDA): both are accepted.
const QRegularExpression kPageOf(QStringLiteral("第\\s*(\\d+)\\s*[页\\x{2EDA}]\\s*共\\s*(\\d+)\\s*[页\\x{2EDA}]"));

// All whitespace is removed, so a mark that the layout breaks with spaces or newlines still
// matches.
QString withoutBlanks(QString s)
{
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

} // namespace

class TestCertificate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void statesTheRecord();
    void uncertaintiesWhereTheRecordHasThem();
    void adjustmentsAndSignatures();
    void recordsStateSaysSo_data();
    void recordsStateSaysSo();
    void jsonTwin();
    void everyPageCarriesNumberAndPageOfN_data();
    void everyPageCarriesNumberAndPageOfN();
    void plotHeadingStaysWithThePlot_data();
    void plotHeadingStaysWithThePlot();
    void englishCertificateHasNoChinese();
    void refusesUnwritablePath();
    void suggestedFileName();

private:
    // One temporary directory holds every PDF the tests write; it and its files are removed when
    // the test object goes away.
    QTemporaryDir dir_;
};

void TestCertificate::initTestCase()
{
    // Every later PDF path lies in dir_, so the run stops here if the directory could not be made.
    QVERIFY(dir_.isValid());
}

void TestCertificate::statesTheRecord()
{
    // The checks go through the rendered plain text, so every phrase must appear as characters,
    // including the board id's <, > and &.
    const certificate::Content c = chinese(sampleRecord());
    const std::unique_ptr<QTextDocument> doc = print::certificateDocument(c);
    const QString text = doc->toPlainText();
    // The start and end times come from the header and the Ended event, and the issue date from
    // the options. +0.250 and +0.020 are the two runs' errors, signed with three decimals, and
    // ±0.100 and ±0.150 are the value and current tolerances.
    for (const QString &expected : {QStringLiteral("校准证书"),
                                    kNumber,
                                    QStringLiteral("Metrology Lab 7"),
                                    QStringLiteral("ACME Instruments"),
                                    QStringLiteral("VM-8KP"),
                                    QStringLiteral("VM8KP-<42>&1"),
                                    QStringLiteral("KR21V1.04"),
                                    QStringLiteral("2026-03-02 09:00:00"),
                                    QStringLiteral("2026-03-02 09:45:00"),
                                    QStringLiteral("2026-03-03"),
                                    QStringLiteral("上行和下行"),
                                    QStringLiteral("校准前 (as found)"),
                                    QStringLiteral("校准后 (as left)"),
                                    QStringLiteral("+0.250"),
                                    QStringLiteral("+0.020"),
                                    QStringLiteral("±0.100"),
                                    QStringLiteral("±0.150"),
                                    QStringLiteral("22.5 °C"),
                                    QStringLiteral("45 %RH"),
                                    QStringLiteral("误差图"),
                                    QStringLiteral("非二元判定"),
                                    QStringLiteral("本证书结果仅对所校准的物品有效。"),
                                    QStringLiteral("— 证书结束 —"),
                                    QStringLiteral("0b7c5a52-58c4-4a53-9d64-1f7f8f0c2a11")}) {
        QVERIFY2(text.contains(expected), qPrintable(expected));
    }
    // The board's type is its type, not its model; the model is VM-8KP.
    const certificate::Section *item = c.section(QStringLiteral("item"));
    QVERIFY(item);
    // The item section's field order is fixed: the model comes first and the product type third.
    QCOMPARE(item->fields[0].label, QStringLiteral("型号"));
    QCOMPARE(item->fields[0].cell.text, QStringLiteral("VM-8KP"));
    QCOMPARE(item->fields[2].label, QStringLiteral("产品类型"));
    QCOMPARE(item->fields[2].cell.text, QStringLiteral("压力类型"));
    QVERIFY(!text.contains(QStringLiteral("产品型号")));
    // The unit as a certificate prints it; the output range in it, not in mA.
    QVERIFY(!text.contains(QStringLiteral("Kpa")));
    QVERIFY2(text.contains(QStringLiteral("0 … 150 kPa (4 … 20 mA)")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("参考值 kPa")));
    // Not from the simulator: no mark.
    QVERIFY(!c.simulated);
    QVERIFY(!text.contains(QStringLiteral("模拟器数据")));
    // Only the port in the as-found image differs, and it alone sets the flag.
    QVERIFY(chinese(sampleRecord(true)).simulated);
}

// U and TUR where the record holds them; "—" in an older record's run.
void TestCertificate::uncertaintiesWhereTheRecordHasThem()
{
    const certificate::Content c = chinese(sampleRecord());
    const certificate::Table *left = table(c, "asLeft", "value");
    const certificate::Table *leftCurrent = table(c, "asLeft", "current");
    const certificate::Table *found = table(c, "asFound", "value");
    QVERIFY(left && leftCurrent && found);
    // Five points give five rows in the as-left value table.
    QCOMPARE(left->rows.size(), 5);
    QCOMPARE(cell(*left, 0, "uncertainty"), QStringLiteral("0.025"));
    QCOMPARE(cell(*left, 0, "tur"), QStringLiteral("3.2"));
    QCOMPARE(cell(*left, 0, "direction"), QStringLiteral("上行"));
    QCOMPARE(cell(*leftCurrent, 0, "uncertainty"), QStringLiteral("0.0024"));
    // TUR is printed with one decimal, so the stored 10 reads as 10.0.
    QCOMPARE(cell(*leftCurrent, 0, "tur"), QStringLiteral("10.0"));
    QCOMPARE(cell(*leftCurrent, 0, "decision"), QStringLiteral("有条件合格"));
    // The as-found run has no uncertainty keys, so both of its cells hold kMissing instead of a
    // number.
    QCOMPARE(cell(*found, 0, "uncertainty"), certificate::kMissing);
    QCOMPARE(cell(*found, 0, "tur"), certificate::kMissing);
    QCOMPARE(cell(*found, 0, "verdict"), QStringLiteral("不合格"));
    // The old run's table has no direction column at all, and cell's marker shows that.
    QCOMPARE(cell(*found, 0, "direction"), QStringLiteral("(no column direction)"));
    // The references with their certificates, and the traceability.
    const certificate::Table *refs = table(c, "references", "standards");
    QVERIFY(refs);
    QCOMPARE(cell(*refs, 0, "serial"), QStringLiteral("PC-7781"));
    QCOMPARE(cell(*refs, 0, "certificate"), QStringLiteral("NIM-2025-0815"));
    QCOMPARE(cell(*refs, 0, "due"), QStringLiteral("2027-01-31"));
    // When references exist, the section's first field must hold text.
    QVERIFY(!c.section(QStringLiteral("references"))->fields.first().cell.text.isEmpty());

    // A record without any of it: dashes and plain words, no invented numbers.
    Record old = sampleRecord();
    // Index 4 is the as-left run, the only one with references and an environment; removing it
    // leaves the as-found run on its own.
    old.events.removeAt(4);
    const certificate::Content o = chinese(old);
    // With no reference in any run, there is no standards table at all.
    QVERIFY(!table(o, "references", "standards"));
    QCOMPARE(o.section(QStringLiteral("environment"))->fields[0].cell.text, certificate::kMissing);
    // The remaining run has no procedure key and reads as up only, the same word an up direction
    // cell uses.
    QCOMPARE(o.section(QStringLiteral("calibration"))->fields[0].cell.text, QStringLiteral("上行"));
}

void TestCertificate::adjustmentsAndSignatures()
{
    Record r = sampleRecord();
    certificate::Content c = chinese(r);
    const certificate::Table *steps = table(c, "adjustments", "steps");
    QVERIFY(steps);
    // There is one row per adjustment event: the DAC calibration and the write-all.
    QCOMPARE(steps->rows.size(), 2);
    QVERIFY2(cell(*steps, 0, "detail").contains(QStringLiteral("BSL 1200 → 1234")),
             qPrintable(cell(*steps, 0, "detail")));
    // The write-all row shows the filter field going from its as-found 4 to the written 8.
    QVERIFY2(cell(*steps, 1, "detail").contains(QStringLiteral("4 → 8")), qPrintable(cell(*steps, 1, "detail")));
    // Unsigned: lines to sign by hand.
    const certificate::Section *signatures = c.section(QStringLiteral("signatures"));
    // With no Review event, the section prints blank lines to sign on.
    QVERIFY(signatures->signatureLines);
    QVERIFY(signatures->fields[1].cell.text.contains(QStringLiteral("____")));

    // The printed name holds markup characters and the role is given as a key; the output must
    // show the name verbatim and the role in words.
    Event reviewed = makeEvent(kind::Review,
                               {{QStringLiteral("meaning"), QStringLiteral("reviewed")},
                                {QStringLiteral("printedName"), QStringLiteral("审核员<甲>")},
                                {QStringLiteral("role"), QStringLiteral("reviewer")}},
                               QTime(10, 15));
    Event approved = makeEvent(kind::Review,
                               {{QStringLiteral("meaning"), QStringLiteral("approved")},
                                {QStringLiteral("printedName"), QStringLiteral("李主管")},
                                {QStringLiteral("role"), QStringLiteral("administrator")}},
                               QTime(11, 0));
    r.events << reviewed << approved;
    c = chinese(r);
    signatures = c.section(QStringLiteral("signatures"));
    // The two Review events, one reviewed and one approved, replace the blank lines with names,
    // roles and times.
    QVERIFY(!signatures->signatureLines);
    const QString text = print::certificateDocument(c)->toPlainText();
    QVERIFY(!text.contains(QStringLiteral("____")));
    QVERIFY2(text.contains(QStringLiteral("审核员<甲> (审核员) 2026-03-02 10:15:00")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("李主管 (管理员) 2026-03-02 11:00:00")));
}

// What a record's state means for the certificate is said plainly: an
// interrupted record, one corrected later, nominal references, a run the
// tool cut short (no failed board), a record without any run.
void TestCertificate::recordsStateSaysSo_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");
    // The unchanged record states its as-left conclusion and contains none of the words the other
    // rows add.
    QTest::newRow("as it is") << QString() << QStringList{QStringLiteral("校准后结论"), QStringLiteral("合格")}
                              << QStringList{QStringLiteral("已中断"), QStringLiteral("更正"), QStringLiteral("标称")};
    QTest::newRow("interrupted") << QStringLiteral(
        "interrupted") << QStringList{QStringLiteral("本记录已中断"), QStringLiteral("中断 2026-03-02 09:45:00")}
                                 << QStringList{};
    QTest::newRow("corrected later") << QStringLiteral("corrected")
                                     << QStringList{QStringLiteral("本记录已被 王<五> 于 2026-03-02 09:15:00 更正"),
                                                    QStringLiteral("0b7c5d7e-8d55-4d8b-9b51-1f0c2f3a9e77")}
                                     << QStringList{};
    // Marking one point nominal and the run incomplete must produce the nominal note, that point's
    // nominal tag, the incomplete status and the stored failure text.
    QTest::newRow("nominal reference, incomplete run")
        << QStringLiteral("nominal")
        << QStringList{QStringLiteral("部分参考值为标称值，未测量。"), QStringLiteral("0.0000 标称"),
                       QStringLiteral("未完成"), QStringLiteral("校验第2点时通信中断")}
        << QStringList{};
    // With no events at all, the certificate must say there is no run and no verdict, and the
    // as-found error must not appear.
    QTest::newRow("no runs") << QStringLiteral("no runs")
                             << QStringList{QStringLiteral("本记录没有这项验证。"), QStringLiteral("没有验证数据"),
                                            QStringLiteral("未验证")}
                             << QStringList{QStringLiteral("+0.250")};
}

void TestCertificate::recordsStateSaysSo()
{
    QFETCH(QString, change);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    Record r = sampleRecord();
    // change names which part of the record to edit, and an empty change leaves the record as
    // built.
    if (change == QLatin1String("interrupted")) {
        r.interrupted = true;
    } else if (change == QLatin1String("corrected")) {
        r.correctedBy = QStringLiteral("0b7c5d7e-8d55-4d8b-9b51-1f0c2f3a9e77");
        r.correctedByOperator = QStringLiteral("王<五>");
        r.correctedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 15));
    } else if (change == QLatin1String("nominal")) {
        // Index 4 is the as-left run. JSON values are taken as copies, so the point, then the
        // array, then the event data are each written back in turn.
        Event &left = r.events[4];
        QJsonArray points = left.data.value(QStringLiteral("points")).toArray();
        QJsonObject first = points.at(0).toObject();
        first.insert(QStringLiteral("referenceSource"), QStringLiteral("nominal"));
        points.replace(0, first);
        left.data.insert(QStringLiteral("points"), points);
        left.data.insert(QStringLiteral("completed"), false);
        left.data.insert(QStringLiteral("failure"),
                         QStringLiteral("校验第2点时通信中断（调试器无应答），校验已停止，未完成。"));
        // The overall verdict is cleared to match an as-left run that did not complete.
        r.verdict = Verdict::None;
    } else if (change == QLatin1String("no runs")) {
        // With the events gone there is no run to report, and both verdicts are cleared to match.
        r.events.clear();
        r.verdict = Verdict::None;
        r.asFound = Verdict::None;
    }
    const certificate::Content c = chinese(r);
    QString text = print::certificateDocument(c)->toPlainText();
    // The plot's own words are drawn, not text of the document.
    text += c.section(QStringLiteral("plot"))->plot->emptyText;
    for (const QString &e : expected)
        QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral("\n") + text));
    for (const QString &a : absent)
        QVERIFY2(!text.contains(a), qPrintable(a));
}

void TestCertificate::jsonTwin()
{
    // The record is simulated, so the head's simulated flag must be true.
    const QJsonObject j = certificate::toJson(chinese(sampleRecord(true)));
    const QJsonObject head = j.value(QStringLiteral("certificate")).toObject();
    QCOMPARE(head.value(QStringLiteral("number")).toString(), kNumber);
    QCOMPARE(head.value(QStringLiteral("simulated")), QJsonValue(true));
    QCOMPARE(head.value(QStringLiteral("issued")).toString(), QStringLiteral("2026-03-03"));
    const QJsonObject item = j.value(QStringLiteral("item")).toObject();
    QCOMPARE(item.value(QStringLiteral("model")).toString(), QStringLiteral("VM-8KP"));
    QCOMPARE(item.value(QStringLiteral("productType")).toString(), QStringLiteral("压力类型"));
    const QJsonObject left =
        j.value(QStringLiteral("asLeft")).toObject().value(QStringLiteral("value")).toArray()[1].toObject();
    for (const char *key :
         {"percent", "direction", "reference", "measured", "error", "tolerance", "uncertainty", "tur", "verdict"})
        QVERIFY2(left.contains(QLatin1String(key)), key);
    // percent must be a JSON number, not formatted text.
    QVERIFY(left.value(QStringLiteral("percent")).isDouble());
    QCOMPARE(left.value(QStringLiteral("percent")).toDouble(), 25.0);
    QCOMPARE(left.value(QStringLiteral("uncertainty")).toDouble(), 0.025);
    QCOMPARE(left.value(QStringLiteral("tur")).toDouble(), 3.2);
    QCOMPARE(left.value(QStringLiteral("verdict")).toString(), QStringLiteral("pass"));
    // The tolerance is an object with its own bounds, and its upper bound is the stored 0.1.
    QCOMPARE(left.value(QStringLiteral("tolerance")).toObject().value(QStringLiteral("upper")).toDouble(), 0.1);
    const QJsonObject found =
        j.value(QStringLiteral("asFound")).toObject().value(QStringLiteral("value")).toArray()[0].toObject();
    // The old as-found run's missing uncertainty and TUR are JSON nulls where the text shows a
    // dash.
    QVERIFY(found.value(QStringLiteral("uncertainty")).isNull());
    QVERIFY(found.value(QStringLiteral("tur")).isNull());
    QCOMPARE(j.value(QStringLiteral("decisionRule")).toObject().value(QStringLiteral("rule")).toString(),
             QStringLiteral("non-binary"));
    QCOMPARE(j.value(QStringLiteral("environment")).toObject().value(QStringLiteral("temperature")).toDouble(), 22.5);
    QCOMPARE(j.value(QStringLiteral("references"))
                 .toObject()
                 .value(QStringLiteral("standards"))
                 .toArray()[0]
                 .toObject()
                 .value(QStringLiteral("serial"))
                 .toString(),
             QStringLiteral("PC-7781"));
    QCOMPARE(j.value(QStringLiteral("result")).toObject().value(QStringLiteral("verdict")).toString(),
             QStringLiteral("pass"));
}

void TestCertificate::everyPageCarriesNumberAndPageOfN_data()
{
    QTest::addColumn<bool>("simulated");
    QTest::addColumn<int>("points");
    // Five points keep the tables short, while 41 points force them across pages.
    QTest::newRow("measured, one page's worth of points") << false << 5;
    QTest::newRow("simulator, long tables") << true << 41;
}

void TestCertificate::everyPageCarriesNumberAndPageOfN()
{
    QFETCH(bool, simulated);
    QFETCH(int, points);
    // Each row writes its own file, named after its data tag.
    const QString path = dir_.filePath(QStringLiteral("pages-%1.pdf").arg(QTest::currentDataTag()));
    QString error;
    int pages = 0;
    // writePdf reports how many pages it laid out, and the extracted text must have exactly that
    // many.
    QVERIFY2(print::writePdf(chinese(sampleRecord(simulated, points)), path, &error, &pages), qPrintable(error));
    const QStringList text = pagesOf(path);
    if (text.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QCOMPARE(text.size(), pages);
    // With 41 points the certificate must spread over at least three pages.
    if (points > 20)
        QVERIFY(pages >= 3);
    for (int i = 0; i < pages; ++i) {
        const QString page = text[i];
        // Every page carries the certificate number and a page-of-total line whose numbers match
        // the page's place.
        QVERIFY2(page.contains(kNumber), qPrintable(QStringLiteral("page %1: %2").arg(i + 1).arg(page)));
        const QRegularExpressionMatch m = kPageOf.match(page);
        QVERIFY2(m.hasMatch(), qPrintable(page));
        QCOMPARE(m.captured(1).toInt(), i + 1);
        QCOMPARE(m.captured(2).toInt(), pages);
        // The mark of the simulator's data on every page, and only then.
        QCOMPARE(withoutBlanks(page).contains(QStringLiteral("实测")), simulated);
        // The end mark on the last page only.
        QCOMPARE(page.contains(QStringLiteral("证书结束")), i == pages - 1);
    }
    // Numbers stay whole in their cells.
    const QString all = text.join(QLatin1Char('\n'));
    // The as-left reading at 100 %, 150 + 0.02 × 1.5 = 150.03, must appear unbroken with four
    // decimals. The board id with its markup characters must appear unbroken too.
    QVERIFY2(all.contains(QStringLiteral("150.0300")), qPrintable(all));
    QVERIFY(all.contains(QStringLiteral("VM8KP-<42>&1")));
}

// The heading of the plot never stays behind at a page's foot, wherever
// the tables before it end.
void TestCertificate::plotHeadingStaysWithThePlot_data()
{
    QTest::addColumn<int>("points");
    // Odd counts from 9 to 21 make the tables end at different heights on the page.
    for (int points = 9; points <= 21; points += 2)
        QTest::addRow("%d points", points) << points;
}

void TestCertificate::plotHeadingStaysWithThePlot()
{
    QFETCH(int, points);
    const QString path = dir_.filePath(QStringLiteral("plot-%1.pdf").arg(points));
    QString error;
    QVERIFY2(print::writePdf(chinese(sampleRecord(false, points)), path, &error), qPrintable(error));
    const QStringList pages = pagesOf(path);
    if (pages.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    // Each index ends as the last page holding the heading or the axis label, and −1 means neither
    // was found.
    int headingPage = -1;
    int axisPage = -1;
    for (int i = 0; i < pages.size(); ++i) {
        if (pages[i].contains(QStringLiteral("误差图")))
            headingPage = i;
        if (pages[i].contains(QStringLiteral("测试点 (% 量程)")))
            axisPage = i;
    }
    QVERIFY(headingPage >= 0);
    // The heading must sit on the same page as the plot's axis label.
    QCOMPARE(headingPage, axisPage);
}

// An English certificate has no Chinese character but the names the
// record holds as written.
void TestCertificate::englishCertificateHasNoChinese()
{
    // The translator is parented to the test object, so it is freed with it.
    auto *translator = new QTranslator(this);
    // The .qm file is looked for in a translations folder beside the test binary.
    const QString file = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("translations/vm8kp_en.qm"));
    QVERIFY2(translator->load(file), qPrintable(file));
    // The translator is installed only around build, so the Content already holds English text
    // when it is written to PDF.
    QCoreApplication::installTranslator(translator);
    certificate::Options o = options();
    o.language = QStringLiteral("en");
    // A Latin operator name keeps the record's own names from adding any CJK character.
    const certificate::Content c = certificate::build(sampleRecord(true, 5, QStringLiteral("Wang")), o);
    QCoreApplication::removeTranslator(translator);
    const QString path = dir_.filePath(QStringLiteral("english.pdf"));
    QString error;
    QVERIFY2(print::writePdf(c, path, &error), qPrintable(error));
    const QStringList pages = pagesOf(path);
    if (pages.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    const QString text = pages.join(QLatin1Char('\n'));
    // The ranges cover CJK radicals, CJK punctuation, unified ideographs, compatibility ideographs
    // and full-width forms.
    static const QRegularExpression cjk(QStringLiteral(
        "[\\x{2E80}-\\x{2FDF}\\x{3000}-\\x{303F}\\x{3400}-\\x{9FFF}\\x{F900}-\\x{FAFF}\\x{FF00}-\\x{FFEF}]"));
    const QRegularExpressionMatch m = cjk.match(text);
    // On a match, the failure shows 80 characters around it.
    QVERIFY2(!m.hasMatch(), qPrintable(text.mid(std::max<qsizetype>(0, m.capturedStart() - 40), 80)));
    // The page-of-total line must appear in its English form.
    QVERIFY2(QRegularExpression(QStringLiteral("Page 1 of \\d")).match(text).hasMatch(), qPrintable(text.left(200)));
}

void TestCertificate::refusesUnwritablePath()
{
    // The missing subfolder is never created, so the file cannot be opened.
    const QString path = dir_.filePath(QStringLiteral("missing/cert.pdf"));
    QString error;
    QVERIFY(!print::writePdf(chinese(sampleRecord()), path, &error));
    // The error must name the file, and no file may be left behind.
    QVERIFY(error.contains(QStringLiteral("cert.pdf")));
    QVERIFY(!QFile::exists(path));
}

void TestCertificate::suggestedFileName()
{
    // The file name begins with a translated word, so it is built in the source language.
    const core::trtext::SourceLanguage zh;
    Record r = sampleRecord();
    r.header.boardId = QStringLiteral("A/B:C*?");
    // Each of /, :, * and ? becomes an underscore, one more underscore joins the id to the start
    // time written as digits, and the default extension is pdf.
    QCOMPARE(certificate::suggestedFileName(r), QStringLiteral("校准证书_A_B_C___20260302_090000.pdf"));
    QCOMPARE(certificate::suggestedFileName(r, QStringLiteral("json")),
             QStringLiteral("校准证书_A_B_C___20260302_090000.json"));
}

int main(int argc, char *argv[])
{
    // A QGuiApplication, not a core one, is created because laying out the document and writing
    // the PDF need the GUI side of Qt.
    QGuiApplication app(argc, argv);
    TestCertificate test;
    // qExec runs every private slot of the one test object with the command-line options.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_certificate.moc"
