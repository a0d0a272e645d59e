#pragma once

// What a stop request needs to know about the run, kept so that a signal
// handler, or a console control handler on a thread of its own, can read and
// describe it at any moment: lock-free atomics and fixed-size buffers only,
// no allocation, no lock, no stdio. The program's thread writes, the handler
// reads.

#include "cards/CardLibrary.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

// What the checks leave on a card that must not outlast the program.
// Undone in this order: a running watchdog first, since on a real card its
// time-out may reset the machine.
enum class CardEffect {
    WatchdogRunning, // undone with WDGStop
    IrqWaitArmed,    // undone with AbortRequest
    SoundOn,         // undone with the "OFF (ALL)" command
    OutputsSet,      // undone by writing 0 to the outputs
};
inline constexpr size_t kCardEffectCount = 4;

// "the watchdog", "the IRQ wait", ...: the effect as the messages name it.
std::string_view EffectText(CardEffect effect);

// Text built in a buffer of fixed size, for a signal handler; what does not
// fit is cut and ends in "...".
class FixedText {
public:
    static constexpr size_t kCapacity = 8192;

    void Append(std::string_view text);
    void AppendNumber(int64_t value);
    // "12.3 s", rounded down to tenths.
    void AppendSeconds(std::chrono::nanoseconds duration);
    std::string_view View() const { return {buffer_.data(), size_}; }

private:
    std::array<char, kCapacity> buffer_{};
    size_t size_ = 0;
    bool cut_ = false;
};

// Nanoseconds on the steady clock, the clock the handler reads too.
using SteadyNanoseconds = std::chrono::nanoseconds;
SteadyNanoseconds SteadyNow();

// The effects the run has caused and not (successfully) undone, per card,
// the card call it is waiting for, and whether its clean-up has begun.
class OutstandingWork {
public:
    // Cards with an effect held at once; beyond them the description says
    // "and other cards".
    static constexpr size_t kCardSlots = 1024;

    OutstandingWork();
    OutstandingWork(const OutstandingWork &) = delete;
    OutstandingWork &operator=(const OutstandingWork &) = delete;

    void Hold(int32_t card, CardEffect effect);
    void Release(int32_t card, CardEffect effect);
    bool Holds(int32_t card, CardEffect effect) const;
    bool HoldsAny() const;

    struct Call {
        bool outstanding = false;
        uint32_t number = 0; // counts the calls, so that one call is told apart from the next
        CardOperation operation = CardOperation::GetNumCards;
        int32_t card = -1; // -1 for GetNumCards
        SteadyNanoseconds since{};
    };
    void CallBegins(CardOperation operation, int32_t card, SteadyNanoseconds now);
    void CallEnds();
    Call CurrentCall() const;

    // From here on the program only undoes what it started and ends.
    void CleanUpStarting() { cleanUp_.store(true); }
    bool CleanUpStarted() const { return cleanUp_.load(); }

    // "the watchdog of cards 0, 1; the IRQ wait of card 1", or
    // "nothing it started" when nothing is held.
    void DescribeHeld(FixedText &text) const;
    // "may still be running: " and then as DescribeHeld, for a program that
    // ends with effects held.
    void DescribeStillRunning(FixedText &text) const;
    // "WDGPet on card 1, called 12.3 s ago"
    static void DescribeCall(const Call &call, SteadyNanoseconds now, FixedText &text);

private:
    struct Slot {
        std::atomic<int32_t> card{-1}; // -1: free
        std::atomic<uint8_t> effects{0};
    };
    Slot *Find(int32_t card) const;

    std::array<Slot, kCardSlots> slots_;
    std::atomic<bool> overflow_{false};
    std::atomic<uint64_t> call_{0}; // number << 40 | (operation + 1) << 32 | card; 0: none
    std::atomic<int64_t> callSince_{0};
    std::atomic<uint32_t> calls_{0};
    std::atomic<bool> cleanUp_{false};
};

// Sets the card call `work` is waiting for while the call runs.
class OutstandingCall {
public:
    OutstandingCall(OutstandingWork &work, CardOperation operation, int32_t card) : work_(work)
    {
        work_.CallBegins(operation, card, SteadyNow());
    }
    ~OutstandingCall() { work_.CallEnds(); }
    OutstandingCall(const OutstandingCall &) = delete;
    OutstandingCall &operator=(const OutstandingCall &) = delete;

private:
    OutstandingWork &work_;
};
