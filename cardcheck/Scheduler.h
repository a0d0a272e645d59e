#pragma once

#include "cardcheck/Clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

// Runs tasks at their deadlines, one at a time on the calling thread. The
// card library is only known to be safe from one thread, so the timed checks
// of all cards interleave here rather than run in threads of their own.
//
// Each task may name the card it works on and say that it is urgent (a pet
// that must go out on time, a read near an expected time-out). A card's next
// task is expected to take as long as its last one did; a task waits while
// an urgent task of another card falls due within that time, when it is not
// urgent itself or its card is the slower one. So a card whose calls are
// slow delays its own checks rather than another card's.
class DeadlineScheduler {
public:
    using Task = std::function<void()>;

    enum class Urgency { Normal, Urgent };
    static constexpr int32_t kNoCard = -1;

    // The longest sleep between two looks at the stop request.
    static constexpr std::chrono::milliseconds kStopCheckInterval{20};

    explicit DeadlineScheduler(Clock &clock) : clock_(clock) {}

    Clock &clock() { return clock_; }

    // Runs `task` at `moment`, or as soon after as the tasks due before it
    // allow. Tasks due at the same moment run in the order they were added.
    // A task may add further tasks.
    void At(Clock::time_point moment, Task task, int32_t card = kNoCard, Urgency urgency = Urgency::Normal);

    // Runs the tasks in deadline order until none is left (true), or until
    // stopRequested answers true (false; the tasks not yet run are dropped).
    // The request is looked at before every task and at least every
    // kStopCheckInterval while sleeping.
    bool Run(const std::function<bool()> &stopRequested);

    bool Idle() const { return tasks_.empty(); }

    // How long the card's next task is expected to take, until one has run.
    void Expect(int32_t card, Clock::duration length) { lastLength_[card] = length; }

private:
    struct Entry {
        Task task;
        int32_t card;
        Urgency urgency;
    };
    using Tasks = std::multimap<Clock::time_point, Entry>;

    // The task to run or wait for next: the first due, unless it may hold up
    // an urgent task of another card.
    Tasks::iterator Next(Clock::time_point now);
    Clock::duration LastLength(int32_t card) const;

    Clock &clock_;
    // A multimap keeps equal deadlines in insertion order.
    Tasks tasks_;
    std::map<int32_t, Clock::duration> lastLength_; // by card
};
