#pragma once

#include "model/link/reader_timer.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace core {
class SerialLink;
struct ExchangeRecord;
} // namespace core

namespace model {

class BoardModel;

// Brings the connection back after the adapter was unplugged or the tool
// went quiet, without a restart and without a flood of errors.
//
// After a successful connection it watches the link. The link is lost when
// its port goes away (SerialLink::portLost) or when the periodic readers
// (meters, live values) get no answer from the tool kSilentTicksForLoss
// ticks in a row. Then, once: the readers stop (calibration mode ends, as
// the board's mode is unknown once the tool is back), the window no longer
// shows itself connected (caption "VM-8KP校准软件/", "找端口" and "连接KR21"
// back to the button face) and the status line says so. Every kRetryMs the
// same port is opened again and asked "VER", quietly; when the tool answers
// the connection is shown again, the tool's ammeter range is set as after
// "连接KR21", the readers that ran go on, and the status line says so. It is
// a new connection like any other (the journal's "connected", with
// "reconnected"): another board may sit behind the tool now.
//
// Only the port of the lost connection is tried: whatever else is on the
// machine is not the program's to probe uninvited. A port that comes back
// under another name (a pseudo-terminal, an adapter given a new number)
// needs "找端口" and "连接KR21". The operator's own "找端口" or "连接KR21"
// takes over from the retries at any time.
class Reconnect : public QObject {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 1000;
    static constexpr int kSilentTicksForLoss = 3;

    enum class State {
        Idle,         // no connection to watch
        Watching,     // connected
        Reconnecting, // lost; retrying every kRetryMs
    };
    enum class Loss { PortGone, ToolSilent };

    explicit Reconnect(BoardModel &m, QObject *parent = nullptr);
    ~Reconnect() override;

    State state() const { return state_; }
    // Whether operations that need the tool may run: a port to talk to, the
    // last connection attempt did not fail, and the connection was not lost
    // since (or came back).
    bool isConnected() const;
    // "全部读取更新" can be clicked exactly while isConnected(): it is the
    // operator's first step after "连接KR21", and it is refused visibly
    // before. Updated after every operation and tick, when a port is chosen,
    // and by whoever attaches a link by other means (tests).
    void showConnection();

    // The retry's timer; its tick is one attempt (tests fire it).
    ReaderTimer &retryTimer() { return retry_; }

    static QString lostText(Loss loss);
    static QString backText(const QString &entry);
    // Said once a loss when the port opens again but what answers there is
    // not the tool (another device took its name).
    static QString foreignText(const QString &entry);

signals:
    void stateChanged(model::Reconnect::State state);

private:
    void onJournal(const QString &kind);
    void watch();
    void onPortLost();
    void onRecord(const core::ExchangeRecord &record);
    void onTickStarted();
    void onTickEnded();
    void lose(Loss loss);
    void stopReaders();
    bool retry();
    void comeBack();
    void setState(State state);

    BoardModel &m_;
    ReaderTimer retry_;
    State state_ = State::Idle;
    // Lost and not connected again (the retries may have been given up).
    bool lost_ = false;
    bool saidForeign_ = false;
    QPointer<core::SerialLink> link_;
    QString entry_;
    QMetaObject::Connection lostSignal_;

    // The readers' ticks while watching.
    int silentTicks_ = 0;
    bool inWatchedTick_ = false;
    int tickExchanges_ = 0;
    bool tickAnswered_ = false;
    bool tickPortTrouble_ = false;

    // What ran before the loss, to be resumed.
    bool ammeterWasOn_ = false;
    bool voltmeterWasOn_ = false;
    bool findPortsWasGreen_ = false;
};

} // namespace model
