/*
 * Turns each stop signal into a decision and a text, and leaves the writing and the ending to the
 * caller. The first signal's number and time stay fixed, and repeats are measured against them.
 * The record of outstanding work supplies the card call in progress and what is still held.
 */
#include "cardcheck/StopRequest.h"

// Runs in a signal handler: no allocation, no locks, no library call beyond
// lock-free atomics.

StopRequest::Action StopRequest::OnSignal(int signal, SteadyNanoseconds now, std::string_view program,
                                          FixedText &message)
{
    // The exchange succeeds only while first_ is 0, so a later signal of another kind never
    // replaces the number Signal() returns.
    int expected = 0;
    const bool first = first_.compare_exchange_strong(expected, signal);
    if (first)
        firstAt_.store(now.count());
    const OutstandingWork::Call call = work_.CurrentCall();

    const auto line = [&](std::string_view start) {
        message.Append(program);
        message.Append(": ");
        message.Append(start);
    };
    // Both gaps must have passed: with the first signal at 0 ms and a call begun at 100 ms, a
    // repeat at 250 ms continues unless clean-up has begun, while one at 300 ms ends the program.
    const bool stuck = call.outstanding && now - call.since >= kRepeatGap;
    if (!first && now - SteadyNanoseconds(firstAt_.load()) >= kRepeatGap &&
        (work_.CleanUpStarted() || stuck)) {
        line("ended by signal ");
        message.AppendNumber(signal);
        if (call.outstanding) {
            message.Append(" while waiting for ");
            OutstandingWork::DescribeCall(call, now, message);
        } else {
            message.Append(" while ending");
        }
        message.Append("\n");
        if (work_.HoldsAny()) {
            line("");
            work_.DescribeStillRunning(message);
            message.Append("\n");
        } else {
            line("nothing it started is left running\n");
        }
        return Action::EndNow;
    }

    // The exchange stores this call's number and yields the previous one, so a repeat during the
    // same call adds no second notice.
    if (call.outstanding && toldCall_.exchange(call.number) != call.number) {
        line("signal ");
        message.AppendNumber(signal);
        message.Append(": waiting for ");
        OutstandingWork::DescribeCall(call, now, message);
        message.Append(", to return; the card library takes no other call meanwhile\n");
        if (work_.HoldsAny()) {
            line("started and not yet undone: ");
            work_.DescribeHeld(message);
            message.Append("\n");
            line("a second signal ends the program at once and leaves these as they are\n");
        } else {
            line("it has started nothing that needs undoing; a second signal ends it at once\n");
        }
    }
    return Action::Continue;
}
