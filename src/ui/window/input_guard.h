#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <memory>
#include <vector>

class QEvent;
class QWidget;

namespace model {
class OperationRunner;
}

namespace ui {

// The window's side of "one handler at a time" (model::OperationRunner
// decides what runs):
//
// - While an operation the operator started runs, the controls that start
//   operations are disabled and the wait cursor shows, so a second click is
//   visibly refused; typing into fields and choosing list items go on.
//   Afterwards every such control has the enabled state that the operation
//   itself left it in.
// - While a periodic reading (a timer tick) runs: no cursor, nothing
//   disabled; the operator's keys and clicks aimed at the window are held
//   and delivered, in their order, as soon as the tick has ended.
//
// Message boxes, being windows of their own, always take input, and so do
// the unguarded controls ("关闭软件").
class InputGuard : public QObject {
    Q_OBJECT
public:
    explicit InputGuard(model::OperationRunner &runner, QObject *parent = nullptr);
    ~InputGuard() override;

    // The window whose input is held during a tick (may be null in tests:
    // then every widget's is).
    void setWindow(QWidget *window);
    // A control that starts operations: disabled while one runs.
    void addOperationControl(QWidget *control);
    // A control whose input is never held nor refused.
    void addUnguardedControl(QWidget *control);

    // Input events held for delivery after the running tick.
    int heldInputCount() const { return int(held_.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct HeldInput {
        QPointer<QObject> target;
        std::unique_ptr<QEvent> event;
    };

    void entered(bool tick);
    void left(bool tick);
    void updateFilter();
    void disableControls();
    void restoreControls();
    bool isOperationControl(const QWidget *widget) const;
    bool isUnguarded(const QWidget *widget) const;
    bool holdsInputFor(const QObject *target) const;
    void scheduleDelivery();
    void deliverHeld();

    model::OperationRunner &runner_;
    QPointer<QWidget> window_;
    std::vector<QPointer<QWidget>> operationControls_;
    std::vector<QPointer<QWidget>> unguarded_;
    bool filterInstalled_ = false;
    bool cursorSet_ = false;

    // Where keyboard focus was when the operation began, and where disabling
    // the controls moved it.
    QPointer<QWidget> focusBefore_;
    QPointer<QWidget> focusMovedTo_;

    std::deque<HeldInput> held_;
    bool deliveryScheduled_ = false;
    // > 0 while a held event is being delivered again (it and the copies
    // Qt makes for its parents pass); saved across handlers it starts.
    int replaying_ = 0;
    std::vector<int> replayingOuter_;
};

} // namespace ui
