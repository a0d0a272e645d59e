// The real device layer on a tree of its own under a temporary root: the
// class entries and their files, the misc device, and the calls on a plain
// file that stands in for a device (no watchdog is ever opened here).
#include "kernelcards/KernelCards.h"
#include "kernelcards/WatchdogDevices.h"

#include <gtest/gtest.h>

#include <linux/watchdog.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Runs LinuxWatchdogDevices against a temporary directory laid out like the parts of /sys and /dev
// it reads, so that real file contents and errno values are checked. The fixture builds the tree
// before each test and removes it afterwards; a test hands the root to a new device object and may
// change the tree first. The last test puts KernelCards on top of that object and reads the same
// two entries back as cards.
class LinuxDevicesTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time apart. Within one process
        // the name is free again, because TearDown removes the tree before the next SetUp.
        root_ = fs::temp_directory_path() / ("watchdog-tree-" + std::to_string(::getpid()));
        fs::create_directories(Class() / "watchdog0");
        fs::create_directories(Class() / "watchdog1");
        Write(Class() / "watchdog0" / "identity", "i6300ESB timer\n");
        Write(Class() / "watchdog1" / "identity", "Software Watchdog\n");
        // Only watchdog1 gets this file, so watchdog0 serves as the entry whose attribute is
        // absent.
        Write(Class() / "watchdog1" / "nowayout", "1\n");
        fs::create_directories(root_ / "dev");
        Write(root_ / "dev" / "not-a-watchdog", "");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path Class() const { return root_ / "sys/class/watchdog"; }
    static void Write(const fs::path &path, const std::string &text) { std::ofstream(path) << text; }
    std::string Root() const { return root_.string(); }

    fs::path root_;
};

TEST_F(LinuxDevicesTree, ReadsTheClassEntriesAndTheirFiles)
{
    LinuxWatchdogDevices devices(Root());
    std::vector<std::string> entries = devices.ClassEntries();
    // A directory is listed in no promised order, so the names are sorted before they are
    // compared.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"watchdog0", "watchdog1"}));
    EXPECT_EQ(devices.ReadAttribute("watchdog0", "identity"), "i6300ESB timer\n");
    EXPECT_EQ(devices.ReadAttribute("watchdog0", "nowayout"), std::nullopt);
    EXPECT_EQ(devices.ReadAttribute("watchdog7", "identity"), std::nullopt);

    EXPECT_FALSE(devices.MiscWatchdogRegistered());
    fs::create_directories(root_ / "sys/class/misc/watchdog");
    EXPECT_TRUE(devices.MiscWatchdogRegistered());
}

TEST_F(LinuxDevicesTree, NoClassAtAllListsNothing)
{
    fs::remove_all(root_ / "sys");
    EXPECT_EQ(LinuxWatchdogDevices(Root()).ClassEntries(), std::vector<std::string>());
}

TEST_F(LinuxDevicesTree, CallsOnADeviceReturnTheirErrno)
{
    LinuxWatchdogDevices devices(Root());
    std::atomic<int> fd{-1};
    EXPECT_EQ(devices.Open("/dev/missing", fd), ENOENT);
    EXPECT_EQ(fd, -1);
    ASSERT_EQ(devices.Open("/dev/not-a-watchdog", fd), 0);
    ASSERT_GE(fd, 0);
    int value = 0;
    // A plain file knows no watchdog request, so the kernel answers ENOTTY. This also shows that
    // the errno itself comes back, not the -1 of the system call.
    EXPECT_EQ(devices.Ioctl(fd, WDIOC_KEEPALIVE, &value), ENOTTY);
    EXPECT_EQ(devices.WriteByte(fd, 'V'), 0);
    EXPECT_EQ(devices.Close(fd), 0);
    EXPECT_EQ(devices.Close(fd), EBADF);
    std::ifstream written(root_ / "dev" / "not-a-watchdog");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "V");
}

TEST_F(LinuxDevicesTree, TheLibraryListsTheTreesWatchdogs)
{
    LinuxWatchdogDevices devices(Root());
    KernelCards cards(devices);
    ASSERT_EQ(cards.GetNumCards(), 2);
    char name[TRAVOSK_NAME_CAPACITY + 1] = {};
    int32_t length = TRAVOSK_NAME_CAPACITY;
    ASSERT_EQ(cards.QueryCardName(1, &length, name), 0u);
    EXPECT_STREQ(name, "Software Watchdog (watchdog1)");
    uint32_t flags = 0;
    char device[TRAVOSK_NAME_CAPACITY + 1] = {};
    ASSERT_EQ(cards.WDGQueryDevice(1, &flags, device), 0u);
    // The second flag comes from the "1" in watchdog1's nowayout file.
    EXPECT_EQ(flags, TRAVOSK_DEVICE_RESTARTS_MACHINE | TRAVOSK_DEVICE_NOWAYOUT);
}

} // namespace
