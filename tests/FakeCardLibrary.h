#pragma once

#include "cards/CardLibrary.h"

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

inline FakeCall Call(std::string name, std::vector<double> args)
{
    return {std::move(name), std::move(args)};
}

// What one fake card answers. Defaults: a healthy card named "Card <i>" with
// identifier 0x8080 that answers 0 everywhere.
struct FakeCard {
    uint32_t id = 0x8080;
    uint32_t idStatus = 0;
    std::string name; // bytes as the library hands them out
    uint32_t nameStatus = 0;
    std::optional<int32_t> reportedLength; // overrides the length written back
    bool terminateName = true;             // false: fill the whole buffer, no zero byte
    size_t nameOverrun = 0;                // unterminated: bytes written past the 257
    double temperature = 25.5;
    uint32_t tempStatus = 0;
    bool writeTemperature = true;
    // Successive time-outs WDGSetTimeout writes back through its pointer; the
    // last repeats; none: it writes nothing back.
    std::deque<double> timeoutsWrittenBack;
    std::deque<uint32_t> statusCells{1}; // successive WDGReadStatus cells; the last repeats
    uint32_t statusReadStatus = 0;
    uint32_t abortStatus = 0;
    uint8_t digitalInputs = 0;
    std::array<double, 6> analogReadings{};
    // WDGQueryDevice: a card of the card maker's answers NotSupported; a
    // machine's own watchdog answers 0 with its flags and device path.
    std::optional<uint32_t> deviceFlags; // set: the card is one of the machine's own devices
    std::string devicePath = "/dev/watchdog0";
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

    // Each operation records its call, runs onCall, then answers from the script.
#define FAKE_CARD_OPERATION(result, name, params, args)                                                      \
    result name params override                                                                              \
    {                                                                                                        \
        CallRecorder{*this, #name} args;                                                                     \
        return Answer##name args;                                                                            \
    }
    TRAVOSK_OPERATIONS(FAKE_CARD_OPERATION)
    TRAVOSK_EXTENSIONS(FAKE_CARD_OPERATION)
#undef FAKE_CARD_OPERATION

private:
    // Collects one call's arguments: numbers as they are, the value behind a
    // number's pointer as the caller passed it in (the length handed to
    // QueryCardName, the time-out behind WDGSetTimeout's pointer), nothing
    // for the name buffer.
    struct CallRecorder {
        FakeCardLibrary &library;
        const char *name;

        template <typename... Args>
        void operator()(Args... args) const
        {
            std::vector<double> recorded;
            (Collect(recorded, args), ...);
            library.Record(name, std::move(recorded));
        }
        static void Collect(std::vector<double> &, char *) {}
        template <typename Number>
        static void Collect(std::vector<double> &recorded, Number *value)
        {
            if (value)
                recorded.push_back(double(*value));
        }
        template <typename Number>
        static void Collect(std::vector<double> &recorded, Number value)
        {
            recorded.push_back(double(value));
        }
    };

#define FAKE_CARD_ANSWER(result, name, params, args) result Answer##name params;
    TRAVOSK_OPERATIONS(FAKE_CARD_ANSWER)
    TRAVOSK_EXTENSIONS(FAKE_CARD_ANSWER)
#undef FAKE_CARD_ANSWER

    void Record(std::string name, std::vector<double> args);
    FakeCard &Script(int32_t card);
};
