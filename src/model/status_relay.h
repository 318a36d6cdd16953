#pragma once

#include "tool_link/status_sink.h"

namespace model {

// Passes the exchange's status texts ("通信超时！", "接受数据不符合规范。")
// on to the operator, except while muted: a background check of the link
// (the reconnection's "VER" every second) must not flood the status line
// with the time-outs of a tool that is still away.
class StatusRelay : public StatusSink {
public:
    explicit StatusRelay(StatusSink &target) : target_(target) {}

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
    StatusSink &target_;
    int muted_ = 0;
};

} // namespace model
