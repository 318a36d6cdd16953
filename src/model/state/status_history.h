#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <deque>

namespace model {

// What the operator was told, so that a text overwritten a moment later is
// not lost: the last kCapacity status texts and messages with their times.
// A text repeated right after itself (the live readings' "读取正常。" twice
// a second) is counted on its entry instead of filling the history.
class StatusHistory : public QObject {
    Q_OBJECT
public:
    static constexpr int kCapacity = 200;

    enum class Kind { Status, Message };
    struct Entry {
        QDateTime first;
        QDateTime last;
        Kind kind = Kind::Status;
        QString text;
        // What the status line added after the text (see FailureCause).
        QString cause;
        int count = 1;

        // The text as the operator saw it, its cause in full-width brackets.
        QString shownText() const;
    };

    explicit StatusHistory(QObject *parent = nullptr);

    void add(Kind kind, const QString &text, const QString &cause = {},
             const QDateTime &at = QDateTime::currentDateTime());
    void clear();

    int size() const { return int(entries_.size()); }
    // 0 the oldest.
    const Entry &at(int i) const { return entries_.at(std::size_t(i)); }

signals:
    // A new entry at the end; the oldest may have been dropped first.
    void added(bool droppedOldest);
    // The last entry's count grew.
    void repeated();
    void cleared();

private:
    std::deque<Entry> entries_;
};

// The text followed by its cause in full-width brackets, or the text alone.
QString withCause(const QString &text, const QString &cause);

} // namespace model
