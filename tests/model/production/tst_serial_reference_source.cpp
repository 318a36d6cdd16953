// The programmable reference source on a serial port: its settings, the
// commands it sends, and what it makes of the answers — against a scripted
// instrument on a pseudo-terminal and against kr21-sim's simulated source.

#include "model/production/serial_reference_source.h"

#include "sim/sensor.h"
#include "support/sim_process.h"
#include "tool_link/qt_serial_link.h"
#include "tool_link/status_sink.h"
#include "tool_link/tool_exchange.h"
#include "tool_link/wait_service.h"

#include <QSettings>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <termios.h>
#include <unistd.h>

using model::production::ReferenceOutcome;
using model::production::ReferenceSetting;
using model::production::SerialReferenceSource;
using model::production::SerialSourceSettings;

namespace {

// An instrument on the master side of a pseudo-terminal: it keeps every
// line it is sent and answers from a script (line -> answer; no entry, no
// answer).
class ScriptedInstrument : public QObject {
public:
    // The notifier is deleted before the descriptor is closed, so it never watches a closed
    // descriptor. master_ stays -1 when open() was never called or posix_openpt failed, and then
    // nothing is closed.
    ~ScriptedInstrument() override
    {
        delete notifier_;
        if (master_ >= 0)
            ::close(master_);
    }

    // Makes a pseudo-terminal pair: posix_openpt, then grantpt and unlockpt, then ptsname for the
    // slave path that the source under test opens as its port. Any failing step returns false, and
    // the destructor closes whatever master was obtained.
    bool open()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || !::ptsname(master_))
            return false;
        path_ = QString::fromLocal8Bit(::ptsname(master_));
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        // Answers only go out while the event loop runs, so tests must spin it with qWait or
        // qWaitFor.
        notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { readable(); });
        return true;
    }

    QString path() const { return path_; }
    // Keys are lines without their '\n'. Values are written verbatim, so they must carry their own
    // line end, as "25\n" does; a line with no entry gets silence.
    QHash<QByteArray, QByteArray> script;
    // Every received line in arrival order, with only the '\n' removed, so any other line-end byte
    // would show up in the comparisons.
    QList<QByteArray> lines;

private:
    // Drains every byte available now. pending_ keeps a partial line between notifications, so
    // "SYST:" followed later by "ERR?\n" still matches as the one line "SYST:ERR?".
    void readable()
    {
        char buffer[256];
        for (;;) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            pending_.append(buffer, int(n));
        }
        qsizetype end;
        // One read may hold several lines; each is recorded and answered in order.
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QByteArray line = pending_.left(end);
            pending_.remove(0, end + 1);
            lines << line;
            if (script.contains(line)) {
                const QByteArray answer = script.value(line);
                [[maybe_unused]] const ssize_t written = ::write(master_, answer.constData(), size_t(answer.size()));
            }
        }
    }

    int master_ = -1;
    QString path_;
    QSocketNotifier *notifier_ = nullptr;
    QByteArray pending_;
};

// Sets one reference and waits for its outcome; counts the calls of done.
struct SetResult {
    // Counts how often done ran, so tests can require exactly one call.
    int calls = 0;
    ReferenceOutcome outcome;
};

// Ownership of the result is shared with the callback, so the result stays valid whether the
// caller or the callback lets go last. The unit follows the temperature flag: "°C" or "kPa".
std::shared_ptr<SetResult> startSet(SerialReferenceSource &source, double value, bool temperature = false)
{
    auto result = std::make_shared<SetResult>();
    ReferenceSetting setting;
    setting.value = value;
    setting.temperature = temperature;
    setting.unit = temperature ? QStringLiteral("°C") : QStringLiteral("kPa");
    source.set(setting, [result](const ReferenceOutcome &o) {
        ++result->calls;
        result->outcome = o;
    });
    return result;
}

// Spins the event loop for up to 20 s. On timeout it returns a default SetResult with calls 0,
// which the callers' QCOMPARE(r.calls, 1) then reports.
SetResult setAndWait(SerialReferenceSource &source, double value, bool temperature = false)
{
    const std::shared_ptr<SetResult> result = startSet(source, value, temperature);
    if (!QTest::qWaitFor([&] { return result->calls > 0; }, 20000))
        return {};
    // The short extra wait lets a second, wrong call of done land and be counted before the copy
    // is taken.
    QTest::qWait(20); // done comes exactly once
    return *result;
}

} // namespace

class TstSerialReferenceSource : public QObject {
    Q_OBJECT

private slots:
    void settings_data();
    void settings();
    void commandText_data();
    void commandText();
    void answers_data();
    void answers();
    void sendsNothingWithBadSettings();
    void busyCancelAndGoneSource();
    void simulatedLine();
};

void TstSerialReferenceSource::settings_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QStringList>("problemKeys"); // the keys the problems name, in order

    const QString port = QStringLiteral("referenceSource/port");
    // Adds a port unless the row sets one, so each row shows only its own problem; the "no port"
    // row bypasses this helper.
    auto with = [&](QVariantMap m) {
        if (!m.contains(port))
            m.insert(port, QStringLiteral("/dev/ttyUSB0"));
        return m;
    };
    QTest::newRow("defaults with a port") << with({}) << QStringList{};
    QTest::newRow("no port") << QVariantMap{} << QStringList{"port"};
    QTest::newRow("set without its value")
        << with({{"referenceSource/setCommand", "SOUR:PRES 5"}}) << QStringList{"setCommand"};
    QTest::newRow("value twice") << with({{"referenceSource/setTemperatureCommand", "SOUR:TEMP %1;SOUR:TEMP %1"}})
                                 << QStringList{"setTemperatureCommand"};
    QTest::newRow("another marker") << with({{"referenceSource/setCommand", "SOUR:PRES %1 %2"}})
                                    << QStringList{"setCommand"};
    // This row expects two problems for the one template, both naming setCommand.
    QTest::newRow("%10 is not the value")
        << with({{"referenceSource/setCommand", "SOUR:PRES %10"}}) << QStringList{"setCommand", "setCommand"};
    QTest::newRow("value in a query") << with({{"referenceSource/readCommand", "MEAS:PRES? %1"}})
                                      << QStringList{"readCommand"};
    QTest::newRow("control character") << with({{"referenceSource/setCommand", "SOUR:PRES %1\n*RST"}})
                                       << QStringList{"setCommand"};
    QTest::newRow("not ASCII") << with({{"referenceSource/errorCommand", QStringLiteral("SYST:ERR？")}})
                               << QStringList{"errorCommand"};
    // Empty read, error and identify commands are accepted: no problems are expected.
    QTest::newRow("no read-back is allowed") << with({{"referenceSource/readCommand", ""},
                                                      {"referenceSource/errorCommand", ""},
                                                      {"referenceSource/identifyCommand", ""}})
                                             << QStringList{};
    // Three bad numbers give three problems, in the order baud, settleMs, timeoutMs.
    QTest::newRow("numbers") << with(
        {{"referenceSource/baud", "fast"}, {"referenceSource/settleMs", "-5"}, {"referenceSource/timeoutMs", "0"}})
                             << QStringList{"baud", "settleMs", "timeoutMs"};
    QTest::newRow("line end") << with({{"referenceSource/lineEnd", "nul"}}) << QStringList{"lineEnd"};
    QTest::newRow("tolerance not a number")
        << with({{"referenceSource/tolerance", "small"}}) << QStringList{"tolerance"};
    // A tolerance of zero or below is rejected, and so is a list of two percentages.
    QTest::newRow("tolerance negative") << with({{"referenceSource/tolerance", "-0.5%"}}) << QStringList{"tolerance"};
    QTest::newRow("tolerance zero") << with({{"referenceSource/tolerance", "0%"}}) << QStringList{"tolerance"};
    QTest::newRow("two percentages") << with({{"referenceSource/tolerance", "0.5%, 1%"}}) << QStringList{"tolerance"};
}

void TstSerialReferenceSource::settings()
{
    QFETCH(QVariantMap, values);
    QFETCH(QStringList, problemKeys);

    // Through an INI file, as the program keeps its settings.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings s(path, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            s.setValue(it.key(), it.value());
    }
    QSettings s(path, QSettings::IniFormat);
    QStringList problems;
    const SerialSourceSettings settings = SerialSourceSettings::fromSettings(s, &problems);
    // The counts must match, and each problem must name "referenceSource/<key>" at the same
    // position as the expected key.
    QCOMPARE(problems.size(), problemKeys.size());
    for (int i = 0; i < problems.size(); ++i)
        QVERIFY2(problems[i].contains(QLatin1String("referenceSource/") + problemKeys[i]), qPrintable(problems[i]));
    // What the settings themselves find wrong is among what was reported.
    for (const QString &p : settings.problems())
        QVERIFY2(problems.contains(p), qPrintable(p));
}

// An empty expected value means command() returned no value; value_or turns that into an empty
// QByteArray for the comparison.
void TstSerialReferenceSource::commandText_data()
{
    QTest::addColumn<QString>("templ");
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("expected"); // empty: nothing to send

    QTest::newRow("whole") << "SOUR:PRES %1" << 50.0 << QByteArray("SOUR:PRES 50");
    QTest::newRow("decimal, exact") << "SOUR:PRES %1" << 0.1 << QByteArray("SOUR:PRES 0.1");
    // All given digits survive: 12.345678901 is not rounded to a shorter form.
    QTest::newRow("many digits") << "SOUR:PRES %1" << 12.345678901 << QByteArray("SOUR:PRES 12.345678901");
    // -0.0 prints as "0". 1e-7 prints in exponent form, "1e-07".
    QTest::newRow("negative zero") << "SOUR:PRES %1" << -0.0 << QByteArray("SOUR:PRES 0");
    QTest::newRow("negative") << "P=%1 KPA" << -12.5 << QByteArray("P=-12.5 KPA");
    QTest::newRow("small") << "SOUR:PRES %1" << 1e-7 << QByteArray("SOUR:PRES 1e-07");
    // A '%' not followed by a digit is left as it is.
    QTest::newRow("percent sign kept") << "SOUR:PRES %1;UNIT %" << 5.0 << QByteArray("SOUR:PRES 5;UNIT %");
    QTest::newRow("not a number") << "SOUR:PRES %1" << std::nan("") << QByteArray();
    QTest::newRow("infinite") << "SOUR:PRES %1" << HUGE_VAL << QByteArray();
    QTest::newRow("no value in it") << "SOUR:PRES" << 5.0 << QByteArray();
    // "%10" yields nothing; it is not read as %1 followed by a '0'.
    QTest::newRow("%10") << "SOUR:PRES %10" << 5.0 << QByteArray();
    QTest::newRow("line end inside") << "SOUR:PRES %1\r*RST" << 5.0 << QByteArray();
}

void TstSerialReferenceSource::commandText()
{
    QFETCH(QString, templ);
    QFETCH(double, value);
    QFETCH(QByteArray, expected);
    const std::optional<QByteArray> command = SerialSourceSettings::command(templ, value);
    QCOMPARE(command.value_or(QByteArray()), expected);
}

void TstSerialReferenceSource::answers_data()
{
    QTest::addColumn<QByteArray>("errorAnswer"); // empty: the source stays silent
    QTest::addColumn<QByteArray>("readAnswer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("problemPart");
    // sentCount is taken as a prefix of the four lines that answers() expects, in order.
    QTest::addColumn<int>("sentCount"); // the lines the source sent

    const QByteArray noError("0,\"No error\"\n");
    QTest::newRow("exact") << noError << QByteArray("25\n") << true << 25.0 << QString() << 4;
    // "+2.510E+01 KPA\r\n" must read as 25.1, without its unit and CR LF. 25.1 is 0.4% off 25 and
    // passes the default tolerance; the next row's 25.2, 0.8% off, fails.
    QTest::newRow("within tolerance, CR LF, unit")
        << QByteArray("+0,\"No error\"\r\n") << QByteArray("+2.510E+01 KPA\r\n") << true << 25.1 << QString() << 4;
    QTest::newRow("out of tolerance") << noError << QByteArray("25.2\n") << false << 25.2 << QStringLiteral("25.2")
                                      << 4;
    // When the answer gives no usable reading, the outcome's value stays the requested 25.0. Only
    // the out-of-tolerance row reports the reading itself, 25.2.
    QTest::newRow("not a number") << noError << QByteArray("READY\n") << false << 25.0 << QStringLiteral("READY") << 4;
    QTest::newRow("SCPI not-a-number") << noError << QByteArray("9.91E+37\n") << false << 25.0
                                       << QStringLiteral("9.91E+37") << 4;
    // The -222 answer stops the sequence after SYST:ERR?, so MEAS:PRES? is never sent (3 lines).
    QTest::newRow("source refuses") << QByteArray("-222,\"Data out of range\"\n") << QByteArray("25\n") << false << 25.0
                                    << QStringLiteral("-222") << 3;
    // With no answer to the error query, the source waits out timeoutMs, names the query in the
    // problem and sends nothing more.
    QTest::newRow("no error answer") << QByteArray() << QByteArray("25\n") << false << 25.0
                                     << QStringLiteral("SYST:ERR?") << 3;
    QTest::newRow("no read-back") << noError << QByteArray() << false << 25.0 << QStringLiteral("MEAS:PRES?") << 4;
    // 5000 digits with no line end fail as a read-back problem naming MEAS:PRES?, rather than
    // being taken as a number.
    QTest::newRow("answer without an end")
        << noError << QByteArray(5000, '7') << false << 25.0 << QStringLiteral("MEAS:PRES?") << 4;
}

void TstSerialReferenceSource::answers()
{
    QFETCH(QByteArray, errorAnswer);
    QFETCH(QByteArray, readAnswer);
    QFETCH(bool, ok);
    QFETCH(double, value);
    QFETCH(QString, problemPart);
    QFETCH(int, sentCount);

    ScriptedInstrument instrument;
    QVERIFY(instrument.open());
    // The identity answer is what describe() shows in parentheses.
    instrument.script.insert("*IDN?", "ACME,PC-1,42,2.0\n");
    if (!errorAnswer.isEmpty())
        instrument.script.insert("SYST:ERR?", errorAnswer);
    if (!readAnswer.isEmpty())
        instrument.script.insert("MEAS:PRES?", readAnswer);

    SerialSourceSettings settings;
    settings.port = instrument.path();
    // With no settling delay, the error check and read-back follow the set command at once.
    settings.settleMs = 0;
    settings.timeoutMs = 500; // the silent cases wait this long
    SerialReferenceSource source(settings);
    const SetResult r = setAndWait(source, 25.0);
    QCOMPARE(r.calls, 1);
    QVERIFY2(r.outcome.ok == ok, qPrintable(r.outcome.problem));
    // The value is compared exactly: 25.1 must parse to the same double as the literal.
    QCOMPARE(r.outcome.value, value);
    if (ok) {
        QCOMPARE(r.outcome.source, model::Verification::Source::Measured);
        QVERIFY(r.outcome.problem.isEmpty());
    } else {
        QVERIFY2(r.outcome.problem.contains(problemPart), qPrintable(r.outcome.problem));
    }
    // The order every full run must keep: identify, set, error check, read-back.
    const QList<QByteArray> sent{"*IDN?", "SOUR:PRES 25", "SYST:ERR?", "MEAS:PRES?"};
    QCOMPARE(instrument.lines, sent.mid(0, sentCount));
    QCOMPARE(source.describe(), QStringLiteral("serial %1 (ACME,PC-1,42,2.0)").arg(instrument.path()));

    // The identity is asked once; a read-back within tolerance needs no
    // error check when none is configured.
    instrument.lines.clear();
    // Good answers are put back, so the second run succeeds whatever the row scripted.
    instrument.script.insert("SYST:ERR?", "0,\"No error\"\n");
    instrument.script.insert("MEAS:PRES?", "25\n");
    const SetResult again = setAndWait(source, 25.0);
    QVERIFY2(again.outcome.ok, qPrintable(again.outcome.problem));
    QCOMPARE(instrument.lines, sent.mid(1));
}

void TstSerialReferenceSource::sendsNothingWithBadSettings()
{
    ScriptedInstrument instrument;
    QVERIFY(instrument.open());
    SerialSourceSettings settings;
    settings.port = instrument.path();
    // The embedded '\n' makes the template invalid, so the set fails naming setCommand.
    settings.setCommand = QStringLiteral("SOUR:PRES %1\n*RST");
    SerialReferenceSource source(settings);
    SetResult r = setAndWait(source, 25.0);
    QCOMPARE(r.calls, 1);
    QVERIFY(!r.outcome.ok);
    QVERIFY(r.outcome.problem.contains(QLatin1String("setCommand")));

    settings.setCommand = QStringLiteral("SOUR:PRES %1");
    SerialReferenceSource good(settings);
    // A valid template with a NaN value also fails, since no command text can be built from it.
    r = setAndWait(good, std::nan(""));
    QCOMPARE(r.calls, 1);
    QVERIFY(!r.outcome.ok);
    // The pause gives any stray write time to reach the instrument. The empty list then shows that
    // neither the bad template nor the NaN sent a byte.
    QTest::qWait(50);
    QVERIFY(instrument.lines.isEmpty());

    settings.port = QStringLiteral("/nonexistent/ttyNONE");
    SerialReferenceSource absent(settings);
    r = setAndWait(absent, 25.0);
    QCOMPARE(r.calls, 1);
    QVERIFY(!r.outcome.ok);
    // A port that cannot be opened fails, and the problem names the port path.
    QVERIFY(r.outcome.problem.contains(settings.port));
}

void TstSerialReferenceSource::busyCancelAndGoneSource()
{
    ScriptedInstrument instrument;
    QVERIFY(instrument.open());
    SerialSourceSettings settings;
    settings.port = instrument.path();
    // The first set stays in settling, so the source is still busy when the second set and
    // cancel() arrive.
    settings.settleMs = 600000; // it never gets past settling by itself
    // Without an identify command, the set command is the first line sent.
    settings.identifyCommand.clear();
    auto source = std::make_unique<SerialReferenceSource>(settings);

    const std::shared_ptr<SetResult> first = startSet(*source, 10.0);
    QVERIFY(source->busy());
    const std::shared_ptr<SetResult> second = startSet(*source, 20.0);
    // A set made while busy fails with its own single call and leaves the first set pending.
    QTRY_COMPARE_WITH_TIMEOUT(second->calls, 1, 10000);
    QVERIFY(!second->outcome.ok);
    QCOMPARE(first->calls, 0);

    source->cancel();
    // cancel() delivers done later from the event loop, never inside the call.
    QCOMPARE(first->calls, 0); // later, not inside cancel()
    QTRY_COMPARE_WITH_TIMEOUT(first->calls, 1, 10000);
    QVERIFY(!first->outcome.ok);
    QVERIFY(!source->busy());
    // The first set command went out before settling began; the refused second one never did.
    QTRY_VERIFY_WITH_TIMEOUT(instrument.lines.contains("SOUR:PRES 10"), 10000);
    QVERIFY(!instrument.lines.contains("SOUR:PRES 20"));

    // A source destroyed in the middle calls nobody and leaves nothing behind.
    const std::shared_ptr<SetResult> third = startSet(*source, 30.0);
    // Destroying the source with a set pending must not call done, even after the event loop runs.
    source.reset();
    QTest::qWait(50);
    QCOMPARE(third->calls, 0);
}

void TstSerialReferenceSource::simulatedLine()
{
    const QString program = simulatorPath();
    // The test is skipped, not failed, when the simulator binary cannot be found.
    if (program.isEmpty())
        QSKIP("kr21-sim is not built (set KR21_SIM_BIN or build it beside this test)");
    SimProcess sim;
    const QString firstTool = sim.start(program, {"--count", "2", "--no-timing"});
    QVERIFY(!firstTool.isEmpty());
    QProcess &process = sim.process();
    QStringList more;
    // After the first tool's path, the simulator prints two more lines: a PTY line and a SOURCE
    // line giving the source's port. The loop stops early if nothing arrives within 10 s.
    while (more.size() < 2) {
        if (!process.canReadLine() && !process.waitForReadyRead(10000))
            break;
        while (process.canReadLine())
            more << QString::fromLocal8Bit(process.readLine()).trimmed();
    }
    QCOMPARE(more.size(), 2);
    QVERIFY(more[0].startsWith(QLatin1String("PTY ")));
    QVERIFY(more[1].startsWith(QLatin1String("SOURCE ")));

    SerialSourceSettings settings;
    // mid(7) removes the "SOURCE " prefix, leaving the port path.
    settings.port = more[1].mid(7);
    settings.settleMs = 0;
    SerialReferenceSource source(settings);

    SetResult r = setAndWait(source, 25.0);
    QVERIFY2(r.outcome.ok, qPrintable(r.outcome.problem));
    QCOMPARE(r.outcome.value, 25.0);
    QCOMPARE(r.outcome.source, model::Verification::Source::Measured);
    QCOMPARE(source.describe(), QStringLiteral("serial %1 (VM8KP-SIM,REFSRC,0,1.0)").arg(settings.port));

    // The first tool's board (the default, without noise) sees 25 kPa.
    {
        core::QtSerialLink link(firstTool);
        QVERIFY(link.open());
        core::RealWaitService wait;
        core::RecordingStatusSink status;
        core::ToolExchange exchange(wait, status);
        exchange.setLink(&link);
        // The answer is four space-separated decimal bytes.
        const QStringList bytes = exchange.PC_COMMAND(QStringLiteral("OWIR-65-03"), 2000)
                                      .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QCOMPARE(bytes.size(), 4);
        quint32 bits = 0;
        // The bytes are joined most significant first into 32 bits, and memcpy reinterprets those
        // bits as a float.
        for (const QString &b : bytes)
            bits = (bits << 8) | quint32(b.toUInt());
        float raw;
        std::memcpy(&raw, &bits, sizeof raw);
        // The millivolt argument works out to 0.5 + 8.0 × 25 / 100 = 2.5, the value expected for
        // the 25 kPa just set.
        QCOMPARE(raw, float(sim::adcForMillivolts(0.5 + 8.0 * 25.0 / 100.0, 128, 2.4)));
    }

    // With temperature set, the set uses the temperature command and °C.
    r = setAndWait(source, 100.0, true);
    QVERIFY2(r.outcome.ok, qPrintable(r.outcome.problem));
    QCOMPARE(r.outcome.value, 100.0);

    // Out of the Pt100's range: the source refuses and says so.
    r = setAndWait(source, 900.0, true);
    QVERIFY(!r.outcome.ok);
    QVERIFY2(r.outcome.problem.contains(QLatin1String("-222")), qPrintable(r.outcome.problem));
}

QTEST_GUILESS_MAIN(TstSerialReferenceSource)
#include "tst_serial_reference_source.moc"
