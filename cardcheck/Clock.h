#pragma once

#include <chrono>
#include <thread>

// Time for the timed checks. The program runs on the steady clock; tests
// move a clock of their own by hand.
class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;
    virtual time_point now() = 0;
    // Returns at `moment` or a little later; at once for a moment passed.
    virtual void sleepUntil(time_point moment) = 0;
};

class SteadyClock final : public Clock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    // sleep_until may return early (mingw's did by about 0.8 ms under wine);
    // a deadline woken early would cut a measured delay short.
    void sleepUntil(time_point moment) override
    {
        while (now() < moment)
            std::this_thread::sleep_until(moment);
    }
};

// Milliseconds as a double, for measurements and their reports.
inline double Milliseconds(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}
