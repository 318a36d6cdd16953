/*
 * Tests the parameter table. It checks conversion from board image bytes to text, conversion from
 * text back to values with the reason for each refusal and its message, and the order in which
 * read all fills fields. It also checks the order write all writes with its progress marks, the
 * apply order, and that every parameter name is well formed and unique. The data functions name
 * fields by key, and field() looks each key up, ending the run on a key the table does not have.
 */
#include "board/board_image.h"
#include "board/parameter_table.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <cstring>

namespace {

// qFatal stops the whole test program, so a mistyped key in a data row fails at once instead of
// dereferencing null.
const params::Field &field(const char *key)
{
    const params::Field *f = params::find(QString::fromLatin1(key));
    if (!f)
        qFatal("no field %s", key);
    return *f;
}

} // namespace

class TestParameterTable : public QObject {
    Q_OBJECT
private slots:
    void textFromImage_data();
    void textFromImage();
    void valueFromText_data();
    void valueFromText();
    void listIndexWithoutSelection();
    void refusalNamesFieldAndText_data();
    void refusalNamesFieldAndText();
    void readOrderFillsEveryReadField();
    void writeOrderIsTheBoardsTable();
    void applyOrderIsTheFourHardwareCodes();
    void everyParameterHasItsOwnName();
};

void TestParameterTable::textFromImage_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // The hex string becomes the raw bytes with QByteArray::fromHex, and the expected text is read
    // as UTF-8.
    auto row = [](const char *name, const char *key, const char *hex, const char *text) {
        QTest::newRow(name) << QString::fromLatin1(key) << QByteArray::fromHex(hex) << QString::fromUtf8(text);
    };
    row("float 100", "Text_dsl", "42C80000", "100");
    row("float 0.5", "Text_dsh", "3F000000", "0.5");
    row("float exponent", "Text_iuh", "4B3C614E", "1.234568E+07");
    row("float 1E-05", "Text_ds_2", "3727C5AC", "1E-05");
    row("float negative", "Text_cj_4", "C0490FDB", "-3.141593");
    // A NaN in a float field is shown as "0", not as "nan".
    row("float NaN shows 0", "Text_pingbi", "7FC00000", "0");
    // The gain shows four decimals, while the plain float rows show as many digits as they need.
    row("gain 1.0", "Text_gain", "3F800000", "1.0000");
    // Milli fields hold thousandths in two bytes: the same 0x0FA0 that valueFromText produces from
    // "4" shows as "4.000".
    row("milli 4", "Text_xfl", "0FA0", "4.000");
    row("milli -0.5", "Text_dbsh", "FE0C", "-0.500");
    row("int16 -2", "Text_ADACL", "FFFE", "-2");
    row("id 12345", "Text_id", "00003039", "12345");
    // The id is signed, so four 0xFF bytes show as -1.
    row("id -1", "Text_id", "FFFFFFFF", "-1");
    row("byte", "Text_lvbo", "FF", "255");
    // The hidden box field shows its code byte in decimal, so 0x14 shows as 20.
    row("hidden box code", "Text_funit", "14", "20");
    row("list index", "ComboBox_type", "01", "1");
    row("live raw", "Text_adc", "47C35000", "100000");
    row("live normalised", "Text_gyh", "42F6E979", "123.5");
}

void TestParameterTable::textFromImage()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const params::Field &f = field(key.toLatin1().constData());
    // Guards the data row: a row shorter or longer than the field would leave bytes unset or write
    // into the next address.
    QCOMPARE(bytes.size(), f.width());
    BoardImage image;
    // The first byte of the hex goes to the field's address and each following byte to the next
    // address up.
    for (int i = 0; i < bytes.size(); ++i)
        image.setByte(f.address + i, quint8(bytes[i]));
    QCOMPARE(params::textFromImage(f, image), text);
}

void TestParameterTable::valueFromText_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("problem");
    // The value column holds the integer for integer encodings, or the single widened to double
    // for Float32.
    QTest::addColumn<double>("value"); // integer, or the single as double

    const int ok = int(params::Problem::None);
    const int empty = int(params::Problem::Empty);
    const int nan = int(params::Problem::NotANumber);
    const int range = int(params::Problem::OutOfRange);
    const int none = int(params::Problem::NoSelection);
    auto row = [](const char *name, const char *key, const char *text, int problem, double value) {
        QTest::newRow(name) << QString::fromLatin1(key) << QString::fromUtf8(text) << problem << value;
    };
    row("milli 20", "Text_xfh", "20", ok, 0x4E20);
    row("milli 4", "Text_xfl", "4", ok, 0x0FA0);
    row("milli -0.5", "Text_dbsl", "-0.5", ok, -500);
    // 0.0025 is 2.5 thousandths, and rounding half to even gives 2.
    row("milli half to even", "Text_dbsl", "0.0025", ok, 2);
    // The milli range is -32.768 to 32.767 (the int16 range in thousandths), so 32.768, which is
    // 32768 thousandths, is refused.
    row("milli lowest", "Text_xfl", "-32.768", ok, -32768);
    row("milli above", "Text_xfl", "32.768", range, 0);
    row("milli below", "Text_xfh", "-32.769", range, 0);
    row("byte top", "Text_lvbo", "255", ok, 255);
    row("byte above", "Text_lvbo", "256", range, 0);
    row("byte negative", "Text_lvbo", "-1", range, 0);
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    row("byte half to even down", "Text_lvbo", "2.5", ok, 2);
    row("byte half to even up", "Text_lvbo", "3.5", ok, 4);
    row("byte empty", "Text_lvbo", "", empty, 0);
    // A text of only blanks counts as empty, not as "not a number".
    row("byte blanks", "Text_lvbo", "  ", empty, 0);
    row("not a number", "Text_dsl", "abc", nan, 0);
    // The whole text must parse; a number followed by other characters is refused.
    row("trailing junk", "Text_ADACL", "12abc", nan, 0);
    row("int16 top", "Text_ADACH", "32767", ok, 32767);
    row("int16 above", "Text_ADACH", "32768", range, 0);
    row("int16 bottom", "Text_ADACL", "-32768", ok, -32768);
    row("id top", "Text_id", "2147483647", ok, 2147483647.0);
    row("id above", "Text_id", "2147483648", range, 0);
    row("id -1", "Text_id", "-1", ok, -1);
    // The expected value is rounded to float first, because the field stores a single.
    row("float", "Text_dsh", "1.2345678", ok, double(1.2345678f));
    row("float exponent text", "Text_iuh", "1.234568E+07", ok, double(1.234568e7f));
    // 1e39 is larger than the largest single, about 3.4e38, so it is out of range.
    row("float beyond single", "Text_iul", "1e39", range, 0);
    row("float empty", "Text_gain", "", empty, 0);
    row("hidden box code", "Text_pga", "7", ok, 7);
    row("hidden box keeps board code", "Text_funit", "255", ok, 255);
    // For a hidden box, an empty text or -1 is reported as NoSelection, not as Empty.
    row("hidden box empty", "Text_odr", "", none, 0);
    row("hidden box typed no item", "Text_funit", "-1", none, 0);
}

void TestParameterTable::valueFromText()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(int, problem);
    QFETCH(double, value);
    const params::Field &f = field(key.toLatin1().constData());
    const params::Conversion c = params::valueFromText(f, text);
    QCOMPARE(int(c.problem), problem);
    // ok() must be true exactly when the problem is None.
    QCOMPARE(c.ok(), problem == int(params::Problem::None));
    if (!c.ok())
        return;
    // The encoding chooses which member of the value to compare.
    if (f.encoding == params::Encoding::Float32)
        QCOMPARE(double(c.value->single), value);
    else
        QCOMPARE(double(c.value->integer), value);
}

void TestParameterTable::listIndexWithoutSelection()
{
    const params::Field &type = field("ComboBox_type");
    // Index -1 stands for a list with nothing selected.
    QCOMPARE(params::valueFromIndex(type, -1).problem, params::Problem::NoSelection);
    const params::Conversion c = params::valueFromIndex(type, 1);
    QVERIFY(c.ok());
    QCOMPARE(c.value->integer, 1);
}

void TestParameterTable::refusalNamesFieldAndText_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    auto row = [](const char *name, const char *key, const char *text, const char *message) {
        QTest::newRow(name) << QString::fromLatin1(key) << QString::fromUtf8(text) << QString::fromUtf8(message);
    };
    // Each message names the field by its label, quotes the text the operator entered and gives
    // the reason; the range row also states the limits.
    row("not a number", "Text_dsl", "abc", "校准零位: \"abc\" 不是有效的数值，未写入。");
    row("point", "Text_cj_1", "x", "采集值(第2点): \"x\" 不是有效的数值，未写入。");
    row("milli range", "Text_xfl", "40", "限幅零位: \"40\" 超出范围（-32.768 ~ 32.767），未写入。");
    row("empty", "Text_lvbo", "", "滤波系数: 没有填写数值，未写入。");
    row("no selection", "Text_unit", "-1", "用户单位: 没有选择项目，未写入。");
}

void TestParameterTable::refusalNamesFieldAndText()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, message);
    const params::Field &f = field(key.toLatin1().constData());
    QCOMPARE(params::refusalMessage(f, text, params::valueFromText(f, text).problem), message);
}

void TestParameterTable::readOrderFillsEveryReadField()
{
    QSet<QString> filled;
    QStringList lists;
    // Each read step must be a ReadAll field. Paired-list steps are collected apart and do not
    // count as filling their field.
    for (const params::ReadStep &step : params::readAllOrder()) {
        const params::Field &f = field(step.key);
        QVERIFY2(f.has(params::ReadAll), step.key);
        if (step.target == params::FillTarget::PairedList) {
            QVERIFY(f.list);
            lists << QString::fromLatin1(f.list);
            continue;
        }
        // A field filled by two control steps fails here.
        QVERIFY2(!filled.contains(QString::fromLatin1(step.key)), step.key);
        filled.insert(QString::fromLatin1(step.key));
    }
    // The filled set must equal the set of ReadAll fields exactly: none missing, none extra.
    for (const params::Field &f : params::fields())
        QCOMPARE(filled.contains(QString::fromLatin1(f.key)), f.has(params::ReadAll));
    // The display-mode lists do not follow their boxes; read all sets them last.
    QCOMPARE(lists, (QStringList{"ComboBox_pvmod", "ComboBox_svmod"}));

    // The handlers that derive values run before the board's own values land.
    auto position = [](const char *key) {
        // The position is counted over all steps, paired-list steps included, and is -1 when the
        // key has no control step.
        int i = 0;
        for (const params::ReadStep &step : params::readAllOrder()) {
            if (qstrcmp(step.key, key) == 0 && step.target == params::FillTarget::Control)
                return i;
            ++i;
        }
        return -1;
    };
    // These pairs must be filled in this order.
    QVERIFY(position("ComboBox_type") < position("Text_funit"));
    QVERIFY(position("ComboBox_type") < position("Text_unit"));
    QVERIFY(position("Text_dsh") < position("Text_iul"));
    QVERIFY(position("ComboBox_num") < position("Text_ds_0"));
}

// Parameter files, records and scripts key parameters by name: each is
// lower-case words joined by '_', used once, and finds its entry again.
void TestParameterTable::everyParameterHasItsOwnName()
{
    QSet<QString> seen;
    // Names start with a lower-case letter and use single underscores between lower-case or digit
    // segments: "a_b1" matches, while "a__b", "_a" and "a_" do not.
    const QRegularExpression form(QStringLiteral("^[a-z][a-z0-9]*(_[a-z0-9]+)*$"));
    for (const params::Field &f : params::fields()) {
        const QString name = QString::fromLatin1(f.name);
        QVERIFY2(form.match(name).hasMatch(), qPrintable(name));
        QVERIFY2(!seen.contains(name), qPrintable(name));
        seen.insert(name);
        // The lookup must return the address of this same table entry.
        QCOMPARE(params::findByName(name), &f);
    }
    // An unknown name gives nullptr.
    QCOMPARE(params::findByName(QStringLiteral("no_such_parameter")), nullptr);
}

void TestParameterTable::writeOrderIsTheBoardsTable()
{
    // The expected sequence of board addresses in the order written, which is not sorted.
    const QList<int> addresses{0x0C, 0x0E, 0x21, 0x35, 0x25, 0x39, 0x29, 0x3D, 0x2D, 0x41, 0x31, 0x45,
                               0x71, 0x4D, 0x49, 0x19, 0x1D, 0x75, 0x79, 0x7D,
                               0x8D, 0x03, 0x08, 0x09, 0x0A, 0x0B, 0x18, 0x15, 0x16, 0x17, 0x14,
                               0x82, 0x84, 0x86,
                               0x59, 0x5D, 0x51, 0x55, 0x8E, 0x88, 0x89, 0x94, 0x96};
    QList<int> written;
    QList<int> progress;
    QSet<QString> keys;
    for (const params::WriteStep &step : params::writeAllOrder()) {
        const params::Field &f = field(step.key);
        QVERIFY2(f.has(params::WriteAll), step.key);
        written << f.address;
        keys.insert(QString::fromLatin1(step.key));
        // Steps with progressAfter of zero or more add a pair: the number of writes done so far,
        // then the percent.
        if (step.progressAfter >= 0)
            progress << written.size() << step.progressAfter;
    }
    QCOMPARE(written, addresses);
    // This reads as 30 % after 12 writes, 50 % after 30, and 100 % after 31, 34 and 43.
    QCOMPARE(progress, (QList<int>{12, 30, 20, 50, 31, 100, 34, 100, 43, 100}));
    // The written keys must be exactly the WriteAll fields.
    for (const params::Field &f : params::fields())
        QCOMPARE(keys.contains(QString::fromLatin1(f.key)), f.has(params::WriteAll));
    // The output mode is shown but never written.
    QVERIFY(!field("ComboBox_outmod").has(params::WriteAll));
}

void TestParameterTable::applyOrderIsTheFourHardwareCodes()
{
    QList<int> addresses;
    // Each apply key must be an Apply field encoded as a byte, and the four addresses must come in
    // this order.
    for (const char *key : params::applyOrder()) {
        QVERIFY(field(key).has(params::Apply));
        QCOMPARE(field(key).encoding, params::Encoding::Byte);
        addresses << field(key).address;
    }
    QCOMPARE(addresses, (QList<int>{0x08, 0x09, 0x0A, 0x0B}));
}

QTEST_MAIN(TestParameterTable)
#include "tst_parameter_table.moc"
