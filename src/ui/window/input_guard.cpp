#include "ui/window/input_guard.h"

#include "model/link/operation_runner.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace ui {

namespace {

// The operator's input: what clicks, types, scrolls or opens a menu.
// Queries (ShortcutOverride, InputMethodQuery) and moves pass; they change
// nothing by themselves.
bool isOperatorInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

bool haveWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// Qt keeps a widget's own wish (setEnabled) in WA_ForceDisabled and its
// effective state in WA_Disabled. Only the effective state is taken here;
// the wish stays as it was, so that whatever the running operation decides
// for the control meanwhile is what it gets when the operation ends.
void keepDisabled(QWidget *control)
{
    const bool wish = !control->testAttribute(Qt::WA_ForceDisabled);
    control->setEnabled(false);
    control->setAttribute(Qt::WA_ForceDisabled, !wish);
}

} // namespace

InputGuard::InputGuard(model::OperationRunner &runner, QObject *parent) : QObject(parent), runner_(runner)
{
    connect(&runner_, &model::OperationRunner::operationStarted, this, [this] { entered(false); });
    connect(&runner_, &model::OperationRunner::tickStarted, this, [this] { entered(true); });
    connect(&runner_, &model::OperationRunner::operationEnded, this, [this] { left(false); });
    connect(&runner_, &model::OperationRunner::tickEnded, this, [this] { left(true); });
}

InputGuard::~InputGuard()
{
    if (filterInstalled_ && qApp)
        qApp->removeEventFilter(this);
    if (cursorSet_)
        QApplication::restoreOverrideCursor();
}

void InputGuard::setWindow(QWidget *window)
{
    window_ = window;
}

void InputGuard::addOperationControl(QWidget *control)
{
    if (!control || isOperationControl(control))
        return;
    operationControls_.emplace_back(control);
    if (runner_.inOperation() && control->isEnabled())
        keepDisabled(control);
}

void InputGuard::addUnguardedControl(QWidget *control)
{
    if (control)
        unguarded_.emplace_back(control);
}

void InputGuard::entered(bool tick)
{
    // Input that reaches the window from inside this handler is new input,
    // even if a held event started the handler.
    replayingOuter_.push_back(replaying_);
    replaying_ = 0;

    if (!tick && runner_.operationDepth() == 1) {
        disableControls();
        if (haveWidgets()) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            cursorSet_ = true;
        }
    }
    updateFilter();
}

void InputGuard::left(bool tick)
{
    if (!tick && runner_.operationDepth() == 0) {
        restoreControls();
        if (cursorSet_) {
            QApplication::restoreOverrideCursor();
            cursorSet_ = false;
        }
    }
    if (!replayingOuter_.empty()) {
        replaying_ = replayingOuter_.back();
        replayingOuter_.pop_back();
    }
    if (!runner_.inTick() && !held_.empty())
        scheduleDelivery();
    updateFilter();
}

void InputGuard::updateFilter()
{
    const bool needed = runner_.busy() || !held_.empty();
    if (needed == filterInstalled_ || !qApp)
        return;
    if (needed)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    filterInstalled_ = needed;
}

void InputGuard::disableControls()
{
    focusBefore_ = haveWidgets() ? QApplication::focusWidget() : nullptr;
    for (const QPointer<QWidget> &control : operationControls_) {
        if (control && control->isEnabled())
            keepDisabled(control);
    }
    // A disabled control gives its focus away; remember where it went.
    focusMovedTo_ = haveWidgets() ? QApplication::focusWidget() : nullptr;
    if (focusMovedTo_ == focusBefore_)
        focusBefore_ = nullptr;
}

void InputGuard::restoreControls()
{
    for (const QPointer<QWidget> &control : operationControls_) {
        if (control)
            control->setEnabled(!control->testAttribute(Qt::WA_ForceDisabled));
    }
    // Give the keyboard back to the button the operator pressed, unless
    // the operator has put it elsewhere meanwhile.
    if (focusBefore_ && focusBefore_->isEnabled() && haveWidgets()
        && QApplication::focusWidget() == focusMovedTo_.data())
        focusBefore_->setFocus(Qt::OtherFocusReason);
    focusBefore_ = nullptr;
    focusMovedTo_ = nullptr;
}

bool InputGuard::isOperationControl(const QWidget *widget) const
{
    return std::any_of(operationControls_.cbegin(), operationControls_.cend(),
                       [widget](const QPointer<QWidget> &control) { return control.data() == widget; });
}

bool InputGuard::isUnguarded(const QWidget *widget) const
{
    return std::any_of(unguarded_.cbegin(), unguarded_.cend(), [widget](const QPointer<QWidget> &control) {
        return control && (control.data() == widget || control->isAncestorOf(widget));
    });
}

bool InputGuard::holdsInputFor(const QObject *target) const
{
    if (!target->isWidgetType())
        return false;
    const auto *widget = static_cast<const QWidget *>(target);
    // Message boxes and other windows of their own stay usable.
    if (window_ && widget->window() != window_)
        return false;
    return !isUnguarded(widget);
}

bool InputGuard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::EnabledChange) {
        // The running operation enabled one of the controls (or the frame
        // around it): it takes effect when the operation has ended.
        if (runner_.inOperation() && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isEnabled() && isOperationControl(widget)) {
                keepDisabled(widget);
                return true;
            }
        }
        return false;
    }

    if (!isOperatorInput(type) || replaying_ > 0)
        return false;
    // During a tick, and while input held from one still waits (so that
    // nothing overtakes it), the window's input queues up.
    if (!runner_.inTick() && held_.empty())
        return false;
    if (!holdsInputFor(watched))
        return false;
    held_.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
    if (!runner_.inTick())
        scheduleDelivery();
    return true;
}

void InputGuard::scheduleDelivery()
{
    if (deliveryScheduled_)
        return;
    deliveryScheduled_ = true;
    // Not from inside the tick's own caller: a held click may start an
    // operation, which must not run on top of the timer that just ticked.
    QMetaObject::invokeMethod(this, &InputGuard::deliverHeld, Qt::QueuedConnection);
}

void InputGuard::deliverHeld()
{
    deliveryScheduled_ = false;
    const QPointer<InputGuard> self(this);
    // A tick that started first delivers the rest when it ends. A held
    // click may start an operation; input still held is then delivered
    // from inside it, as if it had come meanwhile.
    while (!held_.empty() && !runner_.inTick()) {
        HeldInput input = std::move(held_.front());
        held_.pop_front();
        if (!input.target)
            continue;
        ++replaying_;
        QCoreApplication::sendEvent(input.target, input.event.get());
        if (!self)
            return;
        --replaying_;
    }
    updateFilter();
}

} // namespace ui
