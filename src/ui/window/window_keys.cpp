/*
 * Handles the transmitter page's keys. addShortcut creates window-wide QShortcuts that go through
 * press, which clicks a button only when it is enabled and visible within the window.
 * addEnterFields installs this object as the event filter on the line edits and combo boxes inside
 * a container and records them in fields_, and leaveOut undoes both for the fields inside a
 * sub-container, so it must follow addEnterFields. eventFilter turns a plain Return or Enter in a
 * recorded field into focusNextField, which walks the focus chain to the next eligible recorded
 * field.
 */
#include "ui/window/window_keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

namespace ui {

namespace {

bool isField(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w);
}

} // namespace

WindowKeys::WindowKeys(QWidget *window, QObject *parent) : QObject(parent), window_(window) {}

void WindowKeys::addShortcut(const QKeySequence &key, QAbstractButton *button)
{
    auto *shortcut = new QShortcut(key, window_);
    shortcut->setObjectName(QStringLiteral("shortcut_") + button->objectName());
    // The shortcut fires while any widget of this window has focus.
    shortcut->setContext(Qt::WindowShortcut);
    // If the button is deleted, the shortcut simply does nothing.
    QPointer<QAbstractButton> target(button);
    connect(shortcut, &QShortcut::activated, this, [this, target] {
        if (target)
            press(target);
    });
}

bool WindowKeys::press(QAbstractButton *button) const
{
    // A button on a page not shown, or one an operation disabled, is not
    // there to be pressed.
    if (!button || !window_ || !button->isEnabled() || !button->isVisibleTo(window_))
        return false;
    button->click();
    return true;
}

void WindowKeys::addEnterFields(QWidget *container)
{
    const QList<QWidget *> children = container->findChildren<QWidget *>();
    // findChildren is recursive, so an editable combo box and its own line edit are both recorded;
    // eventFilter maps the line edit back to the combo box.
    for (QWidget *w : children) {
        if (!isField(w))
            continue;
        // An editable list's own text box counts as the list.
        w->installEventFilter(this);
        fields_.emplace_back(w);
    }
}

void WindowKeys::leaveOut(QWidget *container)
{
    // Null entries and fields outside the container are kept, and only the removed fields lose the
    // filter.
    std::erase_if(fields_, [this, container](const QPointer<QWidget> &w) {
        if (!w || !container->isAncestorOf(w))
            return false;
        w->removeEventFilter(this);
        return true;
    });
}

bool WindowKeys::isEnterField(const QWidget *w) const
{
    return std::any_of(fields_.begin(), fields_.end(), [w](const QPointer<QWidget> &f) { return f == w; });
}

bool WindowKeys::focusNextField(QWidget *field) const
{
    QWidget *w = field;
    // The focus chain is a ring; once round it is enough.
    for (int step = 0; step < 1000; ++step) {
        w = w->nextInFocusChain();
        if (!w || w == field)
            return false;
        // Only the fields of the steps: not the displays, nor another page's.
        if (!isEnterField(w) || qobject_cast<QComboBox *>(w->parentWidget()))
            continue;
        // Disabled fields, fields without tab focus and fields not visible in the window, such as
        // those on another page, are passed over.
        if (!w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || (window_ && !w->isVisibleTo(window_)))
            continue;
        w->setFocus(Qt::TabFocusReason);
        // The text is selected, so typing replaces the old value.
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->selectAll();
        return true;
    }
    return false;
}

bool WindowKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad modifier is removed, so keypad Enter counts as a plain Enter.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            auto *field = static_cast<QWidget *>(watched);
            auto *combo = qobject_cast<QComboBox *>(field);
            if (!combo)
                combo = qobject_cast<QComboBox *>(field->parentWidget());
            if (combo) {
                // Enter in an open list picks its item, as always.
                if (combo->view() && combo->view()->isVisible())
                    return false;
                field = combo;
            }
            // When there is no next field, the key goes on to the field as usual.
            if (focusNextField(field))
                return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ui
