#include "support/app_fixture.h"
#include "support/wire_texts.h"

#include "ui_raw_memory_page.h"
#include "ui_transmitter_page.h"

#include "model/board_model.h"
#include "model/calibration/dac_calibration.h"
#include "model/link/operation_runner.h"
#include "sim/vm8kp_board.h"
#include "tool_link/tool_exchange.h"
#include "ui/skins/button_colour.h"

#include <QProgressBar>
#include <QtTest>

#include <memory>

namespace {

using wire::kDacMode;
using wire::kEnterConfig;
using wire::kLeaveConfig;
using wire::kLinkTest;
using wire::kPowerOff;
using wire::kSave;

QString codeWrite(int code)
{
    return QStringLiteral("OWIWA=254N=1D=%1E=%2").arg(code >> 8).arg(code & 0xFF);
}

QString int16Write(int address, int value)
{
    const auto bits = quint16(qint16(value));
    return QStringLiteral("OWIWA=%1N=1D=%2E=%3").arg(address).arg(bits >> 8).arg(bits & 0xFF);
}

} // namespace

class TestDacCalibration : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void calibratesAndViewsOutput_data();
    void calibratesAndViewsOutput();
    void linkTestFailure();
    void unusableMeasurement_data();
    void unusableMeasurement();
    void failedCodeWriteStopsBeforeSave_data();
    void failedCodeWriteStopsBeforeSave();
    void refusesBadInputBeforeSending_data();
    void refusesBadInputBeforeSending();
    void typedTargetsAreWhatTheWindowShows_data();
    void typedTargetsAreWhatTheWindowShows();
    void asksFirstAndEndsAtNormalOutput_data();
    void asksFirstAndEndsAtNormalOutput();
    void manualDacButtons();

private:
    void calibrate() { ui().Command_dac_jz->click(); }
    Ui::TransmitterPage &ui() { return *fx->ctx().transmitterUi; }
    QString ammeter() { return fx->ctx().exchange->Comm_Send(QStringLiteral("A_ADP"), 400); }

    std::unique_ptr<AppFixture> fx;
};

void TestDacCalibration::init()
{
    fx = std::make_unique<AppFixture>();
    fx->attachLink();
    ui().Text_dbsl->setText(QStringLiteral("4.000"));
    ui().Text_dbsh->setText(QStringLiteral("20.000"));
    fx->clearTrace();
}

void TestDacCalibration::cleanup()
{
    fx.reset();
}

void TestDacCalibration::calibratesAndViewsOutput_data()
{
    QTest::addColumn<double>("currentAt5000");
    QTest::addColumn<double>("currentAt19000");
    QTest::addColumn<QString>("targetL");
    QTest::addColumn<QString>("targetH");
    QTest::addColumn<int>("bsl");
    QTest::addColumn<int>("bsh");

    // clang-format off
    QTest::newRow("line 4.1..20.3 mA") << 4.100 << 20.300 << "4.000" << "20.000" << 4914 << 18741;
    QTest::newRow("weak DAC") << 3.200 << 17.900 << "4.000" << "20.000" << 5762 << 21000;
    QTest::newRow("other targets") << 4.100 << 20.300 << "3.800" << "20.500" << 4741 << 19173;
    // clang-format on
}

// The whole calibration: the board's own line is measured at two codes,
// BSL/BSH are written twice and saved, and "输出查看" then puts the target
// currents on the loop.
void TestDacCalibration::calibratesAndViewsOutput()
{
    QFETCH(double, currentAt5000);
    QFETCH(double, currentAt19000);
    QFETCH(QString, targetL);
    QFETCH(QString, targetH);
    QFETCH(int, bsl);
    QFETCH(int, bsh);

    fx->sim().board().setDacLine({5000, currentAt5000, 19000, currentAt19000});
    ui().Text_dbsl->setText(targetL);
    ui().Text_dbsh->setText(targetH);
    ui().Frame9->setEnabled(true);
    const qint64 sleptBefore = fx->ctx().wait->sleptMs();

    calibrate();

    const QStringList expected{
        kPowerOff,
        kEnterConfig,
        kLinkTest,
        kDacMode,
        codeWrite(5000),
        QStringLiteral("A_ADP"),
        codeWrite(19000),
        QStringLiteral("A_ADP"),
        int16Write(12, bsl),
        int16Write(14, bsh),
        int16Write(12, bsl),
        int16Write(14, bsh),
        kSave,
        kLeaveConfig,
    };
    QCOMPARE(fx->requests(), expected);
    QVERIFY(fx->messages.isEmpty());
    QCOMPARE(fx->questions.size(), 1);
    // 100 + 35 ms into configuration mode, 1800 and 2000 ms of settling.
    QCOMPARE(fx->ctx().wait->sleptMs() - sleptBefore, qint64(3935));

    QCOMPARE(ui().Text_ADACL->text(), QString::number(bsl));
    QCOMPARE(ui().Text_ADACH->text(), QString::number(bsh));
    QCOMPARE(ui().Text_AMP->text(), QString::number(currentAt19000, 'f', 3));
    QVERIFY(ui::isButtonGreen(ui().Command_dac_jz));
    QCOMPARE(fx->ctx().progress->value(), 0);
    QVERIFY(!ui().Frame9->isEnabled());
    QCOMPARE(fx->sim().board().flashByte(12), quint8(bsl >> 8));
    QCOMPARE(fx->sim().board().flashByte(13), quint8(bsl & 0xFF));
    QCOMPARE(fx->sim().board().flashByte(14), quint8(bsh >> 8));
    QCOMPARE(fx->sim().board().flashByte(15), quint8(bsh & 0xFF));
    // Success is said only once the board has saved the codes.
    const QStringList steps{
        QStringLiteral("激活板卡。"),
        QStringLiteral("读取数据。"),
        QStringLiteral("写入零位DAC值。"),
        QStringLiteral("写入满度DAC值。"),
        QStringLiteral("计算校准值。"),
        QStringLiteral("保存数据。"),
        QStringLiteral("当前板卡DAC基准电流校准成功。"),
    };
    int at = 0;
    for (const QString &status : std::as_const(fx->statusTexts)) {
        if (at < steps.size() && status == steps.at(at))
            ++at;
    }
    QCOMPARE(at, int(steps.size()));
    QCOMPARE(fx->lastStatus(), QStringLiteral("当前板卡DAC基准电流校准成功。"));

    // "输出查看": the loop carries the targets, as the tool's ammeter sees them.
    fx->clearTrace();
    ui().Command_adacl->click();
    QCOMPARE(fx->requests(), (QStringList{kPowerOff, kEnterConfig, kDacMode, codeWrite(bsl)}));
    QVERIFY(qAbs(ammeter().toDouble() - targetL.toDouble()) <= 0.01);
    ui().Command_adach->click();
    QVERIFY(qAbs(ammeter().toDouble() - targetH.toDouble()) <= 0.01);
}

void TestDacCalibration::linkTestFailure()
{
    ui::setButtonGreen(ui().Command_dac_jz);
    ui().Text_ADACL->setText(QStringLiteral("4914"));
    fx->sim().faults().set(sim::Fault::BoardAbsent);

    calibrate();

    QCOMPARE(fx->messages, QStringList{QStringLiteral("无法读取板卡数据，请检查板卡接线。本次操作将停止执行。")});
    QCOMPARE(fx->requests(), (QStringList{kPowerOff, kEnterConfig, kLinkTest}));
    QVERIFY(!ui::isButtonGreen(ui().Command_dac_jz));
    QCOMPARE(fx->ctx().progress->value(), 0);
    QCOMPARE(ui().Text_ADACL->text(), QStringLiteral("4914"));
}

void TestDacCalibration::unusableMeasurement_data()
{
    QTest::addColumn<QString>("firstReply"); // empty: the ammeter's own reading
    QTest::addColumn<double>("currentAt19000");
    QTest::addColumn<QString>("targetL");
    QTest::addColumn<QStringList>("shown"); // what the message must quote
    QTest::addColumn<bool>("measured");     // whether the codes were put on the DAC

    QTest::newRow("ammeter not calibrated") << "ERR CAL" << 20.300 << "4.000" << QStringList{"ERR CAL"} << true;
    QTest::newRow("loop current does not change")
        << "" << 4.100 << "4.000" << QStringList{"4.100 mA", "4.100 mA"} << true;
    // 0.001 mA over 14000 codes: 20 mA would need a code beyond 16 bits.
    QTest::newRow("codes beyond 16 bits") << "" << 4.101 << "4.000" << QStringList{"4.100", "4.101"} << true;
    QTest::newRow("no target current") << "" << 20.300 << "" << QStringList{"电流L"} << false;
}

// A measurement that gives no usable line writes nothing: the board keeps
// its codes, and the colours are those of a failed link test.
void TestDacCalibration::unusableMeasurement()
{
    QFETCH(QString, firstReply);
    QFETCH(double, currentAt19000);
    QFETCH(QString, targetL);
    QFETCH(QStringList, shown);
    QFETCH(bool, measured);

    fx->sim().board().setDacLine({5000, 4.100, 19000, currentAt19000});
    if (!firstReply.isEmpty()) {
        fx->sim().setRequestHook([firstReply](const sim::Request &r) -> std::optional<sim::HookAction> {
            if (r.keyword == QLatin1String("A_ADP") && r.keywordIndex == 0)
                return sim::HookAction::reply(firstReply);
            return std::nullopt;
        });
    }
    ui().Text_dbsl->setText(targetL);
    ui().Text_ADACL->setText(QStringLiteral("1111"));
    ui().Text_ADACH->setText(QStringLiteral("2222"));
    const auto flashBefore = fx->sim().board().flash();

    calibrate();

    QCOMPARE(fx->messages.size(), 1);
    for (const QString &part : shown)
        QVERIFY2(fx->messages.first().contains(part), qPrintable(fx->messages.first()));
    QCOMPARE(fx->sim().trace().count(QStringLiteral("A_ADP")), measured ? 2 : 0);
    if (!measured)
        QVERIFY(fx->requests().isEmpty());
    QCOMPARE(fx->sim().trace().count(QStringLiteral("OWIWA=12N")), 0);
    QCOMPARE(fx->sim().trace().count(QStringLiteral("OWIWA=14N")), 0);
    QCOMPARE(fx->sim().trace().count(kSave), 0);
    QVERIFY(fx->sim().board().flash() == flashBefore);
    QCOMPARE(ui().Text_ADACL->text(), QStringLiteral("1111"));
    QCOMPARE(ui().Text_ADACH->text(), QStringLiteral("2222"));
    QVERIFY(!ui::isButtonGreen(ui().Command_dac_jz));
    QCOMPARE(fx->ctx().progress->value(), 0);
}

void TestDacCalibration::failedCodeWriteStopsBeforeSave_data()
{
    QTest::addColumn<int>("failingWrite"); // 0..3: BSL, BSH, BSL again, BSH again; 4: the save
    QTest::newRow("first BSL") << 0;
    QTest::newRow("first BSH") << 1;
    QTest::newRow("second BSH") << 3;
    QTest::newRow("save") << 4;
}

// A code write or a save the board does not take ends the calibration with
// "写入数据出错了": the codes stay in their fields for write all, and
// nothing looks like success.
void TestDacCalibration::failedCodeWriteStopsBeforeSave()
{
    QFETCH(int, failingWrite);

    auto seen = std::make_shared<int>(0);
    fx->sim().setRequestHook([seen, failingWrite](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.text.startsWith(QLatin1String("OWIWA=12N=")) || r.text.startsWith(QLatin1String("OWIWA=14N="))
            || r.text == kSave) {
            if ((*seen)++ == failingWrite)
                return sim::HookAction::reply(QStringLiteral("ERR"));
        }
        return std::nullopt;
    });

    calibrate();

    QCOMPARE(fx->messages, QStringList{QStringLiteral("写入数据出错了")});
    // Nothing after the refused write, but the way back to normal output.
    QCOMPARE(*seen, failingWrite + 1);
    QCOMPARE(fx->requests().last(), kLeaveConfig);
    QVERIFY(!fx->sim().board().inDacMode());
    QCOMPARE(fx->sim().board().commandCount(sim::Vm8kpBoard::Command::SaveParameters), 0);
    QCOMPARE(ui().Text_ADACL->text(), QStringLiteral("4914"));
    QCOMPARE(ui().Text_ADACH->text(), QStringLiteral("18741"));
    QVERIFY(!fx->statusTexts.contains(QStringLiteral("当前板卡DAC基准电流校准成功。")));
    QCOMPARE(fx->lastStatus(), QStringLiteral("写入数据出错了"));
    QVERIFY(!ui::isButtonGreen(ui().Command_dac_jz));
    QCOMPARE(fx->ctx().progress->value(), 0);
}

void TestDacCalibration::refusesBadInputBeforeSending_data()
{
    QTest::addColumn<QString>("targetL");
    QTest::addColumn<QString>("targetH");
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::newRow("number with more after it") << "12abc" << "20" << "电流L: \"12abc\" 不是有效的数值，未写入。";
    QTest::newRow("beyond the board's field") << "4" << "40"
                                              << "电流H: \"40\" 超出范围（-32.768 ~ 32.767），未写入。";
    QTest::newRow("both") << "" << "x" << "电流L: 没有填写数值，未写入。\n电流H: \"x\" 不是有效的数值，未写入。";
    QTest::newRow("not a number") << "nan" << "20" << "电流L: \"nan\" 不是有效的数值，未写入。";
    QTest::newRow("below the board's field") << "-40" << "20"
                                             << "电流L: \"-40\" 超出范围（-32.768 ~ 32.767），未写入。";
    QTest::newRow("L above H") << "25" << "4" << "电流L（25.000 mA）必须小于电流H（4.000 mA），未校准。";
    QTest::newRow("L equal to H") << "4" << "4" << "电流L（4.000 mA）必须小于电流H（4.000 mA），未校准。";
    // clang-format on
    // Equal as the fields store them, in thousandths of a milliampere.
    // clang-format off
    QTest::newRow("equal as stored") << "4.0001" << "4.0004"
                                     << "电流L（4.000 mA）必须小于电流H（4.000 mA），未校准。";
    // clang-format on
}

// The targets are checked before the 4 s measurement, by the rule write all
// stores them with; nothing is sent for a refused target.
void TestDacCalibration::refusesBadInputBeforeSending()
{
    QFETCH(QString, targetL);
    QFETCH(QString, targetH);
    QFETCH(QString, message);
    // The check the command line runs before it connects.
    QStringList refusals;
    QVERIFY(!model::DacCalibration::checkTargets(targetL, targetH, &refusals));
    QCOMPARE(refusals.join(QLatin1Char('\n')), message);

    ui().Text_dbsl->setText(targetL);
    ui().Text_dbsh->setText(targetH);
    calibrate();
    QCOMPARE(fx->messages, QStringList{message});
    QVERIFY(fx->requests().isEmpty());
    QVERIFY(fx->questions.isEmpty());
}

void TestDacCalibration::typedTargetsAreWhatTheWindowShows_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QString>("shownL"); // "电流L" and "电流H" afterwards
    QTest::addColumn<QString>("shownH");
    QTest::addColumn<QString>("refusal"); // empty: calibrated
    QTest::addColumn<int>("bsl");
    QTest::addColumn<int>("bsh");

    // The fields show 4.000 and 20.000 already: they keep their texts.
    // clang-format off
    QTest::newRow("the fields' targets") << 4.0 << 20.0 << "4.000" << "20.000" << "" << 4914 << 18741;
    QTest::newRow("other targets") << 3.8 << 20.5 << "3.8" << "20.5" << "" << 4741 << 19173;
    QTest::newRow("L above H") << 25.0 << 4.0 << "25" << "4"
                               << "电流L（25.000 mA）必须小于电流H（4.000 mA），未校准。" << 0 << 0;
    QTest::newRow("beyond the board's field") << 4.0 << 40.0 << "4.000" << "40"
                                              << "电流H: \"40\" 超出范围（-32.768 ~ 32.767），未写入。" << 0 << 0;
    QTest::newRow("not a number") << qQNaN() << 20.0 << "nan" << "20.000"
                                  << "电流L: \"nan\" 不是有效的数值，未写入。" << 0 << 0;
    // clang-format on
}

// Targets given as numbers (the command line's) go into the fields the
// window shows, and the calibration is the window's own: the same codes for
// the same line, the same refusals with nothing sent.
void TestDacCalibration::typedTargetsAreWhatTheWindowShows()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QString, shownL);
    QFETCH(QString, shownH);
    QFETCH(QString, refusal);
    QFETCH(int, bsl);
    QFETCH(int, bsh);

    fx->sim().board().setDacLine({5000, 4.100, 19000, 20.300});
    model::BoardModel &m = *fx->ctx().model;
    bool done = false;
    m.runner().run([&] { done = m.dac().calibrate({low, high}, model::DacCalibration::Consent::Given); });

    QCOMPARE(ui().Text_dbsl->text(), shownL);
    QCOMPARE(ui().Text_dbsh->text(), shownH);
    QCOMPARE(done, refusal.isEmpty());
    // The command is the consent: nothing is asked.
    QVERIFY(fx->questions.isEmpty());
    if (!refusal.isEmpty()) {
        QCOMPARE(fx->messages, QStringList{refusal});
        QVERIFY(fx->requests().isEmpty());
        return;
    }
    QVERIFY(fx->messages.isEmpty());
    QCOMPARE(ui().Text_ADACL->text(), QString::number(bsl));
    QCOMPARE(ui().Text_ADACH->text(), QString::number(bsh));
    QVERIFY(fx->requests().contains(kSave));
}

void TestDacCalibration::asksFirstAndEndsAtNormalOutput_data()
{
    QTest::addColumn<bool>("modeOn");   // calibration mode on before
    QTest::addColumn<bool>("agreed");   // the answer to the question
    QTest::addColumn<QString>("fault"); // "", "ammeter", "save", "leave" (the board ignores LeaveConfig)
    QTest::addColumn<bool>("saved");

    QTest::newRow("declined") << false << false << "" << false;
    QTest::newRow("declined in calibration mode") << true << false << "" << false;
    QTest::newRow("saved") << false << true << "" << true;
    QTest::newRow("saved, calibration mode was on") << true << true << "" << true;
    QTest::newRow("ammeter unusable, calibration mode was on") << true << true << "ammeter" << false;
    QTest::newRow("save refused") << false << true << "save" << false;
    QTest::newRow("saved, board stays in DAC mode") << false << true << "leave" << true;
}

// The calibration drives the board's output and saves codes: it asks first.
// Afterwards, whatever happened, the loop follows the board's measurement
// again instead of holding the last calibration code (about 20 mA), and a
// calibration mode that ended is named.
void TestDacCalibration::asksFirstAndEndsAtNormalOutput()
{
    QFETCH(bool, modeOn);
    QFETCH(bool, agreed);
    QFETCH(QString, fault);
    QFETCH(bool, saved);

    sim::Vm8kpBoard &board = fx->sim().board();
    if (modeOn) {
        ui().Command_jz_en->click();
        QVERIFY(fx->ctx().calibration->isOn());
    }
    fx->sim().setRequestHook([fault](const sim::Request &r) -> std::optional<sim::HookAction> {
        if ((fault == QLatin1String("ammeter") && r.keyword == QLatin1String("A_ADP"))
            || (fault == QLatin1String("save") && r.text == kSave)
            || (fault == QLatin1String("leave") && r.text == kLeaveConfig))
            return sim::HookAction::reply(QStringLiteral("ERR"));
        return std::nullopt;
    });
    fx->questionAnswer = agreed;
    fx->clearTrace();
    fx->statusTexts.clear();

    calibrate();

    QCOMPARE(fx->questions.size(), 1);
    const QString question = fx->questions.first();
    QVERIFY2(question.contains(QStringLiteral("驱动板卡的输出电流")) && question.contains(QStringLiteral("BSL、BSH"))
                 && question.contains(QStringLiteral("保存到板卡")),
             qPrintable(question));
    QCOMPARE(question.contains(QStringLiteral("校准使能将关闭。")), modeOn);
    QCOMPARE(board.commandCount(sim::Vm8kpBoard::Command::SaveParameters), saved ? 1 : 0);
    if (!agreed) {
        QVERIFY(fx->requests().isEmpty());
        QCOMPARE(fx->ctx().calibration->isOn(), modeOn);
        QCOMPARE(fx->lastStatus(), QStringLiteral("DAC自动校准未开始，未写入板卡。"));
        return;
    }
    QVERIFY(fx->requests().contains(kDacMode));
    QCOMPARE(fx->requests().last(), kLeaveConfig);
    QVERIFY(!fx->ctx().calibration->isOn());
    const QString modeNote = QStringLiteral("校准使能已关闭。");
    const QString stuckNote = QStringLiteral("板卡未确认退出DAC模式");
    if (fault == QLatin1String("leave")) {
        // Saved, but the board did not take the way back: the operator is
        // told that the loop may still carry a calibration code.
        QVERIFY(board.inDacMode());
        QCOMPARE(fx->messages.size(), 1);
        QVERIFY2(fx->messages.first().contains(stuckNote), qPrintable(fx->messages.first()));
        return;
    }
    QVERIFY(!board.inDacMode());
    // The loop carries the measurement (50 % of the range: 12 mA), not code 19000.
    QVERIFY2(qAbs(board.loopCurrentMa() - 20.3) > 1.0, qPrintable(QString::number(board.loopCurrentMa())));
    QVERIFY(!fx->lastStatus().contains(stuckNote));
    QCOMPARE(fx->lastStatus().endsWith(modeNote), modeOn);
    if (saved) {
        QVERIFY(fx->messages.isEmpty());
        QVERIFY(fx->lastStatus().startsWith(QStringLiteral("当前板卡DAC基准电流校准成功。")));
    } else {
        QCOMPARE(fx->messages.size(), 1);
        QCOMPARE(fx->messages.first().endsWith(modeNote), modeOn);
    }
}

void TestDacCalibration::manualDacButtons()
{
    Ui::RawMemoryPage &raw = *fx->ctx().rawUi;
    raw.Command_dac->click();
    raw.Command_l->click();
    raw.Text_dacH->setText(QStringLiteral("18786.5")); // halves to even
    raw.Command_h->click();
    QCOMPARE(fx->requests(), (QStringList{kDacMode, codeWrite(3762), codeWrite(18786)}));

    // A code without a 16-bit form, or no code at all, is refused: the
    // register never gets the lower bits of some other number.
    fx->clearTrace();
    raw.Text_dacH->setText(QStringLiteral("99999999999"));
    raw.Command_h->click();
    ui().Text_ADACL->clear();
    ui().Command_adacl->click();
    QVERIFY(fx->requests().isEmpty());
    QCOMPARE(fx->messages, (QStringList{QStringLiteral("DAC: \"99999999999\" 超出范围（-32768 ~ 65535），未写入。"),
                                        QStringLiteral("BSL: 没有填写数值，未写入。")}));
}

QTEST_MAIN(TestDacCalibration)
#include "tst_dac_calibration.moc"
