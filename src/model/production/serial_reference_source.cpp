/*
 * Reads the settings of a programmable reference source on a serial port, checks them, and drives
 * the source through one set() at a time. A set runs as a chain of steps on the owner's thread. It
 * opens the port if needed and asks the identity once. It sends the set command built from a
 * template, waits settleMs, and optionally asks for the error status and then reads the value back
 * against a tolerance. The steps share one single-shot timer, whose action lives in onTimer_, and
 * one pending answer callback, answer_. finish() clears both and delivers done_ queued, so every
 * step that stops the chain goes through fail() or finish().
 */
#include "model/production/serial_reference_source.h"

#include "model/tr.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSettings>

#include <cmath>
#include <utility>

namespace model::production {

namespace {

// Prefix of every settings key, so key("baud") reads "referenceSource/baud".
constexpr char kGroup[] = "referenceSource/";
constexpr int kMaxBaud = 4000000;
// 600000 ms is ten minutes, the upper bound for settleMs and timeoutMs.
constexpr int kMaxWaitMs = 600000;
// Bytes kept while waiting for an answer's end; a source that sends more
// without one has not answered.
constexpr int kMaxAnswer = 4096;
// SCPI's "not a number" (9.91E37) and anything near it.
constexpr double kScpiNan = 9.9e37;

QString key(const char *name)
{
    return QLatin1String(kGroup) + QLatin1String(name);
}

// A text setting; an INI file gives a value with commas as a list.
QString textValue(const QSettings &settings, const QString &k, const QString &fallback)
{
    if (!settings.contains(k))
        return fallback;
    const QVariant v = settings.value(k);
    // Keeps commas in a command template intact when the INI reader has split the value into a
    // list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

// Leaves *out untouched when the key is missing or invalid, so the default stays; the bounds are
// inclusive.
void intValue(const QSettings &settings, const QString &k, int low, int high, int *out, QStringList *problems)
{
    if (!settings.contains(k))
        return;
    const QString text = textValue(settings, k, {}).trimmed();
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high) {
        problems->append(Tr::tr("%1：“%2”不是 %3 到 %4 之间的整数").arg(k, text).arg(low).arg(high));
        return;
    }
    *out = v;
}

// A command goes on the wire as it is written: printable ASCII only.
bool printableAscii(const QString &text)
{
    for (const QChar c : text) {
        // Control characters such as CR, LF and tab are refused, so a line end can only come from
        // lineEnd.
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// "%1" that is not the start of "%10", "%11" …
int placeholderCount(const QString &text, bool *otherMarker)
{
    // The match is greedy, so "%10" is one match that counts as another marker, not as "%1"; "SET
    // %1 %2" gives count 1 with otherMarker true.
    static const QRegularExpression marker(QStringLiteral("%\\d+"));
    int count = 0;
    *otherMarker = false;
    for (auto it = marker.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured() == QLatin1String("%1"))
            ++count;
        else
            *otherMarker = true;
    }
    return count;
}

// withValue templates need exactly one "%1", query templates none; mayBeEmpty lets an optional
// query stay unset.
void checkTemplate(const QString &name, const QString &text, bool withValue, bool mayBeEmpty, QStringList *problems)
{
    if (text.isEmpty()) {
        if (!mayBeEmpty)
            problems->append(Tr::tr("%1：未设置").arg(name));
        return;
    }
    if (!printableAscii(text)) {
        problems->append(Tr::tr("%1：只能含可打印的 ASCII 字符").arg(name));
        // A non-ASCII template is not checked further, so it gets only this one problem.
        return;
    }
    bool other = false;
    const int count = placeholderCount(text, &other);
    // An extra marker is reported, yet the count checks below still run.
    if (other)
        problems->append(Tr::tr("%1：“%2”中只有“%3”会被替换").arg(name, text, QStringLiteral("%1")));
    if (withValue && count != 1)
        problems->append(Tr::tr("%1：须恰好含一个“%2”（设定值）").arg(name, QStringLiteral("%1")));
    if (!withValue && count != 0)
        problems->append(Tr::tr("%1：不能含“%2”").arg(name, QStringLiteral("%1")));
}

// The first field of an answer line as a number ("12.5", "12.5 kPa",
// "+1.25E+01,…"); nothing when it is none.
std::optional<double> answerNumber(const QString &line)
{
    // For "+1.25E+01,0" the first field is "+1.25E+01", giving 12.5; for "12.5 kPa" it is "12.5".
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    const QStringList fields = line.trimmed().split(separators, Qt::SkipEmptyParts);
    if (fields.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The C locale always reads '.' as the decimal point, whatever the system locale is.
    const double v = QLocale::c().toDouble(fields.first(), &ok);
    if (!ok || !std::isfinite(v) || std::abs(v) >= kScpiNan)
        return std::nullopt;
    return v;
}

} // namespace

// ---- settings ----

QString SerialSourceSettings::number(double value)
{
    // -0.0 compares equal to 0, so this turns it into +0.
    if (value == 0)
        value = 0; // no "-0" on the wire
    // Shortest round-trip text: 0.5 * 100 is sent as "50", 0.1 as "0.1".
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

// Gives nothing for a non-finite value, a template without exactly one "%1", or a non-printable
// template; "SET %1" with 12.5 gives "SET 12.5".
std::optional<QByteArray> SerialSourceSettings::command(const QString &templ, double value)
{
    bool other = false;
    if (!std::isfinite(value) || placeholderCount(templ, &other) != 1 || !printableAscii(templ))
        return std::nullopt;
    const qsizetype at = templ.indexOf(QLatin1String("%1"));
    return (templ.left(at) + number(value) + templ.mid(at + 2)).toLatin1();
}

// Collects every problem rather than stopping at the first, so the operator sees them all at once.
QStringList SerialSourceSettings::problems() const
{
    QStringList out;
    // A port of only whitespace counts as unset.
    if (port.trimmed().isEmpty())
        out << Tr::tr("%1：未设置参考源的串口").arg(key("port"));
    if (baud < 1 || baud > kMaxBaud)
        out << Tr::tr("%1：波特率 %2 无效").arg(key("baud")).arg(baud);
    checkTemplate(key("setCommand"), setCommand, true, false, &out);
    checkTemplate(key("setTemperatureCommand"), setTemperatureCommand, true, false, &out);
    checkTemplate(key("readCommand"), readCommand, false, true, &out);
    checkTemplate(key("readTemperatureCommand"), readTemperatureCommand, false, true, &out);
    checkTemplate(key("errorCommand"), errorCommand, false, true, &out);
    checkTemplate(key("identifyCommand"), identifyCommand, false, true, &out);
    if (lineEnd != "\n" && lineEnd != "\r\n" && lineEnd != "\r")
        out << Tr::tr("%1：行尾只能是 lf、crlf 或 cr").arg(key("lineEnd"));
    if (settleMs < 0 || settleMs > kMaxWaitMs)
        out << Tr::tr("%1：%2 ms 超出 0 到 %3 ms").arg(key("settleMs")).arg(settleMs).arg(kMaxWaitMs);
    if (timeoutMs < 1 || timeoutMs > kMaxWaitMs)
        out << Tr::tr("%1：%2 ms 超出 1 到 %3 ms").arg(key("timeoutMs")).arg(timeoutMs).arg(kMaxWaitMs);
    // Both tolerances must be finite and non-negative, and at least one must be above zero; a zero
    // tolerance would make every read-back fail.
    const bool tolerancesValid = std::isfinite(tolerancePercent) && std::isfinite(toleranceAbsolute)
                                 && tolerancePercent >= 0 && toleranceAbsolute >= 0;
    if (!tolerancesValid || (tolerancePercent == 0 && toleranceAbsolute == 0))
        out << Tr::tr("%1：允许偏差须大于 0").arg(key("tolerance"));
    return out;
}

// Starts from the defaults and overrides only the keys present; an invalid value keeps its default
// and adds a problem. The settings are returned even with problems, so the caller must look at the
// list, which may be null.
SerialSourceSettings SerialSourceSettings::fromSettings(const QSettings &settings, QStringList *problems)
{
    QStringList found;
    SerialSourceSettings s;
    s.port = textValue(settings, key("port"), s.port).trimmed();
    intValue(settings, key("baud"), 1, kMaxBaud, &s.baud, &found);
    s.setCommand = textValue(settings, key("setCommand"), s.setCommand);
    s.setTemperatureCommand = textValue(settings, key("setTemperatureCommand"), s.setTemperatureCommand);
    s.readCommand = textValue(settings, key("readCommand"), s.readCommand);
    s.readTemperatureCommand = textValue(settings, key("readTemperatureCommand"), s.readTemperatureCommand);
    s.errorCommand = textValue(settings, key("errorCommand"), s.errorCommand);
    s.identifyCommand = textValue(settings, key("identifyCommand"), s.identifyCommand);
    if (settings.contains(key("lineEnd"))) {
        // Matched case-insensitively, so "CRLF" also works.
        const QString end = textValue(settings, key("lineEnd"), {}).trimmed().toLower();
        if (end == QLatin1String("lf"))
            s.lineEnd = "\n";
        else if (end == QLatin1String("crlf"))
            s.lineEnd = "\r\n";
        else if (end == QLatin1String("cr"))
            s.lineEnd = "\r";
        else
            found << Tr::tr("%1：“%2”不是 lf、crlf 或 cr").arg(key("lineEnd"), end);
    }
    intValue(settings, key("settleMs"), 0, kMaxWaitMs, &s.settleMs, &found);
    intValue(settings, key("timeoutMs"), 1, kMaxWaitMs, &s.timeoutMs, &found);
    if (settings.contains(key("tolerance"))) {
        const QString text = textValue(settings, key("tolerance"), {});
        static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
        // "0.5%, 0.01" splits into "0.5%" (percent 0.5) and "0.01" (absolute 0.01); "0.5 %" splits
        // into "0.5" and "%", and the lone "%" fails to convert.
        const QStringList items = text.split(separators, Qt::SkipEmptyParts);
        double percent = 0;
        double absolute = 0;
        bool ok = !items.isEmpty() && items.size() <= 2;
        bool hasPercent = false;
        bool hasAbsolute = false;
        for (const QString &item : items) {
            const bool isPercent = item.endsWith(QLatin1Char('%'));
            bool numberOk = false;
            const double v = QLocale::c().toDouble(isPercent ? item.chopped(1).trimmed() : item, &numberOk);
            // A second item of the same kind is refused, as are negative and unconvertible
            // numbers.
            if (!numberOk || !std::isfinite(v) || v < 0 || (isPercent ? hasPercent : hasAbsolute)) {
                ok = false;
                break;
            }
            (isPercent ? percent : absolute) = v;
            (isPercent ? hasPercent : hasAbsolute) = true;
        }
        // Both fields are replaced together, so "0.5%" alone sets the absolute part to 0.
        if (ok) {
            s.tolerancePercent = percent;
            s.toleranceAbsolute = absolute;
        } else {
            found << Tr::tr("%1：“%2”不是允许偏差（例如“0.5%”、“0.01”或“0.5%, 0.01”）").arg(key("tolerance"), text);
        }
    }
    // Runs the full check on the result, adding only texts not already listed.
    for (const QString &p : s.problems()) {
        if (!found.contains(p))
            found << p;
    }
    if (problems)
        problems->append(found);
    return s;
}

// ---- the source ----

SerialReferenceSource::SerialReferenceSource(SerialSourceSettings settings, QObject *parent)
    : ReferenceSource(parent),
      settings_(std::move(settings)),
      port_(this),
      timer_(this)
{
    // The same timer serves the settle wait and the answer timeout; taking onTimer_ out with
    // exchange makes each armed action run at most once.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (auto f = std::exchange(onTimer_, {}))
            f();
    });
    connect(&port_, &QSerialPort::readyRead, this, &SerialReferenceSource::readable);
    // An error on an open port closes it and clears identityAsked_, so the next set reopens it and
    // asks the identity again.
    connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // A port that did not open is ensureOpen's to report.
        if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || !port_.isOpen())
            return;
        const QString why = port_.errorString();
        // The adapter is gone or the line failed: the next set opens it again.
        if (port_.isOpen())
            port_.close();
        identityAsked_ = false;
        // Only a set in progress fails; an error while idle just leaves the port closed.
        if (done_)
            fail(Tr::tr("参考源端口 %1 出错：%2").arg(settings_.port, why));
    });
}

// Callbacks are dropped without being called, and the queued finish lambdas hold only copies.
SerialReferenceSource::~SerialReferenceSource()
{
    // No done is called any more: whoever asked is going away with us.
    timer_.stop();
    onTimer_ = {};
    answer_ = {};
    done_ = {};
    if (port_.isOpen())
        port_.close();
}

QString SerialReferenceSource::describe() const
{
    const QString text = QStringLiteral("serial %1").arg(settings_.port);
    // identity_ stays empty until an identify query is answered, and is cleared whenever the port
    // is opened again.
    return identity_.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, identity_);
}

void SerialReferenceSource::set(const ReferenceSetting &setting, Done done)
{
    // A second set while one runs is answered "busy" through the event queue, and the running set
    // and its done_ stay untouched.
    if (done_) {
        ReferenceOutcome busy;
        busy.problem = Tr::tr("参考源正在设定上一个值");
        QMetaObject::invokeMethod(
            this, [done = std::move(done), busy] { done(busy); }, Qt::QueuedConnection);
        return;
    }
    done_ = std::move(done);
    setting_ = setting;
    // Settings are checked on every set; a failure reaches done through fail(), queued like every
    // other outcome.
    if (const QStringList problems = settings_.problems(); !problems.isEmpty()) {
        fail(Tr::tr("参考源设置有误：%1").arg(problems.join(QStringLiteral("；"))));
        return;
    }
    if (!std::isfinite(setting.value)) {
        fail(Tr::tr("参考值不是有限的数"));
        return;
    }
    QString why;
    if (!ensureOpen(&why)) {
        fail(why);
        return;
    }
    if (!identityAsked_ && !settings_.identifyCommand.isEmpty()) {
        identityAsked_ = true;
        // Who the source is only goes into describe(): no answer is no fault.
        query(settings_.identifyCommand, [this](std::optional<QString> line) {
            if (line)
                identity_ = line->trimmed();
            sendSet();
        });
        return;
    }
    sendSet();
}

// With no set in progress this does nothing.
void SerialReferenceSource::cancel()
{
    if (done_)
        fail(Tr::tr("参考源的设定已取消"));
}

// An open port is reused as it is; a new open uses 8 data bits, no parity, one stop bit and no
// flow control.
bool SerialReferenceSource::ensureOpen(QString *why)
{
    if (port_.isOpen())
        return true;
    port_.setPortName(settings_.port);
    port_.setBaudRate(settings_.baud);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        *why = Tr::tr("无法打开参考源端口 %1：%2").arg(settings_.port, port_.errorString());
        return false;
    }
    identity_.clear();
    return true;
}

// Drops any unread input and partial line, so a late answer to an earlier question is not taken as
// the answer to this one.
bool SerialReferenceSource::sendLine(const QByteArray &command, QString *why)
{
    // What came before belongs to no question asked now.
    port_.readAll();
    buffer_.clear();
    const QByteArray bytes = command + settings_.lineEnd;
    // A short write counts as failure, like an error.
    if (port_.write(bytes) != bytes.size()) {
        *why = Tr::tr("无法向参考源端口 %1 发送“%2”：%3")
                   .arg(settings_.port, QString::fromLatin1(command), port_.errorString());
        return false;
    }
    return true;
}

// answer_ is armed only after the write succeeds; if no line arrives within timeoutMs, the timer
// calls it with nullopt.
void SerialReferenceSource::query(const QString &command, Answer then)
{
    QString why;
    if (!sendLine(command.toLatin1(), &why)) {
        fail(why);
        return;
    }
    // Kept for the "answer too long" message in readable().
    pendingCommand_ = command;
    answer_ = std::move(then);
    onTimer_ = [this] {
        if (auto a = std::exchange(answer_, {}))
            a(std::nullopt);
    };
    timer_.start(settings_.timeoutMs);
}

void SerialReferenceSource::readable()
{
    const QByteArray bytes = port_.readAll();
    // Bytes are read out even when unwanted, so they cannot pile up in the port.
    if (!answer_)
        return; // nobody asked: dropped
    buffer_ += bytes;
    for (;;) {
        // A line ends at the first '\n', or at the first '\r' when there is no '\n'; "12.5\r\n"
        // gives "12.5" after trimming, and "12.5\r" alone also works.
        const qsizetype end = buffer_.indexOf('\n') >= 0 ? buffer_.indexOf('\n') : buffer_.indexOf('\r');
        if (end < 0)
            break;
        const QByteArray line = buffer_.left(end).trimmed();
        buffer_.remove(0, end + 1);
        // Empty lines are skipped, so the wait for a real answer goes on.
        if (line.isEmpty())
            continue; // the "\n" of a "\r\n"
        timer_.stop();
        onTimer_ = {};
        if (auto a = std::exchange(answer_, {}))
            a(QString::fromLatin1(line));
        // Only the first complete line answers; anything after it is cleared by the next
        // sendLine().
        return;
    }
    // More than kMaxAnswer bytes without a line end ends the set instead of waiting for the
    // timeout.
    if (buffer_.size() > kMaxAnswer) {
        buffer_.clear();
        timer_.stop();
        onTimer_ = {};
        answer_ = {};
        fail(Tr::tr("参考源对“%1”的应答过长，没有行尾").arg(pendingCommand_));
    }
}

// The set command itself expects no answer: the chain goes on only after settleMs, through
// afterSettle().
void SerialReferenceSource::sendSet()
{
    // The temperature flag of the setting picks which template is used.
    const QString templ = setting_.temperature ? settings_.setTemperatureCommand : settings_.setCommand;
    const std::optional<QByteArray> command = SerialSourceSettings::command(templ, setting_.value);
    QString why;
    if (!command) {
        fail(Tr::tr("参考源设置有误：%1").arg(templ));
        return;
    }
    if (!sendLine(*command, &why)) {
        fail(why);
        return;
    }
    onTimer_ = [this] { afterSettle(); };
    timer_.start(settings_.settleMs);
}

// Without an error command the error check is skipped and the read-back follows straight away.
void SerialReferenceSource::afterSettle()
{
    if (settings_.errorCommand.isEmpty()) {
        readBack();
        return;
    }
    query(settings_.errorCommand, [this](std::optional<QString> line) {
        if (!line) {
            fail(Tr::tr("参考源对“%1”无应答").arg(settings_.errorCommand));
            return;
        }
        // "0,\"No error\"", "+0,…": the command was taken.
        bool ok = false;
        // The first comma-separated field must be the integer 0: "+0,\"No error\"" passes, while
        // "-113,…" or text that is not a number fails.
        const int code = line->section(QLatin1Char(','), 0, 0).trimmed().toInt(&ok);
        if (!ok || code != 0) {
            fail(Tr::tr("参考源报告错误：%1").arg(*line));
            return;
        }
        readBack();
    });
}

void SerialReferenceSource::readBack()
{
    const QString command = setting_.temperature ? settings_.readTemperatureCommand : settings_.readCommand;
    // Without a read command nothing is measured, so the outcome is ok with the setpoint and
    // source Nominal.
    if (command.isEmpty()) {
        ReferenceOutcome outcome;
        outcome.ok = true;
        outcome.value = setting_.value;
        outcome.source = Verification::Source::Nominal;
        finish(outcome);
        return;
    }
    query(command, [this, command](std::optional<QString> line) {
        if (!line) {
            fail(Tr::tr("参考源对“%1”无应答").arg(command));
            return;
        }
        const std::optional<double> value = answerNumber(*line);
        if (!value) {
            fail(Tr::tr("参考源对“%1”的应答“%2”不是数字").arg(command, *line));
            return;
        }
        // The larger of the two bounds applies: for a setpoint of 100 with 0.5% and 0.01, the
        // allowed deviation is 0.5; at a setpoint of 0 the percent part is 0, so only 0.01
        // applies.
        const double allowed = std::max(settings_.tolerancePercent / 100.0 * std::abs(setting_.value),
                                        settings_.toleranceAbsolute);
        ReferenceOutcome outcome;
        outcome.value = *value;
        outcome.source = Verification::Source::Measured;
        // Out of tolerance, ok stays false, but the measured value and source Measured are still
        // reported.
        if (std::abs(*value - setting_.value) > allowed) {
            outcome.problem = Tr::tr("参考源读数 %1 与设定值 %2 相差超过 %3")
                                  .arg(SerialSourceSettings::number(*value),
                                       SerialSourceSettings::number(setting_.value),
                                       SerialSourceSettings::number(allowed));
            finish(outcome);
            return;
        }
        outcome.ok = true;
        finish(outcome);
    });
}

void SerialReferenceSource::fail(const QString &problem)
{
    ReferenceOutcome outcome;
    outcome.problem = problem;
    // A failed outcome carries the setpoint and the default source Nominal.
    outcome.value = setting_.value;
    finish(outcome);
}

void SerialReferenceSource::finish(const ReferenceOutcome &outcome)
{
    // Disarms the timer and any pending answer, so no step of this set can fire after it ends.
    timer_.stop();
    onTimer_ = {};
    answer_ = {};
    Done done = std::exchange(done_, {});
    // done_ is taken by exchange, so a second finish, such as a port error right after a cancel,
    // delivers nothing.
    if (!done)
        return;
    // Always later, never inside the call that caused it.
    QMetaObject::invokeMethod(
        this, [done = std::move(done), outcome] { done(outcome); }, Qt::QueuedConnection);
}

} // namespace model::production
