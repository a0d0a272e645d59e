#pragma once

#include "cards/CardLibrary.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the simulated card library presents: the cards and the faults each
// one shows. Built from the TRAVOSK_SIM environment variable (see README.md).
struct SimulatedCardSetup {
    uint32_t id = 0;
    std::string name;
    uint32_t idStatus = 0;   // non-zero: QueryCardID fails with this status
    uint32_t nameStatus = 0; // non-zero: QueryCardName fails with this status
    uint32_t tempStatus = 0; // non-zero: WDGReadTemp fails with this status
    // Reported by QueryCardName instead of the number of characters written.
    std::optional<int32_t> reportedNameLength;
    // Every countdown ends after this long, whatever time-out was set.
    std::optional<std::chrono::milliseconds> earlyTimeout;
    // Every countdown ends this much after the time-out that was set.
    std::chrono::milliseconds lateBy{0};
    bool neverTimesOut = false; // a started watchdog counts until stopped
    bool noIrq = false;         // a time-out leaves the IRQ wait pending
    bool noLoopback = false;    // TTL inputs read 0 whatever the outputs
    // How much longer than at once each operation on this card takes.
    std::array<std::chrono::milliseconds, kCardOperationNames.size()> slowBy{};
    // An operation on this card whose calls never return.
    std::optional<CardOperation> hangIn;

    std::chrono::milliseconds SlowBy(CardOperation operation) const
    {
        return slowBy[static_cast<size_t>(operation)];
    }
};

struct Scenario {
    std::vector<SimulatedCardSetup> cards;
};

inline constexpr int kDefaultCardCount = 2;
// More than the 256 cards a program lists, to try what it does with the rest.
inline constexpr int kMaxSimulatedCards = 300;
inline constexpr int64_t kMaxLateMs = 86'400'000;
inline constexpr int64_t kMaxSlowMs = 86'400'000;

// Card k: identifier 0x8080 + k, name "Simulated watchdog card k".
Scenario DefaultScenario(int cardCount = kDefaultCardCount);

// Parses the TRAVOSK_SIM text; empty text gives the default scenario. On a
// malformed text returns nothing and puts into `error` which item is wrong
// and why.
std::optional<Scenario> ParseScenario(std::string_view text, std::string &error);
