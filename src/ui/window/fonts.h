#pragma once

class QApplication;

namespace ui {

// The window is designed in the Chinese fonts "宋体" (parameter boxes) and
// "黑体" (the large current display). Where those families are missing, as
// on Debian, they are mapped onto the Noto CJK families that are present.
void installFontSubstitutions();

// A CJK user-interface font for everything else when the system's default
// would draw the Chinese captions from a fallback font with other metrics.
void applyInterfaceFont(QApplication &app);

} // namespace ui
