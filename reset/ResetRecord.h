#pragma once

// The reset test's record: what a later boot needs to judge whether the
// watchdog restarted the machine on time. While the watchdog is armed the
// record keeps the device and the card it belongs to, the time-out, each
// pet and a heartbeat, every line written through to the disk; the restart
// lies after the last line that reached the disk and before the heartbeat
// that never came.
//
// The text form, one line each, numbers in decimal, text fields
// percent-encoded (every byte outside '!'..'~', and '%'; "-" for none):
//
//   halvoric-sample reset-test record 1
//   device /dev/watchdog0
//   card i6300ESB%20timer%20(watchdog0)
//   flags 3                                 TRAVOSK_DEVICE_* of the device
//   boot <boot id> <wall ns>                the boot that wrote the record
//   timeout <ms>                            as asked for
//   tolerance <percent>
//   heartbeat <ns>                          the heartbeat's period
//   created <wall ns> <steady ns>           the header ends here
//   starting <wall ns> <steady ns>          just before WDGStart
//   started <wall ns> <steady ns>           WDGStart answered 0
//   armed <ms> <wall ns> <steady ns>        the driver's time-out, read back
//   pet <n> <wall ns> <begin ns> <end ns>   the pet's call, on the steady clock
//   beat <wall ns> <steady ns> <slack ns>   slack: the latest a beat reached the disk so far
//   end <wall ns> <steady ns> <reason>      ended without a restart: no verdict
//   crashed                                 the program crashed: no verdict
//
// Wall times are nanoseconds since the Unix epoch (CLOCK_REALTIME), for
// people and for comparing with clocks outside the machine; steady times are
// nanoseconds of the writing boot's monotonic clock, which the time-out is
// measured on, since the wall clock may be stepped meanwhile. Only the boot
// that wrote the record can compare its steady times, and it did: the lines
// are all from before the restart.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A moment on both clocks.
struct RecordTime {
    int64_t wallNs = 0;
    int64_t steadyNs = 0;

    bool operator==(const RecordTime &) const = default;
};

// A boot of the machine: its identifier where the system has one (Linux's
// boot_id; empty elsewhere), and when it began, on the wall clock.
struct BootInfo {
    std::string id;
    int64_t wallNs = 0;

    bool operator==(const BootInfo &) const = default;
};

// A heartbeat at least this often.
inline constexpr std::chrono::milliseconds kHeartbeatPeriod{25};

struct RecordHeader {
    std::string device; // the device's path, e.g. "/dev/watchdog0"
    std::string card;   // the card's name as the library gave it
    uint32_t flags = 0; // TRAVOSK_DEVICE_*
    BootInfo boot;
    double timeoutMs = 0.0; // as asked for, before the start
    double tolerancePercent = 0.0;
    std::chrono::nanoseconds heartbeat = kHeartbeatPeriod;
    RecordTime created;

    bool operator==(const RecordHeader &) const = default;
};

struct RecordedPet {
    uint32_t number = 0;
    int64_t wallNs = 0;  // when it was written
    int64_t beginNs = 0; // the pet's call, on the steady clock
    int64_t endNs = 0;

    bool operator==(const RecordedPet &) const = default;
};

struct ResetRecord {
    RecordHeader header;
    std::optional<RecordTime> starting; // just before WDGStart
    std::optional<RecordTime> started;  // WDGStart answered 0
    std::optional<double> armedTimeoutMs;
    std::optional<RecordTime> armed; // the time-out was read back (which may pet the watchdog)
    std::vector<RecordedPet> pets;
    size_t beats = 0;
    // The latest moment a line was written at: the machine still ran then.
    RecordTime lastAlive;
    // The latest a heartbeat reached the disk after its due time, so far.
    std::chrono::nanoseconds writeSlack{0};
    std::optional<std::string> ended; // why the test ended without a restart
    bool crashed = false;

    // The driver's time-out once read back, else the one asked for.
    double TimeoutMs() const { return armedTimeoutMs.value_or(header.timeoutMs); }
};

// The lines, each ending in '\n'.
std::string HeaderText(const RecordHeader &header);
std::string StartingLine(const RecordTime &at);
std::string StartedLine(const RecordTime &at);
std::string ArmedLine(double timeoutMs, const RecordTime &at);
std::string PetLine(const RecordedPet &pet);
std::string BeatLine(const RecordTime &at, std::chrono::nanoseconds slack);
std::string EndLine(const RecordTime &at, std::string_view reason);
inline constexpr std::string_view kCrashedLine = "crashed\n";

enum class RecordProblem { None, Unreadable, Truncated, Corrupt };

struct RecordReading {
    std::optional<ResetRecord> record; // when problem is None
    RecordProblem problem = RecordProblem::None;
    std::string message; // what is wrong, for people
};

// Reads the text of a record. A last line without its '\n' is a write the
// restart cut short and is left out; anything else that does not read is
// corrupt, and a record whose header is not complete is truncated.
RecordReading ParseRecord(std::string_view text);

// The record files' names end in this.
inline constexpr std::string_view kRecordFileSuffix = ".reset-test";

// "dev-watchdog0.reset-test" for "/dev/watchdog0": one file per device.
std::string RecordFileName(std::string_view device);

// Where the records are kept: $XDG_STATE_HOME/halvoric-sample, by default
// ~/.local/state/halvoric-sample (on Windows %LOCALAPPDATA%\halvoric-sample).
std::filesystem::path RecordDirectory();

// The record files in `directory`, by name; none when it does not exist.
std::vector<std::filesystem::path> RecordFiles(const std::filesystem::path &directory);
