#pragma once

#include <QApplication>
#include <QCursor>

#include <vector>

namespace ui {

// While something waits for the operator (a message box, a question, a
// dialog, a prompt), no wait cursor hangs over it: the override cursors of
// the operation that is running are lifted for the scope and put back after.
class CursorOff {
public:
    CursorOff()
    {
        while (const QCursor *cursor = QApplication::overrideCursor()) {
            waiting_.push_back(*cursor);
            QApplication::restoreOverrideCursor();
        }
    }
    ~CursorOff()
    {
        for (auto it = waiting_.crbegin(); it != waiting_.crend(); ++it)
            QApplication::setOverrideCursor(*it);
    }
    CursorOff(const CursorOff &) = delete;
    CursorOff &operator=(const CursorOff &) = delete;

private:
    std::vector<QCursor> waiting_;
};

} // namespace ui
