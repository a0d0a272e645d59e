#pragma once

#include "tests/FakeCardLibrary.h"
#include "tests/cardcheck/ManualClock.h"

#include <chrono>
#include <map>
#include <optional>
#include <vector>

// One fake card's watchdog and IRQ wait on a hand-moved clock, answering
// through the fake's scripted cells: WDGStart and WDGPet start a countdown
// of the set time-out (or `countdown`), WDGReadStatus shows bit 0 until it
// ends, a time-out takes an armed wait (`irqDelay` later), AbortRequest
// answers 0 when it ends a pending wait and 4 when none is pending.
struct ModelWatchdog {
    // Faults
    std::optional<Clock::duration> countdown; // instead of the set time-out
    bool neverTimesOut = false;
    bool raisesIrq = true;
    Clock::duration irqDelay{}; // from the time-out until the library takes the IRQ
    // How long status reads and pets take; the card acts half-way through.
    Clock::duration readLength{};
    Clock::duration petLength{};

    // State
    Clock::duration timeout = std::chrono::milliseconds(2000);
    bool running = false;
    bool counting = false;
    Clock::time_point deadline{};
    std::optional<Clock::time_point> timedOutAt;
    bool armed = false;

    // What happened when
    std::vector<Clock::time_point> starts, pets, stops, reads, aborts;
};

class FakeWatchdogs {
public:
    FakeWatchdogs(FakeCardLibrary &fake, ManualClock &clock) : fake_(fake), clock_(clock)
    {
        fake_.onCall = [this](const FakeCall &call) {
            Answer(call);
            if (then)
                then(call);
        };
    }

    ModelWatchdog &Card(int32_t card) { return cards_[card]; }

    // Runs after the model for every call, e.g. to throw.
    std::function<void(const FakeCall &)> then;

private:
    void Settle(ModelWatchdog &dog)
    {
        const Clock::time_point now = clock_.now();
        if (dog.counting && !dog.neverTimesOut && now >= dog.deadline) {
            dog.counting = false;
            dog.timedOutAt = dog.deadline;
        }
        if (dog.armed && dog.raisesIrq && dog.timedOutAt && now >= *dog.timedOutAt + dog.irqDelay)
            dog.armed = false;
    }

    void Restart(ModelWatchdog &dog)
    {
        dog.counting = true;
        dog.timedOutAt.reset();
        dog.deadline = clock_.now() + dog.countdown.value_or(dog.timeout);
    }

    void Answer(const FakeCall &call)
    {
        if (call.args.empty())
            return;
        const auto card = int32_t(call.args[0]);
        ModelWatchdog &dog = cards_[card];
        const Clock::duration length = call.name == "WDGReadStatus" ? dog.readLength
                                       : call.name == "WDGPet"      ? dog.petLength
                                                                    : Clock::duration{};
        clock_.Advance(length / 2);
        Settle(dog);
        const Clock::time_point now = clock_.now();
        if (call.name == "WDGSetTimeout") {
            dog.timeout = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double, std::milli>(call.args[1]));
        } else if (call.name == "WDGStart") {
            dog.running = true;
            Restart(dog);
            dog.starts.push_back(now);
        } else if (call.name == "WDGPet") {
            if (dog.running)
                Restart(dog);
            dog.pets.push_back(now);
        } else if (call.name == "WDGStop") {
            dog.running = dog.counting = false;
            dog.stops.push_back(now);
        } else if (call.name == "WDGReadStatus") {
            fake_.Card(card).statusCells = {dog.counting ? 1u : 0u};
            dog.reads.push_back(now);
        } else if (call.name == "WDGHandleIRQ") {
            dog.armed = true;
        } else if (call.name == "AbortRequest") {
            fake_.Card(card).abortStatus = dog.armed ? 0u : 4u;
            dog.armed = false;
            dog.aborts.push_back(now);
        }
        clock_.Advance(length - length / 2);
    }

    FakeCardLibrary &fake_;
    ManualClock &clock_;
    std::map<int32_t, ModelWatchdog> cards_;
};
