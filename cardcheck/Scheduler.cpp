/*
 * Each turn of Run asks Next which task to take, sleeps in short steps until it is due, runs it
 * and stores how long it took. Next reads those times to predict the card's following task.
 * Nothing here is locked, so tasks may call At only from the thread that is in Run.
 */
#include "cardcheck/Scheduler.h"

#include <algorithm>

void DeadlineScheduler::At(Clock::time_point moment, Task task, int32_t card, Urgency urgency)
{
    tasks_.emplace(moment, Entry{std::move(task), card, urgency});
}

Clock::duration DeadlineScheduler::LastLength(int32_t card) const
{
    const auto found = lastLength_.find(card);
    return found == lastLength_.end() ? Clock::duration::zero() : found->second;
}

DeadlineScheduler::Tasks::iterator DeadlineScheduler::Next(Clock::time_point now)
{
    const auto first = tasks_.begin();
    const Entry &entry = first->second;
    if (entry.card == kNoCard)
        return first;
    const Clock::duration length = LastLength(entry.card);
    // With a normal task due now on a card that last took 50 ms, another card's urgent task due in
    // 30 ms is picked instead; one due in exactly 50 ms is not.
    const Clock::time_point busyUntil = std::max(now, first->first) + length;
    for (auto other = std::next(first); other != tasks_.end() && other->first < busyUntil; ++other) {
        const Entry &candidate = other->second;
        if (candidate.urgency != Urgency::Urgent || candidate.card == entry.card || candidate.card == kNoCard)
            continue;
        // Between two urgent tasks the quicker card goes first.
        if (entry.urgency != Urgency::Urgent || LastLength(candidate.card) < length)
            return other;
    }
    return first;
}

bool DeadlineScheduler::Run(const std::function<bool()> &stopRequested)
{
    while (!tasks_.empty()) {
        if (stopRequested && stopRequested()) {
            tasks_.clear();
            return false;
        }
        const Clock::time_point now = clock_.now();
        const auto next = Next(now);
        if (next->first > now) {
            // The pick may be an urgent task that lies ahead, so this can sleep while an earlier
            // task is already due.
            clock_.sleepUntil(std::min(next->first, now + kStopCheckInterval));
            continue;
        }
        // Taken out before it runs, so a task that calls Idle or At finds only the tasks still to
        // come.
        Entry entry = std::move(next->second);
        tasks_.erase(next);
        entry.task();
        if (entry.card != kNoCard)
            lastLength_[entry.card] = clock_.now() - now;
    }
    return true;
}
