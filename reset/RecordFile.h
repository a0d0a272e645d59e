#pragma once

// The reset test's system-specific half, one file per system
// (RecordFilePosix.cpp, RecordFileWindows.cpp): record files written through
// to the disk and locked by the process that holds them, the machine's
// boot, and where a user's state is kept.

#include "reset/ResetRecord.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// One record file, open and locked (POSIX: flock; Windows: a share mode that
// lets others only read). The lock tells processes apart: while a reset test
// writes its record, a reader leaves it alone; while a reader judges and
// deletes it, no second one does. Anyone may read a record meanwhile.
class RecordFile {
public:
    enum class Opening {
        Opened,
        Exists,  // Create: there is a file of this name already
        Missing, // Open: there is none (or it was deleted meanwhile)
        InUse,   // another process holds its lock
        Failed,
    };

    RecordFile() = default;
    ~RecordFile() { Close(); }
    RecordFile(RecordFile &&other) noexcept;
    RecordFile &operator=(RecordFile &&other) noexcept;
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    // Creates `path`, which must not exist, readable and writable by its owner
    // only, and locks it. While it stays open, MarkHeldRecordsCrashed marks it.
    static Opening Create(const std::filesystem::path &path, RecordFile &file, std::string &error);
    // Opens an existing file for reading and locks it.
    static Opening Open(const std::filesystem::path &path, RecordFile &file, std::string &error);

    bool IsOpen() const { return handle_ != kNone; }
    // Appends `text` and returns once it is on the disk (fdatasync, FlushFileBuffers).
    bool Append(std::string_view text, std::string &error);
    // The whole file; false when it cannot be read or holds more than `limit` bytes.
    bool ReadAll(std::string &text, size_t limit, std::string &error);
    // Deletes the file, still locked, then closes it.
    bool Remove(std::string &error);
    void Close();

private:
    static constexpr intptr_t kNone = -1;

    intptr_t handle_ = kNone; // a descriptor, or a HANDLE on Windows
    std::filesystem::path path_;
    bool marked_ = false; // among those MarkHeldRecordsCrashed marks
};

// Appends kCrashedLine to every record this process has created and still
// holds open, and syncs it: for a handler of a fatal signal or exception,
// so that the restart the unstopped watchdog brings is not judged. Async-
// signal-safe on POSIX (write, fdatasync).
void MarkHeldRecordsCrashed() noexcept;

// The boot the machine runs now: Linux's boot_id and the wall-clock time of
// the boot (CLOCK_REALTIME less CLOCK_BOOTTIME); on Windows no identifier,
// and the time from the tick count.
BootInfo CurrentBoot();

// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state (the home
// directory from $HOME, or from the user database where $HOME is not set, as
// for a system service); on Windows %LOCALAPPDATA%.
std::filesystem::path StateHome();
