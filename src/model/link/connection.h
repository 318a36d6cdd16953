#pragma once

#include "model/tr.h"
#include <QString>

#include <memory>

namespace core {
class SerialLink;
} // namespace core

namespace model {

class BoardModel;

// Step 1: "找端口" lists the ports that open, choosing an entry of the port
// list opens its port, and "连接KR21" looks for the KR21 tool on the listed
// ports and leaves its port open for every later exchange. Also the hidden
// single-command test of the meter page.
//
// The connection owns the link of the selected entry; the exchange only
// borrows it.
class Connection {
public:
    // What the tool says to "VER" when it is the one we talk to.
    static QString expectedVersion() { return QStringLiteral("KR21V1.04"); }
    static QString caption() { return model::Tr::tr("VM-8KP校准软件"); }
    // The caption while the tool is connected.
    static QString connectedCaption();

    explicit Connection(BoardModel &m);
    ~Connection();

    // "找端口"
    void findPorts();
    // "连接KR21"; true when the tool answered.
    bool connectTool();
    // Opens the port of entry index of the port list (closing the one open before).
    void selectPort(int index);
    // "发送指令"
    void sendSingleCommand();

    // Opens one port by its entry ("SIM", "/dev/ttyUSB0", "3") and checks
    // the tool's version there, without the meter reads of connectTool
    // (the command-line client). True when the tool answered.
    bool connectTo(const QString &entry);

    // The connection check on the port just opened: a moment for the tool
    // to settle, then "VER", without the exchange's status texts. True when
    // it answered as the tool we talk to.
    bool versionAnswered();
    // "AVS_MA0": the tool's ammeter range, the last step of a connection.
    void setMeterRange();
    // Whether the last "连接KR21" (or connectTo) found no tool.
    bool lastAttemptFailed() const { return lastAttemptFailed_; }
    // Whether the port in use was found or chosen without the tool having
    // answered on it since: after "找端口", a port picked from the list, or a
    // failed "连接KR21". An open port is not yet a connected tool.
    bool awaitingConnection() const { return awaitingConnection_; }

    // The link of the selected entry (may be closed), or null.
    core::SerialLink *link() const { return link_.get(); }
    QString linkEntry() const { return linkEntry_; }
    // The version text of the tool connected last ("" before).
    QString toolVersion() const { return toolVersion_; }

    // The status text that tells the operator why ports are refused to
    // him; empty where no such advice applies.
    static QString permissionHint(const QString &device);

private:
    void onPortChosen();
    bool openEntry(const QString &entry);
    void closePort();
    void dropLink();
    void noteOpenFailure(const core::SerialLink &link, const QString &entry);
    // Shows text, followed by the permission advice if it is still owed.
    void showStatusWithHint(const QString &text);
    void stopMeterTimers();

    BoardModel &m_;
    std::unique_ptr<core::SerialLink> link_;
    QString linkEntry_;
    QString toolVersion_;
    bool lastAttemptFailed_ = false;
    bool awaitingConnection_ = false;
    // Set while the list is filled or chosen from here: no port opens twice.
    bool choosing_ = false;

    // Discovery and connection write their own final status text; advice
    // owed from inside them is added to that text instead of being
    // overwritten at once.
    bool deferHint_ = false;
    QString owedHint_;
    bool hintGiven_ = false;
};

} // namespace model
