#include "model/link/reconnect.h"
#include "model/tr.h"

#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "model/link/connection.h"
#include "model/link/session.h"
#include "model/live/live_measurement.h"
#include "model/state/control_names.h"
#include "model/state/status_relay.h"
#include "tool_link/exchange_ring.h"
#include "tool_link/serial_link.h"

namespace model {

namespace {

bool toolAnswered(core::ExchangeRecord::Outcome outcome)
{
    using O = core::ExchangeRecord::Outcome;
    // A garbled or unchecked reply still came from something on the line.
    return outcome != O::TimedOut && outcome != O::PortLost && outcome != O::NotSent;
}

bool portTrouble(const core::ExchangeRecord &r)
{
    return r.outcome == core::ExchangeRecord::Outcome::PortLost || r.outcome == core::ExchangeRecord::Outcome::NotSent;
}

} // namespace

Reconnect::Reconnect(BoardModel &m, QObject *parent) : QObject(parent), m_(m), retry_(m.runner())
{
    retry_.setObjectName(QStringLiteral("reconnectTimer"));
    // Every attempt counts as answered: the retries keep their pace.
    retry_.setTick([this] { return retry(); });
    retry_.setInterval(kRetryMs);

    connect(&m_, &BoardModel::journal, this, [this](const QString &kind) { onJournal(kind); });
    connect(&m_.exchangeTrace(), &core::ExchangeRing::appended, this,
            [this](qint64, const core::ExchangeRecord &record) { onRecord(record); });
    OperationRunner &runner = m_.runner();
    connect(&runner, &OperationRunner::tickStarted, this, &Reconnect::onTickStarted);
    connect(&runner, &OperationRunner::tickEnded, this, &Reconnect::onTickEnded);
    // An operation that ran while the link was lost may have started a
    // reader again (a collect resumes the live values): they stay quiet
    // until the tool is back.
    connect(&runner, &OperationRunner::becameIdle, this, [this] {
        if (state_ == State::Reconnecting)
            stopReaders();
        showConnection();
    });
    // A port chosen by hand is not yet a connected tool.
    m_.form().onChange(key(Element::PortList), [this] { showConnection(); });
    showConnection();
}

Reconnect::~Reconnect()
{
    retry_.stop();
    QObject::disconnect(lostSignal_);
}

QString Reconnect::lostText(Loss loss)
{
    return loss == Loss::PortGone ? model::Tr::tr("调试器串口已断开，正在每秒尝试重新连接……")
                                  : model::Tr::tr("调试器无应答，连接已断开，正在每秒尝试重新连接……");
}

QString Reconnect::backText(const QString &entry)
{
    return model::Tr::tr("已重新连接调试器（端口%1），仪表读数已恢复。").arg(entry);
}

QString Reconnect::foreignText(const QString &entry)
{
    return model::Tr::tr("端口%1上应答的不是调试器，仍在每秒尝试重新连接……").arg(entry);
}

bool Reconnect::isConnected() const
{
    return m_.exchange().link() != nullptr && !m_.connection().lastAttemptFailed()
           && !m_.connection().awaitingConnection() && !lost_;
}

void Reconnect::showConnection()
{
    m_.form().setEnabled(key(Action::ReadAll), isConnected());
}

void Reconnect::setState(State state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state);
}

void Reconnect::onJournal(const QString &kind)
{
    if (kind == QLatin1String("connected"))
        watch();
}

void Reconnect::watch()
{
    QObject::disconnect(lostSignal_);
    retry_.stop();
    link_ = m_.exchange().link();
    entry_ = m_.connection().linkEntry();
    lost_ = false;
    silentTicks_ = 0;
    if (!link_) {
        setState(State::Idle);
        return;
    }
    lostSignal_ = connect(link_, &core::SerialLink::portLost, this, &Reconnect::onPortLost);
    setState(State::Watching);
}

void Reconnect::onPortLost()
{
    if (state_ == State::Watching && link_ == m_.exchange().link())
        lose(Loss::PortGone);
}

void Reconnect::onTickStarted()
{
    inWatchedTick_ = state_ == State::Watching && link_ && link_ == m_.exchange().link();
    tickExchanges_ = 0;
    tickAnswered_ = false;
}

void Reconnect::onRecord(const core::ExchangeRecord &record)
{
    if (!inWatchedTick_)
        return;
    // The frames of one exchange count once: only its last frame ends it.
    if (record.outcome == core::ExchangeRecord::Outcome::Malformed && !record.result.startsWith(QLatin1String("Err"))) {
        tickAnswered_ = true;
        return;
    }
    ++tickExchanges_;
    if (toolAnswered(record.outcome))
        tickAnswered_ = true;
    else if (portTrouble(record))
        tickPortTrouble_ = true;
}

void Reconnect::onTickEnded()
{
    if (!inWatchedTick_)
        return;
    inWatchedTick_ = false;
    const bool portTroubled = tickPortTrouble_;
    tickPortTrouble_ = false;
    // A tick that asked nothing (the voltmeter off its page) says nothing.
    if (tickExchanges_ == 0)
        return;
    if (tickAnswered_) {
        silentTicks_ = 0;
        return;
    }
    if (++silentTicks_ >= kSilentTicksForLoss)
        lose(portTroubled ? Loss::PortGone : Loss::ToolSilent);
}

void Reconnect::stopReaders()
{
    m_.ammeterTimer().stop();
    m_.voltmeterTimer().stop();
    m_.calibration().timer().stop();
}

void Reconnect::lose(Loss loss)
{
    if (state_ != State::Watching)
        return;
    lost_ = true;
    silentTicks_ = 0;
    FormState &form = m_.form();
    // Calibration mode gives the ammeter back when it ends.
    ammeterWasOn_ = m_.ammeterTimer().isEnabled() || m_.calibration().isOn();
    voltmeterWasOn_ = m_.voltmeterTimer().isEnabled();
    findPortsWasGreen_ = form.isGreen(key(Action::FindPorts));
    if (m_.calibration().isOn()) {
        // Whether the board is still in its configuration mode when the
        // tool comes back nobody knows; the operator switches it on again.
        m_.calibration().switchOff();
        form.setEnabled(key(Element::NormalisationFrame), false);
    }
    stopReaders();
    // Nothing of "输出信息" may go on looking like a reading.
    m_.live().clearValues();
    form.setText(key(Element::LoopCurrent), session::kNoAmpReading);
    form.setText(key(Element::Caption), Connection::caption() + QLatin1Char('/'));
    form.setGreen(key(Action::FindPorts), false);
    form.setGreen(key(Action::Connect), false);
    // A silent tool may have left the port in any state: each attempt
    // opens it afresh.
    if (loss == Loss::ToolSilent && link_)
        link_->close();
    setState(State::Reconnecting);
    saidForeign_ = false;
    m_.status(lostText(loss));
    retry_.setInterval(kRetryMs);
    retry_.start();
}

bool Reconnect::retry()
{
    if (state_ != State::Reconnecting)
        return true;
    core::SerialLink *link = m_.exchange().link();
    if (!link || link != link_) {
        // The operator chose a port himself; his connection decides.
        retry_.stop();
        setState(State::Idle);
        return true;
    }
    if (!link->isOpen() && !link->open())
        return true;
    bool answered = false;
    {
        const StatusRelay::Mute quiet(m_.exchangeStatus());
        answered = m_.connection().versionAnswered();
    }
    if (!answered) {
        link->close();
        // Something answered, only not as the tool: worth saying, once.
        const core::ExchangeRing &trace = m_.exchangeTrace();
        if (!saidForeign_ && !trace.isEmpty() && toolAnswered(trace.at(trace.size() - 1).outcome())) {
            saidForeign_ = true;
            m_.status(foreignText(entry_));
        }
        return true;
    }
    comeBack();
    return true;
}

void Reconnect::comeBack()
{
    FormState &form = m_.form();
    retry_.stop();
    lost_ = false;
    silentTicks_ = 0;
    setState(State::Watching);
    form.setText(key(Element::Caption), Connection::connectedCaption());
    form.setGreen(key(Action::FindPorts), findPortsWasGreen_);
    form.setGreen(key(Action::Connect), true);
    {
        const StatusRelay::Mute quiet(m_.exchangeStatus());
        m_.connection().setMeterRange();
    }
    m_.status(backText(entry_));
    if (ammeterWasOn_)
        m_.ammeterTimer().start();
    if (voltmeterWasOn_)
        m_.voltmeterTimer().start();
    // A connection like any other: the board behind the tool may be another
    // one now, and is identified again before anything is written to it.
    m_.note(QStringLiteral("connected"), {{QStringLiteral("port"), entry_},
                                          {QStringLiteral("toolVersion"), m_.connection().toolVersion()},
                                          {QStringLiteral("reconnected"), true}});
}

} // namespace model
