#include "cardcheck/Scheduler.h"

#include <algorithm>

void DeadlineScheduler::At(Clock::time_point moment, Task task)
{
    tasks_.emplace(moment, std::move(task));
}

bool DeadlineScheduler::Run(const std::function<bool()> &stopRequested)
{
    while (!tasks_.empty()) {
        if (stopRequested && stopRequested()) {
            tasks_.clear();
            return false;
        }
        const Clock::time_point now = clock_.now();
        const auto next = tasks_.begin();
        if (next->first > now) {
            clock_.sleepUntil(std::min(next->first, now + kStopCheckInterval));
            continue;
        }
        Task task = std::move(next->second);
        tasks_.erase(next);
        task();
    }
    return true;
}
