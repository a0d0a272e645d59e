#pragma once

#include "cardcheck/CheckRun.h"
#include "cardcheck/CheckTable.h"
#include "cards/CardLibrary.h"
#include "reset/PendingRecords.h"
#include "reset/RecordFile.h"
#include "reset/ResetVerdict.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// --after-reset: the reset tests a restart ended, judged at the next boot.

struct AfterResetRun {
    // The watchdog check of each card whose record gave a result, by card.
    std::vector<CardReport> reports;
    // The records that gave none, why, and what became of each.
    std::vector<std::string> messages;
    bool withoutResult = false;
    // The records judged or unreadable, still locked: deleted once the
    // report has been written, kept should it not arrive.
    std::vector<RecordFile> done;
};

// Judges each record in `files` (RecordFiles): finds the card that has its
// device among the library's first `cardCount` (WDGQueryDevice, touching no
// other card), reads that card's name and status cell, and makes the
// verdict (JudgeReset). A record that another program holds is left alone;
// one whose device no card has now is kept for a later boot; any other that
// gives no result is said in `messages` and deleted with the judged ones.
AfterResetRun JudgeRecords(CardLibrary &cards, int32_t cardCount,
                           const std::vector<std::filesystem::path> &files, const BootInfo &now);

// The watchdog check's result of a verdict with a result: the delay, the
// expected time-out, the uncertainty, when the machine restarted (UTC) and
// whose restart it was.
CheckResult ResetCheckResult(const ResetVerdict &verdict);

// "2026-01-02T10:11:12.345Z"
std::string UtcTimeText(int64_t wallNs);
