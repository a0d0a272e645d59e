#pragma once

// The records a restart left, judged at the next boot: by the card check's
// --after-reset and by the window at its start.

#include "cards/CardEnumeration.h"
#include "cards/CardLibrary.h"
#include "reset/RecordFile.h"
#include "reset/ResetVerdict.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A record larger than this is not one a reset test wrote.
inline constexpr size_t kMaxRecordBytes = 64u << 20;

// One record as this boot finds it.
struct PendingRecord {
    enum class Fate {
        Judged,       // a verdict with a result for `card`; delete once reported
        NoResult,     // unreadable, or judged without a result (`reason`); delete
        Kept,         // it could not be judged now (`reason`); kept
        KeptForLater, // no card has its device now (its driver not loaded yet, say); kept
        LeftAlone,    // another program writes or judges it now
    };

    std::filesystem::path path;
    Fate fate = Fate::NoResult;
    std::string reason;    // why there is no result
    int32_t card = -1;     // the card that has the record's device now, where one has
    std::string device;    // the record's device, where it could be read
    CardIdentity identity; // Judged: the card's identity now
    ResetVerdict verdict;  // Judged
    // Judged and NoResult: the record, still locked, so that nobody else
    // judges it; deleted once the result has been reported.
    RecordFile file;
};

// Judges each record in `files` (RecordFiles): finds the card that has its
// device among the library's first `cardCount` (WDGQueryDevice, touching no
// other card), reads that card's name and status cell, and makes the
// verdict (JudgeReset). A record deleted meanwhile is left out.
std::vector<PendingRecord> JudgePendingRecords(CardLibrary &cards, int32_t cardCount,
                                               const std::vector<std::filesystem::path> &files,
                                               const BootInfo &now);
