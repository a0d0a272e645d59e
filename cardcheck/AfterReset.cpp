/*
 * Turns the records that reset tests left behind into card reports once the machine has restarted.
 * JudgeRecords takes the records with their fates from JudgePendingRecords and passes each judged
 * verdict through ResetCheckResult, which builds the figures and picks the check's verdict.
 * Records that are finished with move into the run's done list, still open for the caller to
 * delete later; the others leave only a message.
 */
#include "cardcheck/AfterReset.h"

#include "reset/TimeOutJudgement.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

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
    // Floors instead of truncating, so that a moment before 1970 still gets a time of day that is
    // not negative: -1 ns gives 1969-12-31 and 23:59:59.999.
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{floor<milliseconds>(moment - day)};
    // The text takes 24 characters and the terminator. An int64_t of nanoseconds reaches only from
    // 1677 to 2262, so the year stays at four digits.
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()), int(time.subseconds().count()));
    return text;
}

CheckResult ResetCheckResult(const ResetVerdict &verdict)
{
    std::vector<Figure> figures;
    // Without a span there is no measured delay to show, and the restart cause is the only figure.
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
    // Both leave the switch for the return below, which keeps the reason and the figures.
    case ResetOutcome::Inconclusive:
    case ResetOutcome::NoResult: break;
    }
    return CheckResult::Inconclusive(CheckId::Watchdog, verdict.reason, std::move(figures));
}

AfterResetRun JudgeRecords(CardLibrary &cards, int32_t cardCount,
                           const std::vector<std::filesystem::path> &files, const BootInfo &now)
{
    AfterResetRun run;
    for (PendingRecord &pending : JudgePendingRecords(cards, cardCount, files, now)) {
        // Also marks the whole run as lacking a result. LeftAlone does not go through here, so a
        // record still being written adds a message without setting that flag.
        const auto noResult = [&](std::string_view fate) {
            run.messages.push_back(pending.path.string() + ": " + pending.reason + "; no result, " +
                                   std::string(fate));
            run.withoutResult = true;
        };
        switch (pending.fate) {
        case PendingRecord::Fate::Judged:
            run.reports.push_back({pending.card, pending.identity, {ResetCheckResult(pending.verdict)}});
            // Moved out of the pending record, which ends with this loop, so that the file stays
            // held until the caller has dealt with the report.
            run.done.push_back(std::move(pending.file));
            break;
        case PendingRecord::Fate::NoResult:
            noResult("the record is deleted");
            run.done.push_back(std::move(pending.file));
            break;
        case PendingRecord::Fate::Kept: noResult("the record is kept"); break;
        case PendingRecord::Fate::KeptForLater:
            noResult("the record is kept for a later --after-reset");
            break;
        case PendingRecord::Fate::LeftAlone:
            run.messages.push_back(pending.path.string() + ": a reset test is writing it now; left alone");
            break;
        }
    }
    std::sort(run.reports.begin(), run.reports.end(),
              [](const CardReport &one, const CardReport &other) { return one.index < other.index; });
    return run;
}
