#include "cardcheck/AfterReset.h"

#include "reset/TimeOutJudgement.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

namespace {

Figure TimeFigure(std::string name, int64_t wallNs)
{
    return {std::move(name), UtcTimeText(wallNs), double(wallNs) / 1e9, "s"};
}

} // namespace

std::string UtcTimeText(int64_t wallNs)
{
    using namespace std::chrono;
    const sys_time<nanoseconds> moment{nanoseconds(wallNs)};
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{floor<milliseconds>(moment - day)};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()), int(time.subseconds().count()));
    return text;
}

CheckResult ResetCheckResult(const ResetVerdict &verdict)
{
    std::vector<Figure> figures;
    if (verdict.span) {
        figures.push_back(MillisecondsFigure("delay", verdict.span->Middle()));
        figures.push_back(
            {"expected",
             MillisecondsText(verdict.timeoutMs) + " ± " + Decimal(verdict.tolerancePercent) + " %",
             verdict.timeoutMs, "ms"});
        figures.push_back(MillisecondsFigure("uncertainty", verdict.span->Uncertainty(), "± "));
        figures.push_back(TimeFigure("restarted after", verdict.restartFromWallNs));
        figures.push_back(TimeFigure("restarted before", verdict.restartUntilWallNs));
    }
    figures.push_back({"restart cause", verdict.cause, std::nullopt, {}});
    switch (verdict.outcome) {
    case ResetOutcome::Pass: return CheckResult::Passed(CheckId::Watchdog, std::move(figures));
    case ResetOutcome::Fail:
        return CheckResult::Failed(CheckId::Watchdog, verdict.reason, std::move(figures));
    case ResetOutcome::Inconclusive:
    case ResetOutcome::NoResult: break;
    }
    return CheckResult::Inconclusive(CheckId::Watchdog, verdict.reason, std::move(figures));
}

AfterResetRun JudgeRecords(CardLibrary &cards, int32_t cardCount,
                           const std::vector<std::filesystem::path> &files, const BootInfo &now)
{
    AfterResetRun run;
    std::map<std::string, int32_t> cardOfDevice;
    for (int32_t card = 0; card < cardCount; ++card) {
        const DeviceQuery device = QueryDevice(cards, card);
        if (device.status == 0)
            cardOfDevice.emplace(device.path, card);
    }
    const auto noResult = [&run](const std::filesystem::path &file, const std::string &why,
                                 std::string_view fate) {
        run.messages.push_back(file.string() + ": " + why + "; no result, " + std::string(fate));
        run.withoutResult = true;
    };

    for (const std::filesystem::path &path : files) {
        RecordFile file;
        std::string error;
        switch (RecordFile::Open(path, file, error)) {
        case RecordFile::Opening::Opened: break;
        case RecordFile::Opening::Missing: continue; // judged by another program meanwhile
        case RecordFile::Opening::InUse:
            run.messages.push_back(path.string() + ": a reset test is writing it now; left alone");
            continue;
        case RecordFile::Opening::Exists:
        case RecordFile::Opening::Failed: noResult(path, error, "the record is kept"); continue;
        }
        std::string text;
        if (!file.ReadAll(text, kMaxRecordBytes, error)) {
            noResult(path, error, "the record is deleted");
            run.done.push_back(std::move(file));
            continue;
        }
        const RecordReading reading = ParseRecord(text);
        if (!reading.record) {
            noResult(path, reading.message, "the record is deleted");
            run.done.push_back(std::move(file));
            continue;
        }
        const ResetRecord &record = *reading.record;
        const auto found = cardOfDevice.find(record.header.device);
        if (found == cardOfDevice.end()) {
            noResult(path, "no card has the device " + record.header.device + " now",
                     "the record is kept for a later --after-reset");
            continue;
        }
        const int32_t card = found->second;
        const CardIdentity identity = ReadCardIdentity(cards, card);
        if (identity.status != 0) {
            noResult(path,
                     "card " + std::to_string(card) + " (" + record.header.device +
                         ") cannot say whether it is the record's: " +
                         StatusReason(identity.failedQuery, identity.status),
                     "the record is kept");
            continue;
        }
        DeviceNow device{identity.name, std::nullopt, {}};
        uint32_t cell = 0;
        const uint32_t status = cards.WDGReadStatus(card, &cell);
        if (status == 0)
            device.statusCell = cell;
        else
            device.statusProblem = StatusReason("WDGReadStatus", status);
        const ResetVerdict verdict = JudgeReset(record, now, device);
        if (verdict.outcome == ResetOutcome::NoResult)
            noResult(path, verdict.reason, "the record is deleted");
        else
            run.reports.push_back({card, identity, {ResetCheckResult(verdict)}});
        run.done.push_back(std::move(file));
    }
    std::sort(run.reports.begin(), run.reports.end(),
              [](const CardReport &one, const CardReport &other) { return one.index < other.index; });
    return run;
}
