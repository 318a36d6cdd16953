/*
 * Keeps the last kCapacity status texts and messages with their times, folds a text repeated right
 * after itself into that entry's count, and signals the view what changed.
 */
#include "model/state/status_history.h"
#include "model/tr.h"

namespace model {

QString withCause(const QString &text, const QString &cause)
{
    if (cause.isEmpty())
        return text;
    return model::Tr::tr("%1（%2）").arg(text, cause);
}

QString StatusHistory::Entry::shownText() const
{
    return withCause(text, cause);
}

StatusHistory::StatusHistory(QObject *parent) : QObject(parent) {}

void StatusHistory::add(Kind kind, const QString &text, const QString &cause, const QDateTime &at)
{
    // Clearing the status line is no news.
    if (kind == Kind::Status && text.isEmpty())
        return;
    if (!entries_.empty()) {
        Entry &last = entries_.back();
        // Kind, text and cause must all match the last entry; the same text with another cause
        // starts a new entry.
        if (last.kind == kind && last.text == text && last.cause == cause) {
            ++last.count;
            last.last = at;
            emit repeated();
            return;
        }
    }
    // At capacity the oldest entry goes first, so the size never exceeds kCapacity.
    const bool drop = int(entries_.size()) >= kCapacity;
    if (drop)
        entries_.pop_front();
    entries_.push_back(Entry{at, at, kind, text, cause, 1});
    emit added(drop);
}

void StatusHistory::clear()
{
    entries_.clear();
    emit cleared();
}

} // namespace model
