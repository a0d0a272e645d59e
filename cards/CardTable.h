#pragma once

#include "cards/CardLibrary.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One card's record: its log and the timing test's counter.
struct TCardData {
    std::string LogText;   // UTF-8; only ever grows after start-up
    uint32_t PetCount = 0; // petting-phase ticks of the current timing test
};

// The card table, indexed by card index. Built by EnumerateCards; its length
// does not change until ReleaseCardData at program exit.
extern std::vector<TCardData> CardData;

// The starting log of every card whose name could be read.
extern const std::string_view kCardHelpText;

// The most cards EnumerateCards lists, far more than a machine holds. A
// library reporting more (up to 2^31 - 1) gets its first kMaxCardCount cards
// listed, rather than a table and a list the size of its word.
inline constexpr int32_t kMaxCardCount = 256;

// Asks the library for the cards, builds CardData and returns the selector
// entry of each card in card order: its name, or an error line when the
// library could not describe it. An empty list means there is no card. When
// the library reports more cards than are listed, the first card's log says so.
std::vector<std::string> EnumerateCards(CardLibrary &cards);

// The card's record, or null for an index the table does not hold (the
// library's numbering is its own; the table is not ours to grow).
TCardData *CardRecord(int32_t card);

// Appends the message and a blank line to the card's log, then tells the
// refresh hook (the main window), which redraws the view if the card is the
// selected one. An index outside the table is ignored.
void AppendCardLog(int32_t card, std::string_view message);

// The main window's refresh for AppendCardLog; empty until a window sets it.
void SetCardLogRefreshHook(std::function<void(int32_t card)> hook);

void ReleaseCardData();

// Asks the library for the count again (it may have changed since start-up)
// and aborts the pending IRQ wait of every card, in order, results ignored.
// Bounded like the card list, so a wild count cannot stall the close.
void AbortEveryIrqWait(CardLibrary &cards);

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
