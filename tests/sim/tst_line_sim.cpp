// The simulated stations of a production line and the simulated reference
// source they share.

#include "model/live/stability.h"
#include "sim/board_map.h"
#include "sim/kr21_simulator.h"
#include "sim/line_station.h"
#include "sim/pressure_sensor.h"
#include "sim/reference_source_sim.h"

#include <QSet>
#include <QTest>

#include <cmath>

namespace addr = sim::addr;

namespace {

// The raw readings the tool's board gives on n successive reads.
QList<float> rawReadings(sim::Kr21Simulator &simulator, int n)
{
    // Each four-byte read at kLiveRaw advances the board's reading; ramFloat then decodes that
    // float from board RAM.
    QList<float> out;
    for (int i = 0; i < n; ++i) {
        simulator.board().read(addr::kLiveRaw, 4);
        out << simulator.board().ramFloat(addr::kLiveRaw);
    }
    return out;
}

} // namespace

class TstLineSim : public QObject {
    Q_OBJECT

private slots:
    void firstStationIsTheDefaultBoard();
    void stationsDiffer();
    void stationRepeatsReadingForReading();
    void referenceReachesTheInputWithTheSensorsOffset();
    void driftFollowsTheBoardsClock();
    void noisyStationsSettle();
    void sourceCommands_data();
    void sourceCommands();
    void sourceLinesInPieces();
};

void TstLineSim::firstStationIsTheDefaultBoard()
{
    // Station 0 has no offset, noise or drift, and apart from the profile's board ID it must match
    // a default simulator in flash, input and raw readings.
    const sim::StationProfile p = sim::stationProfile(0);
    QCOMPARE(p.offsetMv, 0.0);
    QCOMPARE(p.noiseMv, 0.0);
    QCOMPARE(p.driftMvPerMin, 0.0);

    sim::Kr21Simulator plain;
    const std::unique_ptr<sim::Kr21Simulator> station = sim::makeStationSimulator(0);
    QCOMPARE(station->board().flashImage(), plain.board().flashImage());
    QCOMPARE(station->board().boardId(), p.boardId);
    QCOMPARE(station->board().inputMillivolts(), plain.board().inputMillivolts());
    QCOMPARE(rawReadings(*station, 5), rawReadings(plain, 5));
}

void TstLineSim::stationsDiffer()
{
    // Across eight stations the board IDs and the calibrations must all differ, while each index
    // always yields the same profile.
    constexpr int kStations = 8;
    QSet<qint32> ids;
    QSet<QByteArray> flashes;
    QSet<double> offsets;
    for (int i = 0; i < kStations; ++i) {
        const sim::StationProfile p = sim::stationProfile(i);
        const std::unique_ptr<sim::Kr21Simulator> s = sim::makeStationSimulator(i);
        QCOMPARE(s->board().boardId(), p.boardId);
        ids << p.boardId;
        offsets << p.offsetMv;
        // Without its ID the board's calibration still is its own.
        QByteArray flash = s->board().flashImage();
        // Zeroing the four ID bytes leaves only the calibration to make the flash images differ.
        flash.replace(addr::kId, 4, QByteArray(4, '\0'));
        flashes << flash;
        // The same index, the same profile.
        const sim::StationProfile again = sim::stationProfile(i);
        QCOMPARE(again.boardId, p.boardId);
        QCOMPARE(again.offsetMv, p.offsetMv);
        QCOMPARE(again.noiseMv, p.noiseMv);
        QCOMPARE(again.driftMvPerMin, p.driftMvPerMin);
        if (i > 0) {
            QVERIFY(p.noiseMv > 0);
            QVERIFY(p.driftMvPerMin != 0);
            // Small enough for a calibrated board to pass a verification of
            // 0.1 % of the 8 mV span, and for the readings to settle.
            QVERIFY(std::abs(p.offsetMv) < 0.008);
            QVERIFY(p.noiseMv < 0.0016 / 4);
        }
    }
    QCOMPARE(ids.size(), kStations);
    QCOMPARE(flashes.size(), kStations);
    // Offsets may repeat between stations, so only four distinct values are required.
    QVERIFY(offsets.size() >= 4);
    // A negative index falls back to station 0's profile.
    QCOMPARE(sim::stationProfile(-3).boardId, sim::stationProfile(0).boardId);
}

void TstLineSim::stationRepeatsReadingForReading()
{
    const std::unique_ptr<sim::Kr21Simulator> a = sim::makeStationSimulator(3);
    const std::unique_ptr<sim::Kr21Simulator> b = sim::makeStationSimulator(3);
    const std::unique_ptr<sim::Kr21Simulator> other = sim::makeStationSimulator(4);
    // Drift off: only the noise moves the readings.
    for (sim::Kr21Simulator *s : {a.get(), b.get(), other.get()})
        s->board().setInputDrift(0);
    // Two simulators for the same index must give the same noise sequence, while another index
    // gives a different one.
    const QList<float> first = rawReadings(*a, 20);
    QCOMPARE(rawReadings(*b, 20), first);
    // More than 10 distinct values out of 20 shows the readings are not stuck.
    QVERIFY(QSet<float>(first.begin(), first.end()).size() > 10); // noisy, not stuck
    QVERIFY(rawReadings(*other, 20) != first);
}

void TstLineSim::referenceReachesTheInputWithTheSensorsOffset()
{
    for (int i : {0, 1, 2, 5}) {
        const std::unique_ptr<sim::Kr21Simulator> s = sim::makeStationSimulator(i);
        s->board().setInputDrift(0);
        const double offset = sim::stationProfile(i).offsetMv;
        // The untouched input is 4.5 mV plus the offset; references follow 0.5 + 0.08 × value, so
        // 0 gives 0.5 mV and 100 gives 8.5 mV.
        QVERIFY(std::abs(s->board().inputMillivolts() - (4.5 + offset)) < 1e-12);
        sim::applyReference(*s, 0.0, false);
        QVERIFY(std::abs(s->board().inputMillivolts() - (0.5 + offset)) < 1e-12);
        sim::applyReference(*s, 100.0, false);
        QVERIFY(std::abs(s->board().inputMillivolts() - (8.5 + offset)) < 1e-12);
    }
}

void TstLineSim::driftFollowsTheBoardsClock()
{
    const std::unique_ptr<sim::Kr21Simulator> s = sim::makeStationSimulator(2);
    qint64 nowMs = 1000;
    // nowMs is captured by reference, so advancing it moves the board's clock.
    s->board().setClock([&nowMs] { return nowMs; });
    const double drift = sim::stationProfile(2).driftMvPerMin;
    const double start = s->board().inputMillivolts();
    nowMs += 10 * 60000;
    // Ten minutes on, the input has moved by ten times the per-minute drift.
    QVERIFY(std::abs(s->board().inputMillivolts() - (start + 10 * drift)) < 1e-12);
    // A new reference does not undo what the front end drifted.
    sim::applyReference(*s, 0.0, false);
    // After the new reference the accumulated drift stays: 0.5 mV plus the offset plus the ten
    // minutes of drift.
    QVERIFY(std::abs(s->board().inputMillivolts() - (0.5 + sim::stationProfile(2).offsetMv + 10 * drift)) < 1e-12);
}

void TstLineSim::noisyStationsSettle()
{
    // The program's own stability judge, with its default band, over the
    // calibrated readings of every noisy station at a steady input: the
    // noise must let a collect go ahead (nearly every window stable), or a
    // line of simulated stations would wait out each point's limit.
    for (int i = 1; i <= 8; ++i) {
        const std::unique_ptr<sim::Kr21Simulator> s = sim::makeStationSimulator(i);
        sim::Vm8kpBoard &board = s->board();
        // The calibrated readings at 0 and 100 give the judge its range; the input is then held at
        // 50 for the readings.
        sim::applyReference(*s, 0.0, false);
        const double zero = board.computeLive().calibrated;
        sim::applyReference(*s, 100.0, false);
        const double full = board.computeLive().calibrated;
        sim::applyReference(*s, 50.0, false);
        model::StabilityJudge judge;
        judge.setRange(zero, full);
        int judged = 0;
        int stable = 0;
        for (int n = 0; n < 200; ++n) {
            board.read(addr::kLiveCalibrated, 4);
            judge.addReading(board.ramFloat(addr::kLiveCalibrated));
            // Windows are counted only once the judge is full, so the first readings are not
            // judged.
            if (judge.isFull()) {
                ++judged;
                stable += judge.isStable() ? 1 : 0;
            }
        }
        // With integer division, 190 judged windows would need at least 180 stable ones.
        QVERIFY2(stable >= judged * 95 / 100,
                 qPrintable(QStringLiteral("station %1: %2 of %3 windows stable").arg(i).arg(stable).arg(judged)));
        // Yet the readings do move: the noise is there.
        QVERIFY(*judge.spread() > 0);
    }
}

void TstLineSim::sourceCommands_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<double>("pressure");
    // applied counts callback runs; answers lists only the lines that return a reply, and the
    // starting pressure is 50.
    QTest::addColumn<int>("applied");

    const QString noError = QStringLiteral("0,\"No error\"");
    QTest::newRow("identity") << QStringList{"*IDN?"} << QStringList{"VM8KP-SIM,REFSRC,0,1.0"} << 50.0 << 0;
    QTest::newRow("set and read") << QStringList{"SOUR:PRES 25.5", "MEAS:PRES?", "SYST:ERR?"}
                                  << QStringList{"25.5", noError} << 25.5 << 1;
    QTest::newRow("long forms, any case")
        << QStringList{":source:pressure -1.25e1", "Measure:Pressure?"} << QStringList{"-12.5"} << -12.5 << 1;
    QTest::newRow("temperature") << QStringList{"MEAS:TEMP?", "SOUR:TEMP 100", "MEAS:TEMP?"}
                                 << QStringList{"9.91E+37", "100"} << 50.0 << 1;
    QTest::newRow("unknown command") << QStringList{"SOUR:VOLT 3", "SYST:ERR?", "SYST:ERR?"}
                                     << QStringList{"-113,\"Undefined header\"", noError} << 50.0 << 0;
    // Each error is queued and read back one per SYST:ERR?; a decimal comma and "nan" both fail as
    // data type errors.
    QTest::newRow("no number") << QStringList{"SOUR:PRES", "SOUR:PRES 1,5", "SOUR:PRES nan",
                                              "SYST:ERR?", "SYST:ERR?",     "SYST:ERR?"}
                               << QStringList{"-109,\"Missing parameter\"", "-104,\"Data type error\"",
                                              "-104,\"Data type error\""}
                               << 50.0 << 0;
    QTest::newRow("out of range") << QStringList{"SOUR:TEMP 900", "SOUR:PRES 2e6", "SYST:ERR?"}
                                  << QStringList{"-222,\"Data out of range\""} << 50.0 << 0;
    // *CLS empties the queue; *RST returns the pressure to 50 and counts as an apply, hence 2
    // calls.
    QTest::newRow("clear and reset") << QStringList{"SOUR:PRES 10", "BAD", "*CLS", "SYST:ERR?", "*RST", "MEAS:PRES?"}
                                     << QStringList{noError, "50"} << 50.0 << 2;
}

void TstLineSim::sourceCommands()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, answers);
    QFETCH(double, pressure);
    QFETCH(int, applied);

    // The source drives two simulated stations at once.
    const std::unique_ptr<sim::Kr21Simulator> a = sim::makeStationSimulator(0);
    const std::unique_ptr<sim::Kr21Simulator> b = sim::makeStationSimulator(1);
    int calls = 0;
    // Every accepted set drives both stations, so one call updates both inputs.
    sim::ReferenceSourceSim source([&](double value, bool temperature) {
        ++calls;
        sim::applyReference(*a, value, temperature);
        sim::applyReference(*b, value, temperature);
    });
    QStringList got;
    for (const QString &line : lines) {
        if (const std::optional<QString> answer = source.handleLine(line))
            got << *answer;
    }
    QCOMPARE(got, answers);
    QCOMPARE(source.pressure(), pressure);
    QCOMPARE(calls, applied);
    // After a temperature is set, each input must equal that of a plain simulator given the same
    // temperature.
    if (source.temperature()) {
        // Each input a Pt100 at that temperature.
        sim::Kr21Simulator pt100;
        pt100.board().setInputTemperature(*source.temperature());
        QCOMPARE(a->board().inputMillivolts(), pt100.board().inputMillivolts());
    } else {
        b->board().setInputDrift(0);
        // Pressure maps linearly: 25.5 gives 0.5 + 2.04 = 2.54 mV, with station 1 adding its
        // offset.
        QVERIFY(std::abs(a->board().inputMillivolts() - (0.5 + 0.08 * pressure)) < 1e-9);
        QVERIFY(std::abs(b->board().inputMillivolts() - (0.5 + 0.08 * pressure + sim::stationProfile(1).offsetMv))
                < 1e-9);
    }
}

void TstLineSim::sourceLinesInPieces()
{
    sim::ReferenceSourceSim source;
    // Partial input is buffered until a line ends; both "\r\n" and "\n" end a line, and each
    // answer ends with "\n".
    QCOMPARE(source.receive("SOUR:PR"), QByteArray());
    QCOMPARE(source.receive("ES 12\r\nMEAS:"), QByteArray());
    QCOMPARE(source.receive("PRES?\r\n*IDN?\nSYST:ERR?\n"), QByteArray("12\nVM8KP-SIM,REFSRC,0,1.0\n0,\"No error\"\n"));

    // A line beyond the limit is dropped whole, even its end; the next
    // line counts again.
    const QByteArray flood = "SOUR:PRES 1" + QByteArray(sim::ReferenceSourceSim::kMaxLine, '0') + "\n";
    // The too-long line, its newline included, is skipped without changing the pressure, so
    // MEAS:PRES? still answers 12.
    QCOMPARE(source.receive(flood + "MEAS:PRES?\n"), QByteArray("12\n"));
    // Dropping the line queues a -223 error, which the next SYST:ERR? returns.
    QCOMPARE(source.receive("SYST:ERR?\n"), QByteArray("-223,\"Too much data\"\n"));
}

// A QCoreApplication main, with no GUI.
QTEST_GUILESS_MAIN(TstLineSim)
#include "tst_line_sim.moc"
