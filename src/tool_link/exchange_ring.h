#pragma once

#include "tool_link/tool_exchange.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTime>

#include <array>
#include <vector>

namespace core {

// The last exchanges with the tool, as the exchange told them
// (ExchangeRecord, one a frame), for the trace view and whoever wants to
// know how the last exchange ended. A ring of a fixed number of entries: the
// oldest gives way to the newest, so memory stays bounded however long the
// program runs. Each entry keeps its texts and bytes in one compact block,
// every field cut at kMaxFieldBytes (line noise can make a frame's bytes
// arbitrarily long).
//
// Entries are numbered in the order they came (seq, from 0, never reused,
// clear() included), so a viewer can tell which of its rows have left.
class ExchangeRing : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultCapacity = 10000;
    static constexpr int kMaxFieldBytes = 512;

    class Entry {
    public:
        qint64 seq() const { return seq_; }
        QTime at() const { return QTime::fromMSecsSinceStartOfDay(atMs_); }
        int key() const { return key_; }
        ExchangeRecord::Outcome outcome() const { return outcome_; }
        qint64 tookMs() const { return tookMs_; }

        QString command() const { return QString::fromUtf8(field(Command)); }
        QByteArray sent() const { return field(Sent); }
        QByteArray stale() const { return field(Stale); }
        QByteArray received() const { return field(Received); }
        QString decoded() const { return QString::fromUtf8(field(Decoded)); }
        // The payload, or "Err (why)" (see ExchangeRecord::result).
        QString result() const { return QString::fromUtf8(field(Result)); }
        // Whether a field was cut (the bytes of a noisy line).
        bool truncated() const { return truncated_ != 0; }

    private:
        friend class ExchangeRing;
        enum Field { Command, Sent, Stale, Received, Decoded, Result, FieldCount };
        QByteArray field(Field f) const;
        void assign(qint64 seq, const ExchangeRecord &r);

        qint64 seq_ = -1;
        qint32 atMs_ = 0;
        qint32 tookMs_ = 0;
        qint8 key_ = -1;
        ExchangeRecord::Outcome outcome_ = ExchangeRecord::Outcome::NotSent;
        quint8 truncated_ = 0;
        // Where each field ends in the block.
        std::array<quint16, FieldCount> ends_{};
        QByteArray block_;
    };

    explicit ExchangeRing(int capacity = kDefaultCapacity, QObject *parent = nullptr);

    int capacity() const { return capacity_; }
    int size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }

    // The i-th entry held, 0 the oldest.
    const Entry &at(int i) const;
    // The entry numbered seq, or null when it left the ring (or never came).
    const Entry *find(qint64 seq) const;
    // seq of the oldest entry held, and of the next one to come.
    qint64 firstSeq() const { return nextSeq_ - size_; }
    qint64 nextSeq() const { return nextSeq_; }

    // Keeps the record; the oldest entry gives way when the ring is full.
    void append(const ExchangeRecord &record);
    void clear();

signals:
    // After the record was kept as entry seq. record is the exchange's own.
    void appended(qint64 seq, const ExchangeRecord &record);
    void cleared();

private:
    int capacity_;
    int head_ = 0; // slot of the oldest entry
    int size_ = 0;
    qint64 nextSeq_ = 0;
    std::vector<Entry> slots_;
};

// The short word for how an exchange ended: "OK" for a checked reply, "超时",
// "校验值错误", "格式错误", "串口断开", and "Err" for a frame that never went
// out.
QString outcomeText(ExchangeRecord::Outcome outcome);

} // namespace core
