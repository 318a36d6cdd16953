#include "shell/operation_guard.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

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

OperationGuard::OperationGuard(QObject *parent) : QObject(parent) {}

OperationGuard::~OperationGuard()
{
    if (filterInstalled_ && qApp)
        qApp->removeEventFilter(this);
    if (cursorSet_)
        QApplication::restoreOverrideCursor();
}

void OperationGuard::setWindow(QWidget *window)
{
    window_ = window;
}

void OperationGuard::addOperationControl(QWidget *control)
{
    if (!control || isOperationControl(control))
        return;
    operationControls_.emplace_back(control);
    if (operations_ > 0 && control->isEnabled())
        keepDisabled(control);
}

void OperationGuard::addUnguardedControl(QWidget *control)
{
    if (control)
        unguarded_.emplace_back(control);
}

void OperationGuard::begin()
{
    enter(Kind::Operation);
}

void OperationGuard::end()
{
    leave(Kind::Operation);
}

bool OperationGuard::run(const std::function<void()> &fn)
{
    if (busy())
        return false;
    OperationScope scope(*this);
    fn();
    return true;
}

bool OperationGuard::runTick(const std::function<void()> &fn)
{
    if (busy())
        return false;
    enter(Kind::Tick);
    struct Leave {
        OperationGuard &guard;
        ~Leave() { guard.leave(Kind::Tick); }
    } leave{*this};
    fn();
    return true;
}

void OperationGuard::enter(Kind kind)
{
    // Input that reaches the window from inside this handler is new input,
    // even if a held event started the handler.
    replayingOuter_.push_back(replaying_);
    replaying_ = 0;

    if (kind == Kind::Tick) {
        ++ticks_;
    } else if (operations_++ == 0) {
        disableControls();
        if (haveWidgets()) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            cursorSet_ = true;
        }
    }
    updateFilter();
}

void OperationGuard::leave(Kind kind)
{
    int &depth = kind == Kind::Tick ? ticks_ : operations_;
    if (depth <= 0)
        return;
    if (--depth == 0 && kind == Kind::Operation) {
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
    if (ticks_ == 0 && !held_.empty())
        scheduleDelivery();
    updateFilter();
    if (!busy())
        emit becameIdle();
}

void OperationGuard::updateFilter()
{
    const bool needed = busy() || !held_.empty();
    if (needed == filterInstalled_ || !qApp)
        return;
    if (needed)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    filterInstalled_ = needed;
}

void OperationGuard::disableControls()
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

void OperationGuard::restoreControls()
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

bool OperationGuard::isOperationControl(const QWidget *widget) const
{
    return std::any_of(operationControls_.cbegin(), operationControls_.cend(),
                       [widget](const QPointer<QWidget> &control) { return control.data() == widget; });
}

bool OperationGuard::isUnguarded(const QWidget *widget) const
{
    return std::any_of(unguarded_.cbegin(), unguarded_.cend(), [widget](const QPointer<QWidget> &control) {
        return control && (control.data() == widget || control->isAncestorOf(widget));
    });
}

bool OperationGuard::holdsInputFor(const QObject *target) const
{
    if (!target->isWidgetType())
        return false;
    const auto *widget = static_cast<const QWidget *>(target);
    // Message boxes and other windows of their own stay usable.
    if (window_ && widget->window() != window_)
        return false;
    return !isUnguarded(widget);
}

bool OperationGuard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::EnabledChange) {
        // The running operation enabled one of the controls (or the frame
        // around it): it takes effect when the operation has ended.
        if (operations_ > 0 && watched->isWidgetType()) {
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
    if (ticks_ == 0 && held_.empty())
        return false;
    if (!holdsInputFor(watched))
        return false;
    held_.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
    if (ticks_ == 0)
        scheduleDelivery();
    return true;
}

void OperationGuard::scheduleDelivery()
{
    if (deliveryScheduled_)
        return;
    deliveryScheduled_ = true;
    // Not from inside the tick's own caller: a held click may start an
    // operation, which must not run on top of the timer that just ticked.
    QMetaObject::invokeMethod(this, &OperationGuard::deliverHeld, Qt::QueuedConnection);
}

void OperationGuard::deliverHeld()
{
    deliveryScheduled_ = false;
    const QPointer<OperationGuard> self(this);
    // A tick that started first delivers the rest when it ends. A held
    // click may start an operation; input still held is then delivered
    // from inside it, as if it had come meanwhile.
    while (!held_.empty() && ticks_ == 0) {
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

// ---- GuardedTimer -------------------------------------------------------------

GuardedTimer::GuardedTimer(OperationGuard &guard, QObject *parent)
    : QObject(parent), guard_(guard)
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &GuardedTimer::onTimeout);
    connect(&guard_, &OperationGuard::becameIdle, this, &GuardedTimer::onIdle);
}

void GuardedTimer::setInterval(int ms)
{
    interval_ = ms;
    restart();
}

int GuardedTimer::currentPeriod() const
{
    return silent_ ? std::max(interval_, kSilentRetryMs) : interval_;
}

void GuardedTimer::setEnabled(bool on)
{
    enabled_ = on;
    if (!on) {
        pending_ = false;
        // A reader started again tries at its own pace first.
        silent_ = false;
    }
    restart();
}

void GuardedTimer::restart()
{
    if (enabled_ && interval_ > 0)
        timer_.start(currentPeriod());
    else
        timer_.stop();
}

void GuardedTimer::onTimeout()
{
    if (guard_.busy()) {
        pending_ = true;
        return;
    }
    fire();
}

void GuardedTimer::onIdle()
{
    if (!pending_ || latePosted_)
        return;
    latePosted_ = true;
    // Let the handler's own caller finish before the late tick runs.
    QTimer::singleShot(0, this, [this] {
        latePosted_ = false;
        // Busy again (a held click started an operation): the next idle
        // runs it.
        if (!pending_ || guard_.busy())
            return;
        pending_ = false;
        if (enabled_ && interval_ > 0)
            fire();
    });
}

void GuardedTimer::fire()
{
    if (!tick_)
        return;
    bool answered = true;
    const bool ran = guard_.runTick([this, &answered] {
        answered = tick_();
        emit ticked();
    });
    if (!ran || !enabled_)
        return;
    if (!answered) {
        // Periods that ran out while this tick waited for the silent tool
        // would only wait for it once more.
        pending_ = false;
    }
    if (silent_ == !answered)
        return;
    silent_ = !answered;
    restart();
}
