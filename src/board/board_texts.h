#pragma once

#include <QString>

// Texts the board's operations share with the tool and the operator.
namespace boardtext {

// What an exchange gives when it failed, and the tool's word for a write the
// board took.
inline const QString kErr = QStringLiteral("Err");
inline const QString kOk = QStringLiteral("OK");
// What a failed read of a live value (drfloat) gives.
inline const QString kFloatReadFailed = QStringLiteral("ERR");

inline const QString kBoardSilent = QStringLiteral("无法读取板卡数据，请检查板卡接线。本次操作将停止执行。");
inline const QString kBoardActivated = QStringLiteral("激活板卡。");
inline const QString kReadOk = QStringLiteral("读取正常。");
inline const QString kReadFailed = QStringLiteral("读取失败，不能连接变送器！");
inline const QString kWriteFailed = QStringLiteral("写入数据出错了");

} // namespace boardtext
