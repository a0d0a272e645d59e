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

std::string Shown(const std::filesystem::path &path)
{
    return Utf8FromWide(path.wstring());
}

// The lock is on one byte far beyond any record's data: a lock on Windows
// keeps others from reading what it covers.
bool Lock(HANDLE file)
{
    OVERLAPPED where{};
    where.Offset = 0;
    where.OffsetHigh = 0x7FFF'0000;
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != 0;
}

bool WriteAll(HANDLE file, std::string_view text)
{
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<size_t>(text.size(), 1u << 20));
        if (!WriteFile(file, text.data(), chunk, &written, nullptr) || written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

RecordFile::RecordFile(RecordFile &&other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), marked_(other.marked_)
{
    other.handle_ = kNone;
    other.marked_ = false;
}

RecordFile &RecordFile::operator=(RecordFile &&other) noexcept
{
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
    const HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE | DELETE, kShareAll,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD reason = GetLastError();
        if (reason == ERROR_FILE_EXISTS || reason == ERROR_ALREADY_EXISTS)
            return Opening::Exists;
        error = ErrorText("cannot create " + Shown(path), reason);
        return Opening::Failed;
    }
    if (!Lock(handle)) {
        CloseHandle(handle);
        return Opening::InUse;
    }
    file = RecordFile();
    file.handle_ = reinterpret_cast<intptr_t>(handle);
    file.path_ = path;
    file.marked_ = true;
    Hold(file.handle_);
    return Opening::Opened;
}

RecordFile::Opening RecordFile::Open(const std::filesystem::path &path, RecordFile &file, std::string &error)
{
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD reason = GetLastError();
        if (reason == ERROR_FILE_NOT_FOUND || reason == ERROR_PATH_NOT_FOUND)
            return Opening::Missing;
        if (reason == ERROR_ACCESS_DENIED) {
            // A file marked for deletion by the process that held it.
            error = ErrorText("cannot open " + Shown(path), reason);
            return Opening::Failed;
        }
        error = ErrorText("cannot open " + Shown(path), reason);
        return Opening::Failed;
    }
    if (!Lock(handle)) {
        const DWORD reason = GetLastError();
        CloseHandle(handle);
        if (reason == ERROR_LOCK_VIOLATION || reason == ERROR_IO_PENDING)
            return Opening::InUse;
        error = ErrorText("cannot lock " + Shown(path), reason);
        return Opening::Failed;
    }
    file = RecordFile();
    file.handle_ = reinterpret_cast<intptr_t>(handle);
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
    if (!FlushFileBuffers(handle)) {
        error = ErrorText("cannot write " + Shown(path_) + " through to the disk", GetLastError());
        return false;
    }
    return true;
}

bool RecordFile::ReadAll(std::string &text, size_t limit, std::string &error)
{
    const HANDLE handle = Native(handle_);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size)) {
        error = ErrorText("cannot read " + Shown(path_), GetLastError());
        return false;
    }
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
        if (got == 0)
            break;
        done += got;
    }
    text.resize(done);
    return true;
}

bool RecordFile::Remove(std::string &error)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    const bool removed = SetFileInformationByHandle(Native(handle_), FileDispositionInfo, &disposition,
                                                    sizeof disposition) != 0;
    if (!removed)
        error = ErrorText("cannot delete " + Shown(path_), GetLastError());
    Close();
    return removed;
}

void RecordFile::Close()
{
    if (handle_ == kNone)
        return;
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
        WriteAll(Native(handle), kCrashedLine);
        FlushFileBuffers(Native(handle));
    }
}

BootInfo CurrentBoot()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto sinceBoot = std::chrono::milliseconds(GetTickCount64());
    return {{}, std::chrono::duration_cast<std::chrono::nanoseconds>(now - sinceBoot).count()};
}

std::filesystem::path StateHome()
{
    if (const wchar_t *state = _wgetenv(L"XDG_STATE_HOME");
        state && std::filesystem::path(state).is_absolute())
        return state;
    if (const wchar_t *local = _wgetenv(L"LOCALAPPDATA"); local && local[0] != L'\0')
        return local;
    return std::filesystem::temp_directory_path();
}
