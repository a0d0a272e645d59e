#pragma once

#include "CardLibrary.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One recorded call: the operation's name and its arguments in order. For
// pointer arguments the value the caller passed in is recorded (the length
// handed to QueryCardName, the time-out behind WDGSetTimeout's pointer).
struct FakeCall {
    std::string name;
    std::vector<double> args; // 32-bit words and doubles both fit exactly

    bool operator==(const FakeCall &) const = default;
};

std::ostream &operator<<(std::ostream &out, const FakeCall &call);

// What one fake card answers. Defaults: a healthy card named "Card <i>" with
// identifier 0x8080 that answers 0 everywhere.
struct FakeCard {
    uint32_t id = 0x8080;
    uint32_t idStatus = 0;
    std::string name;                      // bytes as the library hands them out
    uint32_t nameStatus = 0;
    std::optional<int32_t> reportedLength; // overrides the length written back
    bool terminateName = true;             // false: fill the whole buffer, no zero byte
    double temperature = 25.5;
    uint32_t tempStatus = 0;
    bool writeTemperature = true;
    std::deque<uint32_t> statusCells{1};   // successive WDGReadStatus cells; the last repeats
    uint32_t statusReadStatus = 0;
    uint32_t abortStatus = 0;
    uint8_t digitalInputs = 0;
    std::array<double, 6> analogReadings{};
};

// In-process stand-in for the card library: records every call and answers
// from its script of cards.
class FakeCardLibrary : public CardLibrary {
public:
    FakeCardLibrary() = default;
    explicit FakeCardLibrary(int32_t count);

    // The scripted answers. `count` is what GetNumCards reports; cards beyond
    // the script answer like default cards.
    int32_t count = 0;
    std::map<int32_t, FakeCard> cards;

    // Called before each call is answered; a test may throw from here to
    // simulate a failing library call.
    std::function<void(const FakeCall &)> onCall;

    FakeCard &Card(int32_t card) { return cards[card]; }

    std::vector<FakeCall> calls;
    std::vector<FakeCall> CallsTo(const std::string &name) const;
    std::vector<std::string> CallNames() const;
    void ClearCalls() { calls.clear(); }

    int32_t GetNumCards() override;
    uint32_t QueryCardID(int32_t card, uint32_t *id) override;
    uint32_t QueryCardName(int32_t card, int32_t *length, char *name) override;
    uint32_t WDGInit(int32_t card) override;
    uint32_t WDGSetTimeout(int32_t card, double *timeout) override;
    uint32_t WDGSetResetDuration(int32_t card, double *duration) override;
    uint32_t WDGStart(int32_t card) override;
    uint32_t WDGStop(int32_t card) override;
    uint32_t WDGPet(int32_t card) override;
    uint32_t WDGReadStatus(int32_t card, uint32_t *status) override;
    uint32_t WDGReadTemp(int32_t card, double *temperature) override;
    uint32_t WDGHandleIRQ(int32_t card, uint32_t action) override;
    uint32_t AbortRequest(int32_t card) override;
    uint32_t DI_ReadAll(int32_t card, uint8_t *inputs) override;
    uint32_t DO_WriteAll(int32_t card, uint32_t outputs) override;
    uint32_t AI_ReadAll(int32_t card, double readings[6]) override;
    uint32_t GenericVendorWrite(int32_t card, uint32_t request, uint32_t value, uint32_t index,
                                uint32_t zero1, uint32_t zero2) override;

private:
    void Record(std::string name, std::vector<double> args);
    FakeCard &Script(int32_t card);
};
