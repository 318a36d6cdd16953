#include "support/app_fixture.h"
#include "support/wire_texts.h"

#include "ui_transmitter_page.h"

#include "model/live/live_stability.h"
#include "sim/vm8kp_board.h"
#include "text/number_text.h"
#include "ui/live/live_monitor.h"
#include "ui/live/trend_plot.h"
#include "ui/window/window_operator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

namespace {

using wire::kComputeEnable;
const QString kUnstableQuestion = QStringLiteral("读数尚未稳定");
// The answers of the question while the light does not show "稳定".
enum Choice { Wait = 0, Latest = 1, Cancel = 2 };
const QString kLiveRawRead = QStringLiteral("OWIRA=101N=3");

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

// The live reads of one address answer these values in turn (the last one
// again once they run out); everything else goes to the board.
struct ScriptedRead {
    QString request;
    QList<float> values;
};

} // namespace

class TestCollectStability : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void lightFollowsReadings_data();
    void lightFollowsReadings();
    void lightOnlyInCalibrationMode();

    void lightTextFits_data();
    void lightTextFits();

    void unstableCollectChooses_data();
    void unstableCollectChooses();
    void inputStepNeverBlends_data();
    void inputStepNeverBlends();
    void confirmationStaysReadable();
    void windowChoiceAndWait();
    void pointStoresMean_data();
    void pointStoresMean();
    void normalisationStoresMean_data();
    void normalisationStoresMean();
    void outsideRangeWarns_data();
    void outsideRangeWarns();
    void collectNeedsCalibrationMode();

    void trendReceivesReadings();
    void largeTrendOpensAndCloses();
    void stripCoversNoControl_data();
    void stripCoversNoControl();
    void settingsFallBack_data();
    void settingsFallBack();

private:
    Ui::TransmitterPage &ui() { return *fx->ctx().transmitterUi; }
    QLabel *light() { return fx->window().liveMonitor().light(); }
    // The window shown, not maximised, at this size, its layout settled.
    bool showAt(const QSize &size)
    {
        ui::frmTest &w = fx->window();
        w.setWindowState(Qt::WindowNoState);
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return false;
        w.resize(size);
        if (!QTest::qWaitFor([&w, size] { return w.size() == size; }))
            return false;
        QCoreApplication::processEvents();
        return true;
    }
    void calibrationModeOn();
    void ticks(int n);
    void script(const QList<ScriptedRead> &reads);
    QJsonObject lastNote(QSignalSpy &spy, const QString &kind);

    std::unique_ptr<AppFixture> fx;
};

void TestCollectStability::init()
{
    fx = std::make_unique<AppFixture>();
    fx->attachLink();
    // A range to hold the spread against: 0.02 % of 100 is a band of 0.02.
    ui().Text_dsl->setText(QStringLiteral("0"));
    ui().Text_dsh->setText(QStringLiteral("100"));
    ui().ComboBox_fdp->setCurrentIndex(2); // "000.00"
    ui().ComboBox_num->setCurrentIndex(2);
}

void TestCollectStability::cleanup()
{
    fx.reset();
}

void TestCollectStability::calibrationModeOn()
{
    ui().Command_jz_en->click();
    QVERIFY(fx->ctx().timerAdc->isEnabled());
}

// Live ticks half a second apart, as Timer_adc runs them.
void TestCollectStability::ticks(int n)
{
    for (int i = 0; i < n; ++i) {
        fx->wait().advance(500);
        fx->ctx().timerAdc->fire();
    }
}

void TestCollectStability::script(const QList<ScriptedRead> &reads)
{
    auto counts = std::make_shared<QHash<QString, int>>();
    fx->sim().setRequestHook([reads, counts](const sim::Request &r) -> std::optional<sim::HookAction> {
        for (const ScriptedRead &read : reads) {
            if (r.text != read.request)
                continue;
            const int i = std::min(int((*counts)[read.request]++), int(read.values.size()) - 1);
            return sim::HookAction::reply(floatReply(read.values[i]));
        }
        return std::nullopt;
    });
}

QJsonObject TestCollectStability::lastNote(QSignalSpy &spy, const QString &kind)
{
    for (int i = spy.size() - 1; i >= 0; --i) {
        if (spy.at(i).at(0).toString() == kind)
            return spy.at(i).at(1).toJsonObject();
    }
    return {};
}

// ---- The light ------------------------------------------------------------------

void TestCollectStability::lightFollowsReadings_data()
{
    QTest::addColumn<double>("noise"); // raw counts; 1 kPa is about 3700 counts
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("shown"); // the light's text, or its start
    QTest::addColumn<int>("intent");

    using I = model::StabilityIntent;
    QTest::newRow("first reading") << 0.0 << 1 << "等待读数 1/6" << int(I::Unknown);
    QTest::newRow("five readings") << 0.0 << 5 << "等待读数 5/6" << int(I::Unknown);
    QTest::newRow("settled input") << 0.0 << 6 << "稳定" << int(I::Stable);
    QTest::newRow("settled, window sliding") << 0.0 << 20 << "稳定" << int(I::Stable);
    QTest::newRow("noise within the band") << 20.0 << 12 << "稳定" << int(I::Stable);
    QTest::newRow("noisy input") << 2000.0 << 6 << "不稳定 波动 " << int(I::Unstable);
}

void TestCollectStability::lightFollowsReadings()
{
    QFETCH(double, noise);
    QFETCH(int, ticks);
    QFETCH(QString, shown);
    QFETCH(int, intent);

    fx->sim().board().setRawNoise(noise, 7);
    calibrationModeOn();
    QVERIFY(!light()->isHidden());
    this->ticks(ticks);

    QVERIFY2(light()->text().startsWith(shown), qPrintable(light()->text()));
    QCOMPARE(int(fx->model().stability().label().intent), intent);
    if (intent == int(model::StabilityIntent::Unstable)) {
        // The spread (max - min, not a ±), in the value's decimals.
        QVERIFY2(QRegularExpression(QStringLiteral("^不稳定 波动 \\d+\\.\\d{2}$")).match(light()->text()).hasMatch(),
                 qPrintable(light()->text()));
    }

    // A failed read starts the window again.
    fx->sim().setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.text == QLatin1String("OWIRA=105N=3"))
            return sim::HookAction::withFault(sim::Fault::NoReply);
        return std::nullopt;
    });
    this->ticks(1);
    QCOMPARE(light()->text(), QStringLiteral("等待读数 0/6"));
}

void TestCollectStability::lightOnlyInCalibrationMode()
{
    QVERIFY(light()->isHidden());
    calibrationModeOn();
    ticks(6);
    QCOMPARE(light()->text(), QStringLiteral("稳定"));
    QVERIFY(!light()->isHidden());

    // Off, and on again: the readings from before count no more.
    ui().Command_jz_en->click();
    QVERIFY(light()->isHidden());
    calibrationModeOn();
    QCOMPARE(light()->text(), QStringLiteral("等待读数 0/6"));
}

// ---- Collecting -----------------------------------------------------------------

void TestCollectStability::lightTextFits_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("text");
    const QStringList texts{QStringLiteral("不稳定 波动 12345.678"), QStringLiteral("等待读数 599/600"),
                            QStringLiteral("Unstable, spread 12345.678"), QStringLiteral("Waiting 599/600")};
    for (const QSize size : {QSize(ui::frmTest::kDesignWidth, ui::frmTest::kDesignHeight), QSize(1366, 768)}) {
        for (const QString &text : texts)
            QTest::addRow("%dx%d %s", size.width(), size.height(), qPrintable(text)) << size << text;
    }
}

// The longest texts the light shows stay within its place: a long spread
// takes a second line, never runs past the edges.
void TestCollectStability::lightTextFits()
{
    QFETCH(QSize, size);
    QFETCH(QString, text);
    QVERIFY(showAt(size));

    light()->setText(text);
    const QRect room = light()->contentsRect();
    const QRect needed = light()->fontMetrics().boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, text);
    QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
             qPrintable(QStringLiteral("%1 needs %2x%3 in %4x%5")
                            .arg(text)
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(room.width())
                            .arg(room.height())));
}

void TestCollectStability::unstableCollectChooses_data()
{
    QTest::addColumn<double>("noise");
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("status"); // empty: the confirmation

    QTest::newRow("stable: no question") << 0.0 << int(Cancel) << false << true << "";
    QTest::newRow("unstable, store the latest") << 2000.0 << int(Latest) << true << true << "";
    QTest::newRow("unstable, cancel") << 2000.0 << int(Cancel) << true << false << "采集2：未采集，未写入板卡。";
    // The input never settles: the wait ends at its limit, nothing stored.
    QTest::newRow("unstable, wait in vain")
        << 2000.0 << int(Wait) << true << false << "采集2：等待 30 秒后读数仍未稳定，未采集，未写入板卡。";
}

void TestCollectStability::unstableCollectChooses()
{
    QFETCH(double, noise);
    QFETCH(int, choice);
    QFETCH(bool, asked);
    QFETCH(bool, written);
    QFETCH(QString, status);

    fx->sim().board().setRawNoise(noise, 3);
    calibrationModeOn();
    ticks(6);
    ui().Text_cj_1->setText(QStringLiteral("12.5"));
    const float before = fx->sim().board().ramFloat(57);
    const QString latest = ui().Text_gyh->text();
    fx->choiceAnswer = choice;
    fx->clearTrace();
    QSignalSpy journal(&fx->model(), &model::BoardModel::journal);
    const qint64 startMs = fx->wait().nowMs();

    ui().Command_cj_1->click();

    QCOMPARE(fx->choices.size(), asked ? 1 : 0);
    if (asked) {
        // The question shows the spread and the value it would store.
        QVERIFY2(fx->choices[0].startsWith(kUnstableQuestion) && fx->choices[0].contains(QStringLiteral("波动"))
                     && fx->choices[0].contains(latest),
                 qPrintable(fx->choices[0]));
        QCOMPARE(fx->choiceAnswers[0].size(), 3);
        QCOMPARE(fx->choiceAnswers[0][Latest], QStringLiteral("存入 ") + latest);
    }
    const QJsonObject note = lastNote(journal, QStringLiteral("collect"));
    QCOMPARE(note.value(QStringLiteral("ok")).toBool(), written);
    QCOMPARE(note.value(QStringLiteral("stable")).toBool(), !asked);
    QCOMPARE(note.value(QStringLiteral("confirmedUnstable")).toBool(), asked && choice == Latest);
    QCOMPARE(note.value(QStringLiteral("waitedForStability")).toBool(), asked && choice == Wait);
    QCOMPARE(note.value(QStringLiteral("point")).toInt(), 2);
    QStringList writes = fx->requests().filter(QStringLiteral("OWIW"));
    if (written) {
        const QString stored = ui().Text_cj_1->text();
        if (asked)
            QCOMPARE(stored, latest);
        QCOMPARE(note.value(QStringLiteral("collected")).toString(), stored);
        QCOMPARE(writes, (QStringList{floatWrite(57, stored.toFloat()), kComputeEnable}));
        QCOMPARE(fx->sim().board().ramFloat(57), stored.toFloat());
        QVERIFY2(fx->lastStatus().startsWith(QStringLiteral("采集2：已写入 ") + stored), qPrintable(fx->lastStatus()));
    } else {
        QVERIFY(writes.isEmpty());
        QCOMPARE(ui().Text_cj_1->text(), QStringLiteral("12.5"));
        QCOMPARE(fx->sim().board().ramFloat(57), before);
        QCOMPARE(fx->lastStatus(), status);
    }
    if (choice == Wait && asked) {
        // Bounded: the limit in the collect's own (virtual) time, with the
        // live readings taken meanwhile, and the reason in a message.
        QVERIFY(fx->wait().nowMs() - startMs >= 30000);
        QVERIFY(fx->requests().count(kLiveRawRead) >= 60);
        QCOMPARE(fx->messages, QStringList{status});
    } else {
        QVERIFY(fx->messages.isEmpty());
    }
}

void TestCollectStability::inputStepNeverBlends_data()
{
    QTest::addColumn<bool>("normalisation"); // "采集L", else "采集2"
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("cancelWaitAt"); // 0: the wait is not cancelled
    QTest::addColumn<bool>("written");

    for (const bool normalisation : {false, true}) {
        const char *button = normalisation ? "采集L" : "采集2";
        QTest::addRow("%s, wait for stability", button) << normalisation << int(Wait) << 0 << true;
        QTest::addRow("%s, store the latest", button) << normalisation << int(Latest) << 0 << true;
        QTest::addRow("%s, cancel", button) << normalisation << int(Cancel) << 0 << false;
        QTest::addRow("%s, wait, then cancel", button) << normalisation << int(Wait) << 2 << false;
    }
}

// The input steps right before the collect: five readings from before the
// step and one after. Whatever the operator answers, the value stored is
// one from after the step, never their mean.
void TestCollectStability::inputStepNeverBlends()
{
    QFETCH(bool, normalisation);
    QFETCH(int, choice);
    QFETCH(int, cancelWaitAt);
    QFETCH(bool, written);

    sim::Vm8kpBoard &board = fx->sim().board();
    if (normalisation) {
        ui().Text_gyhcjh->setText(QStringLiteral("876543.2"));
        ui().Text_gyhdsl->setText(QStringLiteral("0"));
        ui().Text_gyhdsh->setText(QStringLiteral("100000"));
    }
    board.setInputMillivolts(4.5);
    calibrationModeOn();
    ticks(6);
    QCOMPARE(light()->text(), QStringLiteral("稳定"));
    board.setInputMillivolts(6.5);
    ticks(1);
    QVERIFY2(light()->text().startsWith(QStringLiteral("不稳定 波动 ")), qPrintable(light()->text()));
    // What the board gives after the step, as the field would show it.
    const sim::Vm8kpBoard::Live after = board.computeLive();
    const QString afterText = normalisation ? core::numtext::floatText(double(float(after.raw)))
                                            : core::numtext::formatPattern(
                                                double(core::numtext::normaliseFloat(float(after.normalised))),
                                                QStringLiteral("0.0"));
    QLineEdit *field = normalisation ? ui().Text_gyhcjl : ui().Text_cj_1;
    field->setText(QStringLiteral("12.5"));
    fx->choiceAnswer = choice;
    fx->cancelWaitAt = cancelWaitAt;
    fx->clearTrace();
    QSignalSpy journal(&fx->model(), &model::BoardModel::journal);

    (normalisation ? ui().Command_gyh_cjl : ui().Command_cj_1)->click();

    // Asked once, with the reading it would store: the one after the step.
    QCOMPARE(fx->choices.size(), 1);
    QVERIFY2(fx->choices[0].contains(afterText), qPrintable(fx->choices[0] + QStringLiteral(" / ") + afterText));
    const QJsonObject note = lastNote(journal,
                                      normalisation ? QStringLiteral("normalisation") : QStringLiteral("collect"));
    QCOMPARE(note.value(QStringLiteral("ok")).toBool(), written);
    QCOMPARE(note.value(QStringLiteral("waitedForStability")).toBool(), choice == Wait);
    if (!written) {
        QCOMPARE(field->text(), QStringLiteral("12.5"));
        QVERIFY(fx->requests().filter(QStringLiteral("OWIW")).isEmpty());
        QVERIFY(fx->messages.isEmpty());
        QCOMPARE(fx->lastStatus(),
                 cancelWaitAt
                     ? QStringLiteral("%1：已停止等待，未采集，未写入板卡。").arg(normalisation ? "采集L" : "采集2")
                     : QStringLiteral("%1：未采集，未写入板卡。").arg(normalisation ? "采集L" : "采集2"));
        return;
    }
    QCOMPARE(field->text(), afterText);
    QCOMPARE(note.value(QStringLiteral("collected")).toString(), afterText);
    // Waited: the mean of a whole window of readings after the step.
    QCOMPARE(note.value(QStringLiteral("readings")).toInt(), choice == Wait ? 6 : 1);
    QCOMPARE(note.value(QStringLiteral("stable")).toBool(), choice == Wait);
    QCOMPARE(note.value(QStringLiteral("confirmedUnstable")).toBool(), choice == Latest);
    const int address = normalisation ? 89 : 57;
    QCOMPARE(normalisation ? board.ramFloat(address) : board.ramFloat(address), afterText.toFloat());
}

// "采集2：已写入 …" stays in the status line while the live readings go on,
// until a read fails or the operator does something else.
void TestCollectStability::confirmationStaysReadable()
{
    calibrationModeOn();
    ticks(6);
    ui().Command_cj_1->click();
    const QString confirmation = fx->lastStatus();
    QVERIFY2(confirmation.startsWith(QStringLiteral("采集2：已写入 ")), qPrintable(confirmation));

    ticks(4);
    QCOMPARE(fx->lastStatus(), confirmation);
    QCOMPARE(fx->window().windowOperator().statusText(), confirmation);

    // A failed read is news: it shows, and the routine texts come back.
    fx->sim().setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.text == QLatin1String("OWIRA=105N=3"))
            return sim::HookAction::withFault(sim::Fault::NoReply);
        return std::nullopt;
    });
    ticks(1);
    QVERIFY(fx->statusTexts.contains(QStringLiteral("读取失败，不能连接变送器！")));
    fx->sim().setRequestHook({});
    ticks(1);
    QCOMPARE(fx->lastStatus(), QStringLiteral("读取正常。"));

    // The next operation ends the hold as well.
    ticks(6);
    ui().Command_cj_2->click();
    QVERIFY(fx->lastStatus().startsWith(QStringLiteral("采集3：已写入 ")));
    ticks(1);
    QVERIFY(fx->lastStatus().startsWith(QStringLiteral("采集3：已写入 ")));
    fx->model().runner().run([] {});
    ticks(1);
    QCOMPARE(fx->lastStatus(), QStringLiteral("读取正常。"));
}

// The window's side of the choice and of the wait, with real widgets: the
// answer clicked is the one returned, Escape gives the last (the one that
// does nothing), and the wait's "取消" ends the wait.
void TestCollectStability::windowChoiceAndWait()
{
    ui::WindowOperator &op = fx->window().windowOperator();
    op.choice = nullptr;
    op.waiting = nullptr;
    auto whenModal = [](std::function<void(QWidget *)> act) {
        auto *timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (qobject_cast<QMessageBox *>(top) && top->isVisible()) {
                    timer->stop();
                    timer->deleteLater();
                    act(top);
                    return;
                }
            }
        });
        timer->start();
    };
    const QStringList answers{QStringLiteral("等待稳定"), QStringLiteral("存入 1.0"), QStringLiteral("取消")};

    whenModal([](QWidget *box) {
        for (QAbstractButton *b : box->findChildren<QAbstractButton *>()) {
            if (b->text() == QStringLiteral("存入 1.0"))
                b->click();
        }
    });
    QCOMPARE(op.choose(QStringLiteral("读数尚未稳定"), answers), 1);

    whenModal([](QWidget *box) { QTest::keyClick(box, Qt::Key_Escape); });
    QCOMPARE(op.choose(QStringLiteral("读数尚未稳定"), answers), 2);

    QVERIFY(op.keepWaiting(QStringLiteral("采集2：正在等待读数稳定"), 0, 30000));
    auto *dialog = fx->window().findChild<QProgressDialog *>();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->labelText(), QStringLiteral("采集2：正在等待读数稳定"));
    QVERIFY(op.keepWaiting(QStringLiteral("采集2：正在等待读数稳定"), 500, 30000));
    QCOMPARE(dialog->value(), 500);
    dialog->cancel();
    QVERIFY(!op.keepWaiting(QStringLiteral("采集2：正在等待读数稳定"), 1000, 30000));
    op.endWait();
    QTRY_VERIFY(!fx->window().findChild<QProgressDialog *>());
}

void TestCollectStability::pointStoresMean_data()
{
    QTest::addColumn<QList<float>>("normalised"); // one a tick
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("readings");

    // The oldest reading has left the window of six; the display shows 101.0.
    QTest::newRow("full window, sliding")
        << QList<float>{90.0f, 100.0f, 100.2f, 100.4f, 100.6f, 100.8f, 101.0f} << "100.5" << 6;
    // Rounded to the display's one decimal: (0.04 + … + 0.24) / 6 = 0.14.
    QTest::newRow("mean in one decimal") << QList<float>{0.04f, 0.08f, 0.12f, 0.16f, 0.20f, 0.24f} << "0.1" << 6;
    // Still filling: the operator chose what the display shows, one reading.
    QTest::newRow("fewer than six, the latest") << QList<float>{100.0f, 100.2f, 100.4f} << "100.4" << 1;
}

void TestCollectStability::pointStoresMean()
{
    QFETCH(QList<float>, normalised);
    QFETCH(QString, stored);
    QFETCH(int, readings);

    calibrationModeOn();
    script({{QStringLiteral("OWIRA=97N=3"), normalised}});
    ticks(int(normalised.size()));
    fx->choiceAnswer = Latest;
    fx->clearTrace();
    QSignalSpy journal(&fx->model(), &model::BoardModel::journal);

    ui().Command_cj_1->click();

    QCOMPARE(ui().Text_cj_1->text(), stored);
    QCOMPARE(fx->requests(), (QStringList{floatWrite(57, stored.toFloat()), kComputeEnable}));
    const QString confirmation = QStringLiteral("采集2：已写入 ") + stored
                                 + (readings > 1 ? QStringLiteral("（%1 个读数的平均值）").arg(readings) : QString());
    QCOMPARE(fx->statusTexts.mid(fx->statusTexts.size() - 2),
             (QStringList{QStringLiteral("计算使能。"), confirmation}));
    const QJsonObject note = lastNote(journal, QStringLiteral("collect"));
    QCOMPARE(note.value(QStringLiteral("readings")).toInt(), readings);
    QCOMPARE(note.value(QStringLiteral("collected")).toString(), stored);
}

void TestCollectStability::normalisationStoresMean_data()
{
    QTest::addColumn<QList<float>>("raw"); // one a tick, then the collect's own read
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("readings");

    // Five ticks in the window and the fresh read: 1001 … 1006.
    QTest::newRow("full window") << QList<float>{1000.0f, 1001.0f, 1002.0f, 1003.0f, 1004.0f, 1005.0f, 1006.0f}
                                 << "1003.5" << 6;
    QTest::newRow("full precision") << QList<float>{123456.1f, 123456.2f, 123456.3f, 123456.4f,
                                                    123456.5f, 123456.6f, 123456.7f}
                                    << "123456.4" << 6;
    // Still filling: the operator chose the fresh read as the board gives it.
    QTest::newRow("fewer than six, the latest") << QList<float>{1001.0f, 1002.0f, 1006.25f} << "1006.25" << 1;
}

void TestCollectStability::normalisationStoresMean()
{
    QFETCH(QList<float>, raw);
    QFETCH(QString, stored);
    QFETCH(int, readings);

    ui().Text_gyhcjh->setText(QStringLiteral("876543.2"));
    ui().Text_gyhdsl->setText(QStringLiteral("0"));
    ui().Text_gyhdsh->setText(QStringLiteral("100000"));
    calibrationModeOn();
    script({{QStringLiteral("OWIRA=101N=3"), raw}});
    ticks(int(raw.size()) - 1);
    fx->choiceAnswer = Latest;
    fx->clearTrace();
    QSignalSpy journal(&fx->model(), &model::BoardModel::journal);

    ui().Command_gyh_cjl->click();

    QCOMPARE(ui().Text_gyhcjl->text(), stored);
    // The read and the four writes, as always.
    QCOMPARE(fx->requests(),
             (QStringList{QStringLiteral("OWIRA=101N=3"), floatWrite(89, stored.toFloat()), floatWrite(93, 876543.2f),
                          floatWrite(81, 0.0f), floatWrite(85, 100000.0f), kComputeEnable}));
    const QString confirmation = QStringLiteral("采集L：已写入 ") + stored
                                 + (readings > 1 ? QStringLiteral("（%1 个读数的平均值）").arg(readings) : QString());
    QCOMPARE(fx->statusTexts.mid(fx->statusTexts.size() - 2),
             (QStringList{QStringLiteral("计算使能。"), confirmation}));
    const QJsonObject note = lastNote(journal, QStringLiteral("normalisation"));
    QCOMPARE(note.value(QStringLiteral("readings")).toInt(), readings);
    // The light's window fills with the same ticks: still filling, it is not
    // "稳定", and the collect went ahead on the operator's choice; the
    // record has the value, not the field's name.
    const bool stable = readings > 1;
    QCOMPARE(note.value(QStringLiteral("stable")).toBool(), stable);
    QCOMPARE(note.value(QStringLiteral("confirmedUnstable")).toBool(), !stable);
    QCOMPARE(fx->choices.size(), stable ? 0 : 1);
    QCOMPARE(note.value(QStringLiteral("collected")).toString(), stored);
    QCOMPARE(note.value(QStringLiteral("end")).toString(), QStringLiteral("L"));
}

void TestCollectStability::outsideRangeWarns_data()
{
    QTest::addColumn<float>("calibrated");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question"); // empty: none asked; the value as the display shows it
    QTest::addColumn<bool>("written");

    QTest::newRow("inside") << 50.0f << false << "" << true;
    QTest::newRow("at full scale, within the band") << 100.01f << false << "" << true;
    QTest::newRow("above, yes") << 120.0f << true << "校准值 120.00 超出校准范围（120.0%），仍要采集吗？" << true;
    QTest::newRow("below, no") << -0.5f << false << "校准值 -000.50 超出校准范围（-0.5%），仍要采集吗？" << false;
}

void TestCollectStability::outsideRangeWarns()
{
    QFETCH(float, calibrated);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    QFETCH(bool, written);

    calibrationModeOn();
    script({{QStringLiteral("OWIRA=105N=3"), {calibrated}}});
    ticks(6);
    QCOMPARE(light()->text(), QStringLiteral("稳定"));
    fx->questionAnswer = answer;
    fx->clearTrace();
    QSignalSpy journal(&fx->model(), &model::BoardModel::journal);

    ui().Command_cj_2->click();

    QCOMPARE(fx->questions, question.isEmpty() ? QStringList{} : QStringList{question});
    QCOMPARE(fx->requests().isEmpty(), !written);
    const QJsonObject note = lastNote(journal, QStringLiteral("collect"));
    QCOMPARE(note.value(QStringLiteral("outsideRange")).toBool(), !question.isEmpty());
    QCOMPARE(note.value(QStringLiteral("confirmedOutsideRange")).toBool(), !question.isEmpty() && answer);
    QCOMPARE(note.value(QStringLiteral("ok")).toBool(), written);

    // The normalisation pair is what brings the value into range: no warning.
    // A written point restarts the readings (the board computes anew): the
    // light settles first.
    ticks(6);
    QCOMPARE(light()->text(), QStringLiteral("稳定"));
    fx->questions.clear();
    ui().Command_gyh_cjl->click();
    QVERIFY(fx->questions.isEmpty());
}

void TestCollectStability::collectNeedsCalibrationMode()
{
    auto clickAll = [this](const QList<QPushButton *> &buttons) {
        for (QPushButton *button : buttons) {
            fx->statusTexts.clear();
            fx->clearTrace();
            QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
            button->click();
            QCOMPARE(fx->statusTexts, QStringList{QStringLiteral("请先打开校准使能。")});
            QVERIFY(fx->requests().isEmpty());
            QVERIFY(fx->questions.isEmpty());
        }
    };
    // Calibration mode off: the point buttons can be pressed, the
    // normalisation frame cannot.
    clickAll({ui().Command_cj_0, ui().Command_cj_2});

    // On, but the live readings held (as a failed apply leaves them): the
    // button is green, the frame usable, and a collect has no live value.
    calibrationModeOn();
    fx->ctx().calibration->pauseReadings();
    clickAll({ui().Command_cj_1, ui().Command_gyh_cjl, ui().Command_gyh_cjh});
}

// ---- The trend --------------------------------------------------------------------

void TestCollectStability::trendReceivesReadings()
{
    ui::LiveMonitor &monitor = fx->window().liveMonitor();
    QCOMPARE(monitor.trend()->storedCount(), 0);

    // Before calibration mode the tool's ammeter gives the loop current.
    fx->ctx().timerAmp->setInterval(300);
    fx->wait().advance(300);
    fx->ctx().timerAmp->fire();
    QCOMPARE(monitor.trend()->storedCount(), 1);

    calibrationModeOn();
    // The ammeter reader stops in calibration mode; the live values go on.
    QVERIFY(!fx->ctx().timerAmp->isEnabled());
    const int before = monitor.trend()->storedCount();
    ticks(4);
    QCOMPARE(monitor.trend()->storedCount() - before, 4);
    QCOMPARE(monitor.largeTrend()->storedCount(), monitor.trend()->storedCount());
    // Two seconds of readings, the newest at the right edge.
    QCOMPARE(monitor.trend()->viewRange().second, double(fx->wait().nowMs()) / 1000.0);

    // The calibrated value is drawn: its line's colour inside the plot area.
    ui::TrendPlot &plot = *monitor.largeTrend();
    plot.resize(600, 300);
    QImage image(plot.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    plot.render(&image);
    bool blue = false;
    const QRect inside = plot.plotArea().toAlignedRect().adjusted(1, 1, -1, -1);
    for (int y = inside.top(); y <= inside.bottom() && !blue; ++y) {
        for (int x = inside.left(); x <= inside.right() && !blue; ++x) {
            const QColor c = image.pixelColor(x, y);
            blue = c.blue() - c.red() > 100;
        }
    }
    QVERIFY(blue);
}

void TestCollectStability::largeTrendOpensAndCloses()
{
    ui::LiveMonitor &monitor = fx->window().liveMonitor();
    QVERIFY(!monitor.isExpanded());
    ui::TrendPlot *strip = monitor.trend();
    QVERIFY(strip->isCompact());
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, strip->plotArea().center().toPoint());
    QVERIFY(monitor.isExpanded());
    QVERIFY(!monitor.largeTrend()->isCompact());

    auto *collapse = monitor.panel()->findChild<QToolButton *>(QStringLiteral("trendCollapse"));
    QVERIFY(collapse);
    collapse->click();
    QVERIFY(!monitor.isExpanded());
}

void TestCollectStability::stripCoversNoControl_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("design size") << QSize(ui::frmTest::kDesignWidth, ui::frmTest::kDesignHeight);
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

// The strip's widgets share the page with the documented controls without
// covering any of them, at any window size.
void TestCollectStability::stripCoversNoControl()
{
    QFETCH(QSize, size);
    QVERIFY(showAt(size));

    QWidget *page = fx->ctx().transmitterPage;
    ui::LiveMonitor &monitor = fx->window().liveMonitor();
    const QList<QWidget *> added{monitor.trend(), monitor.light()};
    int checked = 0;
    for (QWidget *control : page->findChildren<QWidget *>()) {
        if (added.contains(control) || monitor.trend()->isAncestorOf(control) || monitor.panel() == control
            || monitor.panel()->isAncestorOf(control) || control->window() != &fx->window())
            continue;
        const QRect placed(control->mapTo(page, QPoint(0, 0)), control->size());
        for (QWidget *mine : added) {
            const QRect at(mine->mapTo(page, QPoint(0, 0)), mine->size());
            QVERIFY2(!at.intersects(placed),
                     qPrintable(mine->objectName() + QStringLiteral(" covers ") + control->objectName()));
        }
        ++checked;
    }
    QVERIFY(checked > 100);
    // Still inside the page.
    for (QWidget *mine : added)
        QVERIFY(page->rect().contains(QRect(mine->mapTo(page, QPoint(0, 0)), mine->size())));
}

void TestCollectStability::settingsFallBack_data()
{
    QTest::addColumn<QString>("readings"); // empty: not set
    QTest::addColumn<QString>("band");
    QTest::addColumn<int>("window");
    QTest::addColumn<double>("bandPercent");
    QTest::addColumn<QStringList>("named"); // keys the status line names

    // clang-format off
    QTest::newRow("not set") << "" << "" << 6 << 0.02 << QStringList{};
    QTest::newRow("both set") << "10" << "0.05" << 10 << 0.05 << QStringList{};
    QTest::newRow("readings no number") << "abc" << "0.05" << 6 << 0.05 << QStringList{"stability/readings"};
    QTest::newRow("readings not whole") << "6.5" << "" << 6 << 0.02 << QStringList{"stability/readings"};
    QTest::newRow("readings too few") << "1" << "" << 6 << 0.02 << QStringList{"stability/readings"};
    QTest::newRow("band negative") << "8" << "-1" << 8 << 0.02 << QStringList{"stability/bandPercent"};
    QTest::newRow("band zero") << "" << "0" << 6 << 0.02 << QStringList{"stability/bandPercent"};
    QTest::newRow("both corrupt") << "x" << "nan" << 6 << 0.02
                                  << QStringList{"stability/readings", "stability/bandPercent"};
    // clang-format on
}

void TestCollectStability::settingsFallBack()
{
    QFETCH(QString, readings);
    QFETCH(QString, band);
    QFETCH(int, window);
    QFETCH(double, bandPercent);
    QFETCH(QStringList, named);

    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("vm8kp.ini")), QSettings::IniFormat);
    if (!readings.isEmpty())
        settings.setValue(QLatin1String(model::kStabilityReadingsKey), readings);
    if (!band.isEmpty())
        settings.setValue(QLatin1String(model::kStabilityBandKey), band);
    fx->statusTexts.clear();

    fx->window().liveMonitor().applySettings(settings);

    const model::StabilitySettings &s = fx->model().stability().settings();
    QCOMPARE(s.window, window);
    QCOMPARE(s.bandPercent, bandPercent);
    QCOMPARE(fx->statusTexts.size(), named.size());
    for (int i = 0; i < named.size(); ++i) {
        QVERIFY2(fx->statusTexts[i].contains(named[i]) && fx->statusTexts[i].contains(QStringLiteral("默认值")),
                 qPrintable(fx->statusTexts[i]));
    }

    // The light counts to the window that is in force.
    calibrationModeOn();
    ticks(1);
    QCOMPARE(light()->text(), QStringLiteral("等待读数 1/%1").arg(window));
}

QTEST_MAIN(TestCollectStability)
#include "tst_collect_stability.moc"
