#include "support/app_fixture.h"

#include "ui_transmitter_page.h"

#include "board/board_image.h"
#include "board/parameter_table.h"
#include "sim/board_map.h"
#include "text/number_text.h"
#include "tool_link/tool_exchange.h"
#include "ui/window/control_map.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

#include <cstring>

namespace {

// The sensor of this board: a pressure cell for 0..100 kPa whose signal
// lies well away from the default board's (0.8 mV at 0 kPa, 9.3 mV at 100).
double sensorMillivolts(double kPa)
{
    return 0.8 + 0.085 * kPa;
}

// An uncalibrated board: no DAC codes, no range, no points, no
// normalisation pair, the front end at gain 1 and 3 V.
QByteArray blankBoard()
{
    sim::Vm8kpBoard::Memory m = sim::Vm8kpBoard::defaultFlash();
    std::fill(m.begin() + sim::addr::kBsl, m.begin() + sim::addr::kBsh + 2, quint8(0));
    std::fill(m.begin() + sim::addr::kCalZero, m.begin() + sim::addr::kNormRawHigh + 4, quint8(0));
    m[sim::addr::kGainCode] = 0;
    m[sim::addr::kVrefCode] = 0;
    m[sim::addr::kPointCount] = 1;
    return QByteArray(reinterpret_cast<const char *>(m.data()), int(m.size()));
}

} // namespace

class TestWorkflow : public QObject {
    Q_OBJECT
private slots:
    void operatorCalibratesABoard();

private:
    void applyPressure(double kPa);
    QString ammeter() { return fx->ctx().exchange->Comm_Send(QStringLiteral("A_ADP"), 400); }
    Ui::TransmitterPage &ui() { return *fx->ctx().transmitterUi; }
    void checkFlashHoldsWindow();

    AppFixture *fx = nullptr;
};

void TestWorkflow::applyPressure(double kPa)
{
    fx->sim().board().setInputMillivolts(sensorMillivolts(kPa));
    // One live tick, as Timer_adc would run it.
    fx->ctx().timerAdc->fire();
}

// Every value write all stores is on the board's flash as the window shows it.
void TestWorkflow::checkFlashHoldsWindow()
{
    core::BoardImage flash;
    for (int a = 0; a < core::BoardImage::kSize; ++a)
        flash.setByte(a, fx->sim().board().flashByte(a));
    int checked = 0;
    for (const core::params::Field &field : core::params::fields()) {
        if (!field.has(core::params::WriteAll))
            continue;
        const QString key = ui::controlName(core::params::stateKey(field));
        core::params::Conversion shown;
        if (field.form == core::params::TextForm::ListIndex) {
            auto *list = fx->find<QComboBox>(key);
            QVERIFY2(list, field.name);
            shown = core::params::valueFromIndex(field, list->currentIndex());
        } else {
            auto *box = fx->find<QLineEdit>(key);
            QVERIFY2(box, field.name);
            shown = core::params::valueFromText(field, box->text());
        }
        QVERIFY2(shown.ok(), field.name);
        const core::params::Conversion stored = field.form == core::params::TextForm::ListIndex
                                                    ? core::params::valueFromIndex(
                                                        field, core::params::indexFromImage(field, flash))
                                                    : core::params::valueFromText(
                                                        field, core::params::textFromImage(field, flash));
        QVERIFY2(stored.ok(), field.name);
        QVERIFY2(stored.value->integer == shown.value->integer && stored.value->single == shown.value->single,
                 qPrintable(key + QStringLiteral(": flash ") + core::params::textFromImage(field, flash)));
        ++checked;
    }
    QVERIFY(checked > 40);
}

// Steps 1 to 7 of the transmitter page and write all, on a blank board with
// a moving input; after a power cycle the board measures the input.
void TestWorkflow::operatorCalibratesABoard()
{
    AppFixture fixture;
    fx = &fixture;
    sim::Vm8kpBoard &board = fixture.sim().board();
    QVERIFY(board.loadFlash(blankBoard()));
    board.setDacLine({5000, 3.950, 19000, 19.880});
    applyPressure(0);

    // Step 1: find the port and connect to the tool.
    QVERIFY(fixture.connectThroughButtons());
    ui().Command_read_all->click();
    QCOMPARE(ui().Text_ADACL->text(), QStringLiteral("0"));
    QCOMPARE(ui().Text_dbsl->text(), QStringLiteral("4.000"));
    QCOMPARE(ui().Text_dbsh->text(), QStringLiteral("20.000"));

    // Step 2: the DAC base current; "输出查看" shows the targets.
    ui().Command_dac_jz->click();
    QCOMPARE(fixture.lastStatus(), QStringLiteral("当前板卡DAC基准电流校准成功。"));
    ui().Command_adacl->click();
    QVERIFY2(qAbs(ammeter().toDouble() - 4.0) <= 0.01, qPrintable(ammeter()));
    ui().Command_adach->click();
    QVERIFY2(qAbs(ammeter().toDouble() - 20.0) <= 0.01, qPrintable(ammeter()));

    // Step 3: the ADC front end, gain 128 at 2.4 V.
    ui().ComboBox_pga->setCurrentIndex(7);
    ui().ComboBox_vref->setCurrentIndex(3);
    ui().Command_yjcs_en->click();
    QCOMPARE(board.ramByte(sim::addr::kGainCode), quint8(7));
    QCOMPARE(board.ramByte(sim::addr::kVrefCode), quint8(3));

    // Steps 4 and 5: the calibration range, which the output range follows.
    ui().ComboBox_fdp->setCurrentIndex(2); // "000.00"
    ui().Text_dsl->setText(QStringLiteral("0"));
    ui().Text_dsh->setText(QStringLiteral("100"));
    QCOMPARE(ui().Text_iul->text(), QStringLiteral("0"));
    QCOMPARE(ui().Text_iuh->text(), QStringLiteral("100"));

    // Step 7: three points, then calibration mode.
    ui().ComboBox_type->setCurrentIndex(0);
    ui().ComboBox_num->setCurrentIndex(2);
    QCOMPARE(ui().Text_ds_2->text(), QStringLiteral("100.000"));
    ui().Command_jz_en->click();
    QVERIFY(fixture.ctx().timerAdc->isEnabled());
    QVERIFY(ui().Frame9->isEnabled());

    // Step 7.2: the normalisation pair, zero and full scale.
    ui().Text_gyhdsl->setText(QStringLiteral("0"));
    ui().Text_gyhdsh->setText(QStringLiteral("100000"));
    applyPressure(0);
    ui().Command_gyh_cjl->click();
    applyPressure(100);
    ui().Command_gyh_cjh->click();
    QVERIFY(fixture.messages.isEmpty());

    // Step 7.1: one point at each standard value, the input moving along.
    QPushButton *const collect[] = {ui().Command_cj_0, ui().Command_cj_1, ui().Command_cj_2};
    QLineEdit *const collected[] = {ui().Text_cj_0, ui().Text_cj_1, ui().Text_cj_2};
    const double pressures[] = {0, 50, 100};
    // The reading has just moved: each collect waits (the default answer)
    // until it settles, and stores the mean of the settled readings.
    for (int i = 0; i < 3; ++i) {
        applyPressure(pressures[i]);
        collect[i]->click();
        QCOMPARE(fixture.statusTexts.mid(fixture.statusTexts.size() - 2, 1), QStringList{QStringLiteral("计算使能。")});
        QVERIFY2(
            fixture.lastStatus().startsWith(QStringLiteral("采集%1：已写入 %2（").arg(i + 1).arg(collected[i]->text())),
            qPrintable(fixture.lastStatus()));
    }
    // The standard values reach the board with write all.

    // Write all, then the board is switched off and on.
    ui().Command_write_all->click();
    QVERIFY2(fixture.messages.isEmpty(), qPrintable(fixture.messages.join(QLatin1Char('\n'))));
    QCOMPARE(fixture.lastStatus(), QStringLiteral("写入并校验完毕。"));
    board.powerCycle();
    checkFlashHoldsWindow();

    // The saved board measures the input and drives the loop by itself.
    ui().Command_jz_en->click();
    QVERIFY(fixture.ctx().timerAdc->isEnabled());
    for (double kPa : {0.0, 12.5, 50.0, 73.3, 100.0}) {
        applyPressure(kPa);
        QVERIFY2(qAbs(core::numtext::leadingNumber(ui().Text_dsp->text()) - kPa) <= 0.01,
                 qPrintable(QStringLiteral("%1 kPa shown as %2").arg(kPa).arg(ui().Text_dsp->text())));
        const double loop = ammeter().toDouble();
        QVERIFY2(qAbs(loop - (4 + 0.16 * kPa)) <= 0.01,
                 qPrintable(QStringLiteral("%1 kPa gives %2 mA").arg(kPa).arg(loop)));
    }
    QVERIFY(fixture.messages.isEmpty());
    fx = nullptr;
}

QTEST_MAIN(TestWorkflow)
#include "tst_workflow_e2e.moc"
