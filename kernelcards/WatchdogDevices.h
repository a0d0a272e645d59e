#pragma once

// The only way the kernel-watchdog card library reaches the system: the
// watchdog class in sysfs, read without opening any device, and the device
// files themselves. LinuxWatchdogDevices (WatchdogDevicesLinux.cpp) is the
// real one; the tests put a fake in its place.
//
// WARNING: Open() starts most watchdogs, and a started watchdog restarts the
// machine unless it is petted or stopped (IoctlValue(WDIOC_SETOPTIONS,
// WDIOS_DISABLECARD), then the magic character 'V', then Close()).

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class WatchdogDevices {
public:
    virtual ~WatchdogDevices() = default;

    // The names in /sys/class/watchdog ("watchdog0", ...), in no particular
    // order; none when the class is absent.
    virtual std::vector<std::string> ClassEntries() = 0;
    // /sys/class/watchdog/<entry>/<attribute> as the file holds it (with its
    // newline); none when it is absent or unreadable.
    virtual std::optional<std::string> ReadAttribute(std::string_view entry, std::string_view attribute) = 0;
    // Whether a driver holds the misc device "watchdog" (/dev/watchdog), as
    // sysfs shows it; looked at, never opened.
    virtual bool MiscWatchdogRegistered() = 0;

    // The calls on a device; each returns 0 or the errno. Open stores the
    // descriptor into `descriptor` before a signal can interrupt between the
    // open and the store (the real layer blocks signals around both), so that
    // a signal handler that stops the watchdog finds the one just started.
    // The others are async-signal-safe in the real layer (plain system calls,
    // no allocation): WDGPet and WDGStop run them from the card check's
    // signal handler.
    virtual int Open(const std::string &path, std::atomic<int> &descriptor) = 0;
    // ioctl(fd, request, value): the watchdog API passes an int (or a struct
    // for WDIOC_GETSUPPORT, which the library does not use) and some requests
    // write the driver's answer back into it.
    virtual int Ioctl(int fd, unsigned long request, int *value) = 0;
    virtual int WriteByte(int fd, char byte) = 0;
    virtual int Close(int fd) = 0;
};

// The machine's watchdogs. `root` is prefixed to every path (the sysfs files
// and the devices), for tests that build a tree of their own; empty: the
// machine's.
class LinuxWatchdogDevices final : public WatchdogDevices {
public:
    explicit LinuxWatchdogDevices(std::string root = {}) : root_(std::move(root)) {}

    std::vector<std::string> ClassEntries() override;
    std::optional<std::string> ReadAttribute(std::string_view entry, std::string_view attribute) override;
    bool MiscWatchdogRegistered() override;
    int Open(const std::string &path, std::atomic<int> &descriptor) override;
    int Ioctl(int fd, unsigned long request, int *value) override;
    int WriteByte(int fd, char byte) override;
    int Close(int fd) override;

private:
    std::string root_;
};
