#include "model/link/connection.h"
#include "model/tr.h"

#include "model/board_model.h"
#include "model/meters/tool_meters.h"
#include "model/state/control_names.h"
#include "model/state/status_relay.h"
#include "tool_link/port_catalog.h"
#include "tool_link/serial_link.h"
#include "tool_link/tool_exchange.h"
#include "tool_link/wait_service.h"

#include <QJsonObject>

namespace model {

namespace {

QString scanningText()
{
    return model::Tr::tr("正在扫描本机所有可用端口，正在扫描第：");
}
QString scanDoneText()
{
    return model::Tr::tr("扫描结束，已列举在COM列表框。");
}
QString connectedText(const QString &entry)
{
    return model::Tr::tr("当前端口%1与调试器连接成功！").arg(entry);
}
QString connectFailedText()
{
    return model::Tr::tr("连接失败，请检查端口是否正确，调试器是否正常！");
}
QString connectedNote()
{
    return model::Tr::tr("已建立连接!");
}

// The tool needs a moment after its port opened before it takes a request.
constexpr int kSettleAfterOpenMs = 20;
constexpr int kVersionTimeoutMs = 400;
// "AVS_MA0" switches the tool's ammeter range; its answer is not needed.
constexpr int kMeterRangeTimeoutMs = 800;
constexpr int kSingleCommandTimeoutMs = 500;

constexpr int kDesignProgressMaximum = 100;

struct Flag {
    bool &flag;
    const bool was;
    explicit Flag(bool &f) : flag(f), was(f) { flag = true; }
    ~Flag() { flag = was; }
};

} // namespace

Connection::Connection(BoardModel &m) : m_(m)
{
    // Selections by the operator and by discovery alike open the port.
    m_.form().onChange(key(Element::PortList), [this] { onPortChosen(); });
}

QString Connection::connectedCaption()
{
    // Joined so that a shown caption is made again in another language.
    return core::trtext::Translated::join({caption(), QStringLiteral("/"), connectedNote()}, QString());
}

bool Connection::versionAnswered()
{
    m_.wait().sleepMs(kSettleAfterOpenMs);
    // Asking a port whether the tool is there is no exchange with the tool:
    // a port where nothing answers (a COM port of the PC itself, listed
    // before the tool's) is no "通信超时！" to report. The caller says what
    // came of it; the exchange trace keeps every attempt.
    const StatusRelay::Mute quiet(m_.exchangeStatus());
    const QString version = m_.exchange().Comm_Send(QStringLiteral("VER"), kVersionTimeoutMs);
    if (version != expectedVersion())
        return false;
    toolVersion_ = version;
    return true;
}

void Connection::setMeterRange()
{
    m_.exchange().PC_COMMAND(QStringLiteral("AVS_MA0"), kMeterRangeTimeoutMs);
}

// The link is only borrowed by the exchange, which guards its pointer.
Connection::~Connection() = default;

QString Connection::permissionHint(const QString &device)
{
#ifdef Q_OS_LINUX
    return model::Tr::tr("无权打开串口 %1：请把当前用户加入 dialout 组（sudo usermod -aG dialout $USER），"
                         "重新登录后再试。")
        .arg(device);
#else
    Q_UNUSED(device);
    return {};
#endif
}

void Connection::stopMeterTimers()
{
    m_.ammeterTimer().stop();
    m_.voltmeterTimer().stop();
}

void Connection::closePort()
{
    if (link_ && link_->isOpen())
        link_->close();
}

void Connection::dropLink()
{
    m_.exchange().setLink(nullptr);
    link_.reset();
    linkEntry_.clear();
}

void Connection::noteOpenFailure(const core::SerialLink &link, const QString &entry)
{
    if (hintGiven_ || !owedHint_.isEmpty() || !core::PortCatalog::isPermissionProblem(link.lastOpenError()))
        return;
    const QString hint = permissionHint(link.portName().isEmpty() ? entry : link.portName());
    if (hint.isEmpty())
        return;
    if (deferHint_) {
        owedHint_ = hint;
        return;
    }
    hintGiven_ = true;
    m_.status(hint);
}

void Connection::showStatusWithHint(const QString &text)
{
    if (owedHint_.isEmpty()) {
        m_.status(text);
        return;
    }
    m_.status(core::trtext::Translated::join({text, owedHint_}, QStringLiteral(" ")));
    owedHint_.clear();
    hintGiven_ = true;
}

bool Connection::openEntry(const QString &entry)
{
    std::unique_ptr<core::SerialLink> link = m_.ports().createLink(entry);
    if (!link) {
        dropLink();
        return false;
    }
    // The new link is the port of every later exchange even if it does
    // not open now: each exchange tries to open it again and fails with
    // "Err" meanwhile.
    m_.exchange().setLink(link.get());
    link_ = std::move(link);
    linkEntry_ = entry;
    if (link_->open())
        return true;
    noteOpenFailure(*link_, entry);
    return false;
}

void Connection::selectPort(int index)
{
    closePort();
    const QStringList entries = m_.form().items(key(Element::PortList));
    if (index < 0 || index >= entries.size())
        return;
    openEntry(entries.at(index));
}

void Connection::onPortChosen()
{
    // Emptying the list is no choice of a port.
    const int index = m_.form().index(key(Element::PortList));
    if (choosing_ || index < 0)
        return;
    awaitingConnection_ = true;
    selectPort(index);
}

void Connection::findPorts()
{
    FormState &form = m_.form();
    stopMeterTimers();
    awaitingConnection_ = true;
    form.setItems(key(Element::PortList), {});
    closePort();

    const Flag defer(deferHint_);
    owedHint_.clear();

    const QStringList list = m_.ports().entries();
    QStringList found;
    if (!list.isEmpty())
        m_.progress().setMaximum(int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const QString &entry = list.at(i);
        // A port that does not open is simply left out.
        if (std::unique_ptr<core::SerialLink> probe = m_.ports().createLink(entry)) {
            if (probe->open()) {
                probe->close();
                found.append(entry);
            } else {
                noteOpenFailure(*probe, entry);
            }
        }
        // On Windows the candidates are the port numbers 1..255 in order,
        // so the count is the port number there.
        m_.progress().setValue(i + 1);
        m_.status(core::trtext::Translated::join({scanningText(), QString::number(i + 1)}, QString()));
    }

    // Filling is not choosing.
    form.setItems(key(Element::PortList), found);
    if (found.isEmpty()) {
        // No port to go back to: later exchanges answer "Err" at once.
        dropLink();
    } else {
        // The last one found, opened by the selection.
        form.setIndex(key(Element::PortList), int(found.size()) - 1);
    }

    showStatusWithHint(scanDoneText());
    form.setGreen(key(Action::FindPorts), true);
    m_.progress().setValue(0);
    m_.progress().setMaximum(kDesignProgressMaximum);
}

bool Connection::connectTool()
{
    FormState &form = m_.form();
    stopMeterTimers();
    m_.status(QString());
    form.setText(key(Element::Caption), core::trtext::Translated::join({caption(), QStringLiteral("/")}, QString()));

    const Flag defer(deferHint_);
    const QStringList entries = form.items(key(Element::PortList));
    for (int i = 0; i < entries.size(); ++i) {
        const QString entry = entries.at(i);
        // Selecting closes the port in use and opens this one, also when
        // the entry is already the selected one.
        {
            const Flag quiet(choosing_);
            form.setIndex(key(Element::PortList), i);
        }
        selectPort(i);
        if (!versionAnswered())
            continue;
        lastAttemptFailed_ = false;
        awaitingConnection_ = false;
        m_.note(QStringLiteral("connected"),
                {{QStringLiteral("port"), entry}, {QStringLiteral("toolVersion"), toolVersion_}});

        // The caption it showed while connecting, with the tool after its "/".
        form.setText(key(Element::Caption), connectedCaption());
        // Advice about other ports would only confuse now.
        owedHint_.clear();
        m_.status(connectedText(entry));
        m_.meters().readAmmeter();
        m_.meters().readVoltmeter();
        form.setGreen(key(Action::Connect), true);
        m_.meters().readAmmeter();
        m_.meters().readVoltmeter();
        setMeterRange();
        return true;
    }

    lastAttemptFailed_ = true;
    awaitingConnection_ = true;
    form.setGreen(key(Action::Connect), false);
    showStatusWithHint(connectFailedText());
    return false;
}

bool Connection::connectTo(const QString &entry)
{
    closePort();
    if (!openEntry(entry) || !versionAnswered()) {
        lastAttemptFailed_ = true;
        awaitingConnection_ = true;
        m_.status(connectFailedText());
        return false;
    }
    lastAttemptFailed_ = false;
    awaitingConnection_ = false;
    m_.note(QStringLiteral("connected"),
            {{QStringLiteral("port"), entry}, {QStringLiteral("toolVersion"), toolVersion_}});
    m_.status(connectedText(entry));
    return true;
}

void Connection::sendSingleCommand()
{
    FormState &form = m_.form();
    form.setText(key(Element::SingleReceive), QString());
    form.setText(key(Element::SingleReceive),
                 m_.exchange().Comm_Send(form.text(key(Element::SingleSend)), kSingleCommandTimeoutMs));
}

} // namespace model
