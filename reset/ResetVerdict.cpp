/*
 * Judges, from a parsed record and what the device says now, whether the machine restarted within
 * the tolerance of the watchdog's time-out. JudgeReset first turns away records that measure
 * nothing, then brackets the restart's delay between a shortest and a longest possible value, then
 * asks whose restart it was, and only then compares the bracket with the allowed range.
 * FindLastPet supplies the moment the countdown began and HeartbeatGap how long after the last
 * line the restart may have come. Nothing is kept between calls.
 */
#include "reset/ResetVerdict.h"

#include "cards/DeviceStatus.h"
#include "cards/travosk.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// From `from` to `to` in milliseconds; in doubles, which cannot overflow
// however far apart the record's times lie.
double MillisecondsBetween(int64_t from, int64_t to)
{
    return (double(to) - double(from)) / 1e6;
}

// Needs add to be zero or more, as otherwise max() - add would itself overflow. ParseRecord sets
// no limit on wall times, so the sum could pass the end of the range.
int64_t SaturatingAdd(int64_t value, int64_t add)
{
    return value > std::numeric_limits<int64_t>::max() - add ? std::numeric_limits<int64_t>::max()
                                                             : value + add;
}

ResetVerdict NoResult(std::string reason)
{
    ResetVerdict verdict;
    verdict.reason = std::move(reason);
    return verdict;
}

// The pet the countdown last restarted at, as a call's begin and end on
// the steady clock; the start when there was no pet.
struct LastPet {
    int64_t beginNs = 0;
    int64_t endNs = 0;
    std::string after;
};

// Needs record.starting to be set, which JudgeReset checks first. The countdown restarted
// somewhere between beginNs and endNs; both are kept because the exact moment is unknown.
LastPet FindLastPet(const ResetRecord &record)
{
    if (!record.pets.empty()) {
        // Chosen by the time the call began, not by its place in the file, so the order of the pet
        // lines does not matter.
        const RecordedPet &pet = *std::max_element(
            record.pets.begin(), record.pets.end(),
            [](const RecordedPet &one, const RecordedPet &other) { return one.beginNs < other.beginNs; });
        return {pet.beginNs, pet.endNs, "the last pet"};
    }
    // Reading the time-out back may restart the countdown too; a start whose
    // end is not recorded may have ended as late as the record's last line.
    const int64_t end = record.armed     ? record.armed->steadyNs
                        : record.started ? record.started->steadyNs
                                         : record.lastAlive.steadyNs;
    return {record.starting->steadyNs, end, "the start"};
}

} // namespace

// With a 25 ms heartbeat and a slack of 3 ms the gap is 25 + max(10, 6) = 35 ms; with a slack of
// 20 ms it is 25 + 40 = 65 ms.
std::chrono::nanoseconds HeartbeatGap(const ResetRecord &record)
{
    return record.header.heartbeat +
           std::max(std::chrono::nanoseconds(kMinimumWriteSlack), 2 * record.writeSlack);
}

bool SameBoot(const BootInfo &one, const BootInfo &other)
{
    if (!one.id.empty() && !other.id.empty())
        return one.id == other.id;
    // Doubles keep the subtraction from overflowing for far-off times. The limit is 2e9 ns, and a
    // difference of exactly two seconds already counts as another boot.
    return std::abs(double(one.wallNs) - double(other.wallNs)) < 2e9;
}

ResetVerdict JudgeReset(const ResetRecord &record, const BootInfo &now, const DeviceNow &device)
{
    const RecordHeader &header = record.header;
    // The order of these checks decides which reason is given when several apply. The last of them
    // also guards FindLastPet, which reads record.starting.
    if (record.crashed)
        return NoResult("the card check crashed while the watchdog was armed: the restart that followed "
                        "measures nothing");
    if (record.ended)
        return NoResult("the reset test ended without a restart: " + *record.ended);
    if (SameBoot(header.boot, now))
        return NoResult("the machine has not restarted since the record was written");
    if (device.card != header.card)
        return NoResult("the record is of \"" + header.card + "\" on " + header.device + ", which is now \"" +
                        device.card + "\"");
    if (!record.starting)
        return NoResult("the machine restarted before the watchdog was started");

    ResetVerdict verdict;
    const LastPet pet = FindLastPet(record);
    const int64_t gap = HeartbeatGap(record).count();
    const int64_t alive = record.lastAlive.steadyNs;
    // The shortest delay runs from the pet's end to the last line, the longest from its begin to
    // the last line plus the gap. A pet from 1000 to 1002 ms, a last line at 11000 ms and a gap of
    // 35 ms give 9998 to 10035 ms.
    verdict.span = TimeOutSpan{std::max(0.0, MillisecondsBetween(pet.endNs, alive)),
                               MillisecondsBetween(pet.beginNs, alive) + double(gap) / 1e6};
    verdict.timeoutMs = record.TimeoutMs();
    verdict.tolerancePercent = header.tolerancePercent;
    verdict.after = pet.after;
    verdict.restartFromWallNs = record.lastAlive.wallNs;
    verdict.restartUntilWallNs = SaturatingAdd(record.lastAlive.wallNs, gap);

    const TimeOutSpan &span = *verdict.span;
    const AllowedTimeOuts allowed = AllowedTimeOuts::Around(verdict.timeoutMs, verdict.tolerancePercent);
    const std::string between = "the machine restarted " + SpanText(span, allowed, pet.after);

    // Whose restart it was.
    bool watchdogs = true;
    // Uses the flags recorded when the test ran, not anything read at this boot.
    if (header.flags & TRAVOSK_DEVICE_REPORTS_OWN_RESET) {
        if (!device.statusCell) {
            verdict.cause = "unknown: " + device.statusProblem;
            watchdogs = false;
        } else if (*device.statusCell & kCellBootCardReset) {
            verdict.cause = "the watchdog (the driver reported CARDRESET at boot)";
        } else {
            verdict.cause = "not the watchdog (the driver reports its own restarts and reported none)";
            watchdogs = false;
        }
    } else {
        // watchdogs stays true here, so the span alone decides and a Pass is possible; cause tells
        // the reader that the driver did not confirm it.
        verdict.cause = "not reported by this driver";
    }
    // Returns before the span is judged, but the measurement and the restart times are already
    // filled in and go out with the verdict.
    if (!watchdogs) {
        verdict.outcome = ResetOutcome::Inconclusive;
        verdict.reason =
            (device.statusCell ? "the restart was not the watchdog's: the driver reports its own "
                                 "restarts with CARDRESET and reported none at this boot"
                               : "whose restart it was is unknown: " + device.statusProblem) +
            "; " + between;
        return verdict;
    }

    const std::string measured = MeasuredText(span) + " after " + pet.after;
    switch (JudgeSpan(span, allowed)) {
    // A pass leaves reason empty.
    case SpanJudgement::Within: verdict.outcome = ResetOutcome::Pass; break;
    case SpanJudgement::Early:
        verdict.outcome = ResetOutcome::Fail;
        verdict.reason = "restarted early: " + measured + ", allowed from " + MillisecondsText(allowed.lowMs);
        break;
    case SpanJudgement::Late:
        verdict.outcome = ResetOutcome::Fail;
        verdict.reason =
            "restarted late: " + measured + ", allowed up to " + MillisecondsText(allowed.highMs);
        break;
    case SpanJudgement::Unclear:
        verdict.outcome = ResetOutcome::Inconclusive;
        verdict.reason = between + " (the record places the restart within " +
                         MillisecondsText(double(gap) / 1e6) + " of its last line)";
        break;
    }
    return verdict;
}
