#pragma once

#include "model/tr.h"
#include "tool_link/tool_exchange.h"

#include <QObject>
#include <QString>

namespace core {
class ExchangeRing;
} // namespace core

namespace model {

class OperationRunner;

// Why the last exchange failed, in the operator's words, so that the status
// line can add it after the failure text an operation shows: "读取失败，不能
// 连接变送器！" followed by "调试器无应答". The operations' own texts stay as
// they are; the cause is told beside them.
//
// A cause belongs to the handler (operation or periodic reading) in which
// the exchange failed, and only until an exchange succeeds again: a text
// shown after a good reply, or by the next handler, gets none.
class FailureCause : public QObject {
    Q_OBJECT
public:
    FailureCause(core::ExchangeRing &ring, OperationRunner &runner, QObject *parent = nullptr);

    // The cause to show after a status text just shown; empty when there is
    // none (nothing failed, the text is the exchange's own time-out or
    // malformed-reply text, or the text was shown outside any handler).
    QString causeFor(const QString &statusText) const;
    // The cause of the last exchange's failure in this handler; empty if it
    // went well.
    QString lastCause() const { return cause_; }

    // The operator's words for how an exchange failed; empty for a reply
    // that counts as an answer.
    static QString causeOf(const core::ExchangeRecord &record);

    // The texts the causes are made of.
    static QString silentToolText() { return model::Tr::tr("调试器无应答"); }
    static QString portLostText() { return model::Tr::tr("串口已断开"); }
    static QString noBoardText() { return model::Tr::tr("调试器应答NOACK，未检测到板卡"); }
    static QString malformedText() { return model::Tr::tr("应答格式错误"); }
    static QString badCheckText() { return model::Tr::tr("应答校验值错误"); }
    static QString noPortText() { return model::Tr::tr("未选择串口"); }
    static QString portClosedText() { return model::Tr::tr("串口无法打开"); }
    static QString notSentText() { return model::Tr::tr("命令未能发出"); }

private:
    void onRecord(const core::ExchangeRecord &record);
    void onHandlerStarted();

    OperationRunner &runner_;
    QString cause_;
};

} // namespace model
