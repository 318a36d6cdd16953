#include "model/link/failure_cause.h"
#include "tool_link/tr.h"

#include "model/link/operation_runner.h"
#include "tool_link/exchange_ring.h"

namespace model {

namespace {

// What the tool answers to a one-wire command when no board answers it.
const QString kNoBoardReply = QStringLiteral("NOACK");

// The exchange's own texts already say what went wrong.
bool isExchangeText(const QString &text)
{
    return text == core::tool_link::Tr::tr("通信超时！") || text == core::tool_link::Tr::tr("接受数据不符合规范。");
}

} // namespace

FailureCause::FailureCause(core::ExchangeRing &ring, OperationRunner &runner, QObject *parent)
    : QObject(parent),
      runner_(runner)
{
    connect(&ring, &core::ExchangeRing::appended, this,
            [this](qint64, const core::ExchangeRecord &record) { onRecord(record); });
    connect(&runner_, &OperationRunner::operationStarted, this, &FailureCause::onHandlerStarted);
    connect(&runner_, &OperationRunner::tickStarted, this, &FailureCause::onHandlerStarted);
}

QString FailureCause::causeOf(const core::ExchangeRecord &record)
{
    using O = core::ExchangeRecord::Outcome;
    switch (record.outcome) {
    case O::Payload:
        return record.result.startsWith(kNoBoardReply) ? noBoardText() : QString();
    case O::TimedOut:
        return silentToolText();
    case O::PortLost:
        return portLostText();
    case O::Malformed:
        // A resend follows unless this was the last frame: only then did
        // the exchange fail.
        return record.result.startsWith(QLatin1String("Err")) ? malformedText() : QString();
    case O::BadCheck:
        return badCheckText();
    case O::NotSent:
        if (record.result.contains(QLatin1String("no port")))
            return noPortText();
        if (record.result.contains(QLatin1String("does not open")))
            return portClosedText();
        return notSentText();
    }
    return {};
}

void FailureCause::onRecord(const core::ExchangeRecord &record)
{
    // A resend after a malformed reply is not yet an outcome.
    if (record.outcome == core::ExchangeRecord::Outcome::Malformed && !record.result.startsWith(QLatin1String("Err")))
        return;
    // The port that went away does not open again: that it went away is
    // the news, not that it stays shut.
    if (cause_ == portLostText() && record.outcome == core::ExchangeRecord::Outcome::NotSent)
        return;
    cause_ = causeOf(record);
}

void FailureCause::onHandlerStarted()
{
    // Only the outermost handler starts afresh; one begun by hand inside
    // an operation is part of it.
    if (runner_.operationDepth() + (runner_.inTick() ? 1 : 0) == 1)
        cause_.clear();
}

QString FailureCause::causeFor(const QString &statusText) const
{
    if (cause_.isEmpty() || statusText.isEmpty() || isExchangeText(statusText) || !runner_.busy())
        return {};
    return cause_;
}

} // namespace model
