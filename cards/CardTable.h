#pragma once

#include "CardLibrary.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// One card's record: its log and the timing test's counter.
struct TCardData {
    QString LogText;       // only ever grows after start-up
    uint32_t PetCount = 0; // petting-phase ticks of the current timing test
};

// The card table, indexed by card index. Built by EnumerateCards; its length
// does not change until ReleaseCardData at program exit.
extern std::vector<TCardData> CardData;

// The starting log of every card whose name could be read.
extern const QString kCardHelpText;

// The most cards EnumerateCards lists, far more than a machine holds. A
// library reporting more (up to 2^31 - 1) gets its first kMaxCardCount cards
// listed, rather than a table and a list the size of its word. Not inline,
// so of internal linkage: the simulator defines its own constant of this
// name, and a program linking both must not merge the two.
inline constexpr int32_t kMaxCardCount = 256;

// Asks the library for the cards, builds CardData and returns the selector
// entry of each card in card order: its name, or an error line when the
// library could not describe it. An empty list means there is no card.
QStringList EnumerateCards(CardLibrary &cards);

// Appends the message and a blank line to the card's log, then tells the
// refresh hook (the main window), which redraws the view if the card is the
// selected one. An index outside the table is ignored.
void AppendCardLog(int32_t card, const QString &message);

// The main window's refresh for AppendCardLog; empty until a window sets it.
void SetCardLogRefreshHook(std::function<void(int32_t card)> hook);

void ReleaseCardData();

// "Error 5 getting data: Card 1"; the status in unsigned decimal.
QString CardErrorLine(uint32_t status, int32_t card);

// Card names arrive as single-byte Windows-1252 text.
QString DecodeCardName(const char *bytes, int32_t reportedLength);
