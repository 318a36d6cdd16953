#pragma once

#include "tool_link/status_sink.h"

#include <QString>

namespace model {

// Passes the exchange's status texts ("通信超时！", "接受数据不符合规范。")
// on to the operator, except while muted: a background check of the link
// (the reconnection's "VER" every second) must not flood the status line
// with the time-outs of a tool that is still away.
class StatusRelay : public core::StatusSink {
public:
    explicit StatusRelay(core::StatusSink &target) : target_(target) {}

    void showStatus(const QString &text) override
    {
        if (muted_ == 0)
            target_.showStatus(text);
    }
    bool isMuted() const { return muted_ > 0; }

    // Mutes the relay for its own lifetime.
    class Mute {
    public:
        explicit Mute(StatusRelay &relay) : relay_(relay) { ++relay_.muted_; }
        ~Mute() { --relay_.muted_; }
        Mute(const Mute &) = delete;
        Mute &operator=(const Mute &) = delete;

    private:
        StatusRelay &relay_;
    };

private:
    core::StatusSink &target_;
    int muted_ = 0;
};

// Passes the board's status texts on to the operator, and keeps an
// operation's result readable: after hold(), the routine text of the
// periodic readings (every good live read says "读取正常。", twice a second)
// no longer replaces what the status line shows; any other text (a failed
// read) passes and ends the hold, and so does release().
class StatusHold : public core::StatusSink {
public:
    StatusHold(core::StatusSink &target, const QString &routine) : target_(target), routine_(routine) {}

    void showStatus(const QString &text) override
    {
        if (held_ && text == routine_)
            return;
        held_ = false;
        target_.showStatus(text);
    }
    void hold() { held_ = true; }
    void release() { held_ = false; }
    bool isHeld() const { return held_; }

private:
    core::StatusSink &target_;
    QString routine_;
    bool held_ = false;
};

} // namespace model
