/*
 * Builds a map from device path to card number once, then takes each file through the same steps:
 * lock, read, parse, find the card by device, read its identity and status cell, judge. The first
 * step that fails decides the fate and ends that file's turn. Entries follow the order of `files`.
 * Judged and NoResult entries go out still holding the lock, while those kept have let it go.
 */
#include "reset/PendingRecords.h"

#include "cards/DeviceQuery.h"

#include <map>
#include <optional>
#include <utility>

std::vector<PendingRecord> JudgePendingRecords(CardLibrary &cards, int32_t cardCount,
                                               const std::vector<std::filesystem::path> &files,
                                               const BootInfo &now)
{
    std::map<std::string, int32_t> cardOfDevice;
    for (int32_t card = 0; card < cardCount; ++card) {
        const DeviceQuery device = QueryDevice(cards, card);
        // Where two cards report the same path, emplace keeps the lower number. A card whose query
        // fails is left out, so its record ends as KeptForLater.
        if (device.status == 0)
            cardOfDevice.emplace(device.path, card);
    }

    std::vector<PendingRecord> judged;
    for (const std::filesystem::path &path : files) {
        PendingRecord pending;
        pending.path = path;
        // Moves `pending` into the list, so a call must be the last use of it in its turn.
        // `reason` is a parameter by value, so verdict.reason is copied before the move.
        const auto done = [&](PendingRecord::Fate fate, std::string reason = {}) {
            pending.fate = fate;
            pending.reason = std::move(reason);
            judged.push_back(std::move(pending));
        };
        std::string error;
        switch (RecordFile::Open(path, pending.file, error)) {
        case RecordFile::Opening::Opened: break;
        case RecordFile::Opening::Missing: continue; // judged by another program meanwhile
        case RecordFile::Opening::InUse: done(PendingRecord::Fate::LeftAlone); continue;
        case RecordFile::Opening::Exists:
        case RecordFile::Opening::Failed: done(PendingRecord::Fate::Kept, error); continue;
        }
        std::string text;
        if (!pending.file.ReadAll(text, kMaxRecordBytes, error)) {
            done(PendingRecord::Fate::NoResult, error);
            continue;
        }
        const RecordReading reading = ParseRecord(text);
        if (!reading.record) {
            done(PendingRecord::Fate::NoResult, reading.message);
            continue;
        }
        const ResetRecord &record = *reading.record;
        pending.device = record.header.device;
        const auto found = cardOfDevice.find(record.header.device);
        if (found == cardOfDevice.end()) {
            // Unlocked here because the record stays on disk: a lock held on by the returned list
            // would make another program's Open report InUse.
            pending.file.Close();
            done(PendingRecord::Fate::KeptForLater,
                 "no card has the device " + record.header.device + " now");
            continue;
        }
        const int32_t card = found->second;
        pending.card = card;
        pending.identity = ReadCardIdentity(cards, card);
        if (pending.identity.status != 0) {
            pending.file.Close();
            done(PendingRecord::Fate::Kept,
                 "card " + std::to_string(card) + " (" + record.header.device +
                     ") cannot say whether it is the record's: " +
                     StatusReason(pending.identity.failedQuery, pending.identity.status));
            continue;
        }
        DeviceNow device{pending.identity.name, std::nullopt, {}};
        uint32_t cell = 0;
        const uint32_t status = cards.WDGReadStatus(card, &cell);
        // A failed read does not end the turn; JudgeReset gets the problem as text in place of the
        // cell.
        if (status == 0)
            device.statusCell = cell;
        else
            device.statusProblem = StatusReason("WDGReadStatus", status);
        pending.verdict = JudgeReset(record, now, device);
        if (pending.verdict.outcome == ResetOutcome::NoResult)
            done(PendingRecord::Fate::NoResult, pending.verdict.reason);
        else
            done(PendingRecord::Fate::Judged);
    }
    return judged;
}
