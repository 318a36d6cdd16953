/*
 * Drives the transmitter page through an AppFixture with a simulated board, checking the point
 * count, the division of standard values over the range, and the collect buttons for the points
 * and for the normalisation pair. Collect tests first switch calibration mode on with
 * calibrationModeOn, which leaves a live reading in Text_gyh and an empty trace. Expected wire
 * text is built from a float's bytes by floatWrite and floatReply, and failures are forced by a
 * request hook that makes the simulator refuse writes or drop reads. Checks cover the requests
 * sent, the board's RAM, field texts, messages, status texts and the live timer's pause.
 */
#include "support/app_fixture.h"
#include "support/wire_texts.h"

#include "ui_transmitter_page.h"

#include "tool_link/wait_service.h"

#include <QEvent>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

using wire::kComputeEnable;

// Builds the request a float write should send: the float's bit pattern split into four bytes,
// most significant first, in decimal as D, E, F and G. For 1.0f (bits 0x3F800000) at address 57
// this gives OWIWA=57N=3D=63E=128F=0G=0.
QString floatWrite(int address, float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return QStringLiteral("OWIWA=%1N=3D=%2E=%3F=%4G=%5")
        .arg(address)
        .arg(bits >> 24)
        .arg((bits >> 16) & 0xFF)
        .arg((bits >> 8) & 0xFF)
        .arg(bits & 0xFF);
}

QString floatReply(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return QStringLiteral("%1 %2 %3 %4")
        .arg(bits >> 24)
        .arg((bits >> 16) & 0xFF)
        .arg((bits >> 8) & 0xFF)
        .arg(bits & 0xFF);
}

} // namespace

class TestPointsNormalisation : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pointCount_data();
    void pointCount();
    void divisionFollowsRange_data();
    void divisionFollowsRange();
    void pt100Tooltip();

    void nothingOutsideCalibrationMode();
    void collectPoint();
    void collectPointFailures_data();
    void collectPointFailures();

    void normalisationPair();
    void normalisationFailures_data();
    void normalisationFailures();

private:
    Ui::TransmitterPage &ui() { return *fx->ctx().transmitterUi; }
    QStringList standardTexts();
    QList<bool> rowsEnabled();
    void calibrationModeOn();

    std::unique_ptr<AppFixture> fx;
};

void TestPointsNormalisation::init()
{
    // QtTest calls init and cleanup around each test function and each data row, so no row sees
    // another row's fixture.
    fx = std::make_unique<AppFixture>();
    fx->attachLink();
    // These collects come before the live readings fill the stability
    // window: the operator stores the latest reading, as shown (waiting for
    // stability is the collect stability test's subject).
    fx->choiceAnswer = 1;
}

void TestPointsNormalisation::cleanup()
{
    fx.reset();
}

QStringList TestPointsNormalisation::standardTexts()
{
    return {ui().Text_ds_0->text(), ui().Text_ds_1->text(), ui().Text_ds_2->text(), ui().Text_ds_3->text(),
            ui().Text_ds_4->text()};
}

// One entry per point row, true when its standard field, collect field and collect button are all
// enabled; a row with mixed states yields an empty list, which never equals a five-entry
// expectation.
QList<bool> TestPointsNormalisation::rowsEnabled()
{
    QList<bool> rows;
    QWidget *const fields[5][3] = {{ui().Text_ds_0, ui().Text_cj_0, ui().Command_cj_0},
                                   {ui().Text_ds_1, ui().Text_cj_1, ui().Command_cj_1},
                                   {ui().Text_ds_2, ui().Text_cj_2, ui().Command_cj_2},
                                   {ui().Text_ds_3, ui().Text_cj_3, ui().Command_cj_3},
                                   {ui().Text_ds_4, ui().Text_cj_4, ui().Command_cj_4}};
    for (auto &row : fields) {
        const bool on = row[0]->isEnabled();
        // A row is usable or not as a whole.
        if (row[1]->isEnabled() != on || row[2]->isEnabled() != on)
            return {};
        rows << on;
    }
    return rows;
}

// Firing the live timer once fills Text_gyh with a reading to collect; clearing the trace
// afterwards leaves only the requests of the test's own click.
void TestPointsNormalisation::calibrationModeOn()
{
    ui().Command_jz_en->click();
    QVERIFY(fx->ctx().timerAdc->isEnabled());
    fx->ctx().timerAdc->fire();
    fx->clearTrace();
}

// ---- Points and division ------------------------------------------------------

void TestPointsNormalisation::pointCount_data()
{
    // List index i stands for i + 1 points, and at least two are kept: choosing "1" or clearing
    // the selection lands on index 1 with two rows enabled.
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QList<bool>>("rows");
    QTest::newRow("\"1\" ends on \"2\"") << 0 << 1 << QList<bool>{true, true, false, false, false};
    QTest::newRow("\"3\"") << 2 << 2 << QList<bool>{true, true, true, false, false};
    QTest::newRow("\"5\"") << 4 << 4 << QList<bool>{true, true, true, true, true};
    QTest::newRow("selection taken away") << -1 << 1 << QList<bool>{true, true, false, false, false};
}

void TestPointsNormalisation::pointCount()
{
    QFETCH(int, chosen);
    QFETCH(int, selected);
    QFETCH(QList<bool>, rows);
    // Index 3 first makes the next change a real one in every row, since no row chooses 3.
    ui().ComboBox_num->setCurrentIndex(3);
    ui().ComboBox_num->setCurrentIndex(chosen);
    QCOMPARE(ui().ComboBox_num->currentIndex(), selected);
    QCOMPARE(rowsEnabled(), rows);

    // "均分点" does the same.
    ui().ComboBox_num->setCurrentIndex(3);
    // The list shows a count whose handler has not run.
    fx->model().form().setIndex(QStringLiteral("point_count"), chosen, model::FormState::Change::Quiet);
    // After the click the list shows the form's count rather than the 3 it showed, so the button
    // goes by point_count in the form state and sets the list from it.
    ui().Command_jfd->click();
    QCOMPARE(ui().ComboBox_num->currentIndex(), selected);
    QCOMPARE(rowsEnabled(), rows);
    QVERIFY(fx->requests().isEmpty());
}

void TestPointsNormalisation::divisionFollowsRange_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count"); // list index; -1: nothing chosen yet
    QTest::addColumn<QString>("zero");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QStringList>("standard");

    // clang-format off
    QTest::newRow("pressure 0..10, three points")
        << 0 << 2 << "0" << "10" << QStringList{"0.000", "5.000", "10.000", "15.000", "20.000"};
    // With nothing chosen the division uses two points, so the pressure step is 10 / 1 = 10,
    // against 10 / 2 = 5 with three points; the step carries on past the range through all five
    // fields.
    QTest::newRow("no count chosen: two points")
        << 0 << -1 << "0" << "10" << QStringList{"0.000", "10.000", "20.000", "30.000", "40.000"};
    // Here the steps grow from 51.57 to 54.12 along the range, so the temperature division is not
    // even in degrees; in the 0..5 row, with a step below 2.5 ohm, the values are an even 5 / 4 =
    // 1.25 apart.
    QTest::newRow("temperature 0..100, three points")
        << 1 << 2 << "0" << "100" << QStringList{"0.0256", "51.592", "103.9691", "157.1963", "211.3164"};
    QTest::newRow("temperature, step below 2.5 ohm")
        << 1 << 4 << "0" << "5" << QStringList{"0.000", "1.250", "2.500", "3.750", "5.000"};
    QTest::newRow("temperature, no count chosen")
        << 1 << -1 << "0" << "100" << QStringList{"0.0256", "103.9691", "211.3164", "322.4256", "437.7221"};
    // clang-format on
}

// The standard values follow every change of the range, and the output
// range follows the calibration range.
void TestPointsNormalisation::divisionFollowsRange()
{
    QFETCH(int, type);
    QFETCH(int, count);
    QFETCH(QString, zero);
    QFETCH(QString, full);
    QFETCH(QStringList, standard);

    ui().ComboBox_type->setCurrentIndex(type);
    if (count >= 0)
        ui().ComboBox_num->setCurrentIndex(count);
    // Text_iul starts as 7, a value no range here uses, so the checks below see it replaced by the
    // range's zero.
    ui().Text_iul->setText(QStringLiteral("7"));
    ui().Text_dsl->setText(zero);
    ui().Text_dsh->setText(full);

    QCOMPARE(standardTexts(), standard);
    QCOMPARE(ui().Text_iul->text(), zero);
    QCOMPARE(ui().Text_iuh->text(), full);
    QVERIFY(fx->requests().isEmpty());
}

void TestPointsNormalisation::pt100Tooltip()
{
    // Three points keep row 2 enabled, and the tooltip is cleared so only what the Enter event
    // sets is compared.
    ui().ComboBox_num->setCurrentIndex(2);
    ui().Text_ds_2->setText(QStringLiteral("100.000"));
    ui().Text_ds_2->setToolTip(QString());
    QEvent enter(QEvent::Enter);

    ui().ComboBox_type->setCurrentIndex(0);
    QCoreApplication::sendEvent(ui().Text_ds_2, &enter);
    QCOMPARE(ui().Text_ds_2->toolTip(), QString());

    ui().ComboBox_type->setCurrentIndex(1);
    QCoreApplication::sendEvent(ui().Text_ds_2, &enter);
    // 138.5055 is the standard Pt100 resistance in ohm at 100 °C; the pressure type left the
    // tooltip empty.
    QCOMPARE(ui().Text_ds_2->toolTip(), QStringLiteral("138.5055"));
}

// ---- Collecting ---------------------------------------------------------------

void TestPointsNormalisation::nothingOutsideCalibrationMode()
{
    // All five rows are enabled and Text_gyh holds a number, so there is something to collect;
    // with calibration mode off the clicks send nothing, show no message and change no field.
    ui().ComboBox_num->setCurrentIndex(4);
    ui().Text_gyh->setText(QStringLiteral("50000.0"));
    ui().Text_cj_0->setText(QStringLiteral("1"));
    ui().Text_gyhcjl->setText(QStringLiteral("2"));
    fx->clearTrace();

    ui().Command_cj_0->click();
    ui().Command_gyh_cjl->click();
    ui().Command_gyh_cjh->click();

    QVERIFY(fx->requests().isEmpty());
    QVERIFY(fx->messages.isEmpty());
    QCOMPARE(ui().Text_cj_0->text(), QStringLiteral("1"));
    QCOMPARE(ui().Text_gyhcjl->text(), QStringLiteral("2"));
}

void TestPointsNormalisation::collectPoint()
{
    ui().ComboBox_num->setCurrentIndex(2);
    calibrationModeOn();
    const QString live = ui().Text_gyh->text();
    QVERIFY(!live.isEmpty() && live != QLatin1String("ERR"));
    const qint64 slept = fx->ctx().wait->sleptMs();

    // Row 1 is the second point: its value goes to RAM float 57 and the status names it 采集2,
    // counting from one.
    ui().Command_cj_1->click();

    QCOMPARE(ui().Text_cj_1->text(), live);
    QCOMPARE(fx->requests(), (QStringList{floatWrite(57, live.toFloat()), kComputeEnable}));
    QCOMPARE(fx->sim().board().ramFloat(57), live.toFloat());
    // The board's own text, then the collect's confirmation with the value.
    QCOMPARE(fx->statusTexts.mid(fx->statusTexts.size() - 2),
             (QStringList{QStringLiteral("计算使能。"), QStringLiteral("采集2：已写入 ") + live}));
    // The live timer pauses for 300 ms and runs again.
    QCOMPARE(fx->ctx().wait->sleptMs() - slept, qint64(300));
    QVERIFY(fx->ctx().timerAdc->isEnabled());
}

void TestPointsNormalisation::collectPointFailures_data()
{
    QTest::addColumn<QString>("live");
    QTest::addColumn<bool>("refused"); // the board refuses the write
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QStringList>("requests");
    // A live text of ERR stops the collect before any request, with a message that mentions 归一化.
    QTest::newRow("failed live read") << "ERR" << false << "12.5" << QStringList{};
    // The board still holds the old point, and so does the window.
    QTest::newRow("write refused") << "4321.5" << true << "12.5" << QStringList{floatWrite(57, 4321.5f)};
}

void TestPointsNormalisation::collectPointFailures()
{
    QFETCH(QString, live);
    QFETCH(bool, refused);
    QFETCH(QString, kept);
    QFETCH(QStringList, requests);

    ui().ComboBox_num->setCurrentIndex(2);
    calibrationModeOn();
    ui().Text_cj_1->setText(QStringLiteral("12.5"));
    ui().Text_gyh->setText(live);
    // The hook answers every OWIW write with ERR and leaves other requests to the simulator.
    if (refused) {
        fx->sim().setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
            if (r.keyword == QLatin1String("OWIW"))
                return sim::HookAction::reply(QStringLiteral("ERR"));
            return std::nullopt;
        });
    }
    const qint64 slept = fx->ctx().wait->sleptMs();
    const float before = fx->sim().board().ramFloat(57);

    ui().Command_cj_1->click();

    QCOMPARE(ui().Text_cj_1->text(), kept);
    QCOMPARE(fx->requests(), requests);
    QCOMPARE(fx->sim().board().ramFloat(57), before);
    QCOMPARE(fx->messages.size(), 1);
    if (refused)
        QCOMPARE(fx->messages.first(), QStringLiteral("写入数据出错了"));
    else
        QVERIFY(fx->messages.first().contains(QStringLiteral("归一化")));
    QCOMPARE(fx->lastStatus(), fx->messages.first());
    // Neither failure pauses the live timer, unlike the 300 ms pause after a stored point.
    QCOMPARE(fx->ctx().wait->sleptMs(), slept);
    QVERIFY(fx->ctx().timerAdc->isEnabled());
}

// ---- Normalisation ----------------------------------------------------------

// "采集L" stores the raw value with its full precision and writes all four
// values of the frame, in the order 89, 93, 81, 85.
void TestPointsNormalisation::normalisationPair()
{
    calibrationModeOn();
    // Only the raw read of address 101 is answered by the hook, with 123456.7.
    fx->sim().setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.text == QLatin1String("OWIRA=101N=3"))
            return sim::HookAction::reply(floatReply(123456.7f));
        return std::nullopt;
    });
    // The high collected value is taken from this field as typed and written to 93.
    ui().Text_gyhcjh->setText(QStringLiteral("876543.2"));
    ui().Text_gyhdsl->setText(QStringLiteral("0"));
    ui().Text_gyhdsh->setText(QStringLiteral("100000"));

    ui().Command_gyh_cjl->click();

    QCOMPARE(ui().Text_gyhcjl->text(), QStringLiteral("123456.7"));
    QCOMPARE(fx->requests(),
             (QStringList{QStringLiteral("OWIRA=101N=3"), floatWrite(89, 123456.7f), floatWrite(93, 876543.2f),
                          floatWrite(81, 0.0f), floatWrite(85, 100000.0f), kComputeEnable}));
    QCOMPARE(fx->sim().board().ramFloat(89), 123456.7f);
    QCOMPARE(fx->sim().board().ramFloat(93), 876543.2f);
    QCOMPARE(fx->statusTexts.mid(fx->statusTexts.size() - 2),
             (QStringList{QStringLiteral("计算使能。"), QStringLiteral("采集L：已写入 123456.7")}));
    QVERIFY(fx->ctx().timerAdc->isEnabled());

    // "采集H" fills the other field from the board's own raw value.
    fx->sim().setRequestHook({});
    fx->clearTrace();
    // With the hook gone, 采集H reads address 101 from the simulator's own RAM, and the cleared
    // trace makes last() this click's final request.
    ui().Command_gyh_cjh->click();
    const float raw = fx->sim().board().ramFloat(101);
    QCOMPARE(ui().Text_gyhcjh->text().toFloat(), raw);
    QCOMPARE(fx->sim().board().ramFloat(93), raw);
    QCOMPARE(fx->requests().last(), kComputeEnable);
}

void TestPointsNormalisation::normalisationFailures_data()
{
    QTest::addColumn<QString>("standardLow");
    QTest::addColumn<bool>("readFails");
    QTest::addColumn<int>("refusedWrite"); // -1: none
    QTest::addColumn<QString>("named");    // the field the message names; empty: no message
    QTest::addColumn<int>("writes");       // float writes that reached the tool

    // Each failing row stops the collect before the compute enable and gives one message naming
    // the step that failed.
    QTest::newRow("standard value no number") << "abc" << false << -1 << "零位标准值" << 0;
    QTest::newRow("raw read failed") << "0" << true << -1 << "零位采集" << 0;
    // refusedWrite picks a write by keywordIndex: 0 is the collected value, written first, so
    // refusing write 1 lets two writes reach the tool.
    QTest::newRow("second write refused") << "0" << false << 1 << "写入数据出错了" << 2;
    QTest::newRow("collected value refused") << "0" << false << 0 << "写入数据出错了" << 1;
    // Text after the number makes the standard value invalid, whereas the DAC fit accepts a
    // reading with a trailing unit.
    QTest::newRow("standard value with more after it") << "12abc" << false << -1 << "零位标准值" << 0;
}

void TestPointsNormalisation::normalisationFailures()
{
    QFETCH(QString, standardLow);
    QFETCH(bool, readFails);
    QFETCH(int, refusedWrite);
    QFETCH(QString, named);
    QFETCH(int, writes);

    calibrationModeOn();
    ui().Text_gyhcjl->setText(QStringLiteral("111"));
    ui().Text_gyhcjh->setText(QStringLiteral("222"));
    ui().Text_gyhdsl->setText(standardLow);
    ui().Text_gyhdsh->setText(QStringLiteral("100000"));
    // The hook drops every raw read when readFails is set and refuses the one write whose
    // keywordIndex equals refusedWrite.
    fx->sim().setRequestHook([readFails, refusedWrite](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (readFails && r.keyword == QLatin1String("OWIR"))
            return sim::HookAction::withFault(sim::Fault::NoReply);
        if (r.keyword == QLatin1String("OWIW") && r.keywordIndex == refusedWrite)
            return sim::HookAction::reply(QStringLiteral("ERR"));
        return std::nullopt;
    });

    ui().Command_gyh_cjl->click();

    QCOMPARE(fx->sim().trace().count(QStringLiteral("OWIW")), writes);
    QCOMPARE(fx->sim().trace().count(kComputeEnable), 0);
    if (named.isEmpty()) {
        QVERIFY(fx->messages.isEmpty());
    } else {
        QCOMPARE(fx->messages.size(), 1);
        QVERIFY2(fx->messages.first().contains(named), qPrintable(fx->messages.first()));
    }
    // The collected value shows only where the board took it.
    const bool collectedWritten = refusedWrite != 0 && !readFails && standardLow == QLatin1String("0");
    if (!collectedWritten)
        QCOMPARE(ui().Text_gyhcjl->text(), QStringLiteral("111"));
    else
        QCOMPARE(ui().Text_gyhcjl->text().toFloat(), fx->sim().board().ramFloat(89));
    QCOMPARE(ui().Text_gyhcjh->text(), QStringLiteral("222"));
    // Every row names a message, so messages.first() exists and must also be the last status text.
    QCOMPARE(fx->lastStatus(), fx->messages.first());
}

QTEST_MAIN(TestPointsNormalisation)
#include "tst_points_normalisation.moc"
