#pragma once

#include "kernelcards/WatchdogDevices.h"

#include <map>
#include <string>
#include <vector>

// One watchdog as a fake kernel shows it: its class entry's files, and a
// driver that answers the calls as the kernel's watchdog core does.
struct FakeWatchdog {
    std::string entry = "watchdog0"; // empty: an old driver with only /dev/watchdog
    std::map<std::string, std::string, std::less<>> attributes; // sysfs, as the files hold them

    // The driver
    int openError = 0;                        // errno of open
    std::map<unsigned long, int> ioctlErrors; // errno of a request
    int writeError = 0;
    int minTimeout = 1, maxTimeout = 65535; // what WDIOC_SETTIMEOUT takes
    int timeoutStep = 1;                    // it rounds a time-out up to a multiple of this
    bool nowayout = false;                  // WDIOS_DISABLECARD answers EBUSY, the magic close is ignored
    int status = 0, bootStatus = 0, fahrenheit = 0;

    // What it went through
    bool open = false;
    bool running = false; // stays true after a close without the magic 'V'
    int timeout = 30;
    int pets = 0;
    bool magic = false; // the last byte written was 'V'
};

// The device layer over FakeWatchdogs. Records each call on a device as a
// line ("open /dev/watchdog0", "ioctl SETTIMEOUT 2", "ioctl SETOPTIONS
// DISABLECARD", "write V", "close"); sysfs reads are not recorded.
class FakeWatchdogDevices final : public WatchdogDevices {
public:
    explicit FakeWatchdogDevices(std::vector<FakeWatchdog> watchdogs = {}) : watchdogs(std::move(watchdogs))
    {}

    std::vector<FakeWatchdog> watchdogs;
    std::vector<std::string> calls;
    int listings = 0;          // calls of ClassEntries
    bool record = true;        // off: no call is recorded (recording allocates)
    bool clobberErrno = false; // every call on a device leaves errno set, as a failing system call would

    FakeWatchdog &Watchdog(size_t index) { return watchdogs.at(index); }

    std::vector<std::string> ClassEntries() override;
    std::optional<std::string> ReadAttribute(std::string_view entry, std::string_view attribute) override;
    bool MiscWatchdogRegistered() override;
    int Open(const std::string &path, std::atomic<int> &descriptor) override;
    int Ioctl(int fd, unsigned long request, int *value) override;
    int WriteByte(int fd, char byte) override;
    int Close(int fd) override;

private:
    FakeWatchdog *Opened(int fd);
    // Records the line `text()` makes, and makes none when not recording.
    template <typename Text>
    void Record(Text text);
};
