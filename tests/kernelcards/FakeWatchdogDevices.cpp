/*
 * Stands in for the kernel's watchdog devices, keeping their state in memory. Open hands out a
 * descriptor that encodes the index in `watchdogs`; Ioctl, WriteByte and Close turn it back
 * through Opened and fail with EBADF if that device is not open. Errors are returned as errno
 * values, not through errno. Each of these four operations is recorded before it is carried out,
 * so failed ones appear in `calls` too.
 */
#include "tests/kernelcards/FakeWatchdogDevices.h"

#include <linux/watchdog.h>

#include <cerrno>

namespace {

// Descriptor 102 is the watchdog at index 2.
constexpr int kFirstFd = 100;

const char *RequestName(unsigned long request)
{
    switch (request) {
    case WDIOC_GETSUPPORT: return "GETSUPPORT";
    case WDIOC_GETSTATUS: return "GETSTATUS";
    case WDIOC_GETBOOTSTATUS: return "GETBOOTSTATUS";
    case WDIOC_GETTEMP: return "GETTEMP";
    case WDIOC_SETOPTIONS: return "SETOPTIONS";
    case WDIOC_KEEPALIVE: return "KEEPALIVE";
    case WDIOC_SETTIMEOUT: return "SETTIMEOUT";
    case WDIOC_GETTIMEOUT: return "GETTIMEOUT";
    default: return "unknown";
    }
}

// An empty entry is a driver without a class entry, found only under the old path.
std::string DevicePath(const FakeWatchdog &dog)
{
    return dog.entry.empty() ? "/dev/watchdog" : "/dev/" + dog.entry;
}

} // namespace

// Takes a callable so that no string is built while recording is off.
template <typename Text>
void FakeWatchdogDevices::Record(Text text)
{
    if (record)
        calls.push_back(text());
    // Spoils errno on purpose: a caller that reads it instead of the returned error gets EIO.
    if (clobberErrno)
        errno = EIO;
}

FakeWatchdog *FakeWatchdogDevices::Opened(int fd)
{
    const size_t index = static_cast<size_t>(fd - kFirstFd);
    // A descriptor below 100 wraps to a huge index, so it is rejected before the index is used.
    if (fd < kFirstFd || index >= watchdogs.size() || !watchdogs[index].open)
        return nullptr;
    return &watchdogs[index];
}

std::vector<std::string> FakeWatchdogDevices::ClassEntries()
{
    ++listings;
    std::vector<std::string> entries;
    for (const FakeWatchdog &dog : watchdogs)
        if (!dog.entry.empty())
            entries.push_back(dog.entry);
    return entries;
}

std::optional<std::string> FakeWatchdogDevices::ReadAttribute(std::string_view entry,
                                                              std::string_view attribute)
{
    for (const FakeWatchdog &dog : watchdogs)
        if (!dog.entry.empty() && dog.entry == entry) {
            const auto found = dog.attributes.find(attribute);
            if (found != dog.attributes.end())
                return found->second;
        }
    return std::nullopt;
}

// As the kernel: the misc device is watchdog0's, or an old driver's.
bool FakeWatchdogDevices::MiscWatchdogRegistered()
{
    for (const FakeWatchdog &dog : watchdogs)
        if (dog.entry.empty() || dog.entry == "watchdog0")
            return true;
    return false;
}

int FakeWatchdogDevices::Open(const std::string &path, std::atomic<int> &descriptor)
{
    Record([&] { return "open " + path; });
    for (size_t i = 0; i < watchdogs.size(); ++i) {
        FakeWatchdog &dog = watchdogs[i];
        if (DevicePath(dog) != path)
            continue;
        // A set error wins over EBUSY, and on any failure `descriptor` keeps its old value.
        if (dog.openError)
            return dog.openError;
        if (dog.open)
            return EBUSY;
        dog.open = true;
        // Opening starts the watchdog, and a magic byte from an earlier session no longer counts.
        dog.running = true;
        dog.magic = false;
        descriptor.store(kFirstFd + static_cast<int>(i));
        return 0;
    }
    return ENOENT;
}

int FakeWatchdogDevices::Ioctl(int fd, unsigned long request, int *value)
{
    Record([&] {
        if (request == WDIOC_SETOPTIONS)
            return std::string("ioctl SETOPTIONS ") + (*value == WDIOS_DISABLECARD  ? "DISABLECARD"
                                                       : *value == WDIOS_ENABLECARD ? "ENABLECARD"
                                                                                    : "?");
        if (request == WDIOC_SETTIMEOUT)
            return "ioctl SETTIMEOUT " + std::to_string(*value);
        return std::string("ioctl ") + RequestName(request);
    });
    FakeWatchdog *dog = Opened(fd);
    if (!dog)
        return EBADF;
    // Comes before the switch, so a request made to fail changes no state.
    if (const auto error = dog->ioctlErrors.find(request); error != dog->ioctlErrors.end())
        return error->second;
    switch (request) {
    case WDIOC_SETTIMEOUT:
        if (*value < dog->minTimeout || *value > dog->maxTimeout)
            return EINVAL;
        // Rounds up to a whole step: with a step of 60, 61 becomes (61 + 59) / 60 * 60 = 120. The
        // caller gets the value really set.
        dog->timeout = (*value + dog->timeoutStep - 1) / dog->timeoutStep * dog->timeoutStep;
        *value = dog->timeout;
        ++dog->pets; // the kernel pets a watchdog whose time-out it sets
        return 0;
    case WDIOC_GETTIMEOUT: *value = dog->timeout; return 0;
    case WDIOC_SETOPTIONS:
        if (*value & WDIOS_DISABLECARD) {
            // With nowayout a running watchdog cannot be stopped, and an enable flag in the same
            // request is ignored.
            if (dog->nowayout)
                return EBUSY;
            dog->running = false;
        }
        if (*value & WDIOS_ENABLECARD)
            dog->running = true;
        return 0;
    case WDIOC_KEEPALIVE: ++dog->pets; return 0;
    case WDIOC_GETSTATUS: *value = dog->status; return 0;
    case WDIOC_GETBOOTSTATUS: *value = dog->bootStatus; return 0;
    case WDIOC_GETTEMP: *value = dog->fahrenheit; return 0;
    default: return ENOTTY;
    }
}

int FakeWatchdogDevices::WriteByte(int fd, char byte)
{
    Record([&] { return byte == '\n' ? std::string("write \\n") : std::string("write ") + byte; });
    FakeWatchdog *dog = Opened(fd);
    if (!dog)
        return EBADF;
    if (dog->writeError)
        return dog->writeError;
    // Only the last byte counts: writing anything after 'V' takes the permission to stop back.
    dog->magic = byte == 'V';
    ++dog->pets;
    return 0;
}

int FakeWatchdogDevices::Close(int fd)
{
    Record([] { return std::string("close"); });
    FakeWatchdog *dog = Opened(fd);
    if (!dog)
        return EBADF;
    dog->open = false;
    // Closing without the magic byte, or with nowayout, leaves the watchdog running.
    if (dog->magic && !dog->nowayout)
        dog->running = false;
    return 0;
}
