// WDGPet and WDGStop run in the card check's signal handler: they must not
// allocate (the handler may have interrupted malloc) and must leave errno as
// they found it. This program counts every allocation while they run.
#include "kernelcards/KernelCards.h"
#include "tests/kernelcards/FakeWatchdogDevices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

// The replacement pair below hands out malloc's memory; GCC takes the free()
// for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<bool> gCounting{false};
std::atomic<int> gAllocations{0};

} // namespace

void *operator new(std::size_t size)
{
    if (gCounting.load())
        ++gAllocations;
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

// The allocations made by `call`, and errno after it.
template <typename Call>
std::pair<int, int> AllocationsAndErrno(Call call)
{
    errno = 4711;
    gAllocations = 0;
    gCounting = true;
    call();
    gCounting = false;
    return {gAllocations.load(), errno};
}

FakeWatchdog Watchdog(bool nowayout)
{
    FakeWatchdog dog;
    dog.attributes = {{"identity", "i6300ESB timer\n"}, {"nowayout", nowayout ? "1\n" : "0\n"}};
    dog.nowayout = nowayout;
    return dog;
}

TEST(KernelCardsSignalSafety, PetAndStopAllocateNothingAndKeepErrno)
{
    for (const bool nowayout : {false, true}) {
        SCOPED_TRACE(nowayout ? "nowayout" : "stoppable");
        FakeWatchdogDevices devices({Watchdog(nowayout)});
        KernelCards cards(devices);
        ASSERT_EQ(cards.WDGStart(0), 0u);
        devices.record = false;
        devices.clobberErrno = true;

        uint32_t pet = 1;
        EXPECT_EQ(AllocationsAndErrno([&] { pet = cards.WDGPet(0); }), std::make_pair(0, 4711));
        EXPECT_EQ(pet, 0u);
        EXPECT_EQ(AllocationsAndErrno([&] { cards.WDGStop(0); }), std::make_pair(0, 4711));
        EXPECT_EQ(devices.Watchdog(0).running, nowayout);
        // Stopped, not started, out of range: the same.
        EXPECT_EQ(AllocationsAndErrno([&] { cards.WDGStop(0); }), std::make_pair(0, 4711));
        EXPECT_EQ(AllocationsAndErrno([&] { cards.WDGPet(3); }), std::make_pair(0, 4711));
    }
}

TEST(KernelCardsSignalSafety, PetAndStopBeforeTheListAllocateNothing)
{
    FakeWatchdogDevices devices({Watchdog(false)});
    KernelCards cards(devices);
    EXPECT_EQ(AllocationsAndErrno([&] { cards.WDGStop(0); }), std::make_pair(0, 4711));
    EXPECT_EQ(AllocationsAndErrno([&] { cards.WDGPet(0); }), std::make_pair(0, 4711));
}

// The counter itself works: a sure allocation is counted.
TEST(KernelCardsSignalSafety, TheCounterSeesAnAllocation)
{
    static int *volatile kept;
    EXPECT_EQ(AllocationsAndErrno([] { kept = new int(1); }).first, 1);
    delete kept;
}

} // namespace
