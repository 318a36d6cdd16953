#pragma once

#include "ui/language/tr.h"
#include <QObject>
#include <QToolButton>

#include "ui/engineering/trace_view.h"
#include <QPointer>
#include <QString>

#include <memory>

class QAbstractButton;
class QToolButton;

namespace model {
class StatusHistory;
}

namespace ui {

class frmTest;
class EngineeringAccess;
class StatusDisplay;
class WindowKeys;

// What the window offers beyond its pages: the exchange trace view
// ("通信记录"), the cause of a failure beside the status text and the status
// history ("历史"), the engineer's access to the raw memory page ("工程师"),
// the keyboard, and the refusal of operations that need the tool before it
// is connected ("请先连接调试器。").
class WindowExtras : public QObject {
    Q_OBJECT
public:
    // Built once the window's controls and operations exist, before the
    // window records its design layout.
    explicit WindowExtras(frmTest &window);
    ~WindowExtras() override;

    static QString connectFirstText() { return ui::Tr::tr("请先连接调试器。"); }

    StatusDisplay &statusDisplay() { return *status_; }
    model::StatusHistory &statusHistory() { return *history_; }
    EngineeringAccess &engineering() { return *engineering_; }
    WindowKeys &keys() { return *keys_; }

    // "通信记录": the trace window, made when first shown.
    QToolButton *traceButton() const { return traceButton_; }
    TraceView *traceView() const { return traceView_; }
    void showTrace(bool on);

private:
    bool allowOperation(QAbstractButton *button);

    frmTest &window_;
    std::unique_ptr<model::StatusHistory> history_;
    std::unique_ptr<StatusDisplay> status_;
    std::unique_ptr<EngineeringAccess> engineering_;
    std::unique_ptr<WindowKeys> keys_;
    QPointer<QToolButton> traceButton_;
    QPointer<TraceView> traceView_;
};

} // namespace ui
