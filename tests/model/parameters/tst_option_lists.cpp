/*
 * Checks how the window's option lists and the code boxes beside them follow each other, using
 * only the fixture's widgets and no board traffic. Typing a code into a box selects the list item
 * at that index, and picking an item writes its index back as text. A code without an item leaves
 * the list unselected while the box keeps it. The tests also cover the unit switch driven by the
 * type list, the limit enable, and the ID box, which refuses numbers outside the 32-bit signed
 * range by returning to the last text that converted.
 */
#include "support/app_fixture.h"

#include "board/board.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

class TestOptionLists : public QObject {
    Q_OBJECT
private slots:
    void init() { app_ = std::make_unique<AppFixture>(); }
    void cleanup() { app_.reset(); }

    void startsWithoutSelection();
    void boxSelectsItem_data();
    void boxSelectsItem();
    void pickingItemSetsBox_data();
    void pickingItemSetsBox();
    void displayBoxesDoNotMoveTheirLists();
    void codeWithoutItemIsKeptInTheBox();
    void typedUnitFollowsEveryChange();
    void temperatureTypeSelectsCelsius();
    void limitEnableSwitchesLimitBoxes();
    void idRangeTest_data();
    void idRangeTest();
    void idReturnsToTheLastConvertedId_data();
    void idReturnsToTheLastConvertedId();

private:
    QComboBox *list(const char *name) { return app_->find<QComboBox>(QString::fromLatin1(name)); }
    QLineEdit *box(const char *name) { return app_->find<QLineEdit>(QString::fromLatin1(name)); }
    std::unique_ptr<AppFixture> app_;
};

void TestOptionLists::startsWithoutSelection()
{
    // None of these lists has an item selected at start, and the ID box shows a placeholder of
    // dashes rather than a number.
    for (const char *name : {"ComboBox_pga", "ComboBox_fut", "ComboBox_type", "ComboBox_xfe", "ComboBox_pvmod"})
        QCOMPARE(list(name)->currentIndex(), -1);
    QCOMPARE(box("Text_pga")->text(), QString());
    QCOMPARE(box("Text_id")->text(), QStringLiteral("---------"));
    QVERIFY(app_->messages.isEmpty());
}

void TestOptionLists::boxSelectsItem_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("boxAfter");
    // clang-format off
    QTest::newRow("gain") << "Text_pga" << "ComboBox_pga" << "3" << "8" << "3";
    QTest::newRow("rate") << "Text_odr" << "ComboBox_odr" << "7" << "320Hz" << "7";
    QTest::newRow("reference") << "Text_vref" << "ComboBox_vref" << "3" << "2.4" << "3";
    QTest::newRow("user decimals auto") << "Text_udp" << "ComboBox_udp" << "5" << "自动" << "5";
    // User unit code 23 selects an item whose text is a single space.
    QTest::newRow("user unit") << "Text_unit" << "ComboBox_uut" << "23" << " " << "23";
    QTest::newRow("calibration unit") << "Text_funit" << "ComboBox_fut" << "2" << "Pa" << "2";
    // clang-format on
    // The list's echo writes the code back as the index.
    // clang-format off
    QTest::newRow("code as decimal text") << "Text_si" << "ComboBox_si" << "1.0" << "0.3mA" << "1";
    // clang-format on
}

void TestOptionLists::boxSelectsItem()
{
    QFETCH(QString, box);
    QFETCH(QString, list);
    QFETCH(QString, code);
    QFETCH(QString, item);
    QFETCH(QString, boxAfter);
    app_->find<QLineEdit>(box)->setText(code);
    QCOMPARE(app_->find<QComboBox>(list)->currentText(), item);
    QCOMPARE(app_->find<QLineEdit>(box)->text(), boxAfter);
}

void TestOptionLists::pickingItemSetsBox_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("box");
    QTest::newRow("gain 64") << "ComboBox_pga" << 6 << "Text_pga";
    QTest::newRow("factory decimals") << "ComboBox_fdp" << 4 << "Text_fdp";
    QTest::newRow("main display") << "ComboBox_pvmod" << 2 << "Text_pvmod";
    QTest::newRow("secondary display") << "ComboBox_svmod" << 1 << "Text_svmod";
    QTest::newRow("limit") << "ComboBox_xfe" << 1 << "Text_xf_en";
}

void TestOptionLists::pickingItemSetsBox()
{
    QFETCH(QString, list);
    QFETCH(int, index);
    QFETCH(QString, box);
    app_->find<QComboBox>(list)->setCurrentIndex(index);
    // Whatever the list, the box takes the picked index as decimal text.
    QCOMPARE(app_->find<QLineEdit>(box)->text(), QString::number(index));
}

void TestOptionLists::displayBoxesDoNotMoveTheirLists()
{
    // These two boxes drive nothing: their lists stay at -1, although indexes 2 and 1 exist, as
    // pickingItemSetsBox picks them.
    box("Text_pvmod")->setText(QStringLiteral("2"));
    box("Text_svmod")->setText(QStringLiteral("1"));
    QCOMPARE(list("ComboBox_pvmod")->currentIndex(), -1);
    QCOMPARE(list("ComboBox_svmod")->currentIndex(), -1);
}

void TestOptionLists::codeWithoutItemIsKeptInTheBox()
{
    list("ComboBox_fut")->setCurrentIndex(3);
    // 255 has no unit item, so the list drops its earlier pick of 3 to -1 instead of showing a
    // unit the box no longer holds.
    box("Text_funit")->setText(QStringLiteral("255"));
    QCOMPARE(list("ComboBox_fut")->currentIndex(), -1);
    QCOMPARE(box("Text_funit")->text(), QStringLiteral("255"));

    // The factory decimal list stops at code 4.
    box("Text_fdp")->setText(QStringLiteral("5"));
    QCOMPARE(list("ComboBox_fdp")->currentIndex(), -1);
    QCOMPARE(box("Text_fdp")->text(), QStringLiteral("5"));

    // Picking an item again takes over the box.
    list("ComboBox_fut")->setCurrentIndex(1);
    QCOMPARE(box("Text_funit")->text(), QStringLiteral("1"));
}

void TestOptionLists::typedUnitFollowsEveryChange()
{
    QComboBox *fut = list("ComboBox_fut");
    // Made editable so free text can be typed; each edit text is looked up as an item and its
    // index goes to the box.
    fut->setEditable(true);
    fut->setEditText(QStringLiteral("Pa"));
    QCOMPARE(box("Text_funit")->text(), QStringLiteral("2"));
    fut->setEditText(QStringLiteral("Pas"));
    // "Pas" matches no item, so the box gets -1.
    QCOMPARE(box("Text_funit")->text(), QStringLiteral("-1"));
    // The box's -1 does not wipe what the operator is typing.
    QCOMPARE(fut->currentText(), QStringLiteral("Pas"));
    fut->setEditText(QStringLiteral("bar"));
    QCOMPARE(box("Text_funit")->text(), QStringLiteral("3"));
}

void TestOptionLists::temperatureTypeSelectsCelsius()
{
    list("ComboBox_fut")->setCurrentIndex(2);
    list("ComboBox_uut")->setCurrentIndex(1);
    QComboBox *type = list("ComboBox_type");

    // Type index 1 forces both unit lists to ℃, whose code is 20, and puts 1 at 0x03 in the board
    // image without sending it.
    type->setCurrentIndex(1);
    QCOMPARE(list("ComboBox_fut")->currentText(), QStringLiteral("℃"));
    QCOMPARE(list("ComboBox_uut")->currentText(), QStringLiteral("℃"));
    QCOMPARE(box("Text_funit")->text(), QStringLiteral("20"));
    QCOMPARE(box("Text_unit")->text(), QStringLiteral("20"));
    QCOMPARE(app_->ctx().board->image().byte(0x03), quint8(1));

    list("ComboBox_fut")->setCurrentIndex(2);
    // Back at type 0, byte 0x03 follows to 0, but the units are not reset: fut shows Pa only
    // because it was picked again above, and uut stays ℃.
    type->setCurrentIndex(0);
    QCOMPARE(list("ComboBox_fut")->currentText(), QStringLiteral("Pa"));
    QCOMPARE(list("ComboBox_uut")->currentText(), QStringLiteral("℃"));
    QCOMPARE(app_->ctx().board->image().byte(0x03), quint8(0));
    // Nothing of this went to the board.
    QCOMPARE(app_->sim().trace().size(), 0);
}

void TestOptionLists::limitEnableSwitchesLimitBoxes()
{
    QLineEdit *low = box("Text_xfl");
    QLineEdit *high = box("Text_xfh");
    // Index 0 disables both limit boxes and index 1 enables them.
    list("ComboBox_xfe")->setCurrentIndex(0);
    QVERIFY(!low->isEnabled());
    QVERIFY(!high->isEnabled());
    list("ComboBox_xfe")->setCurrentIndex(1);
    QVERIFY(low->isEnabled());
    QVERIFY(high->isEnabled());
    // Read all fills the hidden box, which moves the list.
    box("Text_xf_en")->setText(QStringLiteral("0"));
    QCOMPARE(list("ComboBox_xfe")->currentIndex(), 0);
    QVERIFY(!low->isEnabled());
    QVERIFY(!high->isEnabled());
}

void TestOptionLists::idRangeTest_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("messages");
    // A typo returns the ID to the last text that fitted, never to 0, which
    // write all would store over the board's identity.
    // clang-format off
    QTest::newRow("above") << "3000000000" << "300000000" << 1;
    QTest::newRow("below") << "-3000000000" << "-300000000" << 1;
    // Both ends of the range are accepted and raise no message.
    QTest::newRow("top") << "2147483647" << "2147483647" << 0;
    QTest::newRow("bottom") << "-2147483648" << "-2147483648" << 0;
    // clang-format on
    // "3e" is no number yet: the ID goes back to "3", the last that converted.
    // clang-format off
    QTest::newRow("exponent above") << "3e9" << "3" << 1;
    // Text that is no number is kept without a message; only a number out of range is refused.
    QTest::newRow("no number") << "abc" << "abc" << 0;
    // clang-format on
}

void TestOptionLists::idRangeTest()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, messages);
    QLineEdit *id = box("Text_id");
    // Cleared so the returned text can only come from this row's own prefixes.
    id->clear();
    // Typed one character after the other, as the operator would.
    for (qsizetype n = 1; n <= typed.size(); ++n)
        id->setText(typed.left(n));
    QCOMPARE(id->text(), shown);
    // Each refused text gives one message; rows that fit give none.
    QCOMPARE(app_->messages.size(), messages);
    if (messages) {
        // The message names the field, what was typed and the range.
        const QString message = app_->messages.first();
        QVERIFY2(message.startsWith(QStringLiteral("数据超范围")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("ID: \"%1\"").arg(typed)), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("-2147483648 ~ 2147483647")), qPrintable(message));
    }
}

void TestOptionLists::idReturnsToTheLastConvertedId_data()
{
    QTest::addColumn<QStringList>("entered");
    QTest::addColumn<QString>("shown");
    // Each text entered whole (pasted, or filled by read all). A text that
    // write all would refuse is never where a refused ID returns to.
    QTest::newRow("abc, then above") << QStringList{"123", "abc", "3000000000"} << "123";
    QTest::newRow("nan, then above") << QStringList{"123", "nan", "1e10"} << "123";
    QTest::newRow("trailing text, then below") << QStringList{"77", "12abc", "-3000000000"} << "77";
    QTest::newRow("empty, then above") << QStringList{"5", "", "99999999999"} << "5";
    // Trailing text does not hide an out-of-range number: "99999999999x" is refused, while "12abc"
    // is kept.
    QTest::newRow("number with trailing text beyond range") << QStringList{"5", "99999999999x"} << "5";
    // "6" converted after "abc", so it is where the ID returns.
    QTest::newRow("converted last") << QStringList{"5", "abc", "6", "3000000000"} << "6";
}

void TestOptionLists::idReturnsToTheLastConvertedId()
{
    QFETCH(QStringList, entered);
    QFETCH(QString, shown);
    QLineEdit *id = box("Text_id");
    for (const QString &text : entered)
        id->setText(text);
    QCOMPARE(id->text(), shown);
    // Each row refuses exactly one text, so exactly one message is shown.
    QCOMPARE(app_->messages.size(), 1);
}

QTEST_MAIN(TestOptionLists)
#include "tst_option_lists.moc"
