// The card library over the kernel's watchdogs on a fake device layer: what
// each operation asks of the kernel, and what it makes of the answers.
#include "kernelcards/KernelCards.h"
#include "kernelcards/KernelMapping.h"
#include "tests/kernelcards/FakeWatchdogDevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>

namespace {

using Calls = std::vector<std::string>;

// Puts an expected status in the form the card operations return, a plain uint32_t, so that the
// tests can compare the two directly.
uint32_t Code(DeviceStatus status)
{
    return StatusCode(status);
}

// A watchdog with a class entry, its files as the kernel writes them.
FakeWatchdog Watchdog(std::string entry = "watchdog0", std::string identity = "i6300ESB timer")
{
    // The attributes and the driver's own fields are set separately, so a test can let sysfs and
    // the driver disagree, as the nowayout tests do.
    FakeWatchdog dog;
    dog.entry = std::move(entry);
    // The texts end in a newline, which the library has to cope with when it reads a name or a
    // number. There is no min_timeout, max_timeout or options file here; a test that needs one
    // adds it.
    dog.attributes = {{"identity", identity + "\n"}, {"timeout", "30\n"}, {"nowayout", "0\n"},
                      {"state", "inactive\n"},       {"status", "0x0\n"}, {"bootstatus", "0\n"}};
    return dog;
}

// A driver without a class entry. It has no sysfs files either, so what the library learns about
// it has to come from the opened device.
FakeWatchdog OldDriver()
{
    FakeWatchdog dog;
    dog.entry.clear();
    return dog;
}

// The names of the cards in index order, read the way a caller would. The first GetNumCards makes
// the list, so calling this also forces the listing.
std::vector<std::string> CardNames(KernelCards &cards)
{
    std::vector<std::string> names;
    for (int32_t card = 0; card < cards.GetNumCards(); ++card) {
        // One byte more than the capacity passed in, which leaves room for a terminator after a
        // name of full length.
        char name[TRAVOSK_NAME_CAPACITY + 1] = {};
        int32_t length = TRAVOSK_NAME_CAPACITY;
        EXPECT_EQ(cards.QueryCardName(card, &length, name), 0u);
        // Built from the returned length and not from the terminator, so a wrong length shows up
        // as a wrong name.
        names.emplace_back(name, static_cast<size_t>(length));
    }
    return names;
}

// A card library on its own fake devices. The order of the members matters: `cards` is constructed
// from `devices`, and members are initialised in the order of their declaration, so `devices` must
// stay first. It is then also destroyed last.
struct Machine {
    explicit Machine(std::vector<FakeWatchdog> watchdogs = {Watchdog()}) : devices(std::move(watchdogs)) {}
    FakeWatchdogDevices devices;
    KernelCards cards{devices};

    // The index is the place in the vector given to the constructor, not the card index. With
    // watchdog10 given first and watchdog0 last, Dog(0) is watchdog10 while card 0 is watchdog0.
    // An index past the end throws.
    FakeWatchdog &Dog(size_t index = 0) { return devices.Watchdog(index); }
    // The calls since the last look.
    Calls TakeCalls() { return std::exchange(devices.calls, {}); }
    // WDGSetTimeout takes its value through a pointer and may change it. What it left there goes
    // to `written` on failure too, so that a test can check that a refused value is unchanged.
    uint32_t SetTimeout(double milliseconds, double *written = nullptr)
    {
        double value = milliseconds;
        const uint32_t status = cards.WDGSetTimeout(0, &value);
        if (written)
            *written = value;
        return status;
    }
    uint32_t ReadStatus(uint32_t &cell)
    {
        // Cleared first, so that after a failed read the cell holds nothing from an earlier one.
        cell = 0;
        return cards.WDGReadStatus(0, &cell);
    }
    // Whether the status cell shows a running countdown. A failed read also gives false. On a
    // started card this adds GETSTATUS and GETBOOTSTATUS to the recorded calls, so tests that
    // compare calls take them before asking.
    bool Counting()
    {
        uint32_t cell = 0;
        return ReadStatus(cell) == 0 && (cell & kCellCounting);
    }
};

TEST(KernelCardsListing, OneCardPerClassEntryInNumberOrderNamedByIdentityAndDevice)
{
    // Given out of order, with numbers that tell a numeric sort from a sort by text: as text,
    // watchdog10 would come before watchdog2.
    Machine machine({Watchdog("watchdog10", "iTCO_wdt"), Watchdog("watchdog2", "Software Watchdog"),
                     Watchdog("watchdog0", "i6300ESB timer")});

    EXPECT_EQ(CardNames(machine.cards),
              (std::vector<std::string>{"i6300ESB timer (watchdog0)", "Software Watchdog (watchdog2)",
                                        "iTCO_wdt (watchdog10)"}));
    std::vector<uint32_t> ids;
    for (int32_t card = 0; card < 3; ++card) {
        uint32_t id = 0;
        ASSERT_EQ(machine.cards.QueryCardID(card, &id), 0u);
        EXPECT_NE(id, 0x8080u) << "would get WDGInit";
        EXPECT_NE(id, 0x8081u) << "would get WDGInit";
        ids.push_back(id);
    }
    // An id follows the number in the entry's name, not the card index: card 2 is watchdog10 and
    // gets the base plus 10.
    EXPECT_EQ(ids, (std::vector<uint32_t>{kKernelCardIdBase, kKernelCardIdBase + 2, kKernelCardIdBase + 10}));
    EXPECT_EQ(machine.devices.calls, Calls()) << "listing opens nothing";
}

TEST(KernelCardsListing, AnOldDriverWithOnlyDevWatchdogIsListedByItsPathFirst)
{
    // The second and third cases have no watchdog0, so /dev/watchdog is a card of its own, put
    // first even where the fake holds it second. In the last case watchdog0 is that same device,
    // which must not appear twice.
    const struct {
        const char *what;
        std::vector<FakeWatchdog> watchdogs;
        std::vector<std::string> names;
    } cases[] = {
        {"none", {}, {}},
        {"an old driver alone", {OldDriver()}, {"/dev/watchdog"}},
        {"an old driver, the class starting at 1",
         {Watchdog("watchdog1"), OldDriver()},
         {"/dev/watchdog", "i6300ESB timer (watchdog1)"}},
        {"watchdog0 holds /dev/watchdog", {Watchdog("watchdog0")}, {"i6300ESB timer (watchdog0)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Machine machine(c.watchdogs);
        EXPECT_EQ(CardNames(machine.cards), c.names);
        EXPECT_EQ(machine.devices.calls, Calls());
    }
}

TEST(KernelCardsListing, NameWithoutIdentityIsTheEntryAndOddBytesBecomeQuestionMarks)
{
    FakeWatchdog unnamed = Watchdog("watchdog0");
    unnamed.attributes.erase("identity");
    // The identity has three bytes outside printable ASCII: the two of the UTF-8 letter and the
    // tab. Replaced byte by byte they give three question marks, which keeps the length of the
    // name.
    Machine machine({unnamed, Watchdog("watchdog1", "caf\xc3\xa9\tdog")});
    EXPECT_EQ(CardNames(machine.cards), (std::vector<std::string>{"watchdog0", "caf???dog (watchdog1)"}));
}

TEST(KernelCardsListing, TheListIsMadeOnceAndKeepsItsIndices)
{
    Machine machine({Watchdog("watchdog0")});
    EXPECT_EQ(machine.cards.GetNumCards(), 1);
    // Added after the first GetNumCards has made the list. A caller keeps using card indices, so a
    // watchdog that turns up later must not shift them or change the count.
    machine.devices.watchdogs.push_back(Watchdog("watchdog1"));
    EXPECT_EQ(machine.cards.GetNumCards(), 1);
    EXPECT_EQ(machine.devices.listings, 1);
}

// Everything but WDGStart leaves a watchdog that is not started as it is.
TEST(KernelCardsListing, NoOperationButWDGStartOpensTheDevice)
{
    Machine machine;
    uint32_t id = 0, cell = 0, flags = 0;
    double value = 2000;
    uint8_t inputs = 0;
    double readings[6] = {};
    char device[TRAVOSK_NAME_CAPACITY + 1] = {};
    KernelCards &cards = machine.cards;
    // The statuses are not looked at here, since several of these operations answer an error on a
    // card that is not started. What counts is that no call reaches the device.
    cards.QueryCardID(0, &id);
    CardNames(cards);
    cards.WDGInit(0);
    cards.WDGSetTimeout(0, &value);
    cards.WDGSetResetDuration(0, &value);
    cards.WDGReadStatus(0, &cell);
    cards.WDGReadTemp(0, &value);
    cards.WDGQueryDevice(0, &flags, device);
    cards.WDGPet(0);
    cards.WDGStop(0);
    cards.WDGHandleIRQ(0, 1);
    cards.AbortRequest(0);
    cards.DI_ReadAll(0, &inputs);
    cards.DO_WriteAll(0, 31);
    cards.AI_ReadAll(0, readings);
    cards.GenericVendorWrite(0, 1, 2, 3, 0, 0);
    EXPECT_EQ(machine.devices.calls, Calls());
    EXPECT_FALSE(machine.Dog().running);
}

TEST(KernelCardsTimeout, MillisecondsBecomeWholeSecondsRoundedUpWithinTheDriversRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The value is rounded to a whole millisecond, then up to a whole second: 1000.4 becomes 1000
    // and stays 1 s, 1000.6 becomes 1001 and gives 2 s. A positive value below a millisecond still
    // gives 1 s. The limits apply to the seconds: with a maximum of 2046, 2046001 ms would be 2047
    // s and is refused; with a minimum of 3, 2000 ms is refused but 2001 ms gives 3 s. 4294967000
    // is the largest whole number of seconds whose milliseconds fit in 32 bits.
    const struct {
        double asked;
        const char *minTimeout; // sysfs, where the kernel shows it
        const char *maxTimeout;
        uint32_t status;
        double written; // the value left behind the pointer
    } cases[] = {
        {2000, nullptr, nullptr, 0, 2000},
        {1500, nullptr, nullptr, 0, 2000},
        {1000.4, nullptr, nullptr, 0, 1000},
        {1000.6, nullptr, nullptr, 0, 2000},
        {0.3, nullptr, nullptr, 0, 1000},
        {0, nullptr, nullptr, Code(DeviceStatus::TimeoutOutOfRange), 0},
        {-1000, nullptr, nullptr, Code(DeviceStatus::TimeoutOutOfRange), -1000},
        {infinity, nullptr, nullptr, Code(DeviceStatus::TimeoutOutOfRange), infinity},
        {4294967000, nullptr, nullptr, 0, 4294967000},
        {4294967001, nullptr, nullptr, Code(DeviceStatus::TimeoutOutOfRange), 4294967001},
        {3e12, nullptr, nullptr, Code(DeviceStatus::TimeoutOutOfRange), 3e12},
        {2046000, "1\n", "2046\n", 0, 2046000},
        {2046001, "1\n", "2046\n", Code(DeviceStatus::TimeoutOutOfRange), 2046001},
        {2000, "3\n", "614\n", Code(DeviceStatus::TimeoutOutOfRange), 2000},
        {2001, "3\n", "614\n", 0, 3000},
        {9000000, "0\n", "0\n", 0, 9000000}, // no limits
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        FakeWatchdog dog = Watchdog();
        // A null pointer leaves the file out, which is a different case from a file that holds 0.
        if (c.minTimeout)
            dog.attributes["min_timeout"] = c.minTimeout;
        if (c.maxTimeout)
            dog.attributes["max_timeout"] = c.maxTimeout;
        Machine machine({dog});
        double written = 0;
        EXPECT_EQ(machine.SetTimeout(c.asked, &written), c.status);
        // An accepted value comes back rounded, a refused one exactly as it was asked.
        EXPECT_EQ(written, c.written);
        // The card is not started, so the time-out is kept for WDGStart and the driver hears
        // nothing yet.
        EXPECT_EQ(machine.devices.calls, Calls());
    }
    // NaN has its own check because it compares unequal to itself, so the comparison of `written`
    // in the loop would fail even for a value left untouched.
    Machine machine;
    double written = 0;
    EXPECT_EQ(machine.SetTimeout(nan, &written), Code(DeviceStatus::TimeoutOutOfRange));
    EXPECT_TRUE(std::isnan(written));
}

TEST(KernelCardsTimeout, WDGStartOpensSetsTheTimeoutAndEnables)
{
    Machine machine;
    ASSERT_EQ(machine.SetTimeout(2000), 0u);
    EXPECT_EQ(machine.cards.WDGStart(0), 0u);
    // The whole sequence is compared, so the order counts as well: the time-out is set before the
    // card is enabled. The driver gets seconds, 2 for the 2000 ms asked.
    EXPECT_EQ(machine.TakeCalls(),
              (Calls{"open /dev/watchdog0", "ioctl SETTIMEOUT 2", "ioctl SETOPTIONS ENABLECARD"}));
    EXPECT_TRUE(machine.Dog().running);
    EXPECT_EQ(machine.Dog().timeout, 2);
    EXPECT_TRUE(machine.Counting());
}

// After WDGStart, the same time-out asked again answers what the driver set,
// without asking the driver again (which would pet the watchdog); another one
// is asked of the driver at once.
TEST(KernelCardsTimeout, StartedWatchdogAnswersTheTimeoutTheDriverSet)
{
    Machine machine;
    machine.Dog().timeoutStep = 4; // the driver sets 4 s for 3 s
    double written = 0;
    ASSERT_EQ(machine.SetTimeout(3000, &written), 0u);
    EXPECT_EQ(written, 3000) << "before the start, what will be asked";
    ASSERT_EQ(machine.cards.WDGStart(0), 0u);
    // Drops the calls of the start, so that the next look shows what the repeated request causes
    // by itself.
    machine.TakeCalls();

    EXPECT_EQ(machine.SetTimeout(3000, &written), 0u);
    // The 3 s asked were rounded up by the driver to the next multiple of 4, and the caller learns
    // of it here, in milliseconds.
    EXPECT_EQ(written, 4000);
    EXPECT_EQ(machine.TakeCalls(), Calls());

    // 5 s is sent as asked. The driver makes 8 s of it, the next multiple of 4, and this comes
    // back as 8000 ms.
    EXPECT_EQ(machine.SetTimeout(5000, &written), 0u);
    EXPECT_EQ(written, 8000);
    EXPECT_EQ(machine.TakeCalls(), Calls{"ioctl SETTIMEOUT 5"});
    EXPECT_EQ(machine.Dog().timeout, 8);
}

TEST(KernelCardsTimeout, TimeoutTheDriverRefusesAtStartLeavesTheWatchdogStopped)
{
    Machine machine; // no min_timeout/max_timeout in sysfs, as before Linux 5.14
    machine.Dog().maxTimeout = 60;
    double written = 0;
    // Without limits in sysfs the library cannot know that 100 s is above the driver's 60, so the
    // request succeeds and the refusal comes at the start.
    ASSERT_EQ(machine.SetTimeout(100000, &written), 0u);
    EXPECT_EQ(machine.cards.WDGStart(0), Code(DeviceStatus::TimeoutOutOfRange));
    // Opening a watchdog device already starts it, so a start that fails afterwards has to undo
    // the open in full: disable, write the magic character, close. ENABLECARD is never reached.
    EXPECT_EQ(machine.TakeCalls(), (Calls{"open /dev/watchdog0", "ioctl SETTIMEOUT 100",
                                          "ioctl SETOPTIONS DISABLECARD", "write V", "close"}));
    EXPECT_FALSE(machine.Dog().running);
    EXPECT_FALSE(machine.Counting());
}

TEST(KernelCardsTimeout, DriverThatCannotSetATimeout)
{
    // Its options say so: not supported, and WDGStart keeps the driver's.
    FakeWatchdog announcing = Watchdog();
    // The bit for a settable time-out, 0x80, is missing from this value, so the library can refuse
    // without opening the device.
    announcing.attributes["options"] = "0x8100\n"; // KEEPALIVEPING | MAGICCLOSE
    Machine told({announcing});
    EXPECT_EQ(told.SetTimeout(2000), Code(DeviceStatus::NotSupported));
    EXPECT_EQ(told.cards.WDGStart(0), 0u);
    EXPECT_EQ(told.TakeCalls(), (Calls{"open /dev/watchdog0", "ioctl SETOPTIONS ENABLECARD"}));

    // Found out at the start: not supported, and stopped.
    Machine found;
    // This watchdog has no options file, so the time-out is accepted first, and only the ioctl at
    // the start shows that the driver cannot take one.
    found.Dog().ioctlErrors[WDIOC_SETTIMEOUT] = EOPNOTSUPP;
    ASSERT_EQ(found.SetTimeout(2000), 0u);
    EXPECT_EQ(found.cards.WDGStart(0), Code(DeviceStatus::NotSupported));
    EXPECT_FALSE(found.Dog().running);
    EXPECT_FALSE(found.Counting());
}

TEST(KernelCardsStart, EachErrnoOfTheOpenBecomesItsStatusAndNothingRuns)
{
    const struct {
        int error;
        DeviceStatus status;
    } cases[] = {
        {EACCES, DeviceStatus::NoAccess},    {EPERM, DeviceStatus::NoAccess},
        {EROFS, DeviceStatus::NoAccess},     {EBUSY, DeviceStatus::Busy},
        {ENODEV, DeviceStatus::NoDevice},    {ENOENT, DeviceStatus::NoDevice},
        {ENXIO, DeviceStatus::NoDevice},     {EIO, DeviceStatus::DeviceError},
        {EINVAL, DeviceStatus::DeviceError},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        Machine machine;
        machine.Dog().openError = c.error;
        EXPECT_EQ(machine.cards.WDGStart(0), Code(c.status));
        EXPECT_FALSE(machine.Counting());
        // NotStarted and not some other error: the failed open left nothing behind that a stop
        // would have to close.
        EXPECT_EQ(machine.cards.WDGStop(0), Code(DeviceStatus::NotStarted));
    }
}

TEST(KernelCardsStart, AnotherProgramHoldingTheDeviceIsBusy)
{
    Machine machine;
    // Set in the fake directly, past the library, as if another process had opened the device. A
    // watchdog device can be open only once at a time, so the library's own open meets EBUSY.
    machine.Dog().open = true;
    EXPECT_EQ(machine.cards.WDGStart(0), Code(DeviceStatus::Busy));
}

TEST(KernelCardsStart, EnablingThatTheDriverLacksIsLeftToTheOpen)
{
    Machine machine({OldDriver()});
    // The ioctl is unknown to this driver. That is no reason to fail the start, because the open
    // has already set the watchdog running.
    machine.Dog().ioctlErrors[WDIOC_SETOPTIONS] = ENOTTY;
    EXPECT_EQ(machine.cards.WDGStart(0), 0u);
    EXPECT_TRUE(machine.Dog().running);
    EXPECT_TRUE(machine.Counting());
}

TEST(KernelCardsDriverErrors, ErrorsOfAStartedWatchdogsCallsBecomeStatuses)
{
    // The same errno can mean different things to different calls: EINVAL from SETTIMEOUT says
    // that the time-out is out of range, while from GETTEMP it is a plain device error.
    const struct {
        const char *operation;
        unsigned long request;
        int error;
        DeviceStatus status;
    } cases[] = {
        {"WDGReadTemp", WDIOC_GETTEMP, ENOTTY, DeviceStatus::NotSupported},
        {"WDGReadTemp", WDIOC_GETTEMP, EOPNOTSUPP, DeviceStatus::NotSupported},
        {"WDGReadTemp", WDIOC_GETTEMP, EINVAL, DeviceStatus::DeviceError},
        {"WDGReadTemp", WDIOC_GETTEMP, ENODEV, DeviceStatus::NoDevice},
        {"WDGReadTemp", WDIOC_GETTEMP, EIO, DeviceStatus::DeviceError},
        {"WDGSetTimeout", WDIOC_SETTIMEOUT, EINVAL, DeviceStatus::TimeoutOutOfRange},
        {"WDGSetTimeout", WDIOC_SETTIMEOUT, EIO, DeviceStatus::DeviceError},
        {"WDGPet", WDIOC_KEEPALIVE, ENODEV, DeviceStatus::NoDevice},
        {"WDGReadStatus", WDIOC_GETSTATUS, EIO, DeviceStatus::DeviceError},
        {"WDGReadStatus", WDIOC_GETBOOTSTATUS, ENODEV, DeviceStatus::NoDevice},
        {"WDGStop", WDIOC_SETOPTIONS, EIO, DeviceStatus::DeviceError},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " errno " + std::to_string(c.error));
        Machine machine;
        ASSERT_EQ(machine.cards.WDGStart(0), 0u);
        // Set after the start, so that the start succeeds and the error meets the operation under
        // test. SETOPTIONS, for one, is also used by WDGStart.
        machine.Dog().ioctlErrors[c.request] = c.error;
        // Built anew in each round because the functions hold references to this round's machine.
        // A case that names an operation missing here makes at() throw.
        const std::map<std::string, std::function<uint32_t()>> operations = {
            {"WDGReadTemp",
             [&] {
                 // No valid outcome of a failed read, so a value written by mistake would be seen.
                 double t = -1;
                 const uint32_t status = machine.cards.WDGReadTemp(0, &t);
                 EXPECT_EQ(t, -1) << "nothing written";
                 return status;
             }},
            {"WDGSetTimeout", [&] { return machine.SetTimeout(9000); }},
            {"WDGPet", [&] { return machine.cards.WDGPet(0); }},
            {"WDGReadStatus",
             [&] {
                 uint32_t cell = 0;
                 const uint32_t status = machine.cards.WDGReadStatus(0, &cell);
                 // This also covers a failure halfway: with GETBOOTSTATUS failing, the answer of
                 // GETSTATUS is already there, yet the cell stays as it was.
                 EXPECT_EQ(cell, 0u) << "nothing written";
                 return status;
             }},
            {"WDGStop", [&] { return machine.cards.WDGStop(0); }},
        };
        EXPECT_EQ(operations.at(c.operation)(), Code(c.status));
    }
}

TEST(KernelCardsStop, StopDisablesWritesTheMagicCharacterAndCloses)
{
    Machine machine;
    ASSERT_EQ(machine.cards.WDGStart(0), 0u);
    machine.TakeCalls();
    EXPECT_EQ(machine.cards.WDGStop(0), 0u);
    // The driver is disabled before the magic character is written and the device closed. Without
    // the 'V', the kernel takes a close for a crashed program and leaves the watchdog running.
    EXPECT_EQ(machine.TakeCalls(), (Calls{"ioctl SETOPTIONS DISABLECARD", "write V", "close"}));
    EXPECT_FALSE(machine.Dog().running);
    EXPECT_FALSE(machine.Dog().open);
    EXPECT_FALSE(machine.Counting());
    // The card has no open device any more, so a second stop and a pet are answered without a call
    // to the driver.
    EXPECT_EQ(machine.cards.WDGStop(0), Code(DeviceStatus::NotStarted));
    EXPECT_EQ(machine.cards.WDGPet(0), Code(DeviceStatus::NotStarted));
    EXPECT_EQ(machine.TakeCalls(), Calls());
}

// A watchdog that cannot be stopped stays open and counting, so that it can
// still be petted.
TEST(KernelCardsStop, NowayoutCannotStopAndKeepsTheWatchdogPettable)
{
    FakeWatchdog shown = Watchdog(); // nowayout in sysfs: not even tried
    shown.attributes["nowayout"] = "1\n";
    shown.nowayout = true;
    FakeWatchdog hidden = Watchdog(); // found out by the driver's EBUSY
    // The file still says 0, so the library has to try, and learns from EBUSY that the driver will
    // not stop. It must then leave out the magic character and the close.
    hidden.nowayout = true;
    const struct {
        const char *what;
        FakeWatchdog dog;
        Calls stopCalls;
    } cases[] = {
        {"nowayout in sysfs", shown, {}},
        {"the driver refuses", hidden, {"ioctl SETOPTIONS DISABLECARD"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Machine machine({c.dog});
        ASSERT_EQ(machine.cards.WDGStart(0), 0u);
        machine.TakeCalls();
        EXPECT_EQ(machine.cards.WDGStop(0), Code(DeviceStatus::CannotStop));
        EXPECT_EQ(machine.TakeCalls(), c.stopCalls);
        EXPECT_TRUE(machine.Dog().open);
        EXPECT_TRUE(machine.Counting());
        // Compared with the count before the pet, not with a fixed number, since other calls such
        // as setting a time-out may pet as well.
        const int pets = machine.Dog().pets;
        EXPECT_EQ(machine.cards.WDGPet(0), 0u);
        EXPECT_EQ(machine.Dog().pets, pets + 1);
    }
}

TEST(KernelCardsStop, OldDriverWithoutDisableIsStoppedByTheMagicClose)
{
    Machine machine({OldDriver()});
    // Enabling and disabling both fail with EINVAL. Unlike EIO, which ends a stop with a device
    // error, this only says that the driver lacks the request, so the stop goes on to the magic
    // character.
    machine.Dog().ioctlErrors[WDIOC_SETOPTIONS] = EINVAL;
    ASSERT_EQ(machine.cards.WDGStart(0), 0u);
    EXPECT_EQ(machine.cards.WDGStop(0), 0u);
    EXPECT_FALSE(machine.Dog().running);

    // And when the magic character cannot be written either, it stays open.
    machine.Dog().writeError = EIO;
    // The same card starts again after its stop; stopping leaves it usable.
    ASSERT_EQ(machine.cards.WDGStart(0), 0u);
    EXPECT_EQ(machine.cards.WDGStop(0), Code(DeviceStatus::DeviceError));
    // Closing now would leave the watchdog running with no descriptor to pet it through, and the
    // machine would restart at the time-out. Kept open, it can still be petted.
    EXPECT_TRUE(machine.Dog().open);
    EXPECT_TRUE(machine.Counting());
}

TEST(KernelCardsPet, PetIsAKeepaliveOrAWriteWhereTheDriverHasNone)
{
    Machine machine;
    ASSERT_EQ(machine.cards.WDGStart(0), 0u);
    machine.TakeCalls();
    EXPECT_EQ(machine.cards.WDGPet(0), 0u);
    EXPECT_EQ(machine.TakeCalls(), Calls{"ioctl KEEPALIVE"});

    machine.Dog().ioctlErrors[WDIOC_KEEPALIVE] = EOPNOTSUPP; // no WDIOF_KEEPALIVEPING
    const int pets = machine.Dog().pets;
    EXPECT_EQ(machine.cards.WDGPet(0), 0u);
    // The keepalive is tried first and the write follows once it is refused. Any byte written to a
    // watchdog pets it; this one is a newline.
    EXPECT_EQ(machine.TakeCalls(), (Calls{"ioctl KEEPALIVE", "write \\n"}));
    EXPECT_EQ(machine.Dog().pets, pets + 1);
    // The byte must not be 'V'. That would arm the magic close, and a program that crashed after
    // its last pet would stop the watchdog instead of being caught by it.
    EXPECT_FALSE(machine.Dog().magic);
}

TEST(KernelCardsPet, StopAndPetBeforeAnyListingAnswerNotStartedAndListNothing)
{
    Machine machine;
    EXPECT_EQ(machine.cards.WDGPet(0), Code(DeviceStatus::NotStarted));
    EXPECT_EQ(machine.cards.WDGStop(0), Code(DeviceStatus::NotStarted));
    // Both operations may run in a signal handler, where the allocations of a listing are
    // forbidden. Card 0 exists, but until the list is made no card can have been started, so
    // NotStarted is the answer.
    EXPECT_EQ(machine.devices.listings, 0);
    machine.cards.GetNumCards();
    // With the list made, the index can be checked, and card 1 is now known not to exist.
    EXPECT_EQ(machine.cards.WDGStop(1), Code(DeviceStatus::NoDevice));
}

TEST(KernelCardsStatus, CellCarriesCountingAndTheKernelsFlagsNowAndAtBoot)
{
    // The kernel's flags sit twice in the cell, shifted to the place for now and to the place for
    // boot. 0x21 is overheating, 0x01, with a card reset, 0x20. The seven bits of 0x7f all have a
    // place, while 0x8100 names abilities of the driver and is dropped. The files may be
    // hexadecimal or decimal: "0x20" and "32" are the same flag.
    const struct {
        const char *what;
        bool started;
        int status, bootStatus;                          // the ioctls' answers
        std::optional<std::string> statusFile, bootFile; // sysfs
        uint32_t cell;
    } cases[] = {
        {"started, nothing to report", true, 0, 0, {}, {}, kCellCounting},
        {"started, CARDRESET|OVERHEAT now, CARDRESET at boot",
         true,
         0x21,
         0x20,
         {},
         {},
         kCellCounting | (0x21u << kCellNowShift) | (0x20u << kCellBootShift)},
        {"started, every flag at boot", true, 0, 0x7f, {}, {}, kCellCounting | (0x7fu << kCellBootShift)},
        {"started, MAGICCLOSE|KEEPALIVEPING have no place", true, 0x8100, 0x8100, {}, {}, kCellCounting},
        {"not started: sysfs", false, 0, 0, "0x20\n", "32\n",
         (0x20u << kCellNowShift) | (0x20u << kCellBootShift)},
        {"not started, no status file: the boot status' flags", false, 0, 0, std::nullopt, "32\n",
         (0x20u << kCellNowShift) | kCellBootCardReset},
        {"not started, nothing to report", false, 0, 0, "0x0\n", "0\n", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeWatchdog dog = Watchdog();
        dog.status = c.status;
        dog.bootStatus = c.bootStatus;
        // Watchdog() supplies a status file, so it is removed first; a case without a text then
        // has no file at all. The bootstatus file stays at 0 unless the case replaces it.
        dog.attributes.erase("status");
        if (c.statusFile)
            dog.attributes["status"] = *c.statusFile;
        if (c.bootFile)
            dog.attributes["bootstatus"] = *c.bootFile;
        Machine machine({dog});
        if (c.started) {
            ASSERT_EQ(machine.cards.WDGStart(0), 0u);
        }
        machine.TakeCalls();
        uint32_t cell = 0;
        EXPECT_EQ(machine.ReadStatus(cell), 0u);
        EXPECT_EQ(cell, c.cell) << std::hex << cell;
        // A started card is read through its open device, another one from sysfs alone, because
        // opening the device to ask would start it.
        EXPECT_EQ(machine.TakeCalls(),
                  c.started ? (Calls{"ioctl GETSTATUS", "ioctl GETBOOTSTATUS"}) : Calls());
    }
}

TEST(KernelCardsStatus, WithoutAnOpenDeviceOrItsFilesThereIsNoStatus)
{
    Machine old({OldDriver()});
    // A value that neither read may change.
    uint32_t cell = 7;
    EXPECT_EQ(old.cards.WDGReadStatus(0, &cell), Code(DeviceStatus::NotStarted));
    EXPECT_EQ(cell, 7u);

    // The entry is listed but its files are gone, as when the device has been removed: NoDevice.
    // The old driver above never had files and can be asked once started, so there the answer is
    // NotStarted.
    FakeWatchdog gone = Watchdog();
    gone.attributes.clear();
    Machine machine({gone});
    EXPECT_EQ(machine.cards.WDGReadStatus(0, &cell), Code(DeviceStatus::NoDevice));
}

TEST(KernelCardsTemperature, FahrenheitOfTheDriverBecomesCelsius)
{
    // Celsius is (F - 32) * 5 / 9 in floating point: 98 gives 66 * 5 / 9 = 110 / 3, about 36.67,
    // where integer division would give 36. The values below 32 check the sign.
    const struct {
        int fahrenheit;
        double celsius;
    } cases[] = {{32, 0}, {212, 100}, {98, 110.0 / 3}, {-40, -40}, {0, -160.0 / 9}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fahrenheit);
        Machine machine;
        machine.Dog().fahrenheit = c.fahrenheit;
        ASSERT_EQ(machine.cards.WDGStart(0), 0u);
        double temperature = -1;
        EXPECT_EQ(machine.cards.WDGReadTemp(0, &temperature), 0u);
        EXPECT_DOUBLE_EQ(temperature, c.celsius);
    }
}

TEST(KernelCardsTemperature, NotStartedIsNotReadBecauseOpeningWouldStartIt)
{
    Machine machine;
    double temperature = -1;
    EXPECT_EQ(machine.cards.WDGReadTemp(0, &temperature), Code(DeviceStatus::NotStarted));
    EXPECT_EQ(temperature, -1);
    EXPECT_EQ(machine.devices.calls, Calls());
}

TEST(KernelCardsUnsupported, WhatAKernelWatchdogLacksAnswersNotSupportedAndWritesNothing)
{
    Machine machine;
    // Started, so that NotSupported cannot be mixed up with the answer for a card that is not
    // started.
    ASSERT_EQ(machine.cards.WDGStart(0), 0u);
    machine.TakeCalls();
    KernelCards &cards = machine.cards;
    double duration = 1.0;
    // This value and the -1 readings are marks: an operation that wrote a result in spite of its
    // error would overwrite them.
    uint8_t inputs = 0xAA;
    double readings[6] = {-1, -1, -1, -1, -1, -1};
    const struct {
        const char *operation;
        std::function<uint32_t()> call;
    } cases[] = {
        {"WDGSetResetDuration", [&] { return cards.WDGSetResetDuration(0, &duration); }},
        {"WDGHandleIRQ", [&] { return cards.WDGHandleIRQ(0, 5); }},
        {"AbortRequest", [&] { return cards.AbortRequest(0); }},
        {"DI_ReadAll", [&] { return cards.DI_ReadAll(0, &inputs); }},
        {"DO_WriteAll", [&] { return cards.DO_WriteAll(0, 31); }},
        {"AI_ReadAll", [&] { return cards.AI_ReadAll(0, readings); }},
        {"GenericVendorWrite", [&] { return cards.GenericVendorWrite(0, 0x40, 1, 2, 0, 0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.operation);
        EXPECT_EQ(c.call(), Code(DeviceStatus::NotSupported));
    }
    EXPECT_EQ(duration, 1.0);
    EXPECT_EQ(inputs, 0xAA);
    for (double reading : readings)
        EXPECT_EQ(reading, -1);
    EXPECT_EQ(machine.TakeCalls(), Calls());
    EXPECT_TRUE(machine.Dog().running) << "none of them stops the watchdog";
}

TEST(KernelCardsQueryDevice, FlagsSayWhatATimeoutDoesAndWhatTheDriverReports)
{
    constexpr uint32_t restarts = TRAVOSK_DEVICE_RESTARTS_MACHINE;
    constexpr uint32_t ownReset = TRAVOSK_DEVICE_REPORTS_OWN_RESET;
    constexpr uint32_t nowayout = TRAVOSK_DEVICE_NOWAYOUT;
    // An options file decides whether the driver reports its own reset: 0x81a0 has the card reset
    // bit 0x20, 0x8180 has not. Without the file the identity decides, which is how the i6300ESB
    // timer gets the flag. 0x8580 adds 0x400, alarm only: a time-out then restarts nothing, and no
    // flag is left.
    const struct {
        const char *what;
        FakeWatchdog dog;
        std::map<std::string, std::string> attributes;
        uint32_t flags;
        const char *device;
    } cases[] = {
        {"i6300esb: CARDRESET without announcing it",
         Watchdog("watchdog0", "i6300ESB timer"),
         {},
         restarts | ownReset,
         "/dev/watchdog0"},
        {"softdog", Watchdog("watchdog1", "Software Watchdog"), {}, restarts, "/dev/watchdog1"},
        {"announces CARDRESET",
         Watchdog("watchdog0", "iTCO_wdt"),
         {{"options", "0x81a0\n"}},
         restarts | ownReset,
         "/dev/watchdog0"},
        {"announces no CARDRESET",
         Watchdog("watchdog0", "iTCO_wdt"),
         {{"options", "0x8180\n"}},
         restarts,
         "/dev/watchdog0"},
        {"nowayout",
         Watchdog("watchdog0", "iTCO_wdt"),
         {{"nowayout", "1\n"}},
         restarts | nowayout,
         "/dev/watchdog0"},
        {"an alarm only", Watchdog("watchdog0", "iTCO_wdt"), {{"options", "0x8580\n"}}, 0, "/dev/watchdog0"},
        {"an old driver", OldDriver(), {}, restarts, "/dev/watchdog"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeWatchdog dog = c.dog;
        for (const auto &[name, text] : c.attributes)
            dog.attributes[name] = text;
        Machine machine({dog});
        // Filled beforehand, as is the device name, to show that the flags are assigned and not
        // merely added to, and that the name gets its own terminator.
        uint32_t flags = 0xFFFF;
        char device[TRAVOSK_NAME_CAPACITY + 1];
        std::memset(device, 'x', sizeof device);
        EXPECT_EQ(machine.cards.WDGQueryDevice(0, &flags, device), 0u);
        EXPECT_EQ(flags, c.flags);
        EXPECT_STREQ(device, c.device);
        EXPECT_EQ(machine.devices.calls, Calls());
    }
}

TEST(KernelCardsIndex, ACardOutOfRangeIsNoDevice)
{
    // One card, so index 1 is the first one past the end.
    Machine machine;
    uint32_t id = 0;
    double timeout = 2000;
    EXPECT_EQ(machine.cards.QueryCardID(1, &id), Code(DeviceStatus::NoDevice));
    EXPECT_EQ(machine.cards.QueryCardID(-1, &id), Code(DeviceStatus::NoDevice));
    EXPECT_EQ(machine.cards.WDGSetTimeout(1, &timeout), Code(DeviceStatus::NoDevice));
    EXPECT_EQ(machine.cards.WDGStart(1), Code(DeviceStatus::NoDevice));
    EXPECT_EQ(machine.devices.calls, Calls());
}

// The documentation's tables state what the library's tables hold: each
// errno with its status, each status with its code, name and text, each of
// the kernel's flags with its bits in the status cell, each driver known to
// report its own restarts.
class KernelCardsDocs : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ifstream file(PROJECT_SOURCE_DIR "/docs/linux-watchdogs.md");
        // A fatal failure in SetUp skips the test's body, so an unreadable document is reported
        // once and not as a missing row for each entry.
        ASSERT_TRUE(file);
        for (std::string line; std::getline(file, line);) {
            // For an empty or blank line the search finds nothing and returns npos; erase then
            // clears the whole line, and the test below drops it.
            line.erase(0, line.find_first_not_of(' ')); // a table in a list is indented
            if (line.starts_with("| "))
                rows_.push_back(line);
        }
    }

    // The first table row that starts with `start` and holds `key`, or an
    // empty text.
    std::string Row(const std::string &key, const std::string &start = "| ") const
    {
        // Rows are searched in the order of the document and the key may stand in any column, so
        // callers put the cell's bars or backticks into the key to avoid a match inside a longer
        // word.
        for (const std::string &row : rows_)
            if (row.starts_with(start) && row.find(key) != std::string::npos)
                return row;
        // Reported here but not fatal, so the caller goes on with its remaining entries and one
        // run names the rows that are missing.
        ADD_FAILURE() << "no table row holds " << key;
        return {};
    }

    static std::string Hex(uint32_t value)
    {
        char text[16];
        // At least four upper-case digits, as the document writes them: 0x20 becomes 0x0020. The
        // longest text, 0xFFFFFFFF, fits the buffer.
        std::snprintf(text, sizeof text, "0x%04X", value);
        return text;
    }

    std::vector<std::string> rows_;
};

bool Holds(const std::string &row, const std::string &part)
{
    return row.find(part) != std::string::npos;
}

TEST_F(KernelCardsDocs, ErrorsAreTheLibrarys)
{
    for (const ErrnoStatus &entry : kErrnoStatuses) {
        // The pointer is used without a check, so a status in the errno table must also have its
        // entry in the table of statuses.
        const std::string status(FindDeviceStatus(StatusCode(entry.status))->name);
        // The backticks make the key a whole name, and the start limits the search to rows that
        // begin with an errno. One row may list several.
        const std::string row = Row("`" + std::string(entry.name) + "`", "| `E");
        EXPECT_TRUE(Holds(row, "`" + status + "`")) << row;
    }
}

TEST_F(KernelCardsDocs, StatusesAreTheLibrarys)
{
    for (const DeviceStatusInfo &info : kDeviceStatuses) {
        // The space after the number keeps 1 from finding the row of 10.
        const std::string row = Row("| " + std::to_string(StatusCode(info.status)) + " ");
        EXPECT_TRUE(Holds(row, "`" + std::string(info.name) + "`")) << row;
        // The text must run up to the closing bar of its cell, so extra words at its end in the
        // document make the test fail.
        EXPECT_TRUE(Holds(row, " " + std::string(info.text) + " |")) << row;
    }
}

TEST_F(KernelCardsDocs, StatusCellBitsAreTheLibrarys)
{
    // The whole row is compared, spacing included: name, the kernel's bit, its place in the cell
    // for now, its place for boot. The last two come from StatusCell with the flag passed once as
    // the current status and once as the boot status, and with counting off so that its bit stays
    // out.
    for (const KernelStatusFlag &flag : kKernelStatusFlags)
        EXPECT_EQ(Row("| `" + std::string(flag.name) + "` |"),
                  "| `" + std::string(flag.name) + "` | " + Hex(flag.flag) + " | " +
                      Hex(StatusCell(false, flag.flag, 0)) + " | " + Hex(StatusCell(false, 0, flag.flag)) +
                      " |");
}

TEST_F(KernelCardsDocs, DriversReportingTheirOwnRestartsAreTheLibrarys)
{
    // The quoted identity has to fill the row's first cell exactly. A driver added to the
    // library's list therefore needs its row in the document too.
    for (std::string_view identity : kDriversReportingOwnReset)
        EXPECT_NE(Row("| \"" + std::string(identity) + "\" |"), "");
}

} // namespace
