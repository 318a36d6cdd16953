/*
 * Holds the form's state by key (texts, lists with a selected index, integer values, enabled and
 * green flags, and tool tips) and emits a signal for each change so a view can mirror it. setText
 * and setIndex on a key that was never defined log a warning and change nothing. Text changes and
 * handled index changes then run the handlers registered for that key, after the new value is
 * stored and its signal sent.
 */
#include "model/state/form_state.h"

#include <QLoggingCategory>

namespace model {

namespace {
// Warnings and above are logged by default; lower levels only when the category is enabled.
Q_LOGGING_CATEGORY(lcForm, "vm8kp.model", QtWarningMsg)
}

FormState::FormState(QObject *parent) : QObject(parent) {}

QString FormState::text(const QString &key) const
{
    // An undefined key logs a warning and reads as an empty string.
    const auto it = texts_.constFind(key);
    if (it == texts_.cend()) {
        qCWarning(lcForm).noquote() << "no text box" << key;
        return {};
    }
    return it.value();
}

void FormState::defineText(const QString &key, const QString &initial)
{
    // Defining a key again overwrites its text without a signal or handlers.
    texts_.insert(key, initial);
}

void FormState::setText(const QString &key, const QString &text)
{
    auto it = texts_.find(key);
    if (it == texts_.end()) {
        qCWarning(lcForm).noquote() << "no text box" << key;
        return;
    }
    // An unchanged text sends nothing and runs no handlers, so a handler that sets its own key to
    // the same text does not loop.
    if (it.value() == text)
        return;
    it.value() = text;
    emit textChanged(key, text);
    runHandlers(key);
}

void FormState::defineList(const QString &key, const QStringList &items)
{
    // A list starts with nothing selected (-1).
    lists_.insert(key, List{items, -1});
}

void FormState::setItems(const QString &key, const QStringList &items)
{
    // Unlike setIndex, this creates the list when the key is new; the selection is cleared, but
    // only itemsChanged is emitted.
    List &list = lists_[key];
    list.items = items;
    list.index = -1;
    emit itemsChanged(key);
}

QStringList FormState::items(const QString &key) const
{
    return lists_.value(key).items;
}

int FormState::count(const QString &key) const
{
    return int(lists_.value(key).items.size());
}

int FormState::index(const QString &key) const
{
    const auto it = lists_.constFind(key);
    return it == lists_.cend() ? -1 : it->index;
}

QString FormState::currentText(const QString &key) const
{
    const auto it = lists_.constFind(key);
    if (it == lists_.cend() || it->index < 0)
        return {};
    return it->items.at(it->index);
}

void FormState::setIndex(const QString &key, int index, Change change)
{
    auto it = lists_.find(key);
    if (it == lists_.end()) {
        qCWarning(lcForm).noquote() << "no list" << key;
        return;
    }
    // An out-of-range index means no selection: with 3 items, 5 becomes -1.
    if (index < 0 || index >= it->items.size())
        index = -1;
    if (it->index == index)
        return;
    it->index = index;
    emit indexChanged(key, index);
    // Other changes only update the view; handlers run just for Change::Handled.
    if (change == Change::Handled)
        runHandlers(key);
}

void FormState::setValue(const QString &key, int value)
{
    // Values need no definition: the first set of a key always emits.
    auto it = values_.find(key);
    if (it != values_.end() && it.value() == value)
        return;
    values_.insert(key, value);
    emit valueChanged(key, value);
}

void FormState::setEnabled(const QString &key, bool on)
{
    // Told to the view even when unchanged: what it shows is the model's.
    if (on)
        disabled_.remove(key);
    else
        disabled_.insert(key);
    emit enabledChanged(key, on);
}

void FormState::setGreen(const QString &key, bool on)
{
    if (on)
        green_.insert(key);
    else
        green_.remove(key);
    emit greenChanged(key, on);
}

void FormState::setToolTip(const QString &key, const QString &tip)
{
    // contains() is needed because value() gives an empty tip for a missing key; setting "" on a
    // new key still stores it and emits.
    if (toolTips_.value(key) == tip && toolTips_.contains(key))
        return;
    toolTips_.insert(key, tip);
    emit toolTipChanged(key, tip);
}

void FormState::onChange(const QString &key, Handler handler)
{
    // Handlers accumulate per key and run in the order they were registered.
    handlers_[key].push_back(std::move(handler));
}

void FormState::runHandlers(const QString &key)
{
    const auto it = handlers_.constFind(key);
    if (it == handlers_.cend())
        return;
    // A copy: a handler may register further handlers.
    const std::vector<Handler> handlers = it.value();
    for (const Handler &h : handlers)
        h();
}

} // namespace model
