#pragma once

#include "cardcheck/Outstanding.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

// What to do about a stop signal (or a console's Ctrl+C, Ctrl+Break or
// close), decided where it is received. The first one asks the program to
// stop: it undoes what it started and ends with kExitSignalBase + the number.
// A repeat ends the program at once only when waiting for the program would
// not help: its clean-up has begun, or it is stuck in a card call. And only
// from kRepeatGap after the first: a terminal hang-up delivers two SIGHUPs
// microseconds apart, and both must lead to the clean-up.
class StopRequest {
public:
    static constexpr std::chrono::milliseconds kRepeatGap{200};

    enum class Action { Continue, EndNow };

    explicit StopRequest(OutstandingWork &work) : work_(work) {}

    // Decides, and puts what is to be said on stderr into `message` (lines
    // prefixed with `program`). On EndNow the caller ends the process with
    // kExitSignalBase + signal.
    Action OnSignal(int signal, SteadyNanoseconds now, std::string_view program, FixedText &message);

    // The first stop signal's number, or 0.
    int Signal() const { return first_.load(); }

private:
    OutstandingWork &work_;
    std::atomic<int> first_{0};
    std::atomic<int64_t> firstAt_{0};
    std::atomic<uint32_t> toldCall_{0}; // the call whose wait has been told, by number
};
