/*
 * Drives the apply button for hardware parameters against the simulated board and checks the exact
 * request sequence, the bytes left in RAM and flash, the messages, and the button and timer state
 * afterwards. Each test picks the four codes with pickCodes or types one into its box, and may
 * turn calibration mode on first. It can install a simulator request hook that makes one request
 * fail, then clears the trace and clicks. Because the trace is cleared after the setup clicks,
 * requests() holds only the apply's own traffic.
 */
#include "support/app_fixture.h"
#include "support/wire_texts.h"

#include "ui/skins/button_colour.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {
using wire::kComputeEnable;
using wire::kEnterConfig;
using wire::kLinkTest;
using wire::kSave;

const QString kWriteFailed = QStringLiteral("写入数据出错了");
// Appended after a newline to the failure text when writes may have reached RAM but no save
// followed; the compute-enable row of mailboxNotTaken expects it as well.
const QString kNotSaved = QStringLiteral("部分参数可能已写入，但没有保存：板卡断电重启后仍为原来保存的参数。");
} // namespace

class TestHardwareParams : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { app_.reset(); }

    void applySendsTheFourCodes_data();
    void applySendsTheFourCodes();
    void applyStopsAtThirdWrite();
    void applyStopsWithoutBoard();
    void applyRefusesUnconvertibleCode();
    void mailboxNotTaken_data();
    void mailboxNotTaken();
    void reverseRange();

private:
    template <class T>
    T *w(const char *name)
    {
        return app_->find<T>(QString::fromLatin1(name));
    }
    QPushButton *button(const char *name) { return w<QPushButton>(name); }
    // Gain 64, rate 40Hz, current source 0.3mA, reference 1.5 V.
    void pickCodes();

    std::unique_ptr<AppFixture> app_;
};

void TestHardwareParams::init()
{
    app_ = std::make_unique<AppFixture>();
    app_->attachLink();
}

// Each index goes out unchanged as the data byte of its write, so 6, 4, 1 and 1 land at addresses
// 8 to 11 in applySendsTheFourCodes.
void TestHardwareParams::pickCodes()
{
    w<QComboBox>("ComboBox_pga")->setCurrentIndex(6);
    w<QComboBox>("ComboBox_odr")->setCurrentIndex(4);
    w<QComboBox>("ComboBox_si")->setCurrentIndex(1);
    w<QComboBox>("ComboBox_vref")->setCurrentIndex(1);
}

void TestHardwareParams::applySendsTheFourCodes_data()
{
    QTest::addColumn<bool>("calibrationMode");
    QTest::newRow("calibration mode off") << false;
    QTest::newRow("calibration mode on") << true;
}

void TestHardwareParams::applySendsTheFourCodes()
{
    QFETCH(bool, calibrationMode);
    // Calibration mode starts the ADC timer; after the apply it is running again only when the
    // apply ended with compute-enable.
    if (calibrationMode) {
        button("Command_jz_en")->click();
        QVERIFY(app_->ctx().timerAdc->isEnabled());
    }
    pickCodes();
    app_->clearTrace();

    button("Command_yjcs_en")->click();

    // Power-off, config entry and link test come before any write; the last request is
    // compute-enable in calibration mode and the save otherwise.
    QCOMPARE(app_->requests(),
             (QStringList{QStringLiteral("POWER_OFF!"), kEnterConfig, kLinkTest, QStringLiteral("OWIWA=8N=0D=6"),
                          QStringLiteral("OWIWA=9N=0D=4"), QStringLiteral("OWIWA=10N=0D=1"),
                          QStringLiteral("OWIWA=11N=0D=1"), calibrationMode ? kComputeEnable : kSave}));
    QCOMPARE(app_->ctx().timerAdc->isEnabled(), calibrationMode);
    QCOMPARE(app_->lastStatus(), calibrationMode ? QStringLiteral("计算使能。") : QStringLiteral("保存数据。"));
    QVERIFY(app_->statusTexts.contains(QStringLiteral("激活板卡。")));
    QVERIFY(button("Command_yjcs_en")->isEnabled());
    QVERIFY(app_->messages.isEmpty());
    const sim::Vm8kpBoard &board = app_->sim().board();
    QCOMPARE(board.ramByte(0x08), quint8(6));
    QCOMPARE(board.ramByte(0x0B), quint8(1));
    // RAM holds the new 6 either way, but flash at 0x08 takes it only when the save is sent; with
    // compute-enable it keeps the simulator's earlier 7.
    QCOMPARE(board.flashByte(0x08), quint8(calibrationMode ? 7 : 6));
}

void TestHardwareParams::applyStopsAtThirdWrite()
{
    button("Command_jz_en")->click();
    pickCodes();
    // The mailbox write is the first OWIW; the current source is the third code.
    app_->sim().setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
        // keywordIndex counts OWIW requests from 0, so after the mailbox, 8 and 9, index 3 is the
        // write to address 10.
        if (r.keyword == QLatin1String("OWIW") && r.keywordIndex == 3)
            return sim::HookAction::reply(QStringLiteral("ERR"));
        return std::nullopt;
    });
    app_->clearTrace();

    button("Command_yjcs_en")->click();

    QCOMPARE(app_->messages, QStringList{kWriteFailed + QLatin1Char('\n') + kNotSaved});
    // The refused write is the last request: the code for address 11 is never sent.
    QCOMPARE(app_->requests().last(), QStringLiteral("OWIWA=10N=0D=1"));
    const sim::Vm8kpBoard &board = app_->sim().board();
    QCOMPARE(board.ramByte(0x08), quint8(6));
    QCOMPARE(board.ramByte(0x09), quint8(4));
    // 0x0A keeps 0 and 0x0B keeps 3, the board's earlier values, while 8 and 9 already hold the
    // new codes in RAM.
    QCOMPARE(board.ramByte(0x0A), quint8(0));
    QCOMPARE(board.ramByte(0x0B), quint8(3));
    QCOMPARE(app_->sim().trace().count(kComputeEnable), 0);
    QCOMPARE(app_->sim().trace().count(kSave), 0);
    QVERIFY(button("Command_yjcs_en")->isEnabled());
    // The live timer stays stopped; the button keeps its colour.
    QVERIFY(!app_->ctx().timerAdc->isEnabled());
    QVERIFY(ui::isButtonGreen(button("Command_jz_en")));
}

void TestHardwareParams::applyStopsWithoutBoard()
{
    pickCodes();
    ui::setButtonGreen(button("Command_dac_jz"));
    app_->ctx().progress->setValue(30);
    app_->sim().setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
        // A read left unanswered here ends the apply with the trace at the link test, before any
        // write.
        if (r.text == QLatin1String("OWIRA=0N=3"))
            return sim::HookAction::withFault(sim::Fault::NoReply);
        return std::nullopt;
    });
    app_->clearTrace();

    button("Command_yjcs_en")->click();

    QCOMPARE(app_->messages, QStringList{QStringLiteral("无法读取板卡数据，请检查板卡接线。本次操作将停止执行。\n"
                                                        "板卡未改变：没有写入任何参数。")});
    QCOMPARE(app_->requests(), (QStringList{QStringLiteral("POWER_OFF!"), kEnterConfig, kLinkTest}));
    // The failed apply also clears the DAC button's green and zeroes the progress bar that was set
    // to 30 above.
    QVERIFY(!ui::isButtonGreen(button("Command_dac_jz")));
    QCOMPARE(app_->ctx().progress->value(), 0);
    QVERIFY(button("Command_yjcs_en")->isEnabled());
}

void TestHardwareParams::applyRefusesUnconvertibleCode()
{
    pickCodes();
    // A code no list item has stays in the box, and no byte holds it.
    w<QLineEdit>("Text_si")->setText(QStringLiteral("300"));
    app_->clearTrace();

    button("Command_yjcs_en")->click();

    // The range is checked on the box text: 300 is a number but lies outside 0 to 255.
    QCOMPARE(app_->messages, QStringList{QStringLiteral("恒 流 源: \"300\" 超出范围（0 ~ 255），未写入。")});
    // Refused before anything is sent: no code is left on the board unsaved.
    QVERIFY(app_->requests().isEmpty());
    QVERIFY(button("Command_yjcs_en")->isEnabled());
}

void TestHardwareParams::mailboxNotTaken_data()
{
    QTest::addColumn<bool>("calibrationMode");
    QTest::addColumn<QString>("refused"); // the mailbox word the board does not take
    QTest::addColumn<QString>("holds");   // what the message says the board holds
    QTest::newRow("EnterConfig") << false << QString(kEnterConfig) << QStringLiteral("板卡未改变：没有写入任何参数。");
    QTest::newRow("SaveParameters")
        << false << QString(kSave)
        << QStringLiteral("保存命令没有得到确认：板卡可能已保存新参数，也可能仍为原来保存的参数，请重新读取核对。");
    QTest::newRow("ComputeEnable") << true << QString(kComputeEnable) << kNotSaved;
}

// A mailbox command counts only when the tool answers "OK": otherwise the
// operation says "写入数据出错了" and shows no success text.
void TestHardwareParams::mailboxNotTaken()
{
    QFETCH(bool, calibrationMode);
    QFETCH(QString, refused);
    QFETCH(QString, holds);
    if (calibrationMode)
        button("Command_jz_en")->click();
    pickCodes();
    // Only the exact request text named by the row gets NOACK; every other request is answered as
    // usual.
    app_->sim().setRequestHook([refused](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.text == refused)
            return sim::HookAction::reply(QStringLiteral("NOACK"));
        return std::nullopt;
    });
    app_->clearTrace();

    button("Command_yjcs_en")->click();

    // The dialog joins failure and board state with a newline, the status bar with a space.
    QCOMPARE(app_->messages, QStringList{kWriteFailed + QLatin1Char('\n') + holds});
    QCOMPARE(app_->lastStatus(), kWriteFailed + QLatin1Char(' ') + holds);
    QVERIFY(!app_->statusTexts.contains(QStringLiteral("保存数据。")));
    QVERIFY(!app_->statusTexts.contains(QStringLiteral("计算使能。")));
    // Nothing is written after a refused EnterConfig (the link test still
    // tells a silent board apart); nothing follows a refused last command.
    if (refused == kEnterConfig)
        QCOMPARE(app_->requests(), (QStringList{QStringLiteral("POWER_OFF!"), kEnterConfig, kLinkTest}));
    else
        QCOMPARE(app_->requests().last(), refused);
    QVERIFY(!app_->ctx().timerAdc->isEnabled());
    QVERIFY(button("Command_yjcs_en")->isEnabled());
}

// The button swaps the low and high texts of the current range.
void TestHardwareParams::reverseRange()
{
    auto *low = w<QLineEdit>("Text_iul");
    auto *high = w<QLineEdit>("Text_iuh");
    low->setText(QStringLiteral("4"));
    high->setText(QStringLiteral("20"));
    button("Command_iulhb")->click();
    QCOMPARE(low->text(), QStringLiteral("20"));
    QCOMPARE(high->text(), QStringLiteral("4"));
    button("Command_iulhb")->click();
    QCOMPARE(low->text(), QStringLiteral("4"));
    QCOMPARE(high->text(), QStringLiteral("20"));
    // The texts move as they stand, and nothing is sent.
    high->setText(QStringLiteral("abc"));
    button("Command_iulhb")->click();
    QCOMPARE(low->text(), QStringLiteral("abc"));
    QCOMPARE(high->text(), QStringLiteral("4"));
    // An empty trace shows that the swap stays in the window.
    QCOMPARE(app_->sim().trace().size(), 0);
}

QTEST_MAIN(TestHardwareParams)
#include "tst_hardware_params.moc"
