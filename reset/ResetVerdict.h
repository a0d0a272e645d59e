#pragma once

// The reset test's verdict, made at the boot after the restart from the
// record the armed watchdog left and from what the device says now.

#include "reset/ResetRecord.h"
#include "reset/TimeOutJudgement.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The record's device as this boot finds it: the card that has it now.
struct DeviceNow {
    std::string card;                   // its name now
    std::optional<uint32_t> statusCell; // WDGReadStatus's cell; none when it could not be read
    std::string statusProblem;          // why not, e.g. "WDGReadStatus answered status 7"
};

enum class ResetOutcome { Pass, Fail, Inconclusive, NoResult };

struct ResetVerdict {
    ResetOutcome outcome = ResetOutcome::NoResult;
    // Why it did not pass; for NoResult why nothing can be said.
    std::string reason;
    // The measurement, where there is one: the restart's delay after the
    // last pet (or the start), the driver's time-out and the tolerance.
    std::optional<TimeOutSpan> span;
    double timeoutMs = 0.0;
    double tolerancePercent = 0.0;
    std::string after; // "the last pet", "the start"
    // When the machine restarted, on the wall clock of the boot that wrote the record.
    int64_t restartFromWallNs = 0;
    int64_t restartUntilWallNs = 0;
    // Whose restart it was, as far as the driver tells.
    std::string cause;
};

// A heartbeat that never reached the disk was due one period after the
// last, and its write takes time: the gap after the last line allows twice
// the longest a heartbeat took to reach the disk, at least this.
inline constexpr std::chrono::milliseconds kMinimumWriteSlack{10};
std::chrono::nanoseconds HeartbeatGap(const ResetRecord &record);

// Whether two boots are the same: by the system's boot identifiers where both
// have one, else by their start within two seconds.
bool SameBoot(const BootInfo &one, const BootInfo &other);

// The machine restarted after the last line of the record and before the
// heartbeat that never came: the time-out lies in that interval, counted
// from the last pet. PASS when the interval lies within the tolerance of
// the driver's time-out and the restart was the watchdog's; FAIL when it
// lies wholly before ("restarted early") or after it ("restarted late");
// inconclusive otherwise. A driver that reports its own restarts
// (TRAVOSK_DEVICE_REPORTS_OWN_RESET) settles whose restart it was by
// CARDRESET in its boot status; without it the restart was not the
// watchdog's, and there is no PASS. Other drivers do not tell: the verdict
// says so. No result from a record that was ended or marked crashed, from
// the boot that wrote it (no restart yet), from a record whose watchdog was
// never started, or when the device is now another card.
ResetVerdict JudgeReset(const ResetRecord &record, const BootInfo &now, const DeviceNow &device);
