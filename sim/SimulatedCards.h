#pragma once

#include "cards/CardLibrary.h"
#include "sim/Scenario.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

// Statuses with which the simulator refuses a call; a scenario may make
// QueryCardID, QueryCardName and WDGReadTemp fail with statuses of its own.
namespace sim_status {
inline constexpr uint32_t kNoSuchCard = 1;
inline constexpr uint32_t kNullPointer = 2;
inline constexpr uint32_t kInvalidArgument = 3;
inline constexpr uint32_t kNoIrqWaitPending = 4;
} // namespace sim_status

// The simulated cards behind libtravosk.so: watchdog, IRQ wait, temperature,
// digital and analog inputs, outputs and vendor commands (see README.md).
// Every call takes one mutex, so any thread may call. Time-outs are noticed
// lazily: every call first settles the time-outs that have passed on any
// card, and their trace lines carry the moment they happened.
//
// Trace lines are queued under the mutex and handed to the sink after it is
// released, by one thread at a time and in the order they were queued, so a
// sink that blocks holds up no other caller, and a sink may call back in.
class SimulatedCards final : public CardLibrary {
public:
    using Clock = std::chrono::steady_clock;
    using ClockSource = std::function<Clock::time_point()>;
    // Receives each trace line, "travosk-sim: card N: ...", without newline.
    using TraceSink = std::function<void(const std::string &line)>;
    // How a slow call waits and how a hanging call blocks; tests hand in
    // their own, the library sleeps on the real clock.
    struct Waiting {
        std::function<void(Clock::duration)> sleep;
        // Never returns in the library; a test's may throw to get out.
        std::function<void()> hang;
    };
    static Waiting RealWaiting();

    // Lines queued while the sink is blocked, beyond which new lines are
    // dropped and counted.
    static constexpr size_t kMaxQueuedTraceLines = 10'000;

    static constexpr double kDefaultTimeoutMs = 2000.0;
    static constexpr double kMaxTimeoutMs = 86'400'000.0;
    static constexpr double kDefaultResetDurationS = 1.0;
    static constexpr double kMaxResetDurationS = 3600.0;

    explicit SimulatedCards(Scenario scenario, TraceSink trace = {}, ClockSource clock = Clock::now,
                            Waiting waiting = RealWaiting());

    CARD_LIBRARY_OVERRIDES

    // State the card library gives no way to read back.
    std::optional<std::string> SoundSetting(int32_t card) const;
    std::optional<bool> BatteryEnabled(int32_t card) const;

private:
    struct Card {
        int index = 0;
        SimulatedCardSetup setup;
        double timeoutMs = kDefaultTimeoutMs;
        double resetDurationS = kDefaultResetDurationS;
        bool enabled = false;  // started, and neither stopped nor disabled since
        bool counting = false; // status bit 0
        bool due = false;      // the countdown has not yet reached its deadline
        Clock::time_point deadline{};
        Clock::duration countdown{}; // length of the running countdown
        std::optional<uint32_t> irqAction;
        uint32_t outputs = 0;
        std::string sound = "all sound off";
        bool batteryEnabled = false;
        std::minstd_rand noise;
    };

    Clock::time_point Settle();
    // Runs `work(now)` under the lock after noticing the time-outs that fell
    // due, then, with the lock released, writes the trace lines queued.
    template <typename Work>
    auto Locked(Work work)
    {
        std::unique_lock lock(mutex_);
        const auto result = work(Settle());
        const bool writer = ClaimTraceWriter();
        lock.unlock();
        if (writer)
            WriteQueuedTrace();
        return result;
    }
    // One operation on a card; an index without a card answers kNoSuchCard.
    // A slow operation waits half its delay before its work and half after,
    // without the lock, so other threads' calls go on meanwhile.
    template <typename Operation>
    uint32_t OnCard(CardOperation which, int32_t index, Operation operation)
    {
        // The cards and their setups never change after construction.
        const Card *card = Find(index);
        if (card && card->setup.hangIn == which)
            Hang(*card, which);
        const Clock::duration delay = card ? Clock::duration(card->setup.SlowBy(which)) : Clock::duration{};
        if (delay > Clock::duration{})
            waiting_.sleep(delay / 2);
        const uint32_t result = Locked([&](Clock::time_point now) {
            Card *found = Find(index);
            return found ? operation(*found, now) : sim_status::kNoSuchCard;
        });
        if (delay > Clock::duration{})
            waiting_.sleep(delay - delay / 2);
        return result;
    }
    void Hang(const Card &card, CardOperation which);
    // Under the lock: whether this thread is to write the queued lines.
    bool ClaimTraceWriter();
    void WriteQueuedTrace();
    Card *Find(int32_t index);
    const Card *Find(int32_t index) const;
    void StartCountdown(Card &card, Clock::time_point now);
    void Trace(const Card &card, const std::string &what);
    double Seconds(Clock::time_point moment) const;
    double Noise(Card &card, double amplitude);

    mutable std::mutex mutex_;
    std::vector<Card> cards_;
    TraceSink trace_;
    // Guarded by mutex_: lines not yet handed to trace_, whether a thread is
    // handing them over, and how many were dropped since the last batch.
    std::vector<std::string> traceQueue_;
    bool traceWriting_ = false;
    size_t traceDropped_ = 0;
    ClockSource clock_;
    Clock::time_point start_;
    Waiting waiting_;
};
