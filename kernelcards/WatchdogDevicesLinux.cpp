// The machine's watchdogs: sysfs for what can be known without opening a
// device, the device files for the rest.
#include "kernelcards/WatchdogDevices.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

constexpr std::string_view kClassDirectory = "/sys/class/watchdog";
constexpr std::string_view kMiscWatchdog = "/sys/class/misc/watchdog";
// sysfs attributes are at most a page.
constexpr size_t kAttributeLimit = 4096;

} // namespace

std::vector<std::string> LinuxWatchdogDevices::ClassEntries()
{
    std::vector<std::string> entries;
    const std::string path = root_ + std::string(kClassDirectory);
    // The deleter closes the directory on each return path; it is not called for the null that a
    // failed opendir leaves.
    std::unique_ptr<DIR, int (*)(DIR *)> directory(opendir(path.c_str()), closedir);
    if (!directory)
        return entries;
    while (const dirent *entry = readdir(directory.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            entries.emplace_back(name);
    }
    return entries;
}

std::optional<std::string> LinuxWatchdogDevices::ReadAttribute(std::string_view entry,
                                                               std::string_view attribute)
{
    const std::string path =
        root_ + std::string(kClassDirectory) + "/" + std::string(entry) + "/" + std::string(attribute);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text(kAttributeLimit, '\0');
    size_t length = 0;
    // One read may return less than the whole file, so reading goes on until end of file or a full
    // buffer. An interrupted read is repeated at the same offset.
    while (length < text.size()) {
        const ssize_t n = ::read(fd, text.data() + length, text.size() - length);
        if (n > 0) {
            length += static_cast<size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    // Drops the unused zero bytes: "60\n" leaves 3 characters of the 4096, and an empty file gives
    // an empty string, not nullopt.
    text.resize(length);
    return text;
}

bool LinuxWatchdogDevices::MiscWatchdogRegistered()
{
    struct stat info {};
    // Any stat failure, not just a missing entry, counts as not registered.
    return ::stat((root_ + std::string(kMiscWatchdog)).c_str(), &info) == 0;
}

// WARNING: opening a watchdog device starts most watchdogs.
int LinuxWatchdogDevices::Open(const std::string &path, std::atomic<int> &descriptor)
{
    const std::string file = root_ + path;
    sigset_t all, previous;
    // A handler running on this thread between open and store would still read -1 in WDGStop and
    // leave the started watchdog counting.
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    // Taken at once, because a handler let in by the unblocking below could change errno.
    const int error = fd >= 0 ? 0 : errno;
    if (fd >= 0)
        descriptor.store(fd);
    // Puts back the caller's own mask. A signal held back until now may run WDGStop here, so
    // WDGStart loads the descriptor again afterwards.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return error;
}

int LinuxWatchdogDevices::Ioctl(int fd, unsigned long request, int *value)
{
    // Only an interrupted call is repeated; any other errno goes to the caller, which maps it to a
    // status.
    while (::ioctl(fd, request, value) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

int LinuxWatchdogDevices::WriteByte(int fd, char byte)
{
    for (;;) {
        const ssize_t n = ::write(fd, &byte, 1);
        if (n == 1)
            return 0;
        // A write of 0 bytes sets no errno, so EIO stands in and becomes
        // DeviceStatus::DeviceError.
        if (n == 0)
            return EIO;
        if (errno != EINTR)
            return errno;
    }
}

int LinuxWatchdogDevices::Close(int fd)
{
    // No retry on EINTR: on Linux the descriptor is released either way.
    return ::close(fd) == 0 ? 0 : errno;
}
