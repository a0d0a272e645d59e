// Fuzzes the TRAVOSK_SIM parser with any text, and the simulated cards built
// from a text it accepts: each card answers as its setup says, names stay
// inside the caller's buffer, the watchdog faults show on the cards that ask
// for them and on no other, and every trace line names a card that exists.
#include "cards/travosk.h"
#include "sim/Scenario.h"
#include "sim/SimulatedCards.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = SimulatedCards::Clock;

std::string_view scenarioText; // the input, for the failure report

// A broken property ends the run with the text that broke it, so libFuzzer
// keeps the input as a crash.
[[noreturn]] void Failure(const char *property, long long card)
{
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n  card %lld\n  scenario \"%.*s\"\n", property, card,
                 static_cast<int>(scenarioText.size()), scenarioText.data());
    std::abort();
}

#define SCENARIO_CHECK(condition, card)                                                                      \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            Failure(#condition, (card));                                                                     \
    } while (false)

// What a hanging call throws here, to get out of it.
struct Hung {};

// Slow calls take no time on the bench's clock (the checks below follow the
// countdowns to the millisecond); their delays are added up instead.
struct Bench {
    Clock::time_point now = Clock::time_point(1h);
    Clock::duration slept{};
    std::vector<std::string> trace;
    std::unique_ptr<SimulatedCards> cards;

    bool Traced(std::string_view prefix, std::string_view end = {}) const
    {
        return std::any_of(trace.begin(), trace.end(), [&](const std::string &line) {
            return line.starts_with(prefix) && line.ends_with(end);
        });
    }
    uint32_t Status(int32_t card)
    {
        uint32_t status = 0xDEAD;
        SCENARIO_CHECK(cards->WDGReadStatus(card, &status) == 0, card);
        return status;
    }
};

// The name in a buffer of exactly `requested` + 1 bytes, so that the
// address sanitizer catches a write past it.
void CheckName(Bench &bench, int32_t card, const SimulatedCardSetup &setup, int32_t requested)
{
    const auto buffer = std::make_unique<char[]>(static_cast<size_t>(requested) + 1);
    std::memset(buffer.get(), '#', static_cast<size_t>(requested) + 1);
    int32_t length = requested;
    const uint32_t status = bench.cards->QueryCardName(card, &length, buffer.get());
    if (setup.nameStatus != 0) {
        SCENARIO_CHECK(status == setup.nameStatus && length == requested && buffer[0] == '#', card);
        return;
    }
    SCENARIO_CHECK(status == 0, card);
    const size_t written =
        std::min({static_cast<size_t>(requested), size_t{TRAVOSK_NAME_CAPACITY}, setup.name.size()});
    SCENARIO_CHECK(std::memcmp(buffer.get(), setup.name.data(), written) == 0, card);
    SCENARIO_CHECK(buffer[written] == '\0' && std::strlen(buffer.get()) == written, card);
    SCENARIO_CHECK(length == setup.reportedNameLength.value_or(static_cast<int32_t>(written)), card);
}

// Start with an IRQ wait for action 3 (soft restart, disable watchdog) armed,
// then follow the countdown to its end.
void CheckWatchdog(Bench &bench, int32_t card, const SimulatedCardSetup &setup)
{
    double timeout = 100.0;
    SCENARIO_CHECK(bench.cards->WDGSetTimeout(card, &timeout) == 0, card);
    SCENARIO_CHECK(bench.cards->WDGHandleIRQ(card, 3) == 0, card);
    SCENARIO_CHECK(bench.cards->WDGStart(card) == 0, card);
    const Clock::duration countdown = setup.lateBy + setup.earlyTimeout.value_or(100ms);
    if (countdown > 0ms) {
        bench.now += countdown - 1ms;
        SCENARIO_CHECK(bench.Status(card) == 1, card);
        bench.now += 1ms;
    }
    const bool timesOut = !setup.neverTimesOut;
    const bool acted = timesOut && !setup.noIrq;
    SCENARIO_CHECK(bench.Status(card) == (timesOut ? 0u : 1u), card);

    const std::string prefix = "travosk-sim: card " + std::to_string(card) + ": ";
    const std::string late =
        setup.lateBy > 0ms ? ", " + std::to_string(setup.lateBy.count()) + " ms late" : " or pet";
    SCENARIO_CHECK(bench.Traced(prefix + "watchdog timed out at ", late) == timesOut, card);
    SCENARIO_CHECK(bench.Traced(prefix + "watchdog did not time out at ") == !timesOut, card);
    SCENARIO_CHECK(bench.Traced(prefix + "IRQ action performed, action 3") == acted, card);
    SCENARIO_CHECK(bench.Traced(prefix + "IRQ not raised: ") == (timesOut && setup.noIrq), card);

    // A wait not ended is still there to abort; the action disabled the
    // watchdog, so the pet is ignored. A countdown of 0 ms ends at once.
    SCENARIO_CHECK(bench.cards->AbortRequest(card) == (acted ? sim_status::kNoIrqWaitPending : 0u), card);
    SCENARIO_CHECK(bench.cards->WDGPet(card) == 0, card);
    const bool countingAfterPet = !acted && (countdown > 0ms || !timesOut);
    SCENARIO_CHECK(bench.Status(card) == (countingAfterPet ? 1u : 0u), card);
    SCENARIO_CHECK(bench.cards->WDGStop(card) == 0 && bench.Status(card) == 0, card);
}

void CheckCard(Bench &bench, int32_t card, const SimulatedCardSetup &setup)
{
    uint32_t id = 0xFEEDu;
    const uint32_t idStatus = bench.cards->QueryCardID(card, &id);
    SCENARIO_CHECK(idStatus == setup.idStatus, card);
    SCENARIO_CHECK(id == (setup.idStatus == 0 ? setup.id : 0xFEEDu), card);

    CheckName(bench, card, setup, TRAVOSK_NAME_CAPACITY);
    CheckName(bench, card, setup, card % (TRAVOSK_NAME_CAPACITY + 2));

    double temperature = -1.0;
    const uint32_t tempStatus = bench.cards->WDGReadTemp(card, &temperature);
    SCENARIO_CHECK(tempStatus == setup.tempStatus, card);
    SCENARIO_CHECK((temperature == -1.0) == (setup.tempStatus != 0), card);

    uint8_t inputs = 0;
    SCENARIO_CHECK(bench.cards->DO_WriteAll(card, 0x11) == 0, card);
    SCENARIO_CHECK(bench.cards->DI_ReadAll(card, &inputs) == 0, card);
    SCENARIO_CHECK((inputs & 0xF0) == (setup.noLoopback ? 0 : 0x30), card);

    CheckWatchdog(bench, card, setup);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    scenarioText = std::string_view(reinterpret_cast<const char *>(data), size);
    std::string error;
    const std::optional<Scenario> scenario = ParseScenario(scenarioText, error);
    if (!scenario) {
        SCENARIO_CHECK(error.starts_with("item ") && error.find(": ") != std::string::npos, -1);
        return 0;
    }
    const auto count = static_cast<int32_t>(scenario->cards.size());
    SCENARIO_CHECK(count <= kMaxSimulatedCards, count);
    for (int32_t card = 0; card < count; ++card)
        SCENARIO_CHECK(scenario->cards[static_cast<size_t>(card)].name.find('\0') == std::string::npos, card);

    Bench bench;
    bench.cards = std::make_unique<SimulatedCards>(
        *scenario, [&bench](const std::string &line) { bench.trace.push_back(line); },
        [&bench] { return bench.now; },
        SimulatedCards::Waiting{[&bench](Clock::duration delay) { bench.slept += delay; },
                                [] { throw Hung{}; }});
    SCENARIO_CHECK(bench.cards->GetNumCards() == count, count);
    for (int32_t card = 0; card < count; ++card) {
        bench.trace.clear();
        bench.slept = {};
        const SimulatedCardSetup &setup = scenario->cards[static_cast<size_t>(card)];
        try {
            CheckCard(bench, card, setup);
        } catch (const Hung &) {
            SCENARIO_CHECK(setup.hangIn, card);
            const std::string operation(kCardOperationNames[static_cast<size_t>(*setup.hangIn)]);
            SCENARIO_CHECK(bench.trace.back() == "travosk-sim: card " + std::to_string(card) + ": " +
                                                     operation + " called: this call never returns",
                           card);
        }
        const bool slow = std::any_of(setup.slowBy.begin(), setup.slowBy.end(),
                                      [](std::chrono::milliseconds delay) { return delay > 0ms; });
        SCENARIO_CHECK(slow || bench.slept == Clock::duration{}, card);
        for (const std::string &line : bench.trace) {
            SCENARIO_CHECK(line.starts_with("travosk-sim: card " + std::to_string(card) + ": "), card);
            SCENARIO_CHECK(line.find('\n') == std::string::npos, card);
        }
    }
    uint32_t id = 0;
    SCENARIO_CHECK(bench.cards->QueryCardID(count, &id) == sim_status::kNoSuchCard, count);
    return 0;
}
