#pragma once

#include "cards/CardLibrary.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The most cards EnumerateCards lists, far more than a machine holds. A
// library reporting more (up to 2^31 - 1) gets its first kMaxCardCount cards
// listed, rather than a list the size of its word.
inline constexpr int32_t kMaxCardCount = 256;

// One listed card: its selector entry, and whether its name could be read.
struct FoundCard {
    std::string entry; // UTF-8: the card's name, or an error line (CardErrorLine)
    bool named = false;
};

// What EnumerateCards found: the cards in card order (empty: there is no
// card), and the count the library reported, which is above cards.size()
// when cards were left out.
struct FoundCards {
    std::vector<FoundCard> cards;
    int32_t reported = 0;

    bool LeftSomeOut() const { return reported > int32_t(cards.size()); }
};

// Asks the library for the cards and reads each one's identity, in card
// order; keeps nothing. A zero or negative count means there is no card.
FoundCards EnumerateCards(CardLibrary &cards);

// "Error 5 getting data: Card 1"; the status in unsigned decimal.
std::string CardErrorLine(uint32_t status, int32_t card);

// "The card library reports 300 cards; the first 256 are listed."
std::string CardsLeftOutLine(int32_t reported, int32_t listed);

// Card names arrive as single-byte text: on Windows in the system's ANSI code
// page, elsewhere taken as Windows-1252. Returns them as UTF-8.
std::string DecodeCardName(const char *bytes, int32_t reportedLength);

// One card as the card list reads it: its identifier, then WDGInit for the
// identifiers whose cards need it, then its name.
struct CardIdentity {
    uint32_t status = 0;          // 0, or the status of the query that failed
    std::string_view failedQuery; // "QueryCardID" or "QueryCardName" when status != 0
    uint32_t id = 0;              // valid unless QueryCardID failed
    std::string name;             // UTF-8; valid when status is 0
};

// Reads the card's identity; a failing QueryCardID leaves the name unasked.
CardIdentity ReadCardIdentity(CardLibrary &cards, int32_t card);
