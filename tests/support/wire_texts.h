#pragma once

#include <QString>

// The decoded texts of the commands the tests look for in the simulator's
// trace: the mailbox words and the link test as they arrive at the tool.
namespace wire {

inline const QString kPowerOff = QStringLiteral("POWER_OFF!");
inline const QString kEnterConfig = QStringLiteral("OWIWA=240N=3D=1E=2F=3G=4");
inline const QString kLeaveConfig = QStringLiteral("OWIWA=240N=3D=1E=2F=3G=5");
inline const QString kDacMode = QStringLiteral("OWIWA=240N=3D=1E=2F=3G=6");
inline const QString kComputeEnable = QStringLiteral("OWIWA=240N=3D=5E=8F=170G=170");
inline const QString kSave = QStringLiteral("OWIWA=240N=3D=5E=8F=170G=9");
inline const QString kLinkTest = QStringLiteral("OWIRA=0N=3");

} // namespace wire
