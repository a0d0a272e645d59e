#include "form/TimerRules.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

void TimerRules::setOnTimer(std::function<void()> handler)
{
    onTimer_ = std::move(handler);
    if (enabled_)
        restart();
}

void TimerRules::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (enabled)
        restart();
    else
        stopSystemTimer();
}

void TimerRules::setInterval(std::chrono::milliseconds interval)
{
    if (interval == interval_)
        return;
    interval_ = interval;
    if (enabled_)
        restart();
}

void TimerRules::restart()
{
    // Both systems take the period as a signed 32-bit count and would
    // truncate a larger one or refuse a negative one: such a period counts
    // as a timer that cannot be had, as does a start that does not take.
    const bool inRange = interval_.count() >= 0 && interval_.count() <= std::numeric_limits<int32_t>::max();
    if (inRange && startSystemTimer(interval_))
        return;
    stopSystemTimer();
    enabled_ = false;
    throw std::runtime_error("Not enough timers available");
}

void TimerRules::tick()
{
    // A handler may replace itself (the timing test switches from petting to
    // waiting inside a tick); call a copy so its captures outlive the call.
    if (const std::function<void()> handler = onTimer_)
        handler();
}
