#include "shell/operation_guard.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

OperationGuard::OperationGuard(QObject *parent) : QObject(parent) {}

OperationGuard::~OperationGuard()
{
    if (depth_ > 0 && qApp) {
        qApp->removeEventFilter(this);
        QApplication::restoreOverrideCursor();
    }
}

void OperationGuard::setWindow(QWidget *window)
{
    window_ = window;
}

void OperationGuard::begin()
{
    if (depth_++ == 0 && qApp) {
        qApp->installEventFilter(this);
        if (qobject_cast<QApplication *>(qApp))
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

void OperationGuard::end()
{
    if (depth_ <= 0)
        return;
    if (--depth_ == 0) {
        if (qApp) {
            qApp->removeEventFilter(this);
            if (qobject_cast<QApplication *>(qApp))
                QApplication::restoreOverrideCursor();
        }
        emit becameIdle();
    }
}

bool OperationGuard::run(const std::function<void()> &fn)
{
    if (busy())
        return false;
    OperationScope scope(*this);
    fn();
    return true;
}

bool OperationGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride: {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        // Input for the main window is dropped; dialogs opened by the
        // operation (message boxes) are windows of their own and stay usable.
        if (!window_ || widget->window() == window_)
            return true;
        return false;
    }
    default:
        return false;
    }
}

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

void GuardedTimer::setEnabled(bool on)
{
    enabled_ = on;
    if (!on)
        pending_ = false;
    restart();
}

void GuardedTimer::restart()
{
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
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
    if (!pending_)
        return;
    pending_ = false;
    // Let the operation's own caller finish before the late tick runs.
    QTimer::singleShot(0, this, [this] {
        if (enabled_ && interval_ > 0 && !guard_.busy())
            fire();
    });
}

void GuardedTimer::fire()
{
    if (!tick_)
        return;
    guard_.run([this] {
        tick_();
        emit ticked();
    });
}
