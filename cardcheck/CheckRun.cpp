/*
 * Runs the selected checks on the listed cards and gathers one report for each card. Results
 * collect in slots, one per card and check: identity and quick checks fill theirs directly, while
 * the watchdog and sound runs work interleaved on a shared scheduler and hand theirs over at the
 * end. Effects on the cards go through one guard, which undoes what is left before the reports are
 * built, so that a failed undo can still turn a check into a failure. A slot that is still empty
 * by then is reported as interrupted, which is how a stop request shows in the reports.
 */
#include "cardcheck/CheckRun.h"

#include "cardcheck/CardGuard.h"
#include "cardcheck/Scheduler.h"
#include "cardcheck/TimedChecks.h"

#include <algorithm>
#include <memory>
#include <optional>

CardCount CountCards(CardLibrary &cards)
{
    const int32_t reported = cards.GetNumCards();
    // Keeps the library's own answer beside the usable count: -1 reported gives 0 listed, and a
    // count above kMaxCardCount is cut to it.
    return {reported, std::clamp(reported, 0, kMaxCardCount)};
}

std::vector<ListedCard> ReadCards(CardLibrary &cards, const std::vector<int32_t> &indices,
                                  const std::function<bool()> &stopRequested)
{
    std::vector<ListedCard> listed;
    listed.reserve(indices.size());
    for (const int32_t index : indices) {
        // An empty function means that nobody can ask for a stop; calling it would throw, hence
        // the test first.
        if (stopRequested && stopRequested())
            break;
        CardIdentity identity = ReadCardIdentity(cards, index);
        listed.push_back({index, std::move(identity), QueryDevice(cards, index)});
    }
    return listed;
}

namespace {

using Slots = std::array<std::optional<CheckResult>, kChecks.size()>;

// The slot is empty until the check has given a result; ReportOf relies on that to tell which
// checks were cut short.
std::optional<CheckResult> &Slot(Slots &slots, CheckId check)
{
    return slots[static_cast<size_t>(check)];
}

// A null pointer means that the run was not started on this card: not selected, skipped, or
// stopped before its turn.
struct CardRuns {
    std::unique_ptr<WatchdogRun> watchdog;
    std::unique_ptr<SoundRun> sound;
};

// The check that caused an effect, or the one reported in its place: the
// watchdog check also runs for the irq check alone.
CheckId CheckOfEffect(CardEffect effect, const CheckSettings &settings)
{
    switch (effect) {
    case CardEffect::WatchdogRunning:
        return settings.Selected(CheckId::Watchdog) ? CheckId::Watchdog : CheckId::Irq;
    case CardEffect::IrqWaitArmed: return CheckId::Irq;
    case CardEffect::SoundOn: return CheckId::Sound;
    case CardEffect::OutputsSet: return CheckId::Loopback;
    }
    return CheckId::Watchdog;
}

// A failed undo fails its check, saying what may remain; where the check
// already gave the failing call's answer, only what may remain is added.
void AddUndoFailure(std::optional<CheckResult> &result, CheckId check, const UndoFailure &failure)
{
    // The effect was still held when its check ended without a result, so the check starts out as
    // interrupted and the undo's reason is added to that.
    if (!result)
        result = CheckResult::Failed(check, std::string(kInterruptedReason));
    std::string &reason = result->reason;
    const std::string consequence(UndoFailureConsequence(failure.effect));
    // Looks for the text first so that nothing is said twice. A reason of "WDGStop answered status
    // 7" gains only "; its watchdog may still be running", while an empty one gets both parts.
    if (reason.find(failure.reason) == std::string::npos)
        reason += (reason.empty() ? "" : "; ") + failure.reason;
    if (reason.find(consequence) == std::string::npos)
        reason += "; " + consequence;
    // Set whatever the verdict was before: a check that passed fails too if its effect may remain.
    result->verdict = Verdict::Fail;
}

// One run of the checks, in its steps. The guard undoes whatever the run
// left, however it ends.
class CheckRunner {
public:
    // Keeps references to the cards, settings and hooks, so these must outlive the runner. The
    // slots and runs are sized here and share their positions with the listed cards.
    CheckRunner(CardLibrary &cards, Clock &clock, const std::vector<ListedCard> &listed,
                const CheckSettings &settings, const RunHooks &hooks)
        : cards_(cards), clock_(clock), listed_(listed), settings_(settings), hooks_(hooks),
          guard_(cards, hooks.work), slots_(listed.size()), runs_(listed.size()), scheduler_(clock)
    {}

    // The identities as read when the cards were listed.
    void IdentityChecks();
    // Card by card, a stop looked for before each: a slow card takes seconds per call.
    void QuickChecks();
    // The watchdog, irq and sound checks of all cards at once, on the scheduler.
    void TimedChecks();
    // Undoes what a stop or a failed call left, then gathers the results, so
    // that a failing undo is among them.
    std::vector<CardReport> Results();

private:
    bool StopRequested() const { return hooks_.stopRequested && hooks_.stopRequested(); }
    bool Selected(CheckId check) const { return settings_.Selected(check); }
    // The IRQ check needs the watchdog's time-out: it runs the watchdog
    // check whether or not that is reported.
    bool WatchdogRuns() const { return Selected(CheckId::Watchdog) || Selected(CheckId::Irq); }
    // Why the reset test of this card does not run; nothing when it does.
    std::optional<std::string> ResetTestNotRun(const ListedCard &card) const;
    // The reset test restarts the machine: nothing else may be under way.
    bool ResetTestAlone() const;
    void SkipWatchdog(size_t i, const std::string &reason);
    void StartTimedChecks(const WatchdogPlan &plan);
    size_t TimedChecksRunning() const;
    void ShowProgress(Clock::duration expected);
    void TellUndoFailures();
    CardReport ReportOf(size_t i);

    CardLibrary &cards_;
    Clock &clock_;
    const std::vector<ListedCard> &listed_;
    const CheckSettings &settings_;
    const RunHooks &hooks_;
    // Declared before the runs and the scheduler, so it is destroyed after them: on an exception
    // they are gone by the time its destructor undoes what is still held.
    CardGuard guard_;
    std::vector<Slots> slots_; // by position in listed_
    std::vector<CardRuns> runs_;
    DeadlineScheduler scheduler_;
    // How many of the guard's failures the hook has been told, so that each is passed on once.
    size_t failuresTold_ = 0;
    std::function<void()> progressTick_; // schedules itself while timed checks run
};

void CheckRunner::IdentityChecks()
{
    if (!Selected(CheckId::Identity))
        return;
    for (size_t i = 0; i < listed_.size(); ++i)
        Slot(slots_[i], CheckId::Identity) = IdentityResult(listed_[i].identity);
}

void CheckRunner::QuickChecks()
{
    for (size_t i = 0; i < listed_.size() && !StopRequested(); ++i) {
        const int32_t card = listed_[i].index;
        // Looks for a stop again before each check, not just before each card. A check passed over
        // here leaves its slot empty.
        const auto runs = [&](CheckId check) { return Selected(check) && !StopRequested(); };
        if (runs(CheckId::Temperature))
            Slot(slots_[i], CheckId::Temperature) = CheckTemperature(cards_, card, settings_.temperatures);
        if (runs(CheckId::Status))
            Slot(slots_[i], CheckId::Status) = CheckStatus(cards_, card);
        if (runs(CheckId::Inputs))
            Slot(slots_[i], CheckId::Inputs) = CheckInputs(cards_, card);
        if (runs(CheckId::Loopback))
            Slot(slots_[i], CheckId::Loopback) = CheckLoopback(cards_, card, guard_, clock_);
        // The loopback check works with the guard and may have added failures; they are told now,
        // not after the remaining cards.
        TellUndoFailures();
    }
}

bool CheckRunner::ResetTestAlone() const
{
    // Two listed cards rule the reset test out even when only the watchdog is selected, because
    // the restart would cut off the other card.
    if (listed_.size() != 1)
        return false;
    // The irq check may come along because it is part of the same watchdog run.
    for (const CheckInfo &check : kChecks)
        if (Selected(check.id) && check.id != CheckId::Watchdog && check.id != CheckId::Irq)
            return false;
    return true;
}

std::optional<std::string> CheckRunner::ResetTestNotRun(const ListedCard &card) const
{
    const DeviceQuery &device = card.device;
    const std::string alone = "--card " + std::to_string(card.index) + " --only watchdog --allow-reset";
    // Comes before the allowReset test, so the option cannot override a failed device query:
    // without an answer it is not known what a time-out would do.
    if (device.status != 0)
        return "not run: " + StatusReason("WDGQueryDevice", device.status) +
               ", so this watchdog may restart the machine";
    if (!settings_.allowReset)
        return "not run: a time-out of this watchdog (" + device.path +
               ") restarts the machine; the reset test runs with " + alone;
    if (!ResetTestAlone())
        return "not run: the reset test restarts the machine, which would cut this run's other checks "
               "short; run it alone with " +
               alone;
    return std::nullopt;
}

void CheckRunner::SkipWatchdog(size_t i, const std::string &reason)
{
    // The irq check has no run of its own, so it is skipped for the same reason as the watchdog
    // check.
    for (const CheckId check : {CheckId::Watchdog, CheckId::Irq})
        if (Selected(check))
            Slot(slots_[i], check) = CheckResult::Skipped(check, reason);
}

void CheckRunner::StartTimedChecks(const WatchdogPlan &plan)
{
    // Starts the runs one after another without waiting for any to end; their further steps come
    // from the scheduler.
    for (size_t i = 0; i < listed_.size(); ++i) {
        const ListedCard &card = listed_[i];
        if (WatchdogRuns() && card.device.RestartsMachine()) {
            if (const std::optional<std::string> reason = ResetTestNotRun(card)) {
                SkipWatchdog(i, *reason);
            } else {
                // WARNING: this restarts the machine.
                ResetTestPlan reset{card.device.path, card.device.flags, card.identity.name, settings_.reset,
                                    hooks_.notice};
                runs_[i].watchdog = std::make_unique<WatchdogRun>(cards_, guard_, scheduler_, card.index,
                                                                  plan, std::move(reset));
                runs_[i].watchdog->Start();
            }
        } else if (WatchdogRuns()) {
            runs_[i].watchdog = std::make_unique<WatchdogRun>(cards_, guard_, scheduler_, card.index, plan);
            runs_[i].watchdog->Start();
        }
        // Independent of the branches above: a card whose watchdog check is skipped still gets its
        // sound check.
        if (Selected(CheckId::Sound)) {
            runs_[i].sound = std::make_unique<SoundRun>(cards_, guard_, scheduler_, listed_[i].index);
            runs_[i].sound->Start();
        }
    }
}

size_t CheckRunner::TimedChecksRunning() const
{
    size_t count = 0;
    // Each run adds 0 or 1, so a card with both under way counts as 2. The irq check shares the
    // watchdog's run and is not counted separately.
    for (const CardRuns &run : runs_)
        count += (run.watchdog && !run.watchdog->Finished()) + (run.sound && !run.sound->Finished());
    return count;
}

void CheckRunner::ShowProgress(Clock::duration expected)
{
    // Taken once, after the starts, and kept as the total: with 4 runs of which 1 has ended, the
    // hook gets 3 running of 4.
    const size_t total = TimedChecksRunning();
    if (!hooks_.progress || total == 0)
        return;
    const Clock::time_point began = clock_.now();
    progressTick_ = [this, began, expected, total] {
        const size_t now = TimedChecksRunning();
        // Returning without a new deadline ends the chain of ticks once the last run has finished.
        if (now == 0)
            return;
        hooks_.progress({clock_.now() - began, expected, now, total});
        scheduler_.At(clock_.now() + hooks_.progressInterval, progressTick_);
    };
    // The first tick comes at once, so progress shows before the first interval has passed.
    progressTick_();
}

void CheckRunner::TimedChecks()
{
    // Nothing is started after a stop, so the slots of these checks stay empty and are reported as
    // interrupted.
    if (StopRequested())
        return;
    WatchdogPlan plan;
    plan.tolerancePercent = settings_.tolerancePercent;
    plan.armIrq = Selected(CheckId::Irq);
    StartTimedChecks(plan);
    // The watchdog plan sets the expected length when a watchdog is to run; with the sound check
    // alone it is the siren's length.
    ShowProgress(WatchdogRuns() ? plan.Expected() : Clock::duration(kSirenLength));
    scheduler_.Run([this] {
        TellUndoFailures();
        return StopRequested();
    });
}

void CheckRunner::TellUndoFailures()
{
    // The count moves on even without a hook. It goes up only after the hook has returned, so a
    // failure whose hook throws is not counted as told.
    for (; failuresTold_ < guard_.Failures().size(); ++failuresTold_)
        if (hooks_.undoFailed)
            hooks_.undoFailed(guard_.Failures()[failuresTold_]);
}

CardReport CheckRunner::ReportOf(size_t i)
{
    Slots &slots = slots_[i];
    // A skipped card has no run here, so the results that SkipWatchdog put in its slots stand.
    if (runs_[i].watchdog) {
        // Both are fetched even if only one is selected; the loop over kChecks below drops the
        // other.
        Slot(slots, CheckId::Watchdog) = runs_[i].watchdog->WatchdogResult();
        Slot(slots, CheckId::Irq) = runs_[i].watchdog->IrqResult();
    }
    if (runs_[i].sound)
        Slot(slots, CheckId::Sound) = runs_[i].sound->Result();

    // Must follow the fetching of the results above, which would otherwise overwrite what a failed
    // undo adds. Failures name the card by its index, not by its position in the list.
    for (const UndoFailure &failure : guard_.Failures()) {
        if (failure.card != listed_[i].index)
            continue;
        const CheckId check = CheckOfEffect(failure.effect, settings_);
        AddUndoFailure(Slot(slots, check), check, failure);
    }

    CardReport report{listed_[i].index, listed_[i].identity, {}};
    for (const CheckInfo &check : kChecks) {
        if (!Selected(check.id))
            continue;
        std::optional<CheckResult> &result = Slot(slots, check.id);
        // Moves the result out of its slot, so a card's report can be built only once.
        report.results.push_back(result ? std::move(*result)
                                        : CheckResult::Failed(check.id, std::string(kInterruptedReason)));
    }
    return report;
}

std::vector<CardReport> CheckRunner::Results()
{
    // Has to come before the reports: ReportOf reads the guard's failures, and an undo that ran
    // later would be missing from them.
    guard_.UndoAll();
    TellUndoFailures();
    // Their watchdogs stopped, the reset tests a stop cut short leave no
    // record to judge.
    for (const CardRuns &run : runs_)
        if (run.watchdog && !run.watchdog->Finished())
            run.watchdog->Abandon(std::string(kInterruptedReason));
    std::vector<CardReport> reports;
    reports.reserve(listed_.size());
    for (size_t i = 0; i < listed_.size(); ++i)
        reports.push_back(ReportOf(i));
    return reports;
}

} // namespace

std::vector<CardReport> RunChecks(CardLibrary &cards, Clock &clock, const std::vector<ListedCard> &listed,
                                  const CheckSettings &settings, const RunHooks &hooks)
{
    // If a step throws, the runner's destructor still undoes the recorded effects through its
    // guard.
    CheckRunner run(cards, clock, listed, settings, hooks);
    run.IdentityChecks();
    // Finished before a timed run starts, so these calls, which may take seconds on a slow card,
    // do not hold up the scheduler's deadlines.
    run.QuickChecks();
    run.TimedChecks();
    return run.Results();
}
