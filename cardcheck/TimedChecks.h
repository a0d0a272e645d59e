#pragma once

#include "cardcheck/CardGuard.h"
#include "cardcheck/CheckTable.h"
#include "cardcheck/Scheduler.h"
#include "cards/CardLibrary.h"
#include "reset/RecordWriter.h"
#include "reset/TimeOutJudgement.h"
#include "watchdog/TimingSequence.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The checks that take seconds, as state machines on a DeadlineScheduler so
// that those of all cards run interleaved on one thread.

struct WatchdogPlan {
    double timeoutMs = kTimingTestTimeout;              // the library takes milliseconds
    double resetDurationS = kTimingTestResetDuration;   // and seconds
    double tolerancePercent = kDefaultTolerancePercent; // of the time-out, either way
    bool armIrq = true;                                 // also the IRQ check
    Clock::duration petInterval = kPetInterval;
    uint32_t pets = kPetsPerTest;
    // The time-out lies between the start of the last read that showed
    // counting and the end of the first that did not: with quick calls, at
    // most this wide.
    Clock::duration pollInterval = std::chrono::milliseconds(5);
    // Time the library gets to take the IRQ after the time-out shows in the
    // status, before the wait is aborted to see whether it was taken.
    Clock::duration irqGrace = std::chrono::milliseconds(250);
    // A watchdog still counting this many time-outs after the last pet
    // never times out.
    double waitLimit = 2.0;

    // The length of a run whose watchdog times out on time.
    Clock::duration Expected() const;
    double AllowedMs() const { return timeoutMs * tolerancePercent / 100.0; }
    AllowedTimeOuts Allowed() const { return AllowedTimeOuts::Around(timeoutMs, tolerancePercent); }
};

// The reset test of one card whose watchdog restarts the machine.
struct ResetTestPlan {
    std::string device; // its path, as the library gave it
    uint32_t flags = 0; // TRAVOSK_DEVICE_*
    std::string card;   // the card's name, which the record keeps as its identity
    ResetTestSetup setup;
    // Tells the user at once, on stderr: what is about to happen, what failed.
    std::function<void(const std::string &)> notice;
};

// The smallest tolerance the check can tell apart: a time-out is placed
// within one poll interval at best.
double FinestTolerancePercent(const WatchdogPlan &plan = {});

// Pets that went out later than this are reported with the result.
inline constexpr std::chrono::milliseconds kReportedPetLateness{10};

// The window's timing test with a measurement, on one card: set the time-out
// and reset duration, start, arm the IRQ wait (action 0: no restart, the
// watchdog stays enabled), see the watchdog counting, pet at each interval
// while the status shows counting, then read the status every poll interval
// until the time-out and measure its delay after the last pet. After the
// time-out, AbortRequest tells whether the IRQ was taken: with none pending
// the library consumed it.
//
// Every measurement is an interval: from the start of the last read that
// showed counting to the end of the first that did not, less the pet's
// moment, which lies somewhere in its call. The check passes when that
// interval lies inside the tolerance, fails when it lies outside, and is
// inconclusive otherwise: slow calls, or pets held up long enough that the
// card may rightly have timed out, are not blamed on the card.
//
// WARNING: on a real card the time-out drives the card's reset output, which
// resets the machine where it is wired to the reset line.
//
// With a ResetTestPlan it is the reset test of a watchdog that restarts the
// machine (WARNING: it does restart it): the time-out the library writes
// back is taken, before and again after the start, and a record
// (ResetRecordWriter) keeps the start, each pet and a heartbeat while the
// watchdog is armed; after the last pet the run waits for the restart. A
// machine still running when the time-out and its tolerance have passed
// since the last pet fails "did not restart the machine", and the watchdog
// is stopped at once. Every way out but the restart ends the record, so that
// no verdict is made from it.
//
// Whatever happens the watchdog is stopped and the wait aborted when the run
// ends, through the guard, which also does it should the run be abandoned.
class WatchdogRun {
public:
    WatchdogRun(CardLibrary &cards, CardGuard &guard, DeadlineScheduler &scheduler, int32_t card,
                const WatchdogPlan &plan, std::optional<ResetTestPlan> reset = std::nullopt);

    // Talks to the card at once and schedules the rest.
    void Start();

    bool Finished() const { return finished_; }
    // Until Finished, both read as interrupted.
    CheckResult WatchdogResult() const;
    CheckResult IrqResult() const;

    // For a run cut short, once its watchdog is stopped: ends its record, if
    // it has one, saying why.
    void Abandon(const std::string &reason);

private:
    // When a call began and ended.
    struct Call {
        Clock::time_point begin{}, end{};
        Clock::duration Length() const { return end - begin; }
    };

    void PetTick(uint32_t pet);
    void Poll();
    void Judge(const TimeOutSpan &span, const Call &read);
    void TimedOut();
    void JudgeIrq();
    void EndWithoutTimeOut(std::string reason);
    void Finish();
    // Reads the status cell; nothing when the read failed (the run has ended).
    std::optional<bool> ReadCounting(const std::string &when, Call &read);
    // The time-out lies after the last read that showed counting and before
    // the end of `read`.
    TimeOutSpan SpanTo(const Call &read) const;
    // Why a measurement is this wide, in words.
    std::string Widening(const Call &read) const;
    std::vector<Figure> Figures(const TimeOutSpan &span) const;
    std::vector<Figure> ExpectedFigure() const;
    void AtPetDue(uint32_t pet);
    void AtPoll();
    // The watchdog check of a card the library cannot set up so: skipped,
    // "not supported by this watchdog".
    void EndNotSupported(std::string_view operation);

    // The reset test's steps.
    bool OpenRecord();
    bool ArmReset();
    void AwaitRestart();
    void WatchForRestart();
    void EndRecord(const std::string &reason);
    std::string Device() const;

    CardLibrary &cards_;
    CardGuard &guard_;
    DeadlineScheduler &scheduler_;
    Clock &clock_;
    const int32_t card_;
    WatchdogPlan plan_; // the reset test takes the driver's time-out into it
    const std::optional<ResetTestPlan> reset_;
    std::unique_ptr<ResetRecordWriter> record_;
    Clock::time_point restartDeadline_{};

    Clock::time_point beat_{};  // pet k is due k intervals after it
    Call lastPet_;              // start or pet, whichever came last
    Call lastCounting_;         // the last read since then that showed counting
    bool countingSeen_ = false; // a read since the last pet showed counting
    Clock::time_point nextPoll_{};
    Clock::duration latestPet_{}; // the most a pet went out after its due time
    Clock::duration lastRead_{};  // how long the last status read took
    std::string unseenTimeOut_;   // why a time-out may have gone unseen
    std::optional<CheckResult> watchdog_;
    std::optional<CheckResult> irq_;
    bool finished_ = false;
};

// How long the siren sounds in the sound check.
inline constexpr std::chrono::milliseconds kSirenLength{300};

// A short quiet siren, then all sound off; both commands must be accepted.
class SoundRun {
public:
    SoundRun(CardLibrary &cards, CardGuard &guard, DeadlineScheduler &scheduler, int32_t card);

    void Start();
    bool Finished() const { return finished_; }
    CheckResult Result() const;

private:
    void Stop(std::string reason);

    CardLibrary &cards_;
    CardGuard &guard_;
    DeadlineScheduler &scheduler_;
    const int32_t card_;
    std::optional<CheckResult> result_;
    bool finished_ = false;
};
