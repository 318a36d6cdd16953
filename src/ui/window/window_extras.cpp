/*
 * Builds the window's extras on top of frmTest. It creates the status history and display and
 * routes WindowOperator's status and message callbacks into them, adds the trace and engineering
 * buttons to the status bar, binds shortcuts and Enter navigation on the transmitter page, and
 * installs an operation gate that refuses tool operations while the tool is not connected. The
 * destructor first clears the gate and the callbacks, because they capture this, and then deletes
 * the trace view. showTrace keeps the trace button and the trace window's visibility in step in
 * both directions.
 */
#include "ui/window/window_extras.h"

#include "ui/language/tr.h"
#include "ui_transmitter_page.h"

#include "model/board_model.h"
#include "model/calibration/calibration_mode.h"
#include "model/link/connection.h"
#include "model/link/failure_cause.h"
#include "model/link/reconnect.h"
#include "model/state/status_history.h"
#include "tool_link/serial_link.h"
#include "ui/access/engineering_access.h"
#include "ui/engineering/status_display.h"
#include "ui/engineering/trace_view.h"
#include "ui/language/language.h"
#include "ui/window/frm_test.h"
#include "ui/window/input_guard.h"
#include "ui/window/window_keys.h"
#include "ui/window/window_operator.h"

#include <QAbstractButton>
#include <QStatusBar>
#include <QToolButton>

namespace ui {

WindowExtras::WindowExtras(frmTest &window) : window_(window)
{
    model::BoardModel &m = window_.model();
    QStatusBar *bar = window_.statusBar();

    // history_ must exist before status_, because StatusDisplay is given a reference to it.
    history_ = std::make_unique<model::StatusHistory>();
    status_ = std::make_unique<StatusDisplay>(bar, window_.statusPanel(), m.failureCause(), *history_);
    WindowOperator &op = window_.windowOperator();
    // These lambdas capture this, which is why the destructor sets both callbacks back to null.
    op.statusShown = [this](const QString &text) { status_->statusShown(text); };
    op.messageShown = [this](const QString &text) { status_->messageShown(text); };

    traceButton_ = new QToolButton(bar);
    traceButton_->setObjectName(QStringLiteral("traceViewButton"));
    language::setText(traceButton_, ui::Tr::tr("通信记录"));
    language::setToolTip(traceButton_, ui::Tr::tr("与调试器的每次收发：命令、应答、字节和结果"));
    traceButton_->setCheckable(true);
    traceButton_->setAutoRaise(true);
    status_->addButton(traceButton_);
    // showTrace may call setChecked, which toggles again; the nested call finds the button already
    // matching and does not recurse further.
    connect(traceButton_, &QToolButton::toggled, this, &WindowExtras::showTrace);

    engineering_ = std::make_unique<EngineeringAccess>(window_.tabs(), bar);
    status_->addButton(engineering_->button());
    // Asking for the code waits for the operator: not while an operation runs.
    window_.inputGuard().addOperationControl(engineering_->button());
    connect(engineering_.get(), &EngineeringAccess::refused, this,
            [this](const QString &text) { window_.windowOperator().showStatus(text); });

    Ui::TransmitterPage &t = window_.transmitterUi();
    keys_ = std::make_unique<WindowKeys>(&window_);
    keys_->addShortcut(QKeySequence(Qt::Key_F5), t.Command_read_all);
    keys_->addShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), t.Command_write_all);
    keys_->addShortcut(QKeySequence(Qt::Key_F9), t.Command_jz_en);
    // The parameters of steps 3 to 6, and the user frame that the tab
    // order passes through between steps 5 and 6.
    for (QWidget *frame : {static_cast<QWidget *>(t.Frame_step3), static_cast<QWidget *>(t.Frame_step4),
                           static_cast<QWidget *>(t.Frame_step5), static_cast<QWidget *>(t.Frame_user1),
                           static_cast<QWidget *>(t.Frame_step6)})
        keys_->addEnterFields(frame);
    // The live displays sit inside step 4's frame; Enter there is no entry.
    keys_->leaveOut(t.Frame_output);

    // The gate returns false to refuse a button's operation.
    window_.setOperationGate([this](QAbstractButton *button) { return allowOperation(button); });
}

WindowExtras::~WindowExtras()
{
    // The gate is cleared first, so the window can no longer call allowOperation on an object
    // being destroyed.
    window_.setOperationGate({});
    WindowOperator &op = window_.windowOperator();
    op.statusShown = nullptr;
    op.messageShown = nullptr;
    // The trace window reads the model's ring: it goes before the model.
    delete traceView_;
}

void WindowExtras::showTrace(bool on)
{
    // The trace window is made on first show and parented to the window, but it is deleted
    // explicitly in the destructor.
    if (on && !traceView_) {
        traceView_ = new TraceView(window_.model().exchangeTrace(), &window_);
        // An empty string stands for no latency whenever there is no link or the link is closed.
        traceView_->setLatencySource([this] {
            const core::SerialLink *link = window_.model().connection().link();
            return link && link->isOpen() ? link->latencyText() : QString();
        });
        // This keeps the button in step when the trace window is shown or hidden by other means;
        // the equality check stops a loop.
        connect(traceView_, &TraceView::visibilityChanged, this, [this](bool visible) {
            if (traceButton_ && traceButton_->isChecked() != visible)
                traceButton_->setChecked(visible);
        });
    }
    // The nested showTrace call shows or hides the view, and then this call does the same again,
    // which does no harm.
    if (traceButton_ && traceButton_->isChecked() != on)
        traceButton_->setChecked(on); // comes back here
    // Switching off before the view was ever made leaves nothing to hide.
    if (!traceView_)
        return;
    if (on) {
        traceView_->show();
        traceView_->raise();
    } else {
        traceView_->hide();
    }
}

bool WindowExtras::allowOperation(QAbstractButton *button)
{
    // Buttons that do not need the tool always pass, connected or not.
    if (!window_.needsTool(button))
        return true;
    model::BoardModel &m = window_.model();
    if (m.reconnect().isConnected())
        return true;
    // Calibration mode can always be switched off.
    if (button == window_.transmitterUi().Command_jz_en && m.calibration().isLive())
        return true;
    // A refused operation only shows the status text; the button's own action does not run.
    window_.windowOperator().showStatus(connectFirstText());
    return false;
}

} // namespace ui
