#pragma once

#include <QString>

namespace core {

// Where the link and the board write their status texts: panel 1 of the
// window's status bar, or a recorder in tests.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void showStatus(const QString &text) = 0;
};

// A sink that only remembers, for code running without a window.
class RecordingStatusSink : public StatusSink {
public:
    void showStatus(const QString &text) override
    {
        last = text;
        ++count;
    }
    QString last;
    int count = 0;
};

} // namespace core
