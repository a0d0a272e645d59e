#pragma once

#include "cardcheck/Clock.h"

#include <chrono>
#include <functional>
#include <map>

// Runs tasks at their deadlines, one at a time on the calling thread. The
// card library is only known to be safe from one thread, so the timed checks
// of all cards interleave here rather than run in threads of their own.
class DeadlineScheduler {
public:
    using Task = std::function<void()>;

    // The longest sleep between two looks at the stop request.
    static constexpr std::chrono::milliseconds kStopCheckInterval{20};

    explicit DeadlineScheduler(Clock &clock) : clock_(clock) {}

    Clock &clock() { return clock_; }

    // Runs `task` at `moment`, or as soon after as the tasks due before it
    // allow. Tasks due at the same moment run in the order they were added.
    // A task may add further tasks.
    void At(Clock::time_point moment, Task task);

    // Runs the tasks in deadline order until none is left (true), or until
    // stopRequested answers true (false; the tasks not yet run are dropped).
    // The request is looked at before every task and at least every
    // kStopCheckInterval while sleeping.
    bool Run(const std::function<bool()> &stopRequested);

    bool Idle() const { return tasks_.empty(); }

private:
    Clock &clock_;
    // A multimap keeps equal deadlines in insertion order.
    std::multimap<Clock::time_point, Task> tasks_;
};
