#pragma once

#include <QObject>
#include <QString>

#include <memory>

class SerialLink;
struct AppContext;

// Step 1 of the transmitter page: "找端口" lists the ports that open,
// choosing an entry of `Com` opens its port, and "连接KR21" looks for the
// KR21 tool on the listed ports and leaves its port open for every later
// exchange. Also the hidden single-command test of the meter page.
//
// The controller owns the link of the selected entry; the exchange only
// borrows it.
class ConnectionController : public QObject {
    Q_OBJECT
public:
    // What the tool says to "VER" when it is the one we talk to.
    static QString expectedVersion() { return QStringLiteral("KR21V1.04"); }

    ConnectionController(AppContext &ctx, QObject *parent = nullptr);
    ~ConnectionController() override;

    // "找端口"
    void findPorts();
    // "连接KR21"; true when the tool answered.
    bool connectTool();
    // Opens the port of entry index of `Com` (closing the one open before).
    void selectPort(int index);
    // "发送指令"
    void sendSingleCommand();

    // The link of the selected entry (may be closed), or null.
    SerialLink *link() const { return link_.get(); }
    QString linkEntry() const { return linkEntry_; }

    // The status text that tells the operator why ports are refused to
    // him; empty where no such advice applies.
    static QString permissionHint(const QString &device);

private:
    void onComIndexChanged(int index);
    bool openEntry(const QString &entry);
    void closePort();
    void dropLink();
    void noteOpenFailure(const SerialLink &link, const QString &entry);
    // Shows text, followed by the permission advice if it is still owed.
    void showStatusWithHint(const QString &text);
    void stopMeterTimers();

    AppContext &ctx_;
    std::unique_ptr<SerialLink> link_;
    QString linkEntry_;

    // Discovery and connection write their own final status text; advice
    // owed from inside them is added to that text instead of being
    // overwritten at once.
    bool deferHint_ = false;
    QString owedHint_;
    bool hintGiven_ = false;
};
