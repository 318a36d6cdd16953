#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sim {

// One request the tool decoded and what it did about it.
struct TraceEntry {
    qint64 timeMs = 0;            // since the simulator started
    int key = 0;                  // scramble key of the request
    int offset = -1;              // offset the reply was scrambled with; -1: no reply
    QString request;              // decoded command text
    std::optional<QString> reply; // reply payload; nullopt when the tool stayed silent
    QStringList faults;           // faults applied to this request (fault names)
    QByteArray requestBytes;      // as received
    QByteArray replyBytes;        // as sent (without stray bytes)

    // "12.345 key=3 off=4 > OWIRA=8N=3 < 7 3 0 3" for trace files and logs.
    QString toLine() const;
};

// Every decoded request with its reply, in order.
class Trace {
public:
    Trace();

    void append(TraceEntry entry);
    void clear() { entries_.clear(); }

    const QList<TraceEntry> &entries() const { return entries_; }
    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    const TraceEntry &last() const { return entries_.last(); }

    // Decoded request texts, optionally only those starting with prefix.
    QStringList requests(const QString &prefix = {}) const;
    // Reply payloads in order; a silent request gives an empty optional.
    QList<std::optional<QString>> replies() const;
    // Number of requests starting with prefix.
    int count(const QString &prefix) const;

    // Milliseconds since the simulator started (the trace's clock).
    qint64 nowMs() const { return clock_.elapsed(); }

    // Called for every appended entry (kr21-sim writes its trace file here).
    void setListener(std::function<void(const TraceEntry &)> listener) { listener_ = std::move(listener); }

private:
    QElapsedTimer clock_;
    QList<TraceEntry> entries_;
    std::function<void(const TraceEntry &)> listener_;
};

} // namespace sim
