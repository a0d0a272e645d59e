#pragma once

#include "cardcheck/Clock.h"

#include <algorithm>
#include <vector>

// A clock that moves only when told: sleeping moves it to the wake-up time.
class ManualClock final : public Clock {
public:
    time_point now() override { return now_; }
    void sleepUntil(time_point moment) override
    {
        sleeps.push_back(moment - now_);
        now_ = std::max(now_, moment);
    }
    void Advance(duration span) { now_ += span; }
    // Time since the clock was made.
    duration Elapsed() const { return now_ - time_point{}; }

    std::vector<duration> sleeps; // each sleep's length, as asked
private:
    time_point now_{};
};

using namespace std::chrono_literals;

inline double Ms(Clock::duration span)
{
    return Milliseconds(span);
}
