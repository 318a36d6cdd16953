#pragma once

#include "board/tr.h"
#include <QString>

// Texts the board's operations share with the tool and the operator.
namespace core::boardtext {

// What an exchange gives when it failed, and the tool's word for a write the
// board took.
inline const QString kErr = QStringLiteral("Err");
inline const QString kOk = QStringLiteral("OK");
// What a failed read of a live value (drfloat) gives.
inline const QString kFloatReadFailed = QStringLiteral("ERR");

inline QString boardSilent()
{
    return board::Tr::tr("无法读取板卡数据，请检查板卡接线。本次操作将停止执行。");
}
inline QString boardActivated()
{
    return board::Tr::tr("激活板卡。");
}
inline QString readOk()
{
    return board::Tr::tr("读取正常。");
}
inline QString readFailed()
{
    return board::Tr::tr("读取失败，不能连接变送器！");
}
inline QString writeFailed()
{
    return board::Tr::tr("写入数据出错了");
}

} // namespace core::boardtext
