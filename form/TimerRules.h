#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// The window's interval timer without the system's timer under it: a tick
// handler, an interval and an on/off switch, with the rules the timing test
// relies on:
// - assigning a tick handler to an enabled timer restarts its period, even
//   when it is the handler it already had;
// - a different interval on an enabled timer restarts its period;
// - enabling an enabled timer, or setting the interval it already has,
//   changes nothing;
// - a disabled timer does not tick;
// - a tick that falls due while a handler runs is delivered once the handler
//   returns, and missed ticks do not pile up (both toolkits' timers do so).
// Starts disabled, at 100 ms, without a handler. Each window derives its
// timer from this and starts and stops the system's timer when told.
class TimerRules {
public:
    static constexpr std::chrono::milliseconds kDefaultInterval{100};

    virtual ~TimerRules() = default;

    // Throws std::runtime_error("Not enough timers available") when the timer
    // is enabled and cannot be restarted; it is then disabled.
    void setOnTimer(std::function<void()> handler);

    // Enabling throws std::runtime_error("Not enough timers available") when
    // the timer cannot be started (an interval below 0 or above what the
    // system's timers take); the timer then stays disabled.
    void setEnabled(bool enabled);
    bool enabled() const { return enabled_; }

    // Throws like setOnTimer when an enabled timer cannot take the new interval.
    void setInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds interval() const { return interval_; }

protected:
    // The system's timer fired: runs the handler.
    void tick();

    // (Re)starts the system's timer with a period of `interval`, which is
    // between 0 and 2^31 - 1 ms; false when the system has no timer left.
    virtual bool startSystemTimer(std::chrono::milliseconds interval) = 0;
    virtual void stopSystemTimer() = 0;

private:
    void restart();

    std::function<void()> onTimer_;
    std::chrono::milliseconds interval_ = kDefaultInterval;
    bool enabled_ = false;
};
