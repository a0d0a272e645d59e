/*
 * Holds a record file as a handle whose share mode is the lock, so opening and locking are one
 * step inside CreateFileW. Created records also enter the heldRecords table, from which
 * MarkHeldRecordsCrashed marks them and Close removes them. Reads and writes go in pieces of at
 * most 1 MiB, and Append flushes before it reports success. CurrentBoot and StateHome share no
 * state with the class.
 */
#include "reset/RecordFile.h"

#include "winapi/WideText.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>

namespace {

// The records this process writes, for a crash handler to mark: their
// handles, 0 (never a file's handle) where a slot is free.
std::array<std::atomic<intptr_t>, 16> heldRecords{};

// The exchange succeeds only on a slot that still holds 0, so threads that create records at the
// same time get different slots.
void Hold(intptr_t handle)
{
    for (auto &slot : heldRecords) {
        intptr_t expected = 0;
        if (slot.compare_exchange_strong(expected, handle))
            return;
    }
}

void Release(intptr_t handle)
{
    for (auto &slot : heldRecords) {
        intptr_t expected = handle;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

HANDLE Native(intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

std::string ErrorText(const std::string &what, DWORD error)
{
    return what + ": " + WindowsErrorText(error);
}

// UTF-8 for messages: path.string() would convert to a narrow code page, in which some file names
// cannot be written.
std::string Shown(const std::filesystem::path &path)
{
    return Utf8FromWide(path.wstring());
}

bool WriteAll(HANDLE file, std::string_view text)
{
    while (!text.empty()) {
        DWORD written = 0;
        // The minimum is taken as size_t before the cast, so a length beyond 32 bits is not cut
        // short. A text of 2.5 MiB takes three calls when each writes its whole piece.
        const DWORD chunk = DWORD(std::min<size_t>(text.size(), 1u << 20));
        if (!WriteFile(file, text.data(), chunk, &written, nullptr) || written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

// The lock is the share mode: a holder lets others read, never write. A
// reader asks for the right to append, which it never uses, so that it
// cannot open a record another process holds, and none can open it after.
// (Windows' byte-range locks would keep others from reading what they cover.)
constexpr DWORD kShareReading = FILE_SHARE_READ;

bool InUse(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

} // namespace

RecordFile::RecordFile(RecordFile &&other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), marked_(other.marked_)
{
    // Leaves the source closed, so that just one object closes the handle. The table holds the
    // handle's value, which stays the same, so the slot is still right.
    other.handle_ = kNone;
    other.marked_ = false;
}

RecordFile &RecordFile::operator=(RecordFile &&other) noexcept
{
    // Without this test, assigning an object to itself would close its own file and keep a dead
    // handle.
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        marked_ = other.marked_;
        other.handle_ = kNone;
        other.marked_ = false;
    }
    return *this;
}

RecordFile::Opening RecordFile::Create(const std::filesystem::path &path, RecordFile &file,
                                       std::string &error)
{
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end.
    const HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShareReading, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Read straight away, before another system call can replace the thread's last error.
        const DWORD reason = GetLastError();
        if (reason == ERROR_FILE_EXISTS || reason == ERROR_ALREADY_EXISTS)
            return Opening::Exists;
        if (InUse(reason))
            return Opening::InUse;
        error = ErrorText("cannot create " + Shown(path), reason);
        return Opening::Failed;
    }
    // Closes a file the caller's object may still hold. No check of the path is needed after
    // opening: the handle does not share deletion, so the file cannot be deleted while it is held.
    file = RecordFile();
    file.handle_ = reinterpret_cast<intptr_t>(handle);
    file.path_ = path;
    file.marked_ = true;
    Hold(file.handle_);
    return Opening::Opened;
}

RecordFile::Opening RecordFile::Open(const std::filesystem::path &path, RecordFile &file, std::string &error)
{
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA, kShareReading, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD reason = GetLastError();
        if (reason == ERROR_FILE_NOT_FOUND || reason == ERROR_PATH_NOT_FOUND)
            return Opening::Missing;
        if (InUse(reason))
            return Opening::InUse;
        error = ErrorText("cannot open " + Shown(path), reason);
        return Opening::Failed;
    }
    file = RecordFile();
    file.handle_ = reinterpret_cast<intptr_t>(handle);
    // `marked_` stays false for a file opened to be read, so a crash adds no line to a record that
    // is only being judged.
    file.path_ = path;
    return Opening::Opened;
}

bool RecordFile::Append(std::string_view text, std::string &error)
{
    const HANDLE handle = Native(handle_);
    if (!WriteAll(handle, text)) {
        error = ErrorText("cannot write " + Shown(path_), GetLastError());
        return false;
    }
    // WriteFile may return with the data still in the system's cache; a restart would lose it
    // without this flush.
    if (!FlushFileBuffers(handle)) {
        error = ErrorText("cannot write " + Shown(path_) + " through to the disk", GetLastError());
        return false;
    }
    return true;
}

// Reads from the handle's file pointer, which stands at 0 after Open and moves with each ReadFile,
// so it gives the whole file once per opening.
bool RecordFile::ReadAll(std::string &text, size_t limit, std::string &error)
{
    const HANDLE handle = Native(handle_);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size)) {
        error = ErrorText("cannot read " + Shown(path_), GetLastError());
        return false;
    }
    // A file of exactly `limit` bytes passes. Tested before the buffer is made, so an oversized
    // file costs no memory.
    if (uint64_t(size.QuadPart) > limit) {
        error = "cannot read " + Shown(path_) + ": it holds " + std::to_string(size.QuadPart) +
                " bytes, more than a record can";
        return false;
    }
    text.assign(size_t(size.QuadPart), '\0');
    size_t done = 0;
    while (done < text.size()) {
        DWORD got = 0;
        const DWORD chunk = DWORD(std::min<size_t>(text.size() - done, 1u << 20));
        if (!ReadFile(handle, text.data() + done, chunk, &got, nullptr)) {
            error = ErrorText("cannot read " + Shown(path_), GetLastError());
            return false;
        }
        // The file ended before the size first reported; the resize below drops the zeros that
        // were not overwritten.
        if (got == 0)
            break;
        done += got;
    }
    text.resize(done);
    return true;
}

bool RecordFile::Remove(std::string &error)
{
    // Closed first: a file open without FILE_SHARE_DELETE cannot be
    // deleted. Another reader may take it in between; there are no reset
    // tests on Windows to judge twice, as no card there says it restarts
    // the machine.
    const std::filesystem::path path = path_;
    Close();
    // A file that is already gone counts as deleted, as the caller's aim is met.
    if (DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
        return true;
    error = ErrorText("cannot delete " + Shown(path), GetLastError());
    return false;
}

void RecordFile::Close()
{
    if (handle_ == kNone)
        return;
    // Before CloseHandle, since Windows can reuse the value for a new object, which a crash
    // handler would then take for a record.
    if (marked_)
        Release(handle_);
    CloseHandle(Native(handle_));
    handle_ = kNone;
    marked_ = false;
}

void MarkHeldRecordsCrashed() noexcept
{
    for (auto &slot : heldRecords) {
        const intptr_t handle = slot.load();
        if (handle == 0)
            continue;
        // The results are not looked at, so one record that cannot be written does not keep the
        // later slots from their mark.
        WriteAll(Native(handle), kCrashedLine);
        FlushFileBuffers(Native(handle));
    }
}

BootInfo CurrentBoot()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto sinceBoot = std::chrono::milliseconds(GetTickCount64());
    // With the wall clock at 1,000 s and 40,000 ms of ticks, the boot was at 960 s. The tick count
    // moves in steps of some milliseconds, so two calls in one boot can differ slightly.
    return {{}, std::chrono::duration_cast<std::chrono::nanoseconds>(now - sinceBoot).count()};
}

// Takes the first that is usable: XDG_STATE_HOME, LOCALAPPDATA, the temporary directory. An
// absolute path here needs a drive or share, so `\state` is passed over.
std::filesystem::path StateHome()
{
    if (const wchar_t *state = _wgetenv(L"XDG_STATE_HOME");
        state && std::filesystem::path(state).is_absolute())
        return state;
    if (const wchar_t *local = _wgetenv(L"LOCALAPPDATA"); local && local[0] != L'\0')
        return local;
    return std::filesystem::temp_directory_path();
}
