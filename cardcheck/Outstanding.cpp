/*
 * Records what the run has left on the cards and which card call it is waiting in, and puts both
 * into words. The program's thread writes through Hold, Release, CallBegins and CallEnds; a
 * handler reads through HoldsAny, CurrentCall and the Describe methods, which append to a
 * FixedText the caller owns. The two sides share nothing but atomics, so the order of the stores
 * decides what a reader sees in the middle of an update.
 */
#include "cardcheck/Outstanding.h"

// Everything here may run in a signal handler: no allocation, no locks, no
// library call beyond lock-free atomics.

namespace {

// In the order of CardEffect, whose value is the index in EffectText; a new effect needs its text
// at the same place.
constexpr std::array<std::string_view, kCardEffectCount> kEffectTexts = {"the watchdog", "the IRQ wait",
                                                                         "the sound", "the outputs"};

// One bit per effect in a slot's mask: WatchdogRunning is 1, OutputsSet is 8. The uint8_t has room
// for eight effects.
constexpr uint8_t Bit(CardEffect effect)
{
    return uint8_t(1u << static_cast<unsigned>(effect));
}

constexpr uint64_t kCardMask = 0xFFFF'FFFFu;

} // namespace

static_assert(std::atomic<int64_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free &&
                  std::atomic<int32_t>::is_always_lock_free && std::atomic<uint8_t>::is_always_lock_free,
              "a signal handler may only read lock-free atomics");

std::string_view EffectText(CardEffect effect)
{
    return kEffectTexts[static_cast<size_t>(effect)];
}

void FixedText::Append(std::string_view text)
{
    constexpr std::string_view kCut = "...";
    for (const char c : text) {
        if (cut_)
            return;
        // Three places stay reserved for the dots: the 8189th character still fits, the next one
        // is replaced by "...", which fills the buffer to exactly 8192. From then on cut_ drops
        // further text.
        if (size_ + kCut.size() >= kCapacity) {
            for (const char dot : kCut)
                buffer_[size_++] = dot;
            cut_ = true;
            return;
        }
        buffer_[size_++] = c;
    }
}

void FixedText::AppendNumber(int64_t value)
{
    char digits[24];
    size_t count = 0;
    const bool negative = value < 0;
    // In unsigned arithmetic, so that the lowest value has a magnitude too.
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    // The digits come out lowest first and are appended in reverse; the do loop gives 0 its one
    // digit.
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        Append("-");
    while (count > 0)
        Append(std::string_view(&digits[--count], 1));
}

void FixedText::AppendSeconds(std::chrono::nanoseconds duration)
{
    // 12,390 ms make 123 tenths, shown as "12.3 s".
    const int64_t tenths = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count() / 100;
    AppendNumber(tenths / 10);
    Append(".");
    AppendNumber(tenths < 0 ? -(tenths % 10) : tenths % 10);
    Append(" s");
}

SteadyNanoseconds SteadyNow()
{
    return std::chrono::duration_cast<SteadyNanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

OutstandingWork::OutstandingWork() = default;

// Looking for -1 finds the first free slot, which is how Hold takes a new one.
OutstandingWork::Slot *OutstandingWork::Find(int32_t card) const
{
    for (const Slot &slot : slots_)
        if (slot.card.load() == card)
            return const_cast<Slot *>(&slot);
    return nullptr;
}

void OutstandingWork::Hold(int32_t card, CardEffect effect)
{
    Slot *slot = Find(card);
    if (!slot) {
        // The card is set before the effect, so that a reader never sees an
        // effect on the wrong card.
        slot = Find(-1);
        if (!slot) {
            // No slot is left to name the card, so only the fact is kept. Nothing resets it:
            // HoldsAny stays true from here on.
            overflow_.store(true);
            return;
        }
        slot->card.store(card);
    }
    slot->effects.fetch_or(Bit(effect));
}

void OutstandingWork::Release(int32_t card, CardEffect effect)
{
    // The slot keeps its card even when no effect is left, so a later Hold for that card finds it
    // again.
    if (Slot *slot = Find(card))
        slot->effects.fetch_and(uint8_t(~Bit(effect)));
}

bool OutstandingWork::Holds(int32_t card, CardEffect effect) const
{
    const Slot *slot = Find(card);
    return slot && (slot->effects.load() & Bit(effect)) != 0;
}

bool OutstandingWork::HoldsAny() const
{
    if (overflow_.load())
        return true;
    for (const Slot &slot : slots_)
        if (slot.card.load() >= 0 && slot.effects.load() != 0)
            return true;
    return false;
}

void OutstandingWork::CallBegins(CardOperation operation, int32_t card, SteadyNanoseconds now)
{
    const uint32_t number = (calls_.fetch_add(1) + 1) & 0xFF'FFFFu;
    // Stored before call_, so that a reader who finds the new call also finds its start time.
    callSince_.store(now.count());
    // The call goes into one word so that number, operation and card change together. Call 1 of
    // operation 0 on card 1 is 0x101'0000'0001; the 1 added to the operation keeps the word from
    // being 0, which means no call.
    call_.store(uint64_t(number) << 40 | (uint64_t(operation) + 1) << 32 |
                (uint64_t(uint32_t(card)) & kCardMask));
}

void OutstandingWork::CallEnds()
{
    call_.store(0);
}

OutstandingWork::Call OutstandingWork::CurrentCall() const
{
    const uint64_t packed = call_.load();
    Call call;
    if (packed == 0)
        return call;
    call.outstanding = true;
    call.number = uint32_t(packed >> 40);
    call.operation = static_cast<CardOperation>(((packed >> 32) & 0xFF) - 1);
    call.card = int32_t(uint32_t(packed & kCardMask));
    call.since = SteadyNanoseconds(callSince_.load());
    return call;
}

void OutstandingWork::DescribeHeld(FixedText &text) const
{
    bool any = false;
    for (size_t e = 0; e < kCardEffectCount; ++e) {
        const CardEffect effect = static_cast<CardEffect>(e);
        const auto holds = [effect](const Slot &slot) {
            return slot.card.load() >= 0 && (slot.effects.load() & Bit(effect)) != 0;
        };
        // Counted ahead of the listing, because "card" or "cards" comes before the first number.
        size_t holding = 0;
        for (const Slot &slot : slots_)
            holding += holds(slot);
        size_t cards = 0;
        for (const Slot &slot : slots_) {
            const int32_t card = slot.card.load();
            if (!holds(slot))
                continue;
            if (cards == 0) {
                text.Append(any ? "; " : "");
                text.Append(EffectText(effect));
                text.Append(holding == 1 ? " of card " : " of cards ");
            } else {
                text.Append(", ");
            }
            text.AppendNumber(card);
            ++cards;
            any = true;
        }
    }
    if (overflow_.load()) {
        text.Append(any ? "; and what it started on further cards" : "what it started on the cards");
        any = true;
    }
    if (!any)
        text.Append("nothing it started");
}

void OutstandingWork::DescribeStillRunning(FixedText &text) const
{
    text.Append("may still be running: ");
    DescribeHeld(text);
}

void OutstandingWork::DescribeCall(const Call &call, SteadyNanoseconds now, FixedText &text)
{
    text.Append(kCardOperationNames[static_cast<size_t>(call.operation)]);
    if (call.card >= 0) {
        text.Append(" on card ");
        text.AppendNumber(call.card);
    }
    text.Append(", called ");
    text.AppendSeconds(now - call.since);
    text.Append(" ago");
}
