#include "cardcheck/TimedChecks.h"

#include "io/VendorCommands.h"
#include "watchdog/IrqAction.h"

#include <cmath>

namespace {

constexpr const VendorCommand &kSirenQuiet = VolumeCommand("Siren Quiet");

// Milliseconds to one decimal, as the reports show them.
std::string MillisecondsText(double ms)
{
    return Decimal(std::round(ms * 10.0) / 10.0) + " ms";
}

Figure MillisecondsFigure(std::string name, double ms)
{
    const double rounded = std::round(ms * 10.0) / 10.0;
    return {std::move(name), MillisecondsText(rounded), rounded, "ms"};
}

} // namespace

Clock::duration WatchdogPlan::Expected() const
{
    return petInterval * pets +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(timeoutMs)) +
           (armIrq ? irqGrace : Clock::duration::zero());
}

WatchdogRun::WatchdogRun(CardLibrary &cards, CardGuard &guard, DeadlineScheduler &scheduler, int32_t card,
                         const WatchdogPlan &plan)
    : cards_(cards), guard_(guard), scheduler_(scheduler), clock_(scheduler.clock()), card_(card), plan_(plan)
{}

Clock::time_point WatchdogRun::CallMoment(Clock::time_point before)
{
    // The card acts somewhere inside the call: take its middle.
    return before + (clock_.now() - before) / 2;
}

void WatchdogRun::Start()
{
    double timeout = plan_.timeoutMs;
    uint32_t status = cards_.WDGSetTimeout(card_, &timeout);
    if (status != 0)
        return EndWithoutTimeOut(StatusReason("WDGSetTimeout", status) + " for " +
                                 MillisecondsText(plan_.timeoutMs));
    double resetDuration = plan_.resetDurationS;
    status = cards_.WDGSetResetDuration(card_, &resetDuration);
    if (status != 0)
        return EndWithoutTimeOut(StatusReason("WDGSetResetDuration", status) + " for " +
                                 Decimal(plan_.resetDurationS) + " s");

    guard_.Record(card_, CardEffect::WatchdogRunning);
    const Clock::time_point before = clock_.now();
    status = cards_.WDGStart(card_);
    start_ = lastPet_ = CallMoment(before);
    if (status != 0)
        return EndWithoutTimeOut(StatusReason("WDGStart", status));

    if (plan_.armIrq) {
        // Action 0 restarts nothing and leaves the watchdog enabled.
        // WARNING: the other restart actions restart a real machine.
        guard_.Record(card_, CardEffect::IrqWaitArmed);
        status = cards_.WDGHandleIRQ(card_, kIrqNoRestart);
        if (status != 0)
            irq_ = CheckResult::Failed(CheckId::Irq, StatusReason("WDGHandleIRQ", status));
    }
    scheduler_.At(start_ + plan_.petInterval, [this] { PetTick(1); });
}

std::optional<bool> WatchdogRun::ReadCounting(const std::string &when, Clock::time_point &moment)
{
    uint32_t cell = 0;
    const Clock::time_point before = clock_.now();
    const uint32_t status = cards_.WDGReadStatus(card_, &cell);
    moment = CallMoment(before);
    if (status != 0) {
        EndWithoutTimeOut(StatusReason("WDGReadStatus", status) + " " + when);
        return std::nullopt;
    }
    return CountingCell(cell);
}

void WatchdogRun::PetTick(uint32_t pet)
{
    const std::string before = "before pet " + std::to_string(pet) + " of " + std::to_string(plan_.pets);
    Clock::time_point moment;
    const std::optional<bool> counting = ReadCounting(before, moment);
    if (!counting)
        return;
    if (!*counting) {
        watchdog_ =
            CheckResult::Failed(CheckId::Watchdog, "timed out early: not counting " + before + ", " +
                                                       MillisecondsText(Milliseconds(moment - lastPet_)) +
                                                       " after the " + (pet == 1 ? "start" : "last pet"));
        return TimedOut();
    }

    const Clock::time_point petStart = clock_.now();
    const uint32_t status = cards_.WDGPet(card_);
    lastPet_ = CallMoment(petStart);
    if (status != 0)
        return EndWithoutTimeOut(StatusReason("WDGPet", status) + " for pet " + std::to_string(pet));

    if (pet < plan_.pets) {
        // On the start's beat, so that a late tick does not delay the others.
        scheduler_.At(start_ + plan_.petInterval * (pet + 1), [this, pet] { PetTick(pet + 1); });
        return;
    }
    lastCounting_ = lastPet_;
    // Half a poll off the pet's beat: a time-out of whole poll intervals then
    // falls between two reads rather than on one.
    nextPoll_ = lastPet_ + plan_.pollInterval / 2;
    scheduler_.At(nextPoll_, [this] { Poll(); });
}

void WatchdogRun::Poll()
{
    Clock::time_point moment;
    const std::optional<bool> counting = ReadCounting("while waiting for the time-out", moment);
    if (!counting)
        return;
    const double limitMs = plan_.waitLimit * plan_.timeoutMs;
    if (*counting) {
        lastCounting_ = moment;
        if (Milliseconds(moment - lastPet_) >= limitMs)
            return EndWithoutTimeOut("did not time out within " + MillisecondsText(limitMs) +
                                     " after the last pet (time-out set to " +
                                     MillisecondsText(plan_.timeoutMs) + ")");
        // On the pet's beat; a poll that fell behind is not made up for.
        nextPoll_ = std::max(nextPoll_ + plan_.pollInterval, clock_.now());
        scheduler_.At(nextPoll_, [this] { Poll(); });
        return;
    }

    const double delayMs = Milliseconds(lastCounting_ + (moment - lastCounting_) / 2 - lastPet_);
    const double allowedMs = plan_.timeoutMs * plan_.tolerancePercent / 100.0;
    const double lowMs = plan_.timeoutMs - allowedMs;
    const double highMs = plan_.timeoutMs + allowedMs;
    std::vector<Figure> figures{
        MillisecondsFigure("delay", delayMs),
        {"expected", MillisecondsText(plan_.timeoutMs) + " ± " + Decimal(plan_.tolerancePercent) + " %",
         plan_.timeoutMs, "ms"},
        MillisecondsFigure("resolution", Milliseconds(moment - lastCounting_) / 2),
    };
    if (delayMs < lowMs || delayMs > highMs)
        watchdog_ = CheckResult::Failed(CheckId::Watchdog,
                                        (delayMs < lowMs ? "too early: timed out " : "too late: timed out ") +
                                            MillisecondsText(delayMs) + " after the last pet, " +
                                            (delayMs < lowMs ? "allowed from " + MillisecondsText(lowMs)
                                                             : "allowed up to " + MillisecondsText(highMs)),
                                        std::move(figures));
    else
        watchdog_ = CheckResult::Passed(CheckId::Watchdog, std::move(figures));
    TimedOut();
}

void WatchdogRun::TimedOut()
{
    if (guard_.Holds(card_, CardEffect::IrqWaitArmed) && !irq_) {
        scheduler_.At(clock_.now() + plan_.irqGrace, [this] { JudgeIrq(); });
        return;
    }
    Finish();
}

void WatchdogRun::JudgeIrq()
{
    const uint32_t status = guard_.Undo(card_, CardEffect::IrqWaitArmed);
    if (status != 0)
        irq_ = CheckResult::Passed(CheckId::Irq, {{"AbortRequest",
                                                   "status " + std::to_string(status) + " (no wait pending)",
                                                   double(status),
                                                   {}}});
    else
        irq_ = CheckResult::Failed(CheckId::Irq,
                                   "the time-out raised no IRQ: AbortRequest ended a wait that was "
                                   "still pending");
    Finish();
}

void WatchdogRun::EndWithoutTimeOut(std::string reason)
{
    // Stopped before anything else: on a real card a time-out may reset the machine.
    if (guard_.Holds(card_, CardEffect::WatchdogRunning))
        guard_.Undo(card_, CardEffect::WatchdogRunning);
    watchdog_ = CheckResult::Failed(CheckId::Watchdog, std::move(reason));
    if (!irq_)
        irq_ = CheckResult::Skipped(CheckId::Irq, "no time-out to raise the IRQ: the watchdog check failed");
    Finish();
}

void WatchdogRun::Finish()
{
    if (guard_.Holds(card_, CardEffect::WatchdogRunning))
        guard_.Undo(card_, CardEffect::WatchdogRunning);
    if (guard_.Holds(card_, CardEffect::IrqWaitArmed))
        guard_.Undo(card_, CardEffect::IrqWaitArmed);
    if (!irq_ && !plan_.armIrq)
        irq_ = CheckResult::Skipped(CheckId::Irq, "not asked for");
    finished_ = true;
}

CheckResult WatchdogRun::WatchdogResult() const
{
    return finished_ && watchdog_ ? *watchdog_
                                  : CheckResult::Failed(CheckId::Watchdog, std::string(kInterruptedReason));
}

CheckResult WatchdogRun::IrqResult() const
{
    return finished_ && irq_ ? *irq_ : CheckResult::Failed(CheckId::Irq, std::string(kInterruptedReason));
}

SoundRun::SoundRun(CardLibrary &cards, CardGuard &guard, DeadlineScheduler &scheduler, int32_t card)
    : cards_(cards), guard_(guard), scheduler_(scheduler), card_(card)
{}

void SoundRun::Start()
{
    guard_.Record(card_, CardEffect::SoundOn);
    const uint32_t status = SendVendorCommand(cards_, card_, kSirenQuiet);
    if (status != 0)
        return Stop(std::string(kSirenQuiet.caption) + ": " + StatusReason("GenericVendorWrite", status));
    scheduler_.At(scheduler_.clock().now() + kSirenLength, [this] { Stop({}); });
}

void SoundRun::Stop(std::string reason)
{
    const uint32_t status = guard_.Undo(card_, CardEffect::SoundOn);
    if (reason.empty() && status != 0)
        reason = std::string(kSoundOffCommand.caption) + ": " + StatusReason("GenericVendorWrite", status);
    result_ = reason.empty() ? CheckResult::Passed(CheckId::Sound)
                             : CheckResult::Failed(CheckId::Sound, std::move(reason));
    finished_ = true;
}

CheckResult SoundRun::Result() const
{
    return finished_ && result_ ? *result_
                                : CheckResult::Failed(CheckId::Sound, std::string(kInterruptedReason));
}
