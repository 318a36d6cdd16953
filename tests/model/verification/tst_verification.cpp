// A verification through the model on the in-process simulator, in virtual
// time, with the simulator putting each reference on the board's input: the
// points a board passes and fails, failed reads, cancelling, which
// verification it is (as found, as left, check) and what the journal is told.

#include "support/app_fixture.h"
#include "support/wire_texts.h"

#include "model/verification/verification.h"
#include "sim/board_map.h"
#include "sim/pressure_sensor.h"
#include "sim/sensor.h"
#include "ui/verification/verification_dialog.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cmath>

using model::Verification;
namespace addr = sim::addr;

namespace {

const QString kNoBoard = QStringLiteral("无法读取板卡数据，请检查板卡接线。本次操作将停止执行。");

// Which points passed, as "11100".
QString passes(const QJsonArray &points, const QString &key)
{
    QString s;
    for (const QJsonValue &p : points)
        s += p.toObject().value(key).toBool() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// A Pt100 board for 0..100 °C whose five points lie on the sensor's own
// curve, so that it reads true at 0, 25, 50, 75 and 100 °C.
void makeTemperatureBoard(sim::Vm8kpBoard &b)
{
    const double gain = sim::gainForCode(0);
    const double vref = sim::vrefForCode(3);
    auto raw = [&](double celsius) {
        return sim::adcForMillivolts(sim::pt100Resistance(celsius) * sim::excitationForCode(0), gain, vref);
    };
    b.setRamByte(addr::kType, 1);
    b.setRamByte(addr::kGainCode, 0);
    b.setRamByte(addr::kVrefCode, 3);
    b.setRamByte(addr::kCurrentCode, 0);
    b.setRamByte(addr::kCalUnit, 20); // ℃
    b.setRamByte(addr::kUserUnit, 20);
    b.setRamByte(addr::kPointCount, 4);
    b.setRamFloat(addr::kNormRawLow, float(raw(0)));
    b.setRamFloat(addr::kNormRawHigh, float(raw(100)));
    for (int i = 0; i < 5; ++i) {
        const double t = 25.0 * i;
        b.setRamFloat(addr::kStandard0 + 4 * i, float(t));
        b.setRamFloat(addr::kCollected0 + 4 * i, float((raw(t) - raw(0)) / (raw(100) - raw(0)) * 100000.0));
    }
    b.saveToFlash();
}

} // namespace

class TestVerification : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void wellCalibratedBoardPasses_data();
    void wellCalibratedBoardPasses();
    void changedBoardFailsAtTheRightPoints_data();
    void changedBoardFailsAtTheRightPoints();
    void failedReadFailsItsPoint_data();
    void failedReadFailsItsPoint();
    void operatorsReferences();
    void nominalReferencesAreRecordedAsSuch_data();
    void nominalReferencesAreRecordedAsSuch();
    void cancelEndsIt_data();
    void cancelEndsIt();
    void cannotRun_data();
    void cannotRun();
    void refusedPlanSendsNothing();
    void asFoundAndAsLeft();
    void decisionRules_data();
    void decisionRules();
    void upAndDown();

private:
    model::BoardModel &m() { return fx->model(); }
    Verification &v() { return m().verification(); }
    bool verifyNow(const Verification::Plan &plan = {}, const Verification::ReferencePrompt &prompt = {});
    QJsonObject lastNote() const;
    void click(const char *button);

    std::unique_ptr<AppFixture> fx;
    QList<QJsonObject> notes_;
};

void TestVerification::init()
{
    fx = std::make_unique<AppFixture>();
    fx->attachLink();
    ui::installSimulatorReference(fx->model(), fx->sim());
    notes_.clear();
    connect(&fx->model(), &model::BoardModel::journal, this, [this](const QString &kind, const QJsonObject &data) {
        if (kind == QLatin1String("verification"))
            notes_ << data;
    });
}

void TestVerification::cleanup()
{
    fx.reset();
}

bool TestVerification::verifyNow(const Verification::Plan &plan, const Verification::ReferencePrompt &prompt)
{
    bool passed = false;
    const bool ran = m().runner().run([&] { passed = v().run(plan, prompt); });
    return ran && passed;
}

QJsonObject TestVerification::lastNote() const
{
    return notes_.isEmpty() ? QJsonObject() : notes_.last();
}

void TestVerification::click(const char *button)
{
    auto *b = fx->find<QAbstractButton>(QString::fromLatin1(button));
    QVERIFY2(b && b->isEnabled(), button);
    b->click();
}

void TestVerification::wellCalibratedBoardPasses_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<bool>("temperature");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QList<double>>("currents");
    QTest::newRow("pressure, the default board") << "default" << false << "Kpa" << QList<double>{4, 8, 12, 16, 20};
    QTest::newRow("pressure, reversed output") << "reversed" << false << "Kpa" << QList<double>{20, 16, 12, 8, 4};
    QTest::newRow("Pt100") << "pt100" << true << "℃" << QList<double>{4, 8, 12, 16, 20};
}

// Nobody types: the simulator gets each reference, and a good board agrees
// with it at every point, value and loop current.
void TestVerification::wellCalibratedBoardPasses()
{
    QFETCH(QString, board);
    QFETCH(bool, temperature);
    QFETCH(QString, unit);
    QFETCH(QList<double>, currents);
    sim::Vm8kpBoard &b = fx->sim().board();
    if (board == QLatin1String("reversed")) {
        b.setRamFloat(addr::kOutZero, 100.0f);
        b.setRamFloat(addr::kOutFull, 0.0f);
        b.saveToFlash();
    } else if (board == QLatin1String("pt100")) {
        makeTemperatureBoard(b);
    }

    const auto flashBefore = b.flash();
    const qint64 start = fx->wait().nowMs();
    QVERIFY(verifyNow());
    QVERIFY(b.flash() == flashBefore);

    // Into configuration mode as the calibration-mode switch goes, out at the end.
    const QStringList requests = fx->requests();
    QCOMPARE(requests.mid(0, 3), (QStringList{wire::kPowerOff, wire::kEnterConfig, wire::kLinkTest}));
    QCOMPARE(requests.last(), wire::kLeaveConfig);
    // Nothing written to the board but the way into and out of configuration mode.
    for (const QString &r : requests) {
        if (r.startsWith(QStringLiteral("OWIW")))
            QVERIFY2(r == wire::kEnterConfig || r == wire::kLeaveConfig, qPrintable(r));
    }
    QCOMPARE(requests.count(QStringLiteral("A_ADP")), 5 * Verification::kReadings);
    QCOMPARE(requests.count(QStringLiteral("OWIRA=105N=3")), 5 * Verification::kReadings);
    // Each point settles and spaces its readings.
    QVERIFY(fx->wait().nowMs() - start
            >= 5 * (Verification::kSettleMs + (Verification::kReadings - 1) * Verification::kReadingIntervalMs));
    QVERIFY(!b.inConfigMode());
    // The last reference is still on the input: 100 % of the range.
    if (!temperature)
        QVERIFY(std::fabs(b.inputMillivolts() - 8.5) < 1e-9);

    QCOMPARE(notes_.size(), 1);
    const QJsonObject note = lastNote();
    const QStringList noteKeys = note.keys();
    QCOMPARE(QSet<QString>(noteKeys.begin(), noteKeys.end()), (QSet<QString>{"ok",
                                                                             "as",
                                                                             "valueTolerance",
                                                                             "currentTolerance",
                                                                             "boardId",
                                                                             "temperature",
                                                                             "unit",
                                                                             "rangeLow",
                                                                             "rangeHigh",
                                                                             "outputLow",
                                                                             "outputHigh",
                                                                             "points",
                                                                             "passed",
                                                                             "completed",
                                                                             "cancelled",
                                                                             "failure",
                                                                             "cause",
                                                                             "verdict",
                                                                             "nominalReferences",
                                                                             "references",
                                                                             "environment",
                                                                             "decisionRule",
                                                                             "turWarning",
                                                                             "procedure",
                                                                             "valueToleranceSpec",
                                                                             "currentToleranceSpec"}));
    QCOMPARE(note.value("verdict").toString(), QStringLiteral("passed"));
    // The simulator put every reference on the input: none is nominal.
    QCOMPARE(note.value("nominalReferences").toBool(), false);
    QCOMPARE(note.value("as").toString(), QStringLiteral("found"));
    QCOMPARE(note.value("ok").toBool(), true);
    QCOMPARE(note.value("passed").toBool(), true);
    QCOMPARE(note.value("completed").toBool(), true);
    QCOMPARE(note.value("cancelled").toBool(), false);
    QCOMPARE(note.value("valueTolerance").toDouble(), 0.10);
    QCOMPARE(note.value("currentTolerance").toDouble(), 0.10);
    QCOMPARE(note.value("boardId").toString(), QStringLiteral("100001"));
    QCOMPARE(note.value("temperature").toBool(), temperature);
    QCOMPARE(note.value("unit").toString(), unit);
    QCOMPARE(note.value("rangeLow").toDouble(), 0.0);
    QCOMPARE(note.value("rangeHigh").toDouble(), 100.0);

    const QJsonArray points = note.value("points").toArray();
    QCOMPARE(points.size(), 5);
    for (int i = 0; i < points.size(); ++i) {
        const QJsonObject p = points.at(i).toObject();
        const QStringList pointKeys = p.keys();
        QCOMPARE(QSet<QString>(pointKeys.begin(), pointKeys.end()),
                 (QSet<QString>{"percent", "nominal", "reference", "expectedValue", "measuredValue", "valueReadings",
                                "expectedCurrent", "measuredCurrent", "currentReadings", "valueError", "currentError",
                                "valuePassed", "currentPassed", "passed", "failure", "referenceSource", "uncertainty",
                                "decision"}));
        QCOMPARE(p.value("referenceSource").toString(), QStringLiteral("simulator"));
        QCOMPARE(p.value("percent").toDouble(), 25.0 * i);
        QCOMPARE(p.value("nominal").toDouble(), 25.0 * i);
        QCOMPARE(p.value("reference").toDouble(), 25.0 * i);
        QCOMPARE(p.value("expectedValue").toDouble(), 25.0 * i);
        QCOMPARE(p.value("expectedCurrent").toDouble(), currents.at(i));
        QCOMPARE(p.value("valueReadings").toArray().size(), Verification::kReadings);
        QCOMPARE(p.value("currentReadings").toArray().size(), Verification::kReadings);
        // The mean is the mean of what was read.
        double sum = 0;
        for (const QJsonValue &r : p.value("valueReadings").toArray())
            sum += r.toString().toDouble();
        QVERIFY(std::fabs(p.value("measuredValue").toDouble() - sum / Verification::kReadings) < 1e-9);
        QVERIFY2(std::fabs(p.value("valueError").toDouble()) < 0.01,
                 qPrintable(QString::number(p.value("valueError").toDouble())));
        QVERIFY2(std::fabs(p.value("currentError").toDouble()) < 0.05,
                 qPrintable(QString::number(p.value("currentError").toDouble())));
        QVERIFY(p.value("passed").toBool());
        QCOMPARE(p.value("failure").toString(), QString());
    }
    QCOMPARE(fx->lastStatus(), QStringLiteral("校验完毕：合格。"));
    QVERIFY(fx->messages.isEmpty());
}

void TestVerification::changedBoardFailsAtTheRightPoints_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("isFloat");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("valuePasses");
    QTest::addColumn<QString>("currentPasses");
    // The standard value of the third point 1 % high: the upper segment
    // reads 0.5 % high at 75 % and 1 % at 100 %; the loop follows the value.
    // clang-format off
    QTest::newRow("third standard value 1 % high") << addr::kStandard0 + 8 << true << 101.0 << "11100" << "11100";
    // clang-format on
    // The DAC code for 20 mA 1 % high: the value is right, the current is
    // off in proportion to the value (0.25 % at 25 %).
    // clang-format off
    QTest::newRow("BSH 1 % high") << addr::kBsh << false << 18741 * 1.01 << "11111" << "10000";
    // clang-format on
    // The normalisation's upper raw value 1 % high: everything above the
    // zero point reads low.
    // clang-format off
    QTest::newRow("normalisation slope 1 % off") << addr::kNormRawHigh << true
                                                  << sim::adcForMillivolts(8.5, sim::gainForCode(7), sim::vrefForCode(3)) * 1.01
                                                  << "10000" << "10000";
    // clang-format on
}

void TestVerification::changedBoardFailsAtTheRightPoints()
{
    QFETCH(int, address);
    QFETCH(bool, isFloat);
    QFETCH(double, value);
    QFETCH(QString, valuePasses);
    QFETCH(QString, currentPasses);
    sim::Vm8kpBoard &b = fx->sim().board();
    if (isFloat)
        b.setRamFloat(address, float(value));
    else
        b.setRamInt16(address, qint16(std::lround(value)));
    b.saveToFlash();

    QVERIFY(!verifyNow());
    const QJsonObject note = lastNote();
    QCOMPARE(note.value("completed").toBool(), true);
    QCOMPARE(note.value("passed").toBool(), false);
    QCOMPARE(note.value("ok").toBool(), false);
    const QJsonArray points = note.value("points").toArray();
    QCOMPARE(passes(points, "valuePassed"), valuePasses);
    QCOMPARE(passes(points, "currentPassed"), currentPasses);
    QString both;
    for (int i = 0; i < valuePasses.size(); ++i)
        both += valuePasses.at(i) == QLatin1Char('1') && currentPasses.at(i) == QLatin1Char('1') ? '1' : '0';
    QCOMPARE(passes(points, "passed"), both);
    QCOMPARE(fx->lastStatus(), QStringLiteral("校验完毕：不合格。"));
}

void TestVerification::failedReadFailsItsPoint_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("reply"); // empty: no reply at all
    QTest::addColumn<int>("point");
    QTest::addColumn<int>("reading");
    QTest::addColumn<QString>("cause"); // empty: the tool answered, the point fails
    // clang-format off
    QTest::newRow("calibrated value, no reply") << "OWIRA=105N=3" << "" << 1 << 2 << "调试器无应答";
    QTest::newRow("calibrated value, no board") << "OWIRA=105N=3" << "NOACK" << 4 << 0
                                                << "调试器应答NOACK，未检测到板卡";
    QTest::newRow("ammeter, no reply") << "A_ADP" << "" << 0 << 3 << "调试器无应答";
    QTest::newRow("ammeter not calibrated") << "A_ADP" << "ERR CAL" << 2 << 1 << "";
    // clang-format on
}

// A reading the tool or the board does not answer stops the run at once:
// nothing more is sent, the run is incomplete with its cause, and no point
// is failed for it. A reading the tool answers with something that is no
// number ("ERR CAL") fails its point, says why and is never counted; the
// other points are measured as usual.
void TestVerification::failedReadFailsItsPoint()
{
    QFETCH(QString, request);
    QFETCH(QString, reply);
    QFETCH(int, point);
    QFETCH(int, reading);
    QFETCH(QString, cause);
    int seen = 0;
    const int failing = point * Verification::kReadings + reading;
    fx->sim().setRequestHook([&](const sim::Request &r) -> std::optional<sim::HookAction> {
        if (r.text != request || seen++ != failing)
            return std::nullopt;
        return reply.isEmpty() ? sim::HookAction::withFault(sim::Fault::NoReply) : sim::HookAction::reply(reply);
    });

    QVERIFY(!verifyNow());
    const QJsonObject note = lastNote();
    const QJsonArray points = note.value("points").toArray();
    QCOMPARE(note.value("passed").toBool(), false);
    if (!cause.isEmpty()) {
        QCOMPARE(note.value("completed").toBool(), false);
        QCOMPARE(note.value("verdict").toString(), QStringLiteral("incomplete"));
        QCOMPARE(note.value("cause").toString(), cause);
        QCOMPARE(points.size(), point);
        QCOMPARE(passes(points, "passed"), QString(point, QLatin1Char('1')));
        QVERIFY2(note.value("failure").toString().contains(cause), qPrintable(note.value("failure").toString()));
        QCOMPARE(fx->messages, QStringList{note.value("failure").toString()});
        QVERIFY(!fx->lastStatus().contains(QStringLiteral("不合格")));
        // The failed request was the last one sent.
        QCOMPARE(fx->requests().last(), request);
        return;
    }
    QCOMPARE(note.value("completed").toBool(), true);
    QCOMPARE(note.value("verdict").toString(), QStringLiteral("failed"));
    QCOMPARE(points.size(), 5);
    QString expected = QStringLiteral("11111");
    expected[point] = QLatin1Char('0');
    QCOMPARE(passes(points, "passed"), expected);

    const QJsonObject p = points.at(point).toObject();
    QCOMPARE(p.value("currentReadings").toArray().at(reading).toString(), reply);
    QCOMPARE(p.value("failure").toString(), QStringLiteral("第2次读取回路电流失败（ERR CAL）"));
    // Nothing is made of three readings: no mean, no error.
    QVERIFY(p.value("measuredCurrent").isNull());
    QVERIFY(p.value("currentError").isNull());
    QCOMPARE(p.value("currentPassed").toBool(), false);
    QCOMPARE(p.value("valuePassed").toBool(), true);
    QCOMPARE(fx->requests().last(), wire::kLeaveConfig);
}

// Without the simulator the operator applies each reference and says what
// the reference instrument shows; the errors are against that.
void TestVerification::operatorsReferences()
{
    v().setReferenceHook({});
    fx->sim().board().setInputPressure(50.0);
    QList<Verification::Prompt> asked;
    Verification::Plan plan;
    plan.points = {50, 50};
    const bool passed = verifyNow(plan, [&](const Verification::Prompt &p) -> std::optional<double> {
        asked << p;
        return p.index == 0 ? 50.02 : 50.5;
    });
    QVERIFY(!passed);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(1).index, 1);
    QCOMPARE(asked.at(1).count, 2);
    QCOMPARE(asked.at(1).percent, 50.0);
    QCOMPARE(asked.at(1).nominal, 50.0);
    QCOMPARE(asked.at(1).temperature, false);
    QCOMPARE(asked.at(1).unit, QStringLiteral("Kpa"));
    // Nobody touched the input.
    QVERIFY(std::fabs(fx->sim().board().inputMillivolts() - 4.5) < 1e-9);

    const QJsonArray points = lastNote().value("points").toArray();
    const QJsonObject first = points.at(0).toObject();
    QCOMPARE(first.value("nominal").toDouble(), 50.0);
    QCOMPARE(first.value("reference").toDouble(), 50.02);
    QCOMPARE(first.value("expectedValue").toDouble(), 50.02);
    QVERIFY(std::fabs(first.value("valueError").toDouble() + 0.02) < 0.005);
    QVERIFY(std::fabs(first.value("expectedCurrent").toDouble() - 12.0032) < 1e-9);
    QCOMPARE(passes(points, "passed"), QStringLiteral("10"));
    QVERIFY(std::fabs(points.at(1).toObject().value("valueError").toDouble() + 0.5) < 0.005);
    QCOMPARE(first.value("referenceSource").toString(), QStringLiteral("measured"));
    QCOMPARE(lastNote().value("nominalReferences").toBool(), false);
}

void TestVerification::nominalReferencesAreRecordedAsSuch_data()
{
    QTest::addColumn<bool>("prompted"); // the operator chose the nominal value; else nobody was asked
    QTest::newRow("chosen at the prompt") << true;
    QTest::newRow("no prompt, no simulator") << false;
}

// A reference that is the nominal value, not read off an instrument, is
// recorded as such ("nominal, not measured").
void TestVerification::nominalReferencesAreRecordedAsSuch()
{
    QFETCH(bool, prompted);
    v().setReferenceHook({});
    fx->sim().board().setInputPressure(50.0);
    Verification::Plan plan;
    plan.points = {50};
    Verification::ReferencePrompt prompt;
    if (prompted) {
        prompt = [](const Verification::Prompt &p) -> std::optional<Verification::Reference> {
            return Verification::Reference(p.nominal, Verification::Source::Nominal);
        };
    }
    QVERIFY(verifyNow(plan, prompt));
    const QJsonObject note = lastNote();
    QCOMPARE(note.value("nominalReferences").toBool(), true);
    QCOMPARE(note.value("points").toArray().at(0).toObject().value("referenceSource").toString(),
             QStringLiteral("nominal"));
    QVERIFY(v().lastResult().nominalReferences());
}

void TestVerification::cancelEndsIt_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("measured");
    QTest::newRow("refused at the third prompt") << "prompt" << 2;
    QTest::newRow("cancel while the second point settles") << "cancel" << 1;
}

// The run ends, the board leaves configuration mode, and the journal keeps
// what was measured as incomplete.
void TestVerification::cancelEndsIt()
{
    QFETCH(QString, how);
    QFETCH(int, measured);
    Verification::ReferencePrompt prompt;
    if (how == QLatin1String("prompt")) {
        prompt = [](const Verification::Prompt &p) -> std::optional<double> {
            if (p.index == 2)
                return std::nullopt;
            return p.nominal;
        };
    } else {
        int applied = 0;
        v().setReferenceHook([this, applied](double reference, bool temperature) mutable {
            sim::applyReference(fx->sim(), reference, temperature);
            if (++applied == 2)
                v().cancel();
        });
    }
    QVERIFY(!verifyNow({}, prompt));

    const QJsonObject note = lastNote();
    QCOMPARE(note.value("completed").toBool(), false);
    QCOMPARE(note.value("cancelled").toBool(), true);
    QCOMPARE(note.value("passed").toBool(), false);
    QCOMPARE(note.value("points").toArray().size(), measured);
    QCOMPARE(passes(note.value("points").toArray(), "passed"), QString(measured, QLatin1Char('1')));
    QCOMPARE(fx->requests().last(), wire::kLeaveConfig);
    QCOMPARE(fx->lastStatus(), QStringLiteral("校验已取消。"));
    QVERIFY(fx->messages.isEmpty());
    // Cancelled, it is still due.
    QCOMPARE(v().moment(), Verification::As::Found);
}

void TestVerification::cannotRun_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("leaves");
    // clang-format off
    QTest::newRow("no board") << "absent" << kNoBoard << false;
    QTest::newRow("no calibration range") << "no range" << "板卡的校准零位与校准满度相同（0），无法校验。" << true;
    QTest::newRow("no output range") << "no output" << "板卡的变送零位与变送满度相同（50），无法校验输出电流。" << true;
    // clang-format on
}

void TestVerification::cannotRun()
{
    QFETCH(QString, board);
    QFETCH(QString, message);
    QFETCH(bool, leaves);
    sim::Vm8kpBoard &b = fx->sim().board();
    if (board == QLatin1String("absent")) {
        fx->sim().faults().set(sim::Fault::BoardAbsent);
    } else if (board == QLatin1String("no range")) {
        b.setRamFloat(addr::kCalFull, 0.0f);
        b.saveToFlash();
    } else {
        b.setRamFloat(addr::kOutZero, 50.0f);
        b.setRamFloat(addr::kOutFull, 50.0f);
        b.saveToFlash();
    }
    QVERIFY(!verifyNow());
    QCOMPARE(fx->messages, QStringList{message});
    QCOMPARE(fx->requests().count(QStringLiteral("A_ADP")), 0);
    QCOMPARE(fx->requests().last() == wire::kLeaveConfig, leaves);
    const QJsonObject note = lastNote();
    QCOMPARE(note.value("completed").toBool(), false);
    QCOMPARE(note.value("cancelled").toBool(), false);
    QCOMPARE(note.value("failure").toString(), message);
    QVERIFY(note.value("points").toArray().isEmpty());
}

void TestVerification::refusedPlanSendsNothing()
{
    Verification::Plan plan;
    plan.points = {};
    QVERIFY(!verifyNow(plan));
    plan.points = {0, std::nan("")};
    QVERIFY(!verifyNow(plan));
    plan.points = {0, 101};
    QVERIFY(!verifyNow(plan));
    plan.points = {0};
    plan.currentTolerance = -0.1;
    QVERIFY(!verifyNow(plan));
    QCOMPARE(fx->messages.size(), 4);
    QVERIFY(fx->requests().isEmpty());
    QVERIFY(notes_.isEmpty());
}

// Which verification it is follows what was done to the board since it
// was connected, and the window's offer names the one that is due.
void TestVerification::asFoundAndAsLeft()
{
    auto *offer = fx->find<QPushButton>(QStringLiteral("Command_verify"));
    QVERIFY(offer);
    auto expect = [&](Verification::As as, bool due, const QString &offerText) {
        QCOMPARE(v().moment(), as);
        QCOMPARE(v().due(), due);
        QCOMPARE(offer->text(), offerText);
        QCOMPARE(offer->font().bold(), due);
    };
    Verification::Plan quick;
    quick.points = {50};

    expect(Verification::As::Found, false, QStringLiteral("校验"));
    QVERIFY(fx->connectThroughButtons());
    expect(Verification::As::Found, false, QStringLiteral("校验"));
    click("Command_read_all");
    expect(Verification::As::Found, true, QStringLiteral("校准前校验"));

    QVERIFY(verifyNow(quick));
    QCOMPARE(lastNote().value("as").toString(), QStringLiteral("found"));
    expect(Verification::As::Found, false, QStringLiteral("校验"));
    // Reading again changes nothing on the board.
    click("Command_read_all");
    expect(Verification::As::Found, false, QStringLiteral("校验"));

    click("Command_dac_jz");
    QVERIFY2(fx->messages.isEmpty(), qPrintable(fx->messages.join('\n')));
    expect(Verification::As::Check, false, QStringLiteral("校验"));
    QVERIFY(verifyNow(quick));
    QCOMPARE(lastNote().value("as").toString(), QStringLiteral("check"));

    click("Command_write_all");
    QVERIFY2(fx->messages.isEmpty(), qPrintable(fx->messages.join('\n')));
    expect(Verification::As::Left, true, QStringLiteral("校准后校验"));
    QVERIFY(verifyNow(quick));
    QCOMPARE(lastNote().value("as").toString(), QStringLiteral("left"));
    expect(Verification::As::Left, false, QStringLiteral("校验"));

    // Any adjustment after it makes the next one a check again.
    click("Command_yjcs_en");
    expect(Verification::As::Check, false, QStringLiteral("校验"));

    // A write all whose read-back disagrees leaves nothing as left.
    fx->sim().faults().set(sim::Fault::FlashDropsWrite);
    fx->find<QLineEdit>(QStringLiteral("Text_lvbo"))->setText(QStringLiteral("7"));
    click("Command_write_all");
    fx->sim().faults().clear(sim::Fault::FlashDropsWrite);
    expect(Verification::As::Check, false, QStringLiteral("校验"));

    // Another board read on the same tool starts as found again.
    sim::Vm8kpBoard &b = fx->sim().board();
    b.setRamInt32(addr::kId, 100002);
    b.saveToFlash();
    click("Command_read_all");
    expect(Verification::As::Found, true, QStringLiteral("校准前校验"));

    // So does connecting again (the board is read next).
    click("Command_write_all");
    expect(Verification::As::Left, true, QStringLiteral("校准后校验"));
    QVERIFY(fx->connectThroughButtons());
    expect(Verification::As::Found, false, QStringLiteral("校验"));
}

void TestVerification::decisionRules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("accuracy"); // the pressure reference's
    QTest::addColumn<QString>("decision"); // of every point
    QTest::addColumn<bool>("passed");
    QTest::addColumn<bool>("turWarning");
    // With ±0.2 % of 16 mA for the loop current (at ±0.1 % the tool's own
    // ammeter is short of 4:1 at 20 mA) a fine reference leaves the good
    // board well inside the acceptance limits. A coarse one (±0.2 kPa on 100 kPa, U above the 0.1 % tolerance)
    // leaves no acceptance zone: simple acceptance passes, the guard band
    // fails every point, the non-binary rule passes them conditionally.
    // clang-format off
    QTest::newRow("simple, fine")         << "simple"     << "0.005%+0.001;k=2" << "pass"             << true  << false;
    QTest::newRow("guard band, fine")     << "guard-band" << "0.005%+0.001;k=2" << "pass"             << true  << false;
    QTest::newRow("simple, coarse")       << "simple"     << "0.2"              << "pass"             << true  << true;
    QTest::newRow("guard band, coarse")   << "guard-band" << "0.2"              << "fail"             << false << true;
    QTest::newRow("non-binary, coarse")   << "non-binary" << "0.2"              << "conditional-pass" << true  << true;
    // clang-format on
}

// The good default board measured with a named pressure reference: each
// point's uncertainty and decision go into the journal with the point and
// with the run.
void TestVerification::decisionRules()
{
    QFETCH(QString, rule);
    QFETCH(QString, accuracy);
    QFETCH(QString, decision);
    QFETCH(bool, passed);
    QFETCH(bool, turWarning);
    QList<QJsonObject> pointNotes;
    connect(&m(), &model::BoardModel::journal, this, [&](const QString &kind, const QJsonObject &data) {
        if (kind == QLatin1String("verification-point"))
            pointNotes << data;
    });
    Verification::Plan plan;
    plan.currentTolerance = 0.2;
    plan.decisionRule = model::verify::decisionRuleFromKey(rule).value();
    model::verify::ReferenceStandard pressure;
    pressure.serial = QStringLiteral("P-1");
    pressure.kind = model::verify::ReferenceKind::Pressure;
    pressure.accuracy = model::verify::Accuracy::parse(accuracy).value();
    plan.references = {pressure};

    QCOMPARE(verifyNow(plan), passed);
    const QJsonObject note = lastNote();
    QCOMPARE(note.value("decisionRule").toString(), rule);
    QCOMPARE(note.value("turWarning").toBool(), turWarning);
    QCOMPARE(note.value("procedure").toString(), QStringLiteral("up"));
    QVERIFY(!note.contains("hysteresis"));
    QCOMPARE(note.value("valueToleranceSpec").toObject(),
             (QJsonObject{{"kind", "percent-of-span"}, {"lower", 0.1}, {"upper", 0.1}}));
    QCOMPARE(note.value("verdict").toString(), passed ? QStringLiteral("passed") : QStringLiteral("failed"));
    const QJsonArray points = note.value("points").toArray();
    QCOMPARE(points.size(), 5);
    QCOMPARE(pointNotes.size(), 5);
    for (int i = 0; i < points.size(); ++i) {
        const QJsonObject p = points.at(i).toObject();
        QVERIFY(!p.contains("direction"));
        QCOMPARE(p.value("decision").toString(), decision);
        QCOMPARE(p.value("passed").toBool(), passed);
        const QJsonObject current = p.value("uncertainty").toObject().value("current").toObject();
        const QJsonObject value = p.value("uncertainty").toObject().value("value").toObject();
        const QStringList currentKeys = current.keys();
        QCOMPARE(
            QSet<QString>(currentKeys.begin(), currentKeys.end()),
            (QSet<QString>{"input", "ammeter", "resolution", "repeatability", "combined", "expanded", "k", "tur"}));
        QVERIFY(!value.contains("ammeter") && !value.contains("inputKnown"));
        QCOMPARE(value.value("k").toDouble(), 2.0);
        // The reference's share, in kPa and through 16 mA / 100 kPa.
        const double reference = p.value("reference").toDouble();
        const double inputU = pressure.accuracy.standardUncertainty(reference);
        QVERIFY(std::fabs(value.value("input").toDouble() - inputU) < 1e-12);
        QVERIFY(std::fabs(current.value("input").toDouble() - inputU * 0.16) < 1e-12);
        // "12.000" from the ammeter: 0.001 mA.
        QVERIFY(std::fabs(current.value("resolution").toDouble() - 0.001 / std::sqrt(12.0)) < 1e-12);
        QVERIFY(std::fabs(value.value("expanded").toDouble() - 2 * value.value("combined").toDouble()) < 1e-12);
        // TUR: 0.1 kPa over U in kPa, 0.032 mA over U in mA.
        QVERIFY(std::fabs(value.value("tur").toDouble() * value.value("expanded").toDouble() - 0.1) < 1e-9);
        QVERIFY(std::fabs(current.value("tur").toDouble() * current.value("expanded").toDouble() - 0.032) < 1e-9);
        // The point's own note says the same as the run's.
        QJsonObject own = pointNotes.at(i);
        QCOMPARE(own.take("index").toInt(), i);
        QCOMPARE(own, p);
    }
}

// Upward and back down: every point of the full sequence is put on the input
// and asked for, each says its direction, and the run says the hysteresis
// of each point measured both ways.
void TestVerification::upAndDown()
{
    QList<double> applied;
    v().setReferenceHook([&](double reference, bool temperature) {
        applied << reference;
        sim::applyReference(fx->sim(), reference, temperature);
    });
    QList<Verification::Prompt> asked;
    Verification::Plan plan;
    plan.points = {100, 0, 50};
    plan.procedure = model::verify::Procedure::UpDown;
    plan.decisionRule = model::verify::DecisionRule::GuardBand;
    QVERIFY(verifyNow(plan, [&](const Verification::Prompt &p) -> std::optional<Verification::Reference> {
        asked << p;
        return Verification::Reference(p.nominal, Verification::Source::Measured);
    }));
    QCOMPARE(applied, (QList<double>{0, 50, 100, 50, 0}));
    QCOMPARE(asked.size(), 5);
    for (int i = 0; i < asked.size(); ++i) {
        QCOMPARE(asked.at(i).index, i);
        QCOMPARE(asked.at(i).count, 5);
        QCOMPARE(asked.at(i).direction,
                 std::optional(i < 3 ? model::verify::Direction::Up : model::verify::Direction::Down));
    }
    QCOMPARE(fx->requests().count(QStringLiteral("A_ADP")), 5 * Verification::kReadings);

    const QJsonObject note = lastNote();
    QCOMPARE(note.value("procedure").toString(), QStringLiteral("up-down"));
    QCOMPARE(note.value("decisionRule").toString(), QStringLiteral("guard-band"));
    const QJsonArray points = note.value("points").toArray();
    QStringList order;
    for (const QJsonValue &p : points)
        order << QString::number(p.toObject().value("percent").toDouble()) + p.toObject().value("direction").toString();
    QCOMPARE(order, (QStringList{"0up", "50up", "100up", "50down", "0down"}));
    // No reference named: the input's share is unknown.
    QCOMPARE(points.at(3).toObject().value("uncertainty").toObject().value("value").toObject().value("inputKnown"),
             QJsonValue(false));

    const QJsonArray hysteresis = note.value("hysteresis").toArray();
    QCOMPARE(hysteresis.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject h = hysteresis.at(i).toObject();
        const QJsonObject up = points.at(i).toObject();
        const QJsonObject down = points.at(4 - i).toObject();
        QCOMPARE(h.value("percent").toDouble(), 50.0 * i);
        QVERIFY(std::fabs(h.value("value").toDouble()
                          - std::fabs(up.value("valueError").toDouble() - down.value("valueError").toDouble()))
                < 1e-12);
        QVERIFY(std::fabs(h.value("current").toDouble()
                          - std::fabs(up.value("currentError").toDouble() - down.value("currentError").toDouble()))
                < 1e-12);
    }
}

QTEST_MAIN(TestVerification)
#include "tst_verification.moc"
