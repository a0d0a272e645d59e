#pragma once

#include "reset/RecordFile.h"
#include "reset/ResetRecord.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// Both clocks at one moment: the program's uses the system's wall and steady
// clocks; tests give one of their own.
using RecordClock = std::function<RecordTime()>;
RecordTime SystemRecordTime();

// Where a reset test keeps its records and how it takes their times.
struct ResetTestSetup {
    std::filesystem::path directory; // the records' directory (RecordDirectory())
    RecordClock clock = SystemRecordTime;
    bool heartbeat = true; // the heartbeat's thread; tests on a hand-moved clock go without
};

// Writes a reset test's record while its watchdog is armed, every line
// through to the disk before the call returns, and a heartbeat on a thread
// of its own, so that a card call that takes long does not hold it up. The
// record's file stays locked while the writer holds it.
//
// A record that is not ended stays for the next boot to judge: that is the
// point, as the restart ends the program without a word. Every other way out
// ends it (End), so that no verdict is made from a test that was not
// finished by a restart; the destructor ends a record not yet ended as
// abandoned.
class ResetRecordWriter {
public:
    enum class Opening {
        Opened,
        Pending, // a record of this device is there already, waiting to be judged
        InUse,   // another program writes or judges a record of this device
        Failed,
    };

    // Creates the record of header.device in `directory` (made where it is
    // missing, for its owner only) and writes its header; header.created is
    // taken from `clock`. Nothing when it could not: `opening` says why and
    // `error` what failed.
    static std::unique_ptr<ResetRecordWriter> Create(const std::filesystem::path &directory,
                                                     RecordHeader header, RecordClock clock, Opening &opening,
                                                     std::string &error);

    ~ResetRecordWriter();
    ResetRecordWriter(const ResetRecordWriter &) = delete;
    ResetRecordWriter &operator=(const ResetRecordWriter &) = delete;

    const std::filesystem::path &Path() const { return path_; }
    const RecordHeader &Header() const { return header_; }

    // A heartbeat every header.heartbeat from now until StopHeartbeat.
    void StartHeartbeat();
    // Stops the heartbeat and waits for its thread; any time, more than once.
    void StopHeartbeat();

    void Starting();
    void Started();
    void Armed(double timeoutMs);
    // The pet's call began and ended at these steady-clock moments.
    void Pet(uint32_t number, std::chrono::nanoseconds begin, std::chrono::nanoseconds end);
    // One heartbeat that was due at `due` on the steady clock.
    void Beat(std::chrono::nanoseconds due);

    // Ends the record without a restart: says why, then deletes it. Nothing,
    // or what failed; once ended, nothing more is written.
    std::optional<std::string> End(std::string_view reason);
    bool Ended() const;
    // Ends the record without a restart but keeps it, saying why: for a
    // watchdog left running by a program that goes, whose restart will come
    // after the record's last line, unmeasured. The next boot reports it
    // without a result. Nothing, or what failed.
    std::optional<std::string> Leave(std::string_view reason);

    // A write failed: the record no longer shows when the machine ran, and
    // the test must not go on. Says what failed.
    std::optional<std::string> Failure() const;

private:
    ResetRecordWriter(RecordFile file, std::filesystem::path path, RecordHeader header, RecordClock clock);
    void Write(const std::string &line);
    void HeartbeatLoop();

    RecordClock clock_;
    const std::filesystem::path path_;
    const RecordHeader header_;

    mutable std::mutex mutex_; // the file and what follows
    RecordFile file_;
    std::chrono::nanoseconds slack_{0}; // the latest a beat reached the disk after its due time
    std::optional<std::string> failure_;
    bool ended_ = false;

    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread heartbeat_;
};

// Makes `directory` and any missing parent, each readable by its owner only.
bool MakeRecordDirectory(const std::filesystem::path &directory, std::string &error);
