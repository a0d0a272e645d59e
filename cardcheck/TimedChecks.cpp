/*
 * Runs a card's watchdog, IRQ and sound checks as chains of short steps on a DeadlineScheduler,
 * where a step schedules the one after it. WatchdogRun starts the watchdog, pets it on a fixed
 * beat, then polls until it stops counting and judges the span in which that happened; with a
 * reset plan it keeps a record on file and waits for the machine to restart instead. SoundRun
 * starts a sound and stops it after a set time. An effect on the card is entered in the CardGuard
 * before the call that causes it, and undone through the guard. A result read before its run has
 * finished is a failure with the interrupted reason.
 */
#include "cardcheck/TimedChecks.h"

#include "io/VendorCommands.h"
#include "reset/RecordFile.h"
#include "watchdog/IrqAction.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const VendorCommand &kSirenQuiet = VolumeCommand("Siren Quiet");

// While the reset test waits for the restart, it looks this often whether
// the record is still being written.
constexpr std::chrono::milliseconds kRecordWatchInterval{100};

std::chrono::nanoseconds SinceClockEpoch(Clock::time_point moment)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch());
}

Clock::duration FromMilliseconds(double ms)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
}

} // namespace

// The pets on their beat, one full countdown after the last of them, and the wait for the IRQ if
// one is armed. Five pets 200 ms apart, a time-out of 2000 ms and a grace of 500 ms make 1000 +
// 2000 + 500 = 3500 ms.
Clock::duration WatchdogPlan::Expected() const
{
    return petInterval * pets +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(timeoutMs)) +
           (armIrq ? irqGrace : Clock::duration::zero());
}

// Polling places the time-out no more finely than one poll interval, here as a share of the
// time-out: 10 ms against 2000 ms is 0.5 %. The plan's time-out must not be zero.
double FinestTolerancePercent(const WatchdogPlan &plan)
{
    return Milliseconds(plan.pollInterval) / plan.timeoutMs * 100.0;
}

// Keeps references to the library, the guard and the scheduler, and the scheduled steps capture
// `this`: all of them must outlive the last step, and the run must not move. The clock is the
// scheduler's own, so that due times and measured call times can be compared.
WatchdogRun::WatchdogRun(CardLibrary &cards, CardGuard &guard, DeadlineScheduler &scheduler, int32_t card,
                         const WatchdogPlan &plan, std::optional<ResetTestPlan> reset)
    : cards_(cards), guard_(guard), scheduler_(scheduler), clock_(scheduler.clock()), card_(card),
      plan_(plan), reset_(std::move(reset))
{
    if (reset_)
        plan_.armIrq = false; // nothing to see after the restart
}

std::string WatchdogRun::Device() const
{
    return reset_ ? reset_->device : std::string();
}

// Sets the card up in a fixed order: time-out, reset duration, record, start, IRQ wait, first
// status read. A step that fails ends the run there and then, and the functions that end it undo
// what the guard holds by that time.
void WatchdogRun::Start()
{
    // Outside a reset test the value written back is ignored, and the card is measured against the
    // time-out that was asked for.
    double timeout = plan_.timeoutMs;
    uint32_t status = cards_.WDGSetTimeout(card_, &timeout);
    if (IsNotSupported(status))
        return EndNotSupported("WDGSetTimeout");
    if (status != 0)
        return EndWithoutTimeOut(DeviceStatusReason("WDGSetTimeout", status, Device()) + " for " +
                                 MillisecondsText(plan_.timeoutMs));
    // A driver counts whole seconds within its limits: the library writes
    // back the time-out it will ask for.
    if (reset_ && std::isfinite(timeout) && timeout > 0.0)
        plan_.timeoutMs = timeout;
    double resetDuration = plan_.resetDurationS;
    status = cards_.WDGSetResetDuration(card_, &resetDuration);
    // A watchdog without a reset duration of its own times out all the same.
    if (status != 0 && !IsNotSupported(status))
        return EndWithoutTimeOut(StatusReason("WDGSetResetDuration", status) + " for " +
                                 Decimal(plan_.resetDurationS) + " s");

    // The record exists before the watchdog can restart the machine.
    if (reset_ && !OpenRecord())
        return;
    // Entered before the call, so that a clean-up arriving in the middle of the start still finds
    // a watchdog to stop.
    guard_.Record(card_, CardEffect::WatchdogRunning);
    // The start counts as the first pet, since the countdown begins within it. The beat is fixed
    // here and does not move again: all pets are due at multiples of the interval from this
    // moment.
    lastPet_.begin = beat_ = clock_.now();
    status = cards_.WDGStart(card_);
    lastPet_.end = clock_.now();
    if (status != 0)
        return EndWithoutTimeOut(DeviceStatusReason("WDGStart", status, Device()));
    if (reset_ && !ArmReset())
        return;

    if (plan_.armIrq) {
        // Action 0 restarts nothing and leaves the watchdog enabled.
        // WARNING: the other restart actions restart a real machine.
        guard_.Record(card_, CardEffect::IrqWaitArmed);
        status = cards_.WDGHandleIRQ(card_, kIrqNoRestart);
        if (IsNotSupported(status)) {
            // There is no wait to abort, so the entry is dropped without a call. After any other
            // error it stays, and Finish aborts whatever wait may have been left.
            guard_.Forget(card_, CardEffect::IrqWaitArmed);
            irq_ = CheckResult::Skipped(CheckId::Irq, NotSupportedReason("WDGHandleIRQ"));
        } else if (status != 0) {
            irq_ = CheckResult::Failed(CheckId::Irq, StatusReason("WDGHandleIRQ", status));
        }
    }

    // Only a watchdog seen counting can be seen timing out: a status bit that
    // never rises is no time-out.
    Call read;
    const std::optional<bool> counting = ReadCounting("after WDGStart", read);
    if (!counting)
        return;
    if (!*counting)
        return EndWithoutTimeOut("the status shows the watchdog not counting after WDGStart");
    // Gives SpanTo a lower bound for a time-out that comes before the first pet.
    lastCounting_ = read;
    countingSeen_ = true;
    // A pet tick is a read and a pet; a pet is taken to be no quicker than
    // the start or a read.
    scheduler_.Expect(card_, read.Length() + std::max(read.Length(), lastPet_.Length()));
    AtPetDue(1);
}

// With pets 200 ms apart and a last read of 30 ms, the tick for pet 3 is set for 570 ms after the
// beat's start, so that the pet itself goes out near 600. After a read of 150 ms the lead is held
// at 100 ms.
void WatchdogRun::AtPetDue(uint32_t pet)
{
    // Early by the last read's length, so that the read before the pet does
    // not make it late; never by more than half an interval.
    const Clock::duration early = std::min(lastRead_, Clock::duration(plan_.petInterval / 2));
    scheduler_.At(
        beat_ + plan_.petInterval * pet - early, [this, pet] { PetTick(pet); }, card_,
        DeadlineScheduler::Urgency::Urgent);
}

void WatchdogRun::AtPoll()
{
    // Reads near the expected time-out decide the measurement; they go
    // before a slower card's calls.
    const double margin = std::max(plan_.AllowedMs(), Milliseconds(kReportedPetLateness));
    // For a time-out of 2000 ms with 100 ms allowed either way and a margin of 100 ms, reads from
    // 1800 to 2200 ms after the last pet are urgent.
    const double after = Milliseconds(nextPoll_ - lastPet_.begin);
    const bool near = after >= plan_.timeoutMs - plan_.AllowedMs() - margin &&
                      after <= plan_.timeoutMs + plan_.AllowedMs() + margin;
    scheduler_.At(
        nextPoll_, [this] { Poll(); }, card_,
        near ? DeadlineScheduler::Urgency::Urgent : DeadlineScheduler::Urgency::Normal);
}

// Notes when the call began and ended, and leaves its length for AtPetDue to plan with. An empty
// answer means that the run has already been ended with the reason, so the caller must return
// without touching the card again.
std::optional<bool> WatchdogRun::ReadCounting(const std::string &when, Call &read)
{
    uint32_t cell = 0;
    read.begin = clock_.now();
    const uint32_t status = cards_.WDGReadStatus(card_, &cell);
    read.end = clock_.now();
    lastRead_ = read.Length();
    if (status != 0) {
        EndWithoutTimeOut(StatusReason("WDGReadStatus", status) + " " + when);
        return std::nullopt;
    }
    return CountingCell(cell);
}

TimeOutSpan WatchdogRun::SpanTo(const Call &read) const
{
    // The countdown restarted somewhere inside the pet's call, and the
    // status was sampled somewhere inside each read.
    const double low = countingSeen_ ? Milliseconds(lastCounting_.begin - lastPet_.end) : 0.0;
    // Pet from 0 to 2 ms, last counting read begun at 1990, this read ended at 2003: the delay
    // lies between 1988 and 2003 ms. Without a counting read since the pet, the time-out may have
    // come at once, and the lower bound is 0.
    return {std::max(0.0, low), Milliseconds(read.end - lastPet_.begin)};
}

// Names what made the span wider than polling alone would, for a time-out that could not be
// judged. Empty if the calls and the gap between the reads kept to the poll interval's limits
// below.
std::string WatchdogRun::Widening(const Call &read) const
{
    std::string why;
    const auto add = [&why](const std::string &part) { why += (why.empty() ? "" : ", ") + part; };
    // Without a read since the last pet, lastCounting_ belongs to an earlier countdown and must
    // not be blamed.
    const Clock::duration longestRead =
        countingSeen_ ? std::max(read.Length(), lastCounting_.Length()) : read.Length();
    if (longestRead > plan_.pollInterval)
        add("status reads took " + MillisecondsText(Milliseconds(longestRead)));
    if (countingSeen_ && read.begin - lastCounting_.end > 2 * plan_.pollInterval)
        add("the reads around the time-out were " +
            MillisecondsText(Milliseconds(read.begin - lastCounting_.end)) + " apart");
    if (lastPet_.Length() > plan_.pollInterval)
        add("the last pet took " + MillisecondsText(Milliseconds(lastPet_.Length())));
    return why;
}

// The expected value on its own, for a restart that never came and so has no measured delay;
// Figures puts it beside the measured ones.
std::vector<Figure> WatchdogRun::ExpectedFigure() const
{
    return {{"expected", MillisecondsText(plan_.timeoutMs) + " ± " + Decimal(plan_.tolerancePercent) + " %",
             plan_.timeoutMs, "ms"}};
}

std::vector<Figure> WatchdogRun::Figures(const TimeOutSpan &span) const
{
    std::vector<Figure> figures{
        MillisecondsFigure("delay", span.Middle()),
        ExpectedFigure().front(),
        MillisecondsFigure("uncertainty", span.Uncertainty(), "± "),
    };
    if (latestPet_ > kReportedPetLateness)
        figures.push_back(MillisecondsFigure("latest pet late by", Milliseconds(latestPet_)));
    return figures;
}

// Reads the status before it pets, because a pet reloads the counter and would hide a time-out
// that had already come. After the last pet, control passes to the polling or, in a reset test, to
// the wait for the restart.
void WatchdogRun::PetTick(uint32_t pet)
{
    const std::string before = "before pet " + std::to_string(pet) + " of " + std::to_string(plan_.pets);
    const Clock::time_point due = beat_ + plan_.petInterval * pet;
    Call read;
    const std::optional<bool> counting = ReadCounting(before, read);
    if (!counting)
        return;
    const double lowMs = plan_.timeoutMs - plan_.AllowedMs();
    if (!*counting) {
        const TimeOutSpan span = SpanTo(read);
        const std::string after = pet == 1 ? "the start" : "the last pet";
        const std::string when = "between " + MillisecondsText(span.low) + " and " +
                                 MillisecondsText(span.high) + " after " + after;
        // Only the upper bound can prove the card early. With 1900 ms as the earliest allowed, a
        // span ending at 1400 is a failure; one ending at 1950 may be a rightful time-out that a
        // late tick let happen.
        if (span.high < lowMs)
            watchdog_ = CheckResult::Failed(CheckId::Watchdog,
                                            "timed out early: not counting " + before + ", " + when +
                                                ", allowed from " + MillisecondsText(lowMs),
                                            Figures(span));
        else
            // Held up long enough that the card may rightly have timed out.
            watchdog_ = CheckResult::Inconclusive(CheckId::Watchdog,
                                                  "pet " + std::to_string(pet) + " went out " +
                                                      MillisecondsText(Milliseconds(read.end - due)) +
                                                      " late: the watchdog timed out " + when,
                                                  Figures(span));
        return TimedOut();
    }
    lastCounting_ = read;
    countingSeen_ = true;

    Call petCall;
    petCall.begin = clock_.now();
    const uint32_t status = cards_.WDGPet(card_);
    petCall.end = clock_.now();
    latestPet_ = std::max(latestPet_, petCall.begin - due); // an early pet is not late
    if (status != 0)
        return EndWithoutTimeOut(DeviceStatusReason("WDGPet", status, Device()) + " for pet " +
                                 std::to_string(pet));
    // Without its record the test could not be reported after a restart, so a failed write ends
    // the run, which also stops the watchdog before it fires.
    if (record_) {
        record_->Pet(pet, SinceClockEpoch(petCall.begin), SinceClockEpoch(petCall.end));
        if (const std::optional<std::string> failure = record_->Failure())
            return EndWithoutTimeOut("the reset test's record could not be written: " + *failure);
    }
    // A time-out between the read and this pet would not show: the pet
    // reloads the counter.
    if (unseenTimeOut_.empty() && Milliseconds(petCall.end - lastPet_.begin) >= lowMs)
        unseenTimeOut_ = "pet " + std::to_string(pet) + " went out " +
                         MillisecondsText(Milliseconds(petCall.begin - due)) + " late, " +
                         MillisecondsText(Milliseconds(petCall.end - lastPet_.begin)) + " after " +
                         (pet == 1 ? "the start" : "the pet before") + ": the card may have timed out unseen";
    // Replaced only now, because the check above measures from the pet before this one.
    lastPet_ = petCall;
    // The read was of the countdown that this pet has just replaced. Until a new read shows the
    // card counting, SpanTo has no lower bound to use.
    countingSeen_ = false;

    if (pet < plan_.pets)
        // On the start's beat, so that a late tick does not delay the others.
        return AtPetDue(pet + 1);
    if (reset_)
        return AwaitRestart();
    // Half a poll off the pet's beat: a time-out of whole poll intervals then
    // falls between two reads rather than on one.
    nextPoll_ = lastPet_.begin + plan_.pollInterval / 2;
    // At a poll interval of 10 ms the reads are due 5, 15, 25 ms after the pet, and a time-out of
    // 2000 ms falls between those at 1995 and 2005.
    AtPoll();
}

// Schedules itself again while the card counts. The first read that shows it stopped closes the
// span and leads to the verdict.
void WatchdogRun::Poll()
{
    Call read;
    const std::optional<bool> counting = ReadCounting("while waiting for the time-out", read);
    if (!counting)
        return;
    // The limit is a multiple of the time-out: a factor of 1.5 gives up on 2000 ms after 3000. It
    // is compared below with the time that has surely passed, from the end of the pet to the
    // beginning of the read.
    const double limitMs = plan_.waitLimit * plan_.timeoutMs;
    if (*counting) {
        lastCounting_ = read;
        countingSeen_ = true;
        if (Milliseconds(read.begin - lastPet_.end) >= limitMs)
            return EndWithoutTimeOut("did not time out within " + MillisecondsText(limitMs) +
                                     " after the last pet (time-out set to " +
                                     MillisecondsText(plan_.timeoutMs) + ")");
        // On the pet's beat; a poll that fell behind is not made up for.
        nextPoll_ = std::max(nextPoll_ + plan_.pollInterval, clock_.now());
        return AtPoll();
    }
    Judge(SpanTo(read), read);
    TimedOut();
}

// Judges a time-out seen after the last pet; one seen before a pet is dealt with in PetTick. Sets
// watchdog_ but does not end the run, since the IRQ may still have to be judged.
void WatchdogRun::Judge(const TimeOutSpan &span, const Call &read)
{
    const AllowedTimeOuts allowed = plan_.Allowed();
    std::vector<Figure> figures = Figures(span);
    const std::string measured = MeasuredText(span) + " after the last pet";
    switch (JudgeSpan(span, allowed)) {
    case SpanJudgement::Early:
        watchdog_ = CheckResult::Failed(CheckId::Watchdog,
                                        "too early: timed out " + measured + ", allowed from " +
                                            MillisecondsText(allowed.lowMs),
                                        std::move(figures));
        break;
    case SpanJudgement::Late:
        watchdog_ = CheckResult::Failed(CheckId::Watchdog,
                                        "too late: timed out " + measured + ", allowed up to " +
                                            MillisecondsText(allowed.highMs),
                                        std::move(figures));
        break;
    case SpanJudgement::Unclear: {
        // The causes, if there are any, go before the span, so that a slow host or library can be
        // told from a card at the edge of its tolerance.
        const std::string why = Widening(read);
        watchdog_ = CheckResult::Inconclusive(CheckId::Watchdog,
                                              (why.empty() ? "" : why + "; ") + "the time-out lies " +
                                                  SpanText(span, allowed),
                                              std::move(figures));
        break;
    }
    case SpanJudgement::Within:
        if (!unseenTimeOut_.empty())
            // The last countdown was on time, but the card was not seen
            // counting through every pet.
            watchdog_ = CheckResult::Inconclusive(CheckId::Watchdog, unseenTimeOut_, std::move(figures));
        else
            watchdog_ = CheckResult::Passed(CheckId::Watchdog, std::move(figures));
        break;
    }
}

// Expects watchdog_ to be set. An armed wait gets the grace period for the interrupt to end it; if
// WDGHandleIRQ itself failed, irq_ already holds that result and there is nothing to wait for.
void WatchdogRun::TimedOut()
{
    if (guard_.Holds(card_, CardEffect::IrqWaitArmed) && !irq_) {
        scheduler_.At(
            clock_.now() + plan_.irqGrace, [this] { JudgeIrq(); }, card_);
        return;
    }
    Finish();
}

void WatchdogRun::JudgeIrq()
{
    // The status reads the other way round here: an abort that succeeds has found the wait still
    // pending, so no IRQ came, while an abort that fails shows that the wait had already ended.
    const uint32_t status = guard_.Undo(card_, CardEffect::IrqWaitArmed);
    if (status != 0 && !unseenTimeOut_.empty())
        // An earlier time-out may have taken the wait.
        irq_ = CheckResult::Inconclusive(CheckId::Irq, unseenTimeOut_);
    else if (status != 0)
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
    // A result from WDGHandleIRQ is kept, as it says more than this one.
    if (!irq_)
        irq_ = CheckResult::Skipped(CheckId::Irq, "the watchdog check saw no time-out to raise the IRQ");
    Finish();
}

// Called before the watchdog or the IRQ wait is entered in the guard, so there is nothing to stop.
// A missing function makes both checks skipped, not failed.
void WatchdogRun::EndNotSupported(std::string_view operation)
{
    watchdog_ = CheckResult::Skipped(CheckId::Watchdog, NotSupportedReason(operation));
    irq_ = CheckResult::Skipped(CheckId::Irq, NotSupportedReason(operation));
    Finish();
}

// Every ending of the run comes through here. It undoes what is still held, gives the IRQ check a
// reason if it has none, closes the record and only then lets the results be read.
void WatchdogRun::Finish()
{
    if (guard_.Holds(card_, CardEffect::WatchdogRunning))
        guard_.Undo(card_, CardEffect::WatchdogRunning);
    // Still held, for example, when the run ended before the time-out. The status of this abort
    // decides nothing, unlike the one in JudgeIrq.
    if (guard_.Holds(card_, CardEffect::IrqWaitArmed))
        guard_.Undo(card_, CardEffect::IrqWaitArmed);
    // Asked before armIrq, which the constructor clears for a reset test: the other way round, the
    // report would say that the IRQ check was not asked for.
    if (!irq_ && reset_)
        irq_ = CheckResult::Skipped(CheckId::Irq,
                                    "not part of the reset test: its time-out restarts the machine");
    if (!irq_ && !plan_.armIrq)
        irq_ = CheckResult::Skipped(CheckId::Irq, "not asked for");
    // Stopped first, then the record ended: no verdict is to be made from it.
    EndRecord(watchdog_ && !watchdog_->reason.empty() ? watchdog_->reason : "the check ended");
    finished_ = true;
}

// Ends the record and nothing more. The guard's entries stay for the clean-up, and a run not yet
// finished keeps reporting the interrupted reason.
void WatchdogRun::Abandon(const std::string &reason)
{
    EndRecord(reason);
}

// Must succeed before WDGStart. When it returns false, the run has already been ended with the
// reason and Start just returns; the watchdog is not running yet, so there is nothing to stop.
bool WatchdogRun::OpenRecord()
{
    RecordHeader header;
    header.device = reset_->device;
    header.card = reset_->card;
    header.flags = reset_->flags;
    header.boot = CurrentBoot();
    // This is the value the library wrote back in Start. The driver's own answer follows in
    // ArmReset, once the watchdog runs.
    header.timeoutMs = plan_.timeoutMs;
    header.tolerancePercent = plan_.tolerancePercent;
    header.heartbeat = kHeartbeatPeriod;
    const ResetTestSetup &setup = reset_->setup;
    ResetRecordWriter::Opening opening = ResetRecordWriter::Opening::Failed;
    std::string error;
    record_ = ResetRecordWriter::Create(setup.directory, header, setup.clock, opening, error);
    const std::string path = (setup.directory / RecordFileName(header.device)).string();
    switch (opening) {
    case ResetRecordWriter::Opening::Opened: break;
    case ResetRecordWriter::Opening::Pending:
        EndWithoutTimeOut("not run: the record of an earlier reset test of " + header.device +
                          " waits to be reported (" + path + "): run with --after-reset first");
        return false;
    case ResetRecordWriter::Opening::InUse:
        EndWithoutTimeOut("not run: another program runs a reset test of " + header.device + " (" + path +
                          ")");
        return false;
    case ResetRecordWriter::Opening::Failed:
        EndWithoutTimeOut("not run: the reset test's record cannot be written: " + error);
        return false;
    }
    if (setup.heartbeat)
        record_->StartHeartbeat();
    record_->Starting();
    // The writing calls return nothing, so the record is asked for a failure after a step that
    // must be on file before the run goes on.
    if (const std::optional<std::string> failure = record_->Failure()) {
        EndWithoutTimeOut("not run: the reset test's record cannot be written: " + *failure);
        return false;
    }
    return true;
}

// Comes between the start and the first pet. As with OpenRecord, false means that the run has been
// ended, here with a running watchdog that is stopped on the way out.
bool WatchdogRun::ArmReset()
{
    record_->Started();
    // Asked again once the watchdog runs, the library answers with the
    // driver's own time-out. The call may pet the watchdog (WDIOC_SETTIMEOUT
    // does): the countdown is taken to restart within it.
    double timeout = plan_.timeoutMs;
    const Clock::time_point begin = clock_.now();
    const uint32_t status = cards_.WDGSetTimeout(card_, &timeout);
    const Clock::time_point end = clock_.now();
    if (status != 0) {
        EndWithoutTimeOut(DeviceStatusReason("WDGSetTimeout", status, Device()) +
                          " after the start, asked for the driver's time-out");
        return false;
    }
    // Moves the origin of the countdown but not the beat: the pets stay due at multiples of the
    // interval from the start.
    lastPet_ = {begin, end};
    if (std::isfinite(timeout) && timeout > 0.0)
        plan_.timeoutMs = timeout;
    record_->Armed(plan_.timeoutMs);
    if (const std::optional<std::string> failure = record_->Failure()) {
        EndWithoutTimeOut("the reset test's record could not be written: " + *failure);
        return false;
    }
    if (reset_->notice) {
        // Ten pets one second apart and a time-out of 60000 ms make 70 s. The notice rounds to
        // tenths, so 70.04 is given as 70.
        const double seconds =
            std::chrono::duration<double>(plan_.petInterval * plan_.pets).count() + plan_.timeoutMs / 1000.0;
        reset_->notice("card " + std::to_string(card_) + ": the reset test has armed " + reset_->device +
                       ": the machine is to restart in about " + Decimal(std::round(seconds * 10.0) / 10.0) +
                       " s, " + MillisecondsText(plan_.timeoutMs) +
                       " after the last pet; after the restart --after-reset reports the result (record " +
                       record_->Path().string() + ")" +
                       (reset_->flags & TRAVOSK_DEVICE_NOWAYOUT
                            ? "; it cannot be stopped (nowayout): the machine restarts whatever happens now"
                            : ""));
    }
    return true;
}

// The status is not polled here: if the card works, the process ends with the machine before the
// deadline. With 2100 ms as the latest allowed, the deadline is 2100 ms after the end of the last
// pet's call.
void WatchdogRun::AwaitRestart()
{
    // A restart may come until the time-out and its tolerance have passed
    // since the countdown last restarted, at the latest at the pet's end.
    restartDeadline_ = lastPet_.end + FromMilliseconds(plan_.Allowed().highMs);
    WatchForRestart();
}

// Wakes at short intervals rather than once at the deadline, so that a record that can no longer
// be written stops the watchdog while there is still time.
void WatchdogRun::WatchForRestart()
{
    if (const std::optional<std::string> failure = record_->Failure())
        return EndWithoutTimeOut("the reset test's record could not be written: " + *failure);
    const Clock::time_point now = clock_.now();
    if (now < restartDeadline_) {
        // The last wait is cut to what remains: with 250 ms left and a watch interval of 100, the
        // checks come after 100, 200 and 250 ms.
        scheduler_.At(
            std::min(restartDeadline_, now + Clock::duration(kRecordWatchInterval)),
            [this] { WatchForRestart(); }, card_, DeadlineScheduler::Urgency::Urgent);
        return;
    }
    // WARNING: a watchdog that restarts late may still restart the machine:
    // it is stopped before anything else.
    if (guard_.Holds(card_, CardEffect::WatchdogRunning))
        guard_.Undo(card_, CardEffect::WatchdogRunning);
    watchdog_ = CheckResult::Failed(
        CheckId::Watchdog,
        "did not restart the machine: still running " + MillisecondsText(Milliseconds(now - lastPet_.end)) +
            " after the last pet, allowed up to " + MillisecondsText(plan_.Allowed().highMs),
        ExpectedFigure());
    Finish();
}

// Does nothing without a reset test or once the record has ended, so Finish and Abandon may both
// come here. A record that cannot be deleted is told in a notice and leaves the verdict as it is.
void WatchdogRun::EndRecord(const std::string &reason)
{
    if (!record_ || record_->Ended())
        return;
    const std::optional<std::string> error = record_->End(reason);
    if (error && reset_->notice)
        reset_->notice("card " + std::to_string(card_) +
                       ": the reset test's record could not be deleted: " + *error);
}

// During the IRQ's grace period watchdog_ is already set, but the run is not finished: a stop at
// that point is still reported as interrupted.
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

// The sound is entered in the guard before the command goes out. If the command is not supported,
// the entry is dropped; if it fails otherwise, the sound is still switched off, since it may have
// started.
void SoundRun::Start()
{
    guard_.Record(card_, CardEffect::SoundOn);
    const uint32_t status = SendVendorCommand(cards_, card_, kSirenQuiet);
    if (IsNotSupported(status)) {
        guard_.Forget(card_, CardEffect::SoundOn);
        result_ = CheckResult::Skipped(CheckId::Sound, NotSupportedReason("GenericVendorWrite"));
        finished_ = true;
        return;
    }
    if (status != 0)
        return Stop(std::string(kSirenQuiet.caption) + ": " + StatusReason("GenericVendorWrite", status));
    // The step captures `this`, so the run must stay where it is until the sound has been stopped.
    scheduler_.At(scheduler_.clock().now() + kSirenLength, [this] { Stop({}); });
}

// An empty reason means that the sound ran its full length. The sound-off command goes out in
// either case, but its failure is reported only if there is no earlier one, so that the first
// cause is the one shown.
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
