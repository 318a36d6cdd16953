/*
 * Drives the meter page of the application against a simulated tool held by AppFixture. Buttons
 * and line edits are found by object name and clicked, and then the tests check the requests sent,
 * the replies shown, the status text and the reader timers. The simulator records a trace of
 * requests and replies. Request hooks replace a reply or inject a fault (no reply, slow reply) per
 * request, and fault settings tune how late a slow reply comes. Virtual time from fx.wait() lets
 * the tests assert the exact time spent on time-outs. The cases cover read all, write all with
 * save, single writes, collect and periodic timer ticks on each tab.
 */
#include "support/app_fixture.h"

#include "model/meters/tool_meters.h"
#include "tool_link/tool_exchange.h"
#include "ui/window/input_guard.h"

#include "ui_meter_page.h"
#include "ui_transmitter_page.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <optional>

namespace {

// The tool's answer to each request of the trace, "silent" for none.
QStringList replies(AppFixture &fx)
{
    // Replies come in trace order, so index i lines up with request i in fx.requests(). An
    // unanswered request becomes "silent" so that it still takes a slot.
    QStringList out;
    for (const std::optional<QString> &r : fx.sim().trace().replies())
        out.append(r.value_or(QStringLiteral("silent")));
    return out;
}

QString text(AppFixture &fx, const QString &name)
{
    auto *edit = fx.find<QLineEdit>(name);
    // A missing field yields a placeholder naming it, so comparisons fail with a readable value
    // instead of dereferencing null.
    return edit ? edit->text() : QStringLiteral("<no %1>").arg(name);
}

void click(AppFixture &fx, const QString &name)
{
    auto *button = fx.find<QPushButton>(name);
    // A missing button records the failure, and QVERIFY2 returns from this helper before the
    // pointer is used.
    QVERIFY2(button, qPrintable(name));
    // The meter frames open only with the access code; the handlers are
    // what is under test here.
    for (QWidget *w = button; w; w = w->parentWidget())
        w->setEnabled(true);
    // The checks that follow each click assume the whole operation, with all its exchanges and
    // waits, has finished when click returns.
    button->click();
}

// Virtual time one silent exchange takes beyond its own time-out.
qint64 exchangeOverhead(AppFixture &fx)
{
    // A single VER exchange with a time-out of 0 against a silent tool measures how much virtual
    // time an exchange costs on top of its time-out. The timing checks add this overhead once per
    // exchange.
    fx.sim().faults().set(sim::Fault::NoReply);
    const qint64 start = fx.wait().nowMs();
    fx.ctx().exchange->Comm_Send(QStringLiteral("VER"), 0);
    const qint64 overhead = fx.wait().nowMs() - start;
    fx.sim().faults().clear(sim::Fault::NoReply);
    // The probe request is removed from the trace so that it never shows up among the commands a
    // test compares.
    fx.clearTrace();
    // The line stays quiet long enough for the next exchange to go out at
    // once.
    fx.wait().advance(core::ToolExchange::kQuietBeforeSendMs);
    return overhead;
}

} // namespace

class TestToolMetersPage : public QObject {
    Q_OBJECT
private slots:
    void readAll_data();
    void readAll();
    void silentTool_data();
    void silentTool();
    void slowToolNeverFillsAFieldWithAnotherReply_data();
    void slowToolNeverFillsAFieldWithAnotherReply();
    void writeAllAndSave_data();
    void writeAllAndSave();
    void writeOnePoint_data();
    void writeOnePoint();
    void collect_data();
    void collect();
    void ammeterTick_data();
    void ammeterTick();
    void voltmeterTick_data();
    void voltmeterTick();
};

void TestToolMetersPage::readAll_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("timer");
    QTest::addColumn<int>("period");
    // Each meter reads its four calibration points and the present reading. The timer column names
    // the reader that read all starts, and the period column gives its interval in ms.
    QTest::newRow("ammeter") << "Command_A_READ" << QStringList{"A_ADL", "A_ADH", "A_DSL", "A_DSH", "A_ADP"}
                             << QStringList{"Text_A_ADL", "Text_A_ADH", "Text_A_DSL", "Text_A_DSH", "Text_A_ADP"}
                             << "Timer_amp" << 300;
    QTest::newRow("voltmeter") << "Command_V_READ" << QStringList{"V_ADL", "V_ADH", "V_DSL", "V_DSH", "V_ADP"}
                               << QStringList{"Text_V_ADL", "Text_V_ADH", "Text_V_DSL", "Text_V_DSH", "Text_V_ADP"}
                               << "Timer_VOT" << 200;
}

void TestToolMetersPage::readAll()
{
    QFETCH(QString, button);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, fields);
    QFETCH(QString, timer);
    QFETCH(int, period);

    AppFixture fx;
    fx.attachLink();
    // An unrounded present reading shows that "全读" does not format it.
    fx.sim().setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.keyword.endsWith(QLatin1String("ADP")))
            return sim::HookAction::reply(QStringLiteral("12.34567"));
        return std::nullopt;
    });
    model::ReaderTimer *reader = timer == QLatin1String("Timer_amp") ? fx.ctx().timerAmp : fx.ctx().timerVot;
    QCOMPARE(reader->objectName(), timer);
    QVERIFY(reader);
    // The reader must be idle before the click so that enabling it can be credited to read all.
    QVERIFY(!reader->isEnabled());

    click(fx, button);

    // Exactly these five requests are expected, in this order, with nothing added or dropped.
    QCOMPARE(fx.requests(), commands);
    const QStringList answers = replies(fx);
    // The last reply is the hooked present reading, which the field must show verbatim.
    QCOMPARE(answers.last(), QStringLiteral("12.34567"));
    // Each field shows exactly the reply to its own request.
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(text(fx, fields.at(i)), answers.at(i));
    // Read all starts the meter's reader at its period: 300 ms for the ammeter and 200 ms for the
    // voltmeter.
    QVERIFY(reader->isEnabled());
    QCOMPARE(reader->interval(), period);
}

// A tool that does not answer: every field of the operation shows "Err",
// every exchange is still made with its own time-out, and a reader that
// was started keeps running.
void TestToolMetersPage::silentTool_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QList<int>>("timeouts");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QString>("status");
    // The ammeter's first exchange uses a 300 ms time-out and the rest use 400 ms. The write-all
    // row adds a 50 ms pause after its five exchanges and reports "Err" as status, while the other
    // rows report the time-out status text.
    QTest::newRow("ammeter read all") << "Command_A_READ"
                                      << QStringList{"Text_A_ADL", "Text_A_ADH", "Text_A_DSL", "Text_A_DSH",
                                                     "Text_A_ADP"}
                                      << QList<int>{300, 400, 400, 400, 400} << 0 << "通信超时！";
    QTest::newRow("voltmeter read all") << "Command_V_READ"
                                        << QStringList{"Text_V_ADL", "Text_V_ADH", "Text_V_DSL", "Text_V_DSH",
                                                       "Text_V_ADP"}
                                        << QList<int>{400, 400, 400, 400, 400} << 0 << "通信超时！";
    // Four writes and the save, then the tool's time to store its points.
    QTest::newRow("voltmeter write all") << "Command_V_WRITE"
                                         << QStringList{"Text_V_ADL", "Text_V_ADH", "Text_V_DSL", "Text_V_DSH"}
                                         << QList<int>{400, 400, 400, 400, 400} << 50 << "Err";
    QTest::newRow("collect") << "Command_CJ_A_ADH" << QStringList{"Text_A_ADH"} << QList<int>{400} << 0 << "通信超时！";
    QTest::newRow("single write") << "Command_WR_V_DSL" << QStringList{"Text_V_DSL"} << QList<int>{400} << 0
                                  << "通信超时！";
}

void TestToolMetersPage::silentTool()
{
    QFETCH(QString, button);
    QFETCH(QStringList, fields);
    QFETCH(QList<int>, timeouts);
    QFETCH(int, pauseMs);
    QFETCH(QString, status);

    AppFixture fx;
    fx.attachLink();
    const qint64 overhead = exchangeOverhead(fx);
    // Each exchange after a time-out first gives the late reply one more
    // time-out of the command before.
    qint64 expected = pauseMs;
    int before = 0;
    for (int t : timeouts) {
        expected += before + t + overhead;
        before = t;
    }

    // The silence is switched on only after the overhead probe, so the probe does not pay any
    // late-reply wait.
    fx.sim().faults().set(sim::Fault::NoReply);
    // Each field is pre-filled with "1" so that its replacement by "Err" is visible.
    for (const QString &field : fields)
        fx.find<QLineEdit>(field)->setText(QStringLiteral("1"));
    qint64 start = fx.wait().nowMs();
    click(fx, button);

    QCOMPARE(fx.wait().nowMs() - start, expected);
    for (const QString &field : fields)
        QCOMPARE(text(fx, field), QStringLiteral("Err"));
    QCOMPARE(fx.lastStatus(), status);

    // A reader started by a read all goes on trying, with its own time-outs.
    fx.ctx().tabs->setCurrentIndex(0);
    if (fx.ctx().timerAmp->isEnabled()) {
        start = fx.wait().nowMs();
        fx.ctx().timerAmp->fire();
        // "A_ADC" after the read all's last time-out, "A_ADP" after its own.
        QCOMPARE(fx.wait().nowMs() - start, (before + 400 + overhead) + (400 + 400 + overhead));
        QVERIFY(fx.ctx().timerAmp->isEnabled());
        QCOMPARE(text(fx, "Text_A_ADC"), QStringLiteral("Err"));
        QCOMPARE(text(fx, "Text_A_ADP"), QStringLiteral("Err"));
        // The transmitter page's ammeter field mirrors the present reading, so it shows "Err" too.
        QCOMPARE(fx.ctx().transmitterUi->Text_AMP->text(), QStringLiteral("Err"));
    }
    if (fx.ctx().timerVot->isEnabled()) {
        start = fx.wait().nowMs();
        fx.ctx().timerVot->fire();
        // A voltmeter tick sends only V_ADC on this tab, with a 500 ms time-out after waiting out
        // before.
        QCOMPARE(fx.wait().nowMs() - start, before + 500 + overhead);
        QVERIFY(fx.ctx().timerVot->isEnabled());
        QCOMPARE(text(fx, "Text_V_ADC"), QStringLiteral("Err"));
    }
}

void TestToolMetersPage::slowToolNeverFillsAFieldWithAnotherReply_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("slowEvery"); // every n-th request is answered late
    const QStringList ammeter{"A_ADL", "A_ADH", "A_DSL", "A_DSH", "A_ADP"};
    const QStringList voltmeter{"V_ADL", "V_ADH", "V_DSL", "V_DSH", "V_ADP"};
    QTest::newRow("ammeter, every reply late") << "Command_A_READ" << ammeter << 1;
    QTest::newRow("ammeter, every other reply late") << "Command_A_READ" << ammeter << 2;
    QTest::newRow("voltmeter, every other reply late") << "Command_V_READ" << voltmeter << 2;
}

// "全读" with a tool that answers after the time-out (but within twice it):
// a field shows its own command's answer or "Err", never the late answer
// to the command before.
void TestToolMetersPage::slowToolNeverFillsAFieldWithAnotherReply()
{
    QFETCH(QString, button);
    QFETCH(QStringList, commands);
    QFETCH(int, slowEvery);

    AppFixture fx;
    fx.attachLink();
    // A supply of 23.5 V keeps the voltmeter's present reading from matching its high point reply.
    fx.sim().meters().setSupplyVolts(23.5); // unlike the voltmeter's high point
    QStringList right;
    // right holds each command's correct answer, computed directly by the simulator without any
    // fault.
    for (const QString &command : commands)
        right.append(fx.sim().execute(command));
    // removeDuplicates returns how many entries it removed, so 0 proves all answers differ. A
    // reply landing in the wrong field can therefore be told apart.
    QCOMPARE(right.removeDuplicates(), 0); // a wrong answer shows

    // Late for the 300 ms and the 400 ms time-outs alike.
    fx.sim().faults().settings().slowExtraMs = 600;
    fx.sim().setRequestHook([slowEvery](const sim::Request &r) -> std::optional<sim::HookAction> {
        // With slowEvery 2, requests 0, 2 and 4 are late, and their fields must show "Err". The
        // ones in between must show their own right answer, not the late answer to the request
        // before.
        if (r.index % slowEvery == 0)
            return sim::HookAction::withFault(sim::Fault::SlowReply);
        return std::nullopt;
    });
    click(fx, button);

    QCOMPARE(fx.requests(), commands);
    for (int i = 0; i < commands.size(); ++i) {
        // Field names follow the command keyword, so "A_ADL" is shown in "Text_A_ADL".
        const QString field = QStringLiteral("Text_") + commands.at(i);
        const QString shown = text(fx, field);
        const QString expected = i % slowEvery == 0 ? QStringLiteral("Err") : right.at(i);
        QVERIFY2(shown == expected, qPrintable(QStringLiteral("%1 shows \"%2\"").arg(field, shown)));
    }
}

void TestToolMetersPage::writeAllAndSave_data()
{
    QTest::addColumn<QString>("meter");
    QTest::addColumn<bool>("saveAnswered");
    QTest::newRow("ammeter") << "A" << true;
    QTest::newRow("voltmeter") << "V" << true;
    QTest::newRow("ammeter, save unanswered") << "A" << false;
}

void TestToolMetersPage::writeAllAndSave()
{
    QFETCH(QString, meter);
    QFETCH(bool, saveAnswered);

    AppFixture fx;
    fx.attachLink();
    if (!saveAnswered) {
        // Only the save request goes unanswered. The four writes still get replies.
        fx.sim().setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
            if (r.keyword == QLatin1String("A_V_SAVE!"))
                return sim::HookAction::withFault(sim::Fault::NoReply);
            return std::nullopt;
        });
    }
    const QStringList points{"ADL", "ADH", "DSL", "DSH"};
    // Texts go out exactly as typed, blanks and all.
    const QStringList typed{"1200", " 51000", "4.000", "20.5x"};
    QStringList expected;
    for (int i = 0; i < points.size(); ++i) {
        fx.find<QLineEdit>("Text_" + meter + "_" + points.at(i))->setText(typed.at(i));
        // Each write is sent as W_<meter>_<point>=<text>, followed by one A_V_SAVE! for the meter.
        expected.append("W_" + meter + "_" + points.at(i) + "=" + typed.at(i));
    }
    expected.append("A_V_SAVE!");

    click(fx, "Command_" + meter + "_WRITE");

    QCOMPARE(fx.requests(), expected);
    const QStringList answers = replies(fx);
    for (int i = 0; i < points.size(); ++i)
        QCOMPARE(text(fx, "Text_" + meter + "_" + points.at(i)), answers.at(i));
    // The status shows the save's reply, or "Err" when the save goes unanswered.
    QCOMPARE(fx.lastStatus(), saveAnswered ? answers.last() : QStringLiteral("Err"));
    const sim::TwoPointMeter &m = meter == "A" ? fx.sim().meters().ammeter() : fx.sim().meters().voltmeter();
    // The simulator took " 51000" as 51000 in its live points, but stores it among saved points
    // only when the save was answered.
    QCOMPARE(m.points().adh, 51000.0);
    QCOMPARE(m.savedPoints().adh == 51000.0, saveAnswered);
}

void TestToolMetersPage::writeOnePoint_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("command");
    // clang-format off
    QTest::newRow("A ADL") << "Command_WR_A_ADL" << "Text_A_ADL" << "812" << "W_A_ADL=812";
    // Empty and non-numeric texts are still sent, with nothing after the "=" for the empty case.
    QTest::newRow("A ADL empty") << "Command_WR_A_ADL" << "Text_A_ADL" << "" << "W_A_ADL=";
    QTest::newRow("A ADH") << "Command_WR_A_ADH" << "Text_A_ADH" << "40960" << "W_A_ADH=40960";
    QTest::newRow("A DSL") << "Command_WR_A_DSL" << "Text_A_DSL" << "4.000" << "W_A_DSL=4.000";
    QTest::newRow("A DSH") << "Command_WR_A_DSH" << "Text_A_DSH" << "Err" << "W_A_DSH=Err";
    QTest::newRow("V ADL") << "Command_WR_V_ADL" << "Text_V_ADL" << "100" << "W_V_ADL=100";
    QTest::newRow("V ADH") << "Command_WR_V_ADH" << "Text_V_ADH" << "30000" << "W_V_ADH=30000";
    QTest::newRow("V DSL") << "Command_WR_V_DSL" << "Text_V_DSL" << "0.5" << "W_V_DSL=0.5";
    QTest::newRow("V DSH") << "Command_WR_V_DSH" << "Text_V_DSH" << "24.000" << "W_V_DSH=24.000";
    // clang-format on
}

void TestToolMetersPage::writeOnePoint()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, command);

    AppFixture fx;
    fx.attachLink();
    fx.find<QLineEdit>(field)->setText(typed);
    click(fx, button);

    // No save follows a single write.
    QCOMPARE(fx.requests(), QStringList{command});
    // The field is replaced by the tool's reply to the write.
    QCOMPARE(text(fx, field), replies(fx).first());
}

void TestToolMetersPage::collect_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("command");
    // clang-format off
    QTest::newRow("A L") << "Command_CJ_A_ADL" << "Text_A_ADL" << "A_ADC";
    QTest::newRow("A H") << "Command_CJ_A_ADH" << "Text_A_ADH" << "A_ADC";
    QTest::newRow("V L") << "Command_CJ_V_ADL" << "Text_V_ADL" << "V_ADC";
    QTest::newRow("V H") << "Command_CJ_V_ADH" << "Text_V_ADH" << "V_ADC";
    // clang-format on
}

void TestToolMetersPage::collect()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, command);

    AppFixture fx;
    fx.attachLink();
    // The ammeter's points are captured so the check below can show that collecting stored nothing
    // on the tool.
    const sim::TwoPointMeter::Points before = fx.sim().meters().ammeter().points();
    fx.sim().setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
        // Both meters' ADC requests get the same hooked value, so the field check works for every
        // row.
        if (r.keyword.endsWith(QLatin1String("ADC")))
            return sim::HookAction::reply(QStringLiteral("31234"));
        return std::nullopt;
    });
    click(fx, button);

    // Only the reading: the point reaches the tool by a later write.
    QCOMPARE(fx.requests(), QStringList{command});
    QCOMPARE(text(fx, field), QStringLiteral("31234"));
    QCOMPARE(fx.sim().meters().ammeter().points().adl, before.adl);
}

void TestToolMetersPage::ammeterTick_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("shown");
    // On the meter page a tick reads A_ADC and A_ADP, and the present reading is shown with 3
    // decimals: 12.34567 becomes 12.346. On the transmitter page only A_ADP is read, "4" becomes
    // "4.000", and non-numeric text is shown unchanged.
    QTest::newRow("meter page") << 0 << "12.34567" << QStringList{"A_ADC", "A_ADP"} << "12.346";
    QTest::newRow("transmitter page") << 1 << "4" << QStringList{"A_ADP"} << "4.000";
    QTest::newRow("not a number") << 1 << "ERR CAL" << QStringList{"A_ADP"} << "ERR CAL";
}

void TestToolMetersPage::ammeterTick()
{
    QFETCH(int, tab);
    QFETCH(QString, reply);
    QFETCH(QStringList, commands);
    QFETCH(QString, shown);

    AppFixture fx;
    fx.attachLink();
    // Read all enables the ammeter reader. The trace is then cleared so only the tick's requests
    // are compared.
    click(fx, "Command_A_READ");
    fx.clearTrace();
    fx.sim().setRequestHook([reply](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.keyword == QLatin1String("A_ADP"))
            return sim::HookAction::reply(reply);
        if (r.keyword == QLatin1String("A_ADC"))
            return sim::HookAction::reply(QStringLiteral("22222"));
        return std::nullopt;
    });
    fx.ctx().tabs->setCurrentIndex(tab);
    // The "before" marker shows whether the tick touched the ADC field. It must stay unchanged on
    // the transmitter page.
    fx.find<QLineEdit>("Text_A_ADC")->setText(QStringLiteral("before"));

    // fire() runs one tick directly, without waiting for the interval.
    fx.ctx().timerAmp->fire();

    QCOMPARE(fx.requests(), commands);
    QCOMPARE(text(fx, "Text_A_ADC"), tab == 0 ? QStringLiteral("22222") : QStringLiteral("before"));
    QCOMPARE(text(fx, "Text_A_ADP"), shown);
    // The transmitter page's field always receives the same text as the meter page's present
    // reading.
    QCOMPARE(fx.ctx().transmitterUi->Text_AMP->text(), shown);
}

void TestToolMetersPage::voltmeterTick_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("meter page") << 0 << QStringList{"V_ADC"};
    // On the transmitter page a voltmeter tick sends no request at all.
    QTest::newRow("transmitter page") << 1 << QStringList{};
}

void TestToolMetersPage::voltmeterTick()
{
    QFETCH(int, tab);
    QFETCH(QStringList, commands);

    AppFixture fx;
    fx.attachLink();
    click(fx, "Command_V_READ");
    // The present reading from read all is kept so the check below can show that a tick leaves it
    // unchanged.
    const QString present = text(fx, "Text_V_ADP");
    fx.clearTrace();
    fx.ctx().tabs->setCurrentIndex(tab);
    fx.find<QLineEdit>("Text_V_ADC")->setText(QStringLiteral("before"));

    fx.ctx().timerVot->fire();

    QCOMPARE(fx.requests(), commands);
    // On the meter page the ADC field takes the tick's reply, and on the other page it keeps the
    // marker.
    QCOMPARE(text(fx, "Text_V_ADC"), tab == 0 ? replies(fx).first() : QStringLiteral("before"));
    // Only "全读" refreshes the present reading.
    QCOMPARE(text(fx, "Text_V_ADP"), present);
}

// QTEST_MAIN creates the application object that the page's widgets require.
QTEST_MAIN(TestToolMetersPage)
#include "tst_tool_meters_page.moc"
