#pragma once

#include <QColor>

class QAbstractButton;

namespace ui {

// Buttons that signal a state by their background colour ("找端口",
// "连接KR21", "DAC自动校准", "校准使能"). Operations test the colour itself,
// so it is kept where they can read it back exactly.
inline const QColor kGreen(0x00, 0xFF, 0x00);

void setButtonGreen(QAbstractButton *button);
// Back to the normal button face.
void setButtonFace(QAbstractButton *button);
bool isButtonGreen(const QAbstractButton *button);

} // namespace ui
