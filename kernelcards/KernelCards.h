#pragma once

// The card library over the kernel's watchdog API: one card per watchdog of
// the machine, each operation of travosk.h done with the kernel's calls
// (docs/linux-watchdogs.md has the table) through a WatchdogDevices.
//
// Listing reads sysfs only; no device is opened before WDGStart.
// WARNING: WDGStart starts a watchdog that restarts the machine unless it is
// petted or stopped; a driver with nowayout cannot be stopped at all.
//
// Calls come from one thread at a time, as the program makes them; WDGPet and
// WDGStop may also come from a signal handler (they allocate nothing, take no
// lock and keep errno), even while the program exits.

#include "cards/CardLibrary.h"
#include "kernelcards/WatchdogDevices.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KernelCards final : public CardLibrary {
public:
    explicit KernelCards(WatchdogDevices &devices) : devices_(devices) {}

    KernelCards(const KernelCards &) = delete;
    KernelCards &operator=(const KernelCards &) = delete;

    CARD_LIBRARY_OVERRIDES
    uint32_t WDGQueryDevice(int32_t card, uint32_t *flags, char *device) override;

private:
    struct Card {
        std::string entry;  // the class entry ("watchdog0"); empty for an old driver's /dev/watchdog
        std::string device; // the device's path
        std::string name;
        uint32_t id = 0;
        std::optional<uint32_t> options; // the driver's WDIOF_ flags, where sysfs shows them
        std::optional<uint32_t> minTimeout, maxTimeout;
        bool nowayout = false;
        bool reportsOwnReset = false;
        // The time-out in seconds asked by WDGSetTimeout, applied by WDGStart;
        // and what the driver set for it, while started.
        std::optional<int> askedSeconds;
        std::optional<int> driverSeconds;
        std::atomic<int> fd{-1}; // open, and so started by this program
    };

    void List();
    // The listed card, or none for an index out of range. CardIfListed lists
    // nothing: for WDGPet and WDGStop, where no card can have been started
    // before the list was made.
    Card *ListedCard(int32_t card);
    Card *CardIfListed(int32_t card);
    uint32_t Disarm(Card &card, int fd);

    WatchdogDevices &devices_;
    std::vector<std::unique_ptr<Card>> cards_;
    std::atomic<bool> listed_{false};
};
