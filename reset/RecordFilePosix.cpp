/*
 * Holds a record file as a descriptor with an exclusive flock on it. Create and Open first lock,
 * then check that the path still names the locked file, as it can be deleted between those steps.
 * Created records also enter the heldRecords table, where MarkHeldRecordsCrashed finds them
 * without a mutex or an allocation, and Close takes them out. CurrentBoot and StateHome share no
 * state with the class.
 */
#include "reset/RecordFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The records this process writes, for a crash handler to mark: each
// descriptor plus one in a lock-free atomic, 0 where a slot is free.
std::array<std::atomic<int>, 16> heldRecords{};

// Exchanging 0 for descriptor + 1 in one step keeps two threads from taking the same slot.
// Descriptor 5 is stored as 6, and descriptor 0 as 1, apart from a free slot.
void Hold(int descriptor)
{
    for (auto &slot : heldRecords) {
        int expected = 0;
        if (slot.compare_exchange_strong(expected, descriptor + 1))
            return;
    }
}

void Release(int descriptor)
{
    for (auto &slot : heldRecords) {
        int expected = descriptor + 1;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

std::string ErrorText(const std::string &what, int error)
{
    return what + ": " + std::strerror(error);
}

// Also runs in a crash handler, so it may make only async-signal-safe calls. A write can take part
// of the text: if 60 of 100 bytes go, the next turn writes the other 40.
bool WriteAll(int descriptor, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(size_t(written));
    }
    return true;
}

// Whether the open file is still the one at `path`: a reader that got it
// first may have judged and deleted it.
bool StillAt(int descriptor, const std::filesystem::path &path)
{
    struct stat open {};
    struct stat named {};
    // Inode numbers are unique only within a device, so both must match. An open file's inode is
    // not reused, so a new file at this path cannot pass for the old one.
    return fstat(descriptor, &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

int64_t Nanoseconds(const timespec &time)
{
    return int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

RecordFile::RecordFile(RecordFile &&other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), marked_(other.marked_)
{
    // Without this the source's destructor would close the descriptor its new owner uses. The
    // heldRecords slot goes by descriptor, not by object, and needs no change.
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
    // O_EXCL makes the test for an existing file and the creation one step. O_CLOEXEC keeps the
    // descriptor, and the lock with it, from programs this one executes.
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        if (errno == EEXIST)
            return Opening::Exists;
        error = ErrorText("cannot create " + path.string(), errno);
        return Opening::Failed;
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        close(descriptor);
        return Opening::InUse;
    }
    if (!StillAt(descriptor, path)) {
        close(descriptor);
        error = "cannot create " + path.string() + ": another program deleted it at once";
        return Opening::Failed;
    }
    file = RecordFile();
    file.handle_ = descriptor;
    file.path_ = path;
    file.marked_ = true;
    Hold(descriptor);
    return Opening::Opened;
}

RecordFile::Opening RecordFile::Open(const std::filesystem::path &path, RecordFile &file, std::string &error)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT)
            return Opening::Missing;
        error = ErrorText("cannot open " + path.string(), errno);
        return Opening::Failed;
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, as close may change errno.
        const int reason = errno;
        close(descriptor);
        if (reason == EWOULDBLOCK)
            return Opening::InUse;
        error = ErrorText("cannot lock " + path.string(), reason);
        return Opening::Failed;
    }
    // Must follow the lock: before it, the previous holder could still delete the file after the
    // check.
    if (!StillAt(descriptor, path)) {
        close(descriptor);
        return Opening::Missing;
    }
    file = RecordFile();
    file.handle_ = descriptor;
    file.path_ = path;
    return Opening::Opened;
}

bool RecordFile::Append(std::string_view text, std::string &error)
{
    const int descriptor = int(handle_);
    if (!WriteAll(descriptor, text)) {
        error = ErrorText("cannot write " + path_.string(), errno);
        return false;
    }
    if (fdatasync(descriptor) != 0) {
        error = ErrorText("cannot write " + path_.string() + " through to the disk", errno);
        return false;
    }
    return true;
}

bool RecordFile::ReadAll(std::string &text, size_t limit, std::string &error)
{
    const int descriptor = int(handle_);
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        error = ErrorText("cannot read " + path_.string(), errno);
        return false;
    }
    if (size_t(status.st_size) > limit) {
        error = "cannot read " + path_.string() + ": it holds " + std::to_string(status.st_size) +
                " bytes, more than a record can";
        return false;
    }
    text.assign(size_t(status.st_size), '\0');
    size_t done = 0;
    while (done < text.size()) {
        // pread leaves the file position alone, so a second ReadAll starts at 0 again. If the file
        // shrank after fstat, the loop ends early and resize cuts the unused zeros.
        const ssize_t got = pread(descriptor, text.data() + done, text.size() - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = ErrorText("cannot read " + path_.string(), errno);
            return false;
        }
        if (got == 0)
            break;
        done += size_t(got);
    }
    text.resize(done);
    return true;
}

bool RecordFile::Remove(std::string &error)
{
    // Unlinked under the lock: whoever opened the file earlier and locks it after Close fails
    // StillAt. A file already gone counts as removed.
    const bool removed = unlink(path_.c_str()) == 0 || errno == ENOENT;
    if (!removed)
        error = ErrorText("cannot delete " + path_.string(), errno);
    Close();
    return removed;
}

void RecordFile::Close()
{
    if (handle_ == kNone)
        return;
    // Before close, as the system may give the number to another file at once, and a crash handler
    // would write its line there.
    if (marked_)
        Release(int(handle_));
    close(int(handle_));
    handle_ = kNone;
    marked_ = false;
}

void MarkHeldRecordsCrashed() noexcept
{
    for (auto &slot : heldRecords) {
        const int descriptor = slot.load() - 1;
        if (descriptor < 0)
            continue;
        WriteAll(descriptor, kCrashedLine);
        fdatasync(descriptor);
    }
}

BootInfo CurrentBoot()
{
    BootInfo boot;
    std::ifstream id("/proc/sys/kernel/random/boot_id");
    std::getline(id, boot.id);
    timespec wall{};
    timespec sinceBoot{};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
    // With the wall clock at 1,000 s and 40 s since boot, this gives 960 s. CLOCK_BOOTTIME counts
    // time spent suspended, which CLOCK_MONOTONIC would leave out.
    boot.wallNs = Nanoseconds(wall) - Nanoseconds(sinceBoot);
    return boot;
}

std::filesystem::path StateHome()
{
    if (const char *state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return state;
    const char *home = std::getenv("HOME");
    std::string directory = home ? home : "";
    if (directory.empty()) {
        // A system service runs without $HOME unless it names its user.
        if (const passwd *user = getpwuid(getuid()); user && user->pw_dir)
            directory = user->pw_dir;
    }
    // An empty directory would make the result relative to the working directory, so the root
    // takes its place.
    return std::filesystem::path(directory.empty() ? "/" : directory) / ".local" / "state";
}
