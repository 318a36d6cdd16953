/*
 * Checks the parameter table that maps each named board field to an address, width and encoding.
 * It covers how bytes in a BoardImage become display text, how typed text or a list index becomes
 * a value or a Problem, the refusal text for each Problem, and the fixed orders for reading all,
 * writing all and applying. Every test reaches entries through the field helper by name, so an
 * unknown name stops the run through qFatal. The order tests compare the order lists against the
 * flags on the fields, so adding a field or flag without updating the matching order makes them
 * fail.
 */
#include "board/board_image.h"
#include "board/parameter_table.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <cstring>

namespace {

// Stops the whole run with qFatal when the name is unknown, so callers never dereference a null
// entry.
const core::params::Field &field(const char *name)
{
    const core::params::Field *f = core::params::findByName(QString::fromLatin1(name));
    if (!f)
        qFatal("no field %s", name);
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

    // Bytes are given in hex in the order they sit in the image, starting at the field's address.
    auto row = [](const char *name, const char *key, const char *hex, const char *text) {
        QTest::newRow(name) << QString::fromLatin1(key) << QByteArray::fromHex(hex) << QString::fromUtf8(text);
    };
    row("float 100", "cal_zero", "42C80000", "100");
    row("float 0.5", "cal_full", "3F000000", "0.5");
    row("float exponent", "output_full", "4B3C614E", "1.234568E+07");
    row("float 1E-05", "standard_3", "3727C5AC", "1E-05");
    row("float negative", "collected_5", "C0490FDB", "-3.141593");
    row("float NaN shows 0", "cutoff", "7FC00000", "0");
    // gain uses fixed four decimals instead of the general float text, so 1 shows as 1.0000.
    row("gain 1.0", "gain", "3F800000", "1.0000");
    // Milli fields are signed 16-bit values shown divided by 1000 with three decimals: 0x0FA0 is
    // 4000, shown as 4.000, and 0xFE0C is -500, shown as -0.500.
    row("milli 4", "limit_low", "0FA0", "4.000");
    row("milli -0.5", "dac_target_high", "FE0C", "-0.500");
    row("int16 -2", "dac_code_low", "FFFE", "-2");
    row("id 12345", "board_id", "00003039", "12345");
    row("id -1", "board_id", "FFFFFFFF", "-1");
    row("byte", "filter", "FF", "255");
    // A hidden box shows its stored code in decimal, so 0x14 shows as 20.
    row("hidden box code", "cal_unit", "14", "20");
    row("list index", "product_type", "01", "1");
    row("live raw", "live_adc", "47C35000", "100000");
    // The same bytes that drfloat shows as 123.456 show here as 123.5, so this field's text keeps
    // fewer digits.
    row("live normalised", "live_normalised", "42F6E979", "123.5");
}

void TestParameterTable::textFromImage()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const core::params::Field &f = field(key.toLatin1().constData());
    // Guards the data: each row must supply exactly the field's width in bytes.
    QCOMPARE(bytes.size(), f.width());
    core::BoardImage image;
    for (int i = 0; i < bytes.size(); ++i)
        image.setByte(f.address + i, quint8(bytes[i]));
    QCOMPARE(core::params::textFromImage(f, image), text);
}

void TestParameterTable::valueFromText_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("problem");
    QTest::addColumn<double>("value"); // integer, or the single as double

    const int ok = int(core::params::Problem::None);
    const int empty = int(core::params::Problem::Empty);
    const int nan = int(core::params::Problem::NotANumber);
    const int range = int(core::params::Problem::OutOfRange);
    const int none = int(core::params::Problem::NoSelection);
    auto row = [](const char *name, const char *key, const char *text, int problem, double value) {
        QTest::newRow(name) << QString::fromLatin1(key) << QString::fromUtf8(text) << problem << value;
    };
    // Milli text is multiplied by 1000 and rounded half to even into a signed 16-bit value. For
    // example, 20 gives 0x4E20 and 0.0025 gives 2, while 32.768 would be 32768, one past the top,
    // so it is out of range.
    row("milli 20", "limit_high", "20", ok, 0x4E20);
    row("milli 4", "limit_low", "4", ok, 0x0FA0);
    row("milli -0.5", "dac_target_low", "-0.5", ok, -500);
    row("milli half to even", "dac_target_low", "0.0025", ok, 2);
    row("milli lowest", "limit_low", "-32.768", ok, -32768);
    row("milli above", "limit_low", "32.768", range, 0);
    row("milli below", "limit_high", "-32.769", range, 0);
    // Byte fields accept 0 to 255 after rounding half to even, so 2.5 gives 2 and 3.5 gives 4;
    // empty or blank text is Empty, not NotANumber.
    row("byte top", "filter", "255", ok, 255);
    row("byte above", "filter", "256", range, 0);
    row("byte negative", "filter", "-1", range, 0);
    row("byte half to even down", "filter", "2.5", ok, 2);
    row("byte half to even up", "filter", "3.5", ok, 4);
    row("byte empty", "filter", "", empty, 0);
    row("byte blanks", "filter", "  ", empty, 0);
    row("not a number", "cal_zero", "abc", nan, 0);
    // The text must be a number as a whole; a numeric prefix followed by other characters is
    // refused as not a number.
    row("trailing junk", "dac_code_low", "12abc", nan, 0);
    row("int16 top", "dac_code_high", "32767", ok, 32767);
    row("int16 above", "dac_code_high", "32768", range, 0);
    row("int16 bottom", "dac_code_low", "-32768", ok, -32768);
    row("id top", "board_id", "2147483647", ok, 2147483647.0);
    row("id above", "board_id", "2147483648", range, 0);
    row("id -1", "board_id", "-1", ok, -1);
    row("float", "cal_full", "1.2345678", ok, double(1.2345678f));
    row("float exponent text", "output_full", "1.234568E+07", ok, double(1.234568e7f));
    // A value outside the single range is OutOfRange rather than becoming infinity.
    row("float beyond single", "output_zero", "1e39", range, 0);
    row("float empty", "gain", "", empty, 0);
    // Hidden boxes take the typed code as it is, including 255; empty text or -1 means nothing is
    // selected.
    row("hidden box code", "adc_gain", "7", ok, 7);
    row("hidden box keeps board code", "cal_unit", "255", ok, 255);
    row("hidden box empty", "adc_rate", "", none, 0);
    row("hidden box typed no item", "cal_unit", "-1", none, 0);
}

void TestParameterTable::valueFromText()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(int, problem);
    QFETCH(double, value);
    const core::params::Field &f = field(key.toLatin1().constData());
    const core::params::Conversion c = core::params::valueFromText(f, text);
    QCOMPARE(int(c.problem), problem);
    // ok() must agree with problem None, and value is only dereferenced once ok holds.
    QCOMPARE(c.ok(), problem == int(core::params::Problem::None));
    if (!c.ok())
        return;
    // Float fields carry the result in single, and every other encoding carries it in integer.
    if (f.encoding == core::params::Encoding::Float32)
        QCOMPARE(double(c.value->single), value);
    else
        QCOMPARE(double(c.value->integer), value);
}

void TestParameterTable::listIndexWithoutSelection()
{
    const core::params::Field &type = field("product_type");
    // A list index of -1 means no item is selected, while index 1 yields the integer 1.
    QCOMPARE(core::params::valueFromIndex(type, -1).problem, core::params::Problem::NoSelection);
    const core::params::Conversion c = core::params::valueFromIndex(type, 1);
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
    // Each message begins with the field's display label, quotes the refused text where there is
    // any, and for a range refusal gives the field's limits; milli limits appear in display units,
    // -32.768 ~ 32.767.
    row("not a number", "cal_zero", "abc", "校准零位: \"abc\" 不是有效的数值，未写入。");
    row("point", "collected_2", "x", "采集值(第2点): \"x\" 不是有效的数值，未写入。");
    row("milli range", "limit_low", "40", "限幅零位: \"40\" 超出范围（-32.768 ~ 32.767），未写入。");
    row("empty", "filter", "", "滤波系数: 没有填写数值，未写入。");
    row("no selection", "user_unit", "-1", "用户单位: 没有选择项目，未写入。");
}

void TestParameterTable::refusalNamesFieldAndText()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, message);
    const core::params::Field &f = field(key.toLatin1().constData());
    QCOMPARE(core::params::refusalMessage(f, text, core::params::valueFromText(f, text).problem), message);
}

// Every step's field must carry ReadAll. PairedList steps set a hidden box's separate list and are
// collected rather than counted; every other step fills one field, each field only once.
// Afterwards the filled set must equal exactly the fields flagged ReadAll.
void TestParameterTable::readOrderFillsEveryReadField()
{
    QSet<QString> filled;
    QStringList lists;
    for (const core::params::ReadStep &step : core::params::readAllOrder()) {
        const core::params::Field &f = field(step.name);
        QVERIFY2(f.has(core::params::ReadAll), step.name);
        if (step.target == core::params::FillTarget::PairedList) {
            QVERIFY(f.isHiddenBox());
            lists << core::params::listKey(f);
            continue;
        }
        QVERIFY2(!filled.contains(QString::fromLatin1(step.name)), step.name);
        filled.insert(QString::fromLatin1(step.name));
    }
    for (const core::params::Field &f : core::params::fields())
        QCOMPARE(filled.contains(QString::fromLatin1(f.name)), f.has(core::params::ReadAll));
    // The display-mode lists do not follow their boxes; read all sets them last.
    QCOMPARE(lists, (QStringList{"main_display_list", "secondary_display_list"}));

    // The handlers that derive values run before the board's own values land.
    auto position = [](const char *key) {
        // Index of the step that fills key's own control, skipping PairedList steps of the same
        // name; returns -1 when there is none.
        int i = 0;
        for (const core::params::ReadStep &step : core::params::readAllOrder()) {
            if (qstrcmp(step.name, key) == 0 && step.target == core::params::FillTarget::Control)
                return i;
            ++i;
        }
        return -1;
    };
    QVERIFY(position("product_type") < position("cal_unit"));
    QVERIFY(position("product_type") < position("user_unit"));
    QVERIFY(position("cal_full") < position("output_zero"));
    QVERIFY(position("point_count") < position("standard_1"));
}

// Parameter files, records and scripts key parameters by name: each is
// lower-case words joined by '_', used once, and finds its entry again.
void TestParameterTable::everyParameterHasItsOwnName()
{
    QSet<QString> seen;
    // The first word must start with a letter and later words may start with a digit; the pattern
    // allows no leading, trailing or doubled underscores.
    const QRegularExpression form(QStringLiteral("^[a-z][a-z0-9]*(_[a-z0-9]+)*$"));
    for (const core::params::Field &f : core::params::fields()) {
        const QString name = QString::fromLatin1(f.name);
        QVERIFY2(form.match(name).hasMatch(), qPrintable(name));
        QVERIFY2(!seen.contains(name), qPrintable(name));
        seen.insert(name);
        // Lookup by name returns this very entry, compared by address, so no second entry shares
        // the name.
        QCOMPARE(core::params::findByName(name), &f);
        // Format-1 files and older records find it by its old key.
        QCOMPARE(core::params::findByLegacyKey(QString::fromLatin1(f.legacyKey)), &f);
        // The saved-state key is the name itself.
        QCOMPARE(core::params::stateKey(f), name);
        // A hidden box's list has a key of its own; a list that is the
        // parameter's own control is kept under the name.
        const QString list = core::params::listKey(f);
        QCOMPARE(list == name, !f.isHiddenBox());
        if (f.isHiddenBox()) {
            QCOMPARE(list, name + QStringLiteral("_list"));
            // The list key must not match any parameter name, nor a name or list key already seen.
            QVERIFY2(!seen.contains(list) && !core::params::findByName(list), qPrintable(list));
            seen.insert(list);
        }
    }
    // An unknown name finds nothing, and the current name cal_zero is not accepted as a legacy
    // key.
    QCOMPARE(core::params::findByName(QStringLiteral("no_such_parameter")), nullptr);
    QCOMPARE(core::params::findByLegacyKey(QStringLiteral("cal_zero")), nullptr);
}

// Write-all must visit exactly these 43 addresses in this order, one step per WriteAll field.
void TestParameterTable::writeOrderIsTheBoardsTable()
{
    const QList<int> addresses{0x0C, 0x0E, 0x21, 0x35, 0x25, 0x39, 0x29, 0x3D, 0x2D, 0x41, 0x31, 0x45, 0x71, 0x4D, 0x49,
                               0x19, 0x1D, 0x75, 0x79, 0x7D, 0x8D, 0x03, 0x08, 0x09, 0x0A, 0x0B, 0x18, 0x15, 0x16, 0x17,
                               0x14, 0x82, 0x84, 0x86, 0x59, 0x5D, 0x51, 0x55, 0x8E, 0x88, 0x89, 0x94, 0x96};
    QList<int> written;
    QList<int> progress;
    QSet<QString> keys;
    for (const core::params::WriteStep &step : core::params::writeAllOrder()) {
        const core::params::Field &f = field(step.name);
        QVERIFY2(f.has(core::params::WriteAll), step.name);
        written << f.address;
        keys.insert(QString::fromLatin1(step.name));
        if (step.progressAfter >= 0)
            progress << written.size() << step.progressAfter;
    }
    QCOMPARE(written, addresses);
    // Pairs of step count and percentage: 30 after the 12th step, 50 after the 20th, and 100 after
    // the 31st, the 34th and the 43rd, which is the last.
    QCOMPARE(progress, (QList<int>{12, 30, 20, 50, 31, 100, 34, 100, 43, 100}));
    for (const core::params::Field &f : core::params::fields())
        QCOMPARE(keys.contains(QString::fromLatin1(f.name)), f.has(core::params::WriteAll));
    // The output mode is shown but never written.
    QVERIFY(!field("output_mode").has(core::params::WriteAll));
}

// Apply touches four byte fields, 0x08 to 0x0B, in address order, and each must be flagged Apply.
void TestParameterTable::applyOrderIsTheFourHardwareCodes()
{
    QList<int> addresses;
    for (const char *key : core::params::applyOrder()) {
        QVERIFY(field(key).has(core::params::Apply));
        QCOMPARE(field(key).encoding, core::params::Encoding::Byte);
        addresses << field(key).address;
    }
    QCOMPARE(addresses, (QList<int>{0x08, 0x09, 0x0A, 0x0B}));
}

QTEST_MAIN(TestParameterTable)
#include "tst_parameter_table.moc"
