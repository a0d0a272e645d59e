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
    return {reported, std::clamp(reported, 0, kMaxCardCount)};
}

std::vector<ListedCard> ReadCards(CardLibrary &cards, const std::vector<int32_t> &indices,
                                  const std::function<bool()> &stopRequested)
{
    std::vector<ListedCard> listed;
    listed.reserve(indices.size());
    for (const int32_t index : indices) {
        if (stopRequested && stopRequested())
            break;
        listed.push_back({index, ReadCardIdentity(cards, index)});
    }
    return listed;
}

namespace {

using Slots = std::array<std::optional<CheckResult>, kChecks.size()>;

std::optional<CheckResult> &Slot(Slots &slots, CheckId check)
{
    return slots[static_cast<size_t>(check)];
}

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
    if (!result)
        result = CheckResult::Failed(check, std::string(kInterruptedReason));
    std::string &reason = result->reason;
    const std::string consequence(UndoFailureConsequence(failure.effect));
    if (reason.find(failure.reason) == std::string::npos)
        reason += (reason.empty() ? "" : "; ") + failure.reason;
    if (reason.find(consequence) == std::string::npos)
        reason += "; " + consequence;
    result->verdict = Verdict::Fail;
}

} // namespace

std::vector<CardReport> RunChecks(CardLibrary &cards, Clock &clock, const std::vector<ListedCard> &listed,
                                  const CheckSettings &settings, const RunHooks &hooks)
{
    CardGuard guard(cards, hooks.work);
    const auto stopRequested = [&hooks] { return hooks.stopRequested && hooks.stopRequested(); };
    const auto selected = [&settings](CheckId check) { return settings.Selected(check); };

    std::vector<Slots> slots(listed.size());
    for (size_t i = 0; i < listed.size(); ++i)
        if (selected(CheckId::Identity))
            Slot(slots[i], CheckId::Identity) = IdentityResult(listed[i].identity);
    size_t failuresTold = 0;
    const auto tellUndoFailures = [&] {
        for (; failuresTold < guard.Failures().size(); ++failuresTold)
            if (hooks.undoFailed)
                hooks.undoFailed(guard.Failures()[failuresTold]);
    };
    for (size_t i = 0; i < listed.size() && !stopRequested(); ++i) {
        const int32_t card = listed[i].index;
        // A stop is looked for before each check: a slow card takes seconds per call.
        const auto runs = [&](CheckId check) { return selected(check) && !stopRequested(); };
        if (runs(CheckId::Temperature))
            Slot(slots[i], CheckId::Temperature) = CheckTemperature(cards, card, settings.temperatures);
        if (runs(CheckId::Status))
            Slot(slots[i], CheckId::Status) = CheckStatus(cards, card);
        if (runs(CheckId::Inputs))
            Slot(slots[i], CheckId::Inputs) = CheckInputs(cards, card);
        if (runs(CheckId::Loopback))
            Slot(slots[i], CheckId::Loopback) = CheckLoopback(cards, card, guard, clock);
        tellUndoFailures();
    }

    // The IRQ check needs the watchdog's time-out: it runs the watchdog
    // check whether or not that is reported.
    WatchdogPlan plan;
    plan.tolerancePercent = settings.tolerancePercent;
    plan.armIrq = selected(CheckId::Irq);
    const bool watchdogRuns = selected(CheckId::Watchdog) || selected(CheckId::Irq);
    DeadlineScheduler scheduler(clock);
    std::vector<CardRuns> runs(listed.size());
    if (!stopRequested()) {
        for (size_t i = 0; i < listed.size(); ++i) {
            if (watchdogRuns) {
                runs[i].watchdog =
                    std::make_unique<WatchdogRun>(cards, guard, scheduler, listed[i].index, plan);
                runs[i].watchdog->Start();
            }
            if (selected(CheckId::Sound)) {
                runs[i].sound = std::make_unique<SoundRun>(cards, guard, scheduler, listed[i].index);
                runs[i].sound->Start();
            }
        }

        const auto running = [&runs] {
            size_t count = 0;
            for (const CardRuns &run : runs)
                count += (run.watchdog && !run.watchdog->Finished()) + (run.sound && !run.sound->Finished());
            return count;
        };
        const size_t total = running();
        const Clock::time_point began = clock.now();
        const Clock::duration expected = watchdogRuns ? plan.Expected() : Clock::duration(kSirenLength);
        std::function<void()> progressTick = [&] {
            const size_t now = running();
            if (now == 0)
                return;
            hooks.progress({clock.now() - began, expected, now, total});
            scheduler.At(clock.now() + hooks.progressInterval, progressTick);
        };
        if (hooks.progress && total > 0)
            progressTick();
        const std::function<bool()> stopOrTell = [&] {
            tellUndoFailures();
            return stopRequested();
        };
        scheduler.Run(stopOrTell);
    }
    // What a stop or a failed call left, before the results are gathered, so
    // that a failing undo is among them.
    guard.UndoAll();
    tellUndoFailures();

    std::vector<CardReport> reports;
    reports.reserve(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        if (runs[i].watchdog) {
            Slot(slots[i], CheckId::Watchdog) = runs[i].watchdog->WatchdogResult();
            Slot(slots[i], CheckId::Irq) = runs[i].watchdog->IrqResult();
        }
        if (runs[i].sound)
            Slot(slots[i], CheckId::Sound) = runs[i].sound->Result();

        for (const UndoFailure &failure : guard.Failures()) {
            if (failure.card != listed[i].index)
                continue;
            const CheckId check = CheckOfEffect(failure.effect, settings);
            AddUndoFailure(Slot(slots[i], check), check, failure);
        }

        CardReport report{listed[i].index, listed[i].identity, {}};
        for (const CheckInfo &check : kChecks) {
            if (!selected(check.id))
                continue;
            std::optional<CheckResult> &result = Slot(slots[i], check.id);
            report.results.push_back(result ? std::move(*result)
                                            : CheckResult::Failed(check.id, std::string(kInterruptedReason)));
        }
        reports.push_back(std::move(report));
    }
    return reports;
}
