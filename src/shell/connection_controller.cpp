#include "shell/connection_controller.h"

#include "ui_meter_page.h"
#include "ui_transmitter_page.h"

#include "shell/app_context.h"
#include "shell/button_colour.h"
#include "shell/main_window.h"
#include "tool_link/port_catalog.h"
#include "tool_link/serial_link.h"
#include "tool_link/tool_exchange.h"
#include "tool_link/wait_service.h"
#include "tool_meters/tool_meters_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>

namespace {

const QString kScanningText = QStringLiteral("正在扫描本机所有可用端口，正在扫描第：");
const QString kScanDoneText = QStringLiteral("扫描结束，已列举在COM列表框。");
const QString kConnectedPrefix = QStringLiteral("当前端口");
const QString kConnectedSuffix = QStringLiteral("与调试器连接成功！");
const QString kConnectFailedText = QStringLiteral("连接失败，请检查端口是否正确，调试器是否正常！");
const QString kConnectedCaption = QStringLiteral("/已建立连接!");

// The tool needs a moment after its port opened before it takes a request.
constexpr int kSettleAfterOpenMs = 20;
constexpr int kVersionTimeoutMs = 400;
// "AVS_MA0" switches the tool's ammeter range; its answer is not needed.
constexpr int kMeterRangeTimeoutMs = 800;
constexpr int kSingleCommandTimeoutMs = 500;

constexpr int kDesignProgressMaximum = 100;

} // namespace

ConnectionController::ConnectionController(AppContext &ctx, QObject *parent)
    : QObject(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("connectionController"));
    Ui::TransmitterPage &ui = *ctx_.transmitterUi;
    ctx_.onClick(ui.Command1_find_com, [this] { findPorts(); });
    ctx_.onClick(ui.Command_LJ_EVM, [this] { connectTool(); });
    ctx_.onClick(ctx_.meterUi->Command_D_SEND, [this] { sendSingleCommand(); });
    // Selections by the operator and by discovery alike open the port, so
    // the list is out of reach while an operation uses the port.
    ctx_.guard->addOperationControl(ui.Com);
    connect(ui.Com, &QComboBox::currentIndexChanged, this, &ConnectionController::onComIndexChanged);
}

// The link is only borrowed by the exchange, which guards its pointer; the
// context may already be gone here (the window's members die before its
// children), so it is not touched.
ConnectionController::~ConnectionController() = default;

QString ConnectionController::permissionHint(const QString &device)
{
#ifdef Q_OS_LINUX
    return QStringLiteral("无权打开串口 %1：请把当前用户加入 dialout 组（sudo usermod -aG dialout $USER），"
                          "重新登录后再试。")
        .arg(device);
#else
    Q_UNUSED(device);
    return {};
#endif
}

void ConnectionController::stopMeterTimers()
{
    ctx_.timerAmp->stop();
    ctx_.timerVot->stop();
}

void ConnectionController::closePort()
{
    if (link_ && link_->isOpen())
        link_->close();
}

void ConnectionController::dropLink()
{
    ctx_.exchange->setLink(nullptr);
    link_.reset();
    linkEntry_.clear();
}

void ConnectionController::noteOpenFailure(const SerialLink &link, const QString &entry)
{
    if (hintGiven_ || !owedHint_.isEmpty() || !PortCatalog::isPermissionProblem(link.lastOpenError()))
        return;
    const QString hint = permissionHint(link.portName().isEmpty() ? entry : link.portName());
    if (hint.isEmpty())
        return;
    if (deferHint_) {
        owedHint_ = hint;
        return;
    }
    hintGiven_ = true;
    ctx_.showStatus(hint);
}

void ConnectionController::showStatusWithHint(const QString &text)
{
    if (owedHint_.isEmpty()) {
        ctx_.showStatus(text);
        return;
    }
    ctx_.showStatus(text + QLatin1Char(' ') + owedHint_);
    owedHint_.clear();
    hintGiven_ = true;
}

bool ConnectionController::openEntry(const QString &entry)
{
    std::unique_ptr<SerialLink> link = ctx_.ports ? ctx_.ports->createLink(entry) : nullptr;
    if (!link) {
        dropLink();
        return false;
    }
    // The new link is the port of every later exchange even if it does
    // not open now: each exchange tries to open it again and fails with
    // "Err" meanwhile.
    ctx_.exchange->setLink(link.get());
    link_ = std::move(link);
    linkEntry_ = entry;
    if (link_->open())
        return true;
    noteOpenFailure(*link_, entry);
    return false;
}

void ConnectionController::selectPort(int index)
{
    closePort();
    QComboBox *com = ctx_.transmitterUi->Com;
    if (index < 0 || index >= com->count())
        return;
    openEntry(com->itemText(index));
}

void ConnectionController::onComIndexChanged(int index)
{
    // Emptying the list is no choice of a port.
    if (index < 0)
        return;
    selectPort(index);
}

void ConnectionController::findPorts()
{
    Ui::TransmitterPage &ui = *ctx_.transmitterUi;
    stopMeterTimers();
    {
        const QSignalBlocker blocker(ui.Com);
        ui.Com->clear();
    }
    closePort();

    deferHint_ = true;
    const auto undefer = qScopeGuard([this] { deferHint_ = false; });

    const QStringList list = ctx_.ports ? ctx_.ports->entries() : QStringList();
    QStringList found;
    if (!list.isEmpty())
        ctx_.progress->setMaximum(int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const QString &entry = list.at(i);
        // A port that does not open is simply left out.
        if (std::unique_ptr<SerialLink> probe = ctx_.ports ? ctx_.ports->createLink(entry) : nullptr) {
            if (probe->open()) {
                probe->close();
                found.append(entry);
            } else {
                noteOpenFailure(*probe, entry);
            }
        }
        // On Windows the candidates are the port numbers 1..255 in order,
        // so the count is the port number there.
        ctx_.progress->setValue(i + 1);
        ctx_.showStatus(kScanningText + QString::number(i + 1));
    }

    {
        // Filling is not choosing: QComboBox would pick the first item.
        const QSignalBlocker blocker(ui.Com);
        ui.Com->addItems(found);
        ui.Com->setCurrentIndex(-1);
    }
    if (found.isEmpty()) {
        // No port to go back to: later exchanges answer "Err" at once.
        dropLink();
    } else {
        // The last one found, opened by the selection.
        ui.Com->setCurrentIndex(int(found.size()) - 1);
    }

    showStatusWithHint(kScanDoneText);
    setButtonGreen(ui.Command1_find_com);
    ctx_.progress->setValue(0);
    ctx_.progress->setMaximum(kDesignProgressMaximum);
}

bool ConnectionController::connectTool()
{
    Ui::TransmitterPage &ui = *ctx_.transmitterUi;
    stopMeterTimers();
    ctx_.showStatus(QString());
    QString caption = frmTest::caption() + QLatin1Char('/');
    ctx_.window->setWindowTitle(caption);

    deferHint_ = true;
    const auto undefer = qScopeGuard([this] { deferHint_ = false; });

    for (int i = 0; i < ui.Com->count(); ++i) {
        const QString entry = ui.Com->itemText(i);
        // Selecting closes the port in use and opens this one, also when
        // the entry is already the selected one.
        {
            const QSignalBlocker blocker(ui.Com);
            ui.Com->setCurrentIndex(i);
        }
        selectPort(i);
        ctx_.wait->sleepMs(kSettleAfterOpenMs);
        if (ctx_.exchange->Comm_Send(QStringLiteral("VER"), kVersionTimeoutMs) != expectedVersion())
            continue;

        caption += kConnectedCaption;
        ctx_.window->setWindowTitle(caption);
        // Advice about other ports would only confuse now.
        owedHint_.clear();
        ctx_.showStatus(kConnectedPrefix + entry + kConnectedSuffix);
        if (ctx_.meters) {
            ctx_.meters->readAmmeter();
            ctx_.meters->readVoltmeter();
        }
        setButtonGreen(ui.Command_LJ_EVM);
        if (ctx_.meters) {
            ctx_.meters->readAmmeter();
            ctx_.meters->readVoltmeter();
        }
        ctx_.exchange->PC_COMMAND(QStringLiteral("AVS_MA0"), kMeterRangeTimeoutMs);
        return true;
    }

    setButtonFace(ui.Command_LJ_EVM);
    showStatusWithHint(kConnectFailedText);
    return false;
}

void ConnectionController::sendSingleCommand()
{
    Ui::MeterPage &ui = *ctx_.meterUi;
    ui.Text_d_recv->clear();
    ui.Text_d_recv->repaint();
    ui.Text_d_recv->setText(ctx_.exchange->Comm_Send(ui.Text_d_send->text(), kSingleCommandTimeoutMs));
}
