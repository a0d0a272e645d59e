/*
 * Builds the table of card records and the matching selector entries, then keeps the logs that
 * grow while the program runs. EnumerateCards sizes the table first and reads each card through
 * ReadCardIdentity, which hands the raw name to DecodeCardName. Later messages go through
 * AppendCardLog, which finds the record with CardRecord and then calls the refresh hook. Table and
 * hook are shared state without a lock here, so callers on several threads must arrange their own
 * order.
 */
#include "cards/CardTable.h"

#include "cards/CardNameDecoding.h"
#include "cards/travosk.h"

#include <algorithm>
#include <array>
#include <cstring>

std::vector<TCardData> CardData;

const std::string_view kCardHelpText =
    "TRAVOSK provides special functions for watchdog cards.\r\n\r\n"
    "Click \"Handle Watchdog IRQ\" to handle the next IRQ for the card selected above with the "
    "selected action.\r\n\r\n"
    "You can also click \"Test Watchdog Timing\" to set the watchdog timer, pet it a few times, "
    "then let it time out, \"Read Temp\" to read the temperature(if installed), \"Read Status\" "
    "to read the card's status byte, \"Read Digital In\" to start/stop reading the card's "
    "various digital inputs, or \"Write Digital Out\" to write to the card's various digital "
    "outputs.\r\n\r\n";

namespace {

constexpr uint32_t kIdNeedingInitA = 0x8080;
constexpr uint32_t kIdNeedingInitB = 0x8081;
constexpr std::string_view kMessageEnd = "\r\n\r\n";

// Room behind the name buffer the library is promised: a library that
// writes a byte or two too many must not reach the stack beyond it.
constexpr size_t kNameBufferSlack = 64;

std::function<void(int32_t)> &RefreshHook()
{
    // Built on first use, so the hook can be set even while other static objects are still being
    // constructed.
    static std::function<void(int32_t)> hook;
    return hook;
}

} // namespace

std::string CardErrorLine(uint32_t status, int32_t card)
{
    return "Error " + std::to_string(status) + " getting data: Card " + std::to_string(card);
}

std::string CardsLeftOutLine(int32_t reported, int32_t listed)
{
    return "The card library reports " + std::to_string(reported) + " cards; the first " +
           std::to_string(listed) + " are listed.";
}

std::string DecodeCardName(const char *bytes, int32_t reportedLength)
{
    // The length is the library's word; the buffer is ours. Never read past
    // its 256 characters, and stop at a terminating zero the library wrote
    // inside the reported length rather than show what lies behind it.
    const int32_t length = std::clamp<int32_t>(reportedLength, 0, TRAVOSK_NAME_CAPACITY);
    const auto *end = static_cast<const char *>(std::memchr(bytes, '\0', size_t(length)));
    const size_t size = end ? size_t(end - bytes) : size_t(length);

    return Utf8FromCardNameBytes(std::string_view(bytes, size));
}

CardIdentity ReadCardIdentity(CardLibrary &cards, int32_t card)
{
    CardIdentity identity;
    identity.status = cards.QueryCardID(card, &identity.id);
    if (identity.status != 0) {
        identity.failedQuery = "QueryCardID";
        return identity;
    }
    // WDGInit must come between the two queries, because these cards need it before the name is
    // asked for. Its result does not affect the identity.
    if (identity.id == kIdNeedingInitA || identity.id == kIdNeedingInitB)
        cards.WDGInit(card);

    std::array<char, TRAVOSK_NAME_CAPACITY + 1 + kNameBufferSlack> name{};
    // In and out: the capacity goes in, and the library may replace it with the name's length,
    // which DecodeCardName then bounds.
    int32_t length = TRAVOSK_NAME_CAPACITY;
    identity.status = cards.QueryCardName(card, &length, name.data());
    if (identity.status != 0) {
        identity.failedQuery = "QueryCardName";
        return identity;
    }
    identity.name = DecodeCardName(name.data(), length);
    return identity;
}

std::vector<std::string> EnumerateCards(CardLibrary &cards)
{
    // Cleared before the count is known, so a repeated call that finds no card leaves no old
    // records behind.
    CardData.clear();
    // A negative count is treated like zero: there is no card to list.
    const int32_t reported = cards.GetNumCards();
    const int32_t count = std::min(reported, kMaxCardCount);
    if (count <= 0)
        return {};

    // One record per listed card, including those that fail below, so that table index, selector
    // position and card number stay equal.
    CardData.resize(size_t(count));
    std::vector<std::string> entries;
    entries.reserve(size_t(count));
    for (int32_t card = 0; card < count; ++card) {
        CardIdentity identity = ReadCardIdentity(cards, card);
        if (identity.status != 0) {
            // The failed card keeps its place in the list; its record stays with an empty log, to
            // which messages can still be appended.
            entries.push_back(CardErrorLine(identity.status, card));
            continue;
        }
        entries.push_back(std::move(identity.name));
        CardData[size_t(card)].LogText = kCardHelpText;
    }
    // With 300 reported, count is 256 and the note is added. The early return above ensures that a
    // first record exists, though its log may hold nothing else if that card failed.
    if (reported > count) {
        CardData.front().LogText += CardsLeftOutLine(reported, count);
        CardData.front().LogText += kMessageEnd;
    }
    return entries;
}

TCardData *CardRecord(int32_t card)
{
    if (card < 0 || size_t(card) >= CardData.size())
        return nullptr;
    return &CardData[size_t(card)];
}

void AppendCardLog(int32_t card, std::string_view message)
{
    TCardData *record = CardRecord(card);
    if (!record)
        return;
    record->LogText += message;
    record->LogText += kMessageEnd;
    // Called after the text is in place, so a hook that reads the log sees the new message.
    if (RefreshHook())
        RefreshHook()(card);
}

void SetCardLogRefreshHook(std::function<void(int32_t card)> hook)
{
    RefreshHook() = std::move(hook);
}

void ReleaseCardData()
{
    // From here CardRecord returns null for every index, so a late AppendCardLog does nothing.
    CardData.clear();
    CardData.shrink_to_fit();
}

void AbortEveryIrqWait(CardLibrary &cards)
{
    // Uses the library's count and not the table, so it also works after ReleaseCardData. A
    // negative count skips the loop.
    const int32_t count = std::min(cards.GetNumCards(), kMaxCardCount);
    for (int32_t card = 0; card < count; ++card)
        cards.AbortRequest(card);
}
