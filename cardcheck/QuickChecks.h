#pragma once

#include "cardcheck/CardGuard.h"
#include "cardcheck/CheckTable.h"
#include "cardcheck/Clock.h"
#include "cards/CardLibrary.h"
#include "cards/CardEnumeration.h"

#include <chrono>
#include <cstdint>

// The checks that take no time worth scheduling, one card at a time.

struct TemperatureRange {
    double minimum = -40.0; // °C
    double maximum = 125.0;
};

// "0x8080": the identifier as the reports show it.
std::string IdentifierText(uint32_t id);

// The identity as read when the card was listed (ReadCardIdentity).
CheckResult IdentityResult(const CardIdentity &identity);

CheckResult CheckTemperature(CardLibrary &cards, int32_t card, TemperatureRange range);

CheckResult CheckStatus(CardLibrary &cards, int32_t card);

// The six digital levels and six analog readings in the window's texts.
CheckResult CheckInputs(CardLibrary &cards, int32_t card);

// Time between writing an output pattern and reading it back, for inputs
// that the card samples rather than follows.
inline constexpr std::chrono::milliseconds kLoopbackSettle{20};

// Writes each pattern of the two TTL outputs and reads it back on the TTL
// inputs; leaves all outputs off. Needs a loopback plug: without one the
// outputs drive whatever is wired to them.
CheckResult CheckLoopback(CardLibrary &cards, int32_t card, CardGuard &guard, Clock &clock);
