/*
 * Keeps the last exchanges in a fixed ring of entries, each packing its six fields into one byte
 * block with end offsets. append fills the next free slot, or overwrites the oldest and moves head
 * on, then numbers the entry and emits appended. find maps a seq to a slot through firstSeq, which
 * is nextSeq minus size. clear empties every slot but keeps nextSeq, so numbers are never reused.
 */
#include "tool_link/exchange_ring.h"
#include "tool_link/tr.h"

#include <algorithm>
#include <limits>

namespace core {

namespace {

// At most kMaxFieldBytes of a field, and whether it had more.
QByteArray cut(const QByteArray &bytes, bool *truncated)
{
    if (bytes.size() <= ExchangeRing::kMaxFieldBytes)
        return bytes;
    *truncated = true;
    return bytes.left(ExchangeRing::kMaxFieldBytes);
}

// The same for a text, without splitting a character.
QByteArray cutText(const QString &text, bool *truncated)
{
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= ExchangeRing::kMaxFieldBytes)
        return utf8;
    *truncated = true;
    // When byte 512 falls inside a multi-byte character, the loop backs off to that character's
    // lead byte, so the whole character is dropped.
    qsizetype end = ExchangeRing::kMaxFieldBytes;
    // Back off continuation bytes (10xxxxxx) to a character's start.
    while (end > 0 && (quint8(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    utf8.truncate(end);
    return utf8;
}

} // namespace

QString outcomeText(ExchangeRecord::Outcome outcome)
{
    using O = ExchangeRecord::Outcome;
    switch (outcome) {
    case O::Payload:
        return QStringLiteral("OK");
    case O::TimedOut:
        return tool_link::Tr::tr("超时");
    case O::BadCheck:
        return tool_link::Tr::tr("校验值错误");
    case O::Malformed:
        return tool_link::Tr::tr("格式错误");
    case O::PortLost:
        return tool_link::Tr::tr("串口断开");
    case O::NotSent:
        return QStringLiteral("Err");
    }
    // Reached only for an outcome value outside the named ones.
    return QStringLiteral("Err");
}

QByteArray ExchangeRing::Entry::field(Field f) const
{
    // Field f starts where field f-1 ended: with ends_ {3, 7, …}, Sent is bytes 3..6.
    const int begin = f == 0 ? 0 : ends_[std::size_t(f) - 1];
    return block_.mid(begin, ends_[std::size_t(f)] - begin);
}

void ExchangeRing::Entry::assign(qint64 seq, const ExchangeRecord &r)
{
    seq_ = seq;
    atMs_ = r.at.isValid() ? r.at.msecsSinceStartOfDay() : 0;
    // Negative durations become 0, and longer ones saturate to fit qint32.
    tookMs_ = qint32(std::clamp<qint64>(r.tookMs, 0, std::numeric_limits<qint32>::max()));
    key_ = qint8(std::clamp(r.key, -1, 127));
    outcome_ = r.outcome;

    bool cutAny = false;
    const QByteArray parts[FieldCount] = {
        cutText(r.command, &cutAny), cut(r.sent, &cutAny),        cut(r.stale, &cutAny),
        cut(r.received, &cutAny),    cutText(r.decoded, &cutAny), cutText(r.result, &cutAny),
    };
    truncated_ = cutAny ? 1 : 0;
    qsizetype total = 0;
    for (const QByteArray &p : parts)
        total += p.size();
    // One allocation a frame, the exact size: the ring's memory is what
    // the exchanges brought, nothing more.
    QByteArray block;
    block.reserve(total);
    for (int i = 0; i < FieldCount; ++i) {
        block += parts[i];
        // Six fields of at most 512 bytes total at most 3072, so each end fits quint16.
        ends_[std::size_t(i)] = quint16(block.size());
    }
    block_ = std::move(block);
}

// A capacity below 1 becomes 1, so the modulo in at and append never divides by zero.
ExchangeRing::ExchangeRing(int capacity, QObject *parent)
    : QObject(parent),
      capacity_(std::max(1, capacity)),
      slots_(std::size_t(capacity_))
{
}

const ExchangeRing::Entry &ExchangeRing::at(int i) const
{
    Q_ASSERT(i >= 0 && i < size_);
    // Capacity 3, head 2, i 1 gives slot 0.
    return slots_[std::size_t((head_ + i) % capacity_)];
}

const ExchangeRing::Entry *ExchangeRing::find(qint64 seq) const
{
    // nextSeq 10, size 3 gives firstSeq 7: seq 7..9 are found, 6 and 10 give null.
    if (seq < firstSeq() || seq >= nextSeq_)
        return nullptr;
    return &at(int(seq - firstSeq()));
}

void ExchangeRing::append(const ExchangeRecord &record)
{
    int slot;
    if (size_ < capacity_) {
        slot = (head_ + size_) % capacity_;
        ++size_;
    } else {
        // Once full, the oldest is overwritten and head moves on, so the next oldest becomes index
        // 0.
        slot = head_;
        head_ = (head_ + 1) % capacity_;
    }
    const qint64 seq = nextSeq_++;
    slots_[std::size_t(slot)].assign(seq, record);
    emit appended(seq, record);
}

void ExchangeRing::clear()
{
    for (Entry &e : slots_)
        e = Entry();
    head_ = 0;
    size_ = 0;
    emit cleared();
}

} // namespace core
