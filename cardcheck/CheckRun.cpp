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

std::vector<ListedCard> ReadCards(CardLibrary &cards, const std::vector<int32_t> &indices)
{
    std::vector<ListedCard> listed;
    listed.reserve(indices.size());
    for (const int32_t index : indices)
        listed.push_back({index, ReadCardIdentity(cards, index)});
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

} // namespace

std::vector<CardReport> RunChecks(CardLibrary &cards, Clock &clock, const std::vector<ListedCard> &listed,
                                  const CheckSettings &settings, const RunHooks &hooks)
{
    CardGuard guard(cards);
    const auto stopRequested = [&hooks] { return hooks.stopRequested && hooks.stopRequested(); };
    const auto selected = [&settings](CheckId check) { return settings.Selected(check); };

    std::vector<Slots> slots(listed.size());
    for (size_t i = 0; i < listed.size() && !stopRequested(); ++i) {
        const int32_t card = listed[i].index;
        if (selected(CheckId::Identity))
            Slot(slots[i], CheckId::Identity) = IdentityResult(listed[i].identity);
        if (selected(CheckId::Temperature))
            Slot(slots[i], CheckId::Temperature) = CheckTemperature(cards, card, settings.temperatures);
        if (selected(CheckId::Status))
            Slot(slots[i], CheckId::Status) = CheckStatus(cards, card);
        if (selected(CheckId::Inputs))
            Slot(slots[i], CheckId::Inputs) = CheckInputs(cards, card);
        if (selected(CheckId::Loopback))
            Slot(slots[i], CheckId::Loopback) = CheckLoopback(cards, card, guard, clock);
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
        scheduler.Run(stopRequested);
    }

    std::vector<CardReport> reports;
    reports.reserve(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        if (runs[i].watchdog) {
            Slot(slots[i], CheckId::Watchdog) = runs[i].watchdog->WatchdogResult();
            Slot(slots[i], CheckId::Irq) = runs[i].watchdog->IrqResult();
        }
        if (runs[i].sound)
            Slot(slots[i], CheckId::Sound) = runs[i].sound->Result();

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
