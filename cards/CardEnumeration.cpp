#include "cards/CardEnumeration.h"

#include "cards/CardNameDecoding.h"
#include "cards/travosk.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr uint32_t kIdNeedingInitA = 0x8080;
constexpr uint32_t kIdNeedingInitB = 0x8081;

// Room behind the name buffer the library is promised: a library that
// writes a byte or two too many must not reach the stack beyond it.
constexpr size_t kNameBufferSlack = 64;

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
    if (identity.id == kIdNeedingInitA || identity.id == kIdNeedingInitB)
        cards.WDGInit(card);

    std::array<char, TRAVOSK_NAME_CAPACITY + 1 + kNameBufferSlack> name{};
    int32_t length = TRAVOSK_NAME_CAPACITY;
    identity.status = cards.QueryCardName(card, &length, name.data());
    if (identity.status != 0) {
        identity.failedQuery = "QueryCardName";
        return identity;
    }
    identity.name = DecodeCardName(name.data(), length);
    return identity;
}

FoundCards EnumerateCards(CardLibrary &cards)
{
    FoundCards found;
    // A negative count is treated like zero: there is no card to list.
    found.reported = cards.GetNumCards();
    const int32_t count = std::min(found.reported, kMaxCardCount);
    if (count <= 0)
        return found;

    found.cards.reserve(size_t(count));
    for (int32_t card = 0; card < count; ++card) {
        CardIdentity identity = ReadCardIdentity(cards, card);
        if (identity.status != 0)
            found.cards.push_back({CardErrorLine(identity.status, card), false});
        else
            found.cards.push_back({std::move(identity.name), true});
    }
    return found;
}
