// The card check on a watchdog that restarts the machine: the reset test,
// what keeps it from running, what ends it, and the checks such a watchdog
// cannot do.
#include "cardcheck/CheckRun.h"
#include "cards/DeviceStatus.h"
#include "cards/travosk.h"
#include "reset/RecordFile.h"
#include "reset/ResetRecord.h"
#include "reset/ResetVerdict.h"
#include "tests/FakeCardLibrary.h"
#include "tests/TempDirectory.h"
#include "tests/cardcheck/FakeWatchdogs.h"
#include "tests/cardcheck/ManualClock.h"
#include "tests/cardcheck/RefusingFake.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <sstream>
#include <stdexcept>

namespace {

// The first flag makes the watchdog check a reset test; with the second the device can tell after
// a restart that it was the cause.
constexpr uint32_t kReporting = TRAVOSK_DEVICE_RESTARTS_MACHINE | TRAVOSK_DEVICE_REPORTS_OWN_RESET;
// An arbitrary wall-clock start in nanoseconds since the epoch, 1.8 thousand million seconds, well
// within int64_t.
constexpr int64_t kWallStart = 1'800'000'000'000'000'000;

int64_t Nanoseconds(Clock::duration span)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(span).count();
}

// Opened in binary so that line ends are compared as written. A file that does not exist gives an
// empty string, not an error.
std::string ReadFile(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// True only if no entry of any kind is left, so a leftover temporary file would be noticed as well
// as a record.
bool Empty(const std::filesystem::path &directory)
{
    return std::filesystem::is_empty(directory);
}

bool Contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// One card, a watchdog of the machine's own (a kernel watchdog that
// reports its own restarts), on the hand-moved clock. The fake cannot
// restart anything: every reset test here finds the machine still running.
class CardCheckResetTest : public ::testing::Test {
protected:
    // Runs after all members are built, so the lambdas can hold this and read the clock and the
    // notices when they are called.
    CardCheckResetTest()
    {
        FakeCard &card = fake.Card(0);
        card.name = "Test timer (watchdog0)";
        card.deviceFlags = kReporting;
        // RecordPath derives the record's file name from this same path; change both together.
        card.devicePath = "/dev/watchdog-test0";
        settings.selected[size_t(CheckId::Watchdog)] = true;
        // Both this and the check's selection are needed for the reset test to run; the tests of
        // skipping change them.
        settings.allowReset = true;
        settings.reset.directory = directory.Path();
        // Wall time and running time both come from the hand-moved clock, so the times in a record
        // can be compared exactly with those the model watchdog noted.
        settings.reset.clock = [this] {
            return RecordTime{kWallStart + Nanoseconds(clock.Elapsed()), Nanoseconds(clock.Elapsed())};
        };
        settings.reset.heartbeat = false; // a thread would race the hand-moved clock
        hooks.notice = [this](const std::string &message) { notices.push_back(message); };
    }

    // Reads the cards again at each call, so what a test changed in the fake since the last run
    // takes effect.
    std::vector<CardReport> Run(const std::vector<int32_t> &cards = {0})
    {
        return RunChecks(fake, clock, ReadCards(fake, cards), settings, hooks);
    }

    // The reference points into the report, so the caller must keep the reports in a variable
    // while using it. A missing check throws, which fails the test with a message instead of
    // reading past the end.
    static const CheckResult &ResultOf(const CardReport &report, CheckId check)
    {
        for (const CheckResult &result : report.results)
            if (result.check == check)
                return result;
        throw std::logic_error("no such check in the report");
    }

    std::filesystem::path RecordPath() const
    {
        return directory.Path() / RecordFileName("/dev/watchdog-test0");
    }

    // The order of these members matters: dogs is built from fake and clock, so both must be
    // declared before it and outlive it.
    RefusingFake fake{1};
    ManualClock clock;
    FakeWatchdogs dogs{fake, clock};
    TempDirectory directory;
    CheckSettings settings;
    RunHooks hooks;
    std::vector<std::string> notices;
};

TEST_F(CardCheckResetTest, NotAllowedOrNotAloneTheWatchdogCheckIsSkippedSayingHowToRunIt)
{
    const std::string alone = "--card 0 --only watchdog --allow-reset";
    // The reasons are matched as parts of the full text, so some cases give only the part that
    // sets them apart.
    const struct {
        const char *what;
        bool allow;
        std::vector<CheckId> others;
        int32_t cards;
        std::optional<uint32_t> queryRefusal;
        std::string reason;
    } cases[] = {
        {"not allowed",
         false,
         {},
         1,
         {},
         "not run: a time-out of this watchdog (/dev/watchdog-test0) restarts the machine; the reset test "
         "runs "
         "with " +
             alone},
        {"not allowed, with irq", false, {CheckId::Irq}, 1, {}, "the reset test runs with " + alone},
        {"allowed beside another check",
         true,
         {CheckId::Temperature},
         1,
         {},
         "not run: the reset test restarts the machine, which would cut this run's other checks short; run "
         "it "
         "alone with " +
             alone},
        {"allowed beside another card", true, {}, 2, {}, "run it alone with " + alone},
        {"the library cannot say what the card is",
         true,
         {},
         1,
         StatusCode(DeviceStatus::DeviceError),
         "not run: WDGQueryDevice: the watchdog driver reported an error, so this watchdog may restart the "
         "machine"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the fixture's fake, so calls, refusals and selection are set anew each
        // time; otherwise one case's starts or refusals would count in the next.
        fake.ClearCalls();
        fake.count = c.cards;
        fake.refusals.clear();
        // When the library cannot say whether a time-out restarts the machine, the check must
        // assume it does, even with the reset allowed.
        if (c.queryRefusal)
            fake.refusals["WDGQueryDevice"] = *c.queryRefusal;
        settings.allowReset = c.allow;
        settings.selected.fill(false);
        settings.selected[size_t(CheckId::Watchdog)] = true;
        for (const CheckId other : c.others)
            settings.selected[size_t(other)] = true;
        std::vector<int32_t> cards(size_t(c.cards));
        // Fills in the card indices from 0, so two cards give {0, 1}.
        std::iota(cards.begin(), cards.end(), 0);
        const std::vector<CardReport> reports = Run(cards);
        const CheckResult &watchdog = ResultOf(reports[0], CheckId::Watchdog);
        EXPECT_EQ(watchdog.verdict, Verdict::Skip);
        EXPECT_TRUE(Contains(watchdog.reason, c.reason)) << watchdog.reason;
        // The IRQ check waits for the watchdog's time-out, so it has nothing to wait for once that
        // check is skipped.
        if (settings.Selected(CheckId::Irq)) {
            EXPECT_EQ(ResultOf(reports[0], CheckId::Irq).verdict, Verdict::Skip);
        }
        // With two cards the one start belongs to card 1, whose time-out does not restart the
        // machine and which gets its ordinary check; card 0 is not started in any case.
        EXPECT_TRUE(fake.CallsTo("WDGStart").size() == (c.cards == 2 ? 1u : 0u))
            << "only a card maker's card";
        EXPECT_TRUE(Empty(directory.Path()));
    }
}

TEST_F(CardCheckResetTest, AMachineStillRunningAfterTheTimeOutAndToleranceFailsAndTheWatchdogIsStoppedAtOnce)
{
    std::string whileArmed;
    // The run polls this hook, which makes it a way to look at the record while the watchdog is
    // armed. It answers false, so the run goes on, and it copies the file once, as later calls
    // find the copy filled. The count of pets is tested before pets[2] is read.
    hooks.stopRequested = [&] {
        // What a restart half a second after the last pet would have left.
        if (whileArmed.empty() && dogs.Card(0).pets.size() == 3 &&
            clock.now() >= dogs.Card(0).pets[2] + 500ms)
            whileArmed = ReadFile(RecordPath());
        return false;
    };
    const std::vector<CardReport> reports = Run();
    const CheckResult &watchdog = ResultOf(reports[0], CheckId::Watchdog);
    EXPECT_EQ(watchdog.verdict, Verdict::Fail);
    // The limit is the time-out plus its tolerance: 2000 ms and 5 % make 2100 ms.
    EXPECT_TRUE(Contains(watchdog.reason, "did not restart the machine: still running 2100"))
        << watchdog.reason;
    EXPECT_TRUE(Contains(watchdog.reason, "after the last pet, allowed up to 2100 ms")) << watchdog.reason;

    const ModelWatchdog &dog = dogs.Card(0);
    // These two stop the test on failure, because the lines below index the lists.
    ASSERT_EQ(dog.pets.size(), 3u);
    ASSERT_EQ(dog.stops.size(), 1u);
    EXPECT_GE(dog.stops[0] - dog.pets[2], 2100ms);
    // Allows 5 ms for the steps in which the run moves the clock while it waits.
    EXPECT_LE(dog.stops[0] - dog.pets[2], 2100ms + 5ms);
    // The time-out set, the start, the driver's time-out asked for again; no IRQ wait.
    const std::vector<std::string> names = fake.CallNames();
    // Skips the calls that read the card and compares the four from the first time-out on. Setting
    // the time-out again after the start is how the check learns what the driver really uses.
    const auto start = std::find(names.begin(), names.end(), "WDGSetTimeout");
    EXPECT_EQ(
        std::vector<std::string>(start, start + 4),
        (std::vector<std::string>{"WDGSetTimeout", "WDGSetResetDuration", "WDGStart", "WDGSetTimeout"}));
    EXPECT_EQ(fake.CallsTo("WDGSetTimeout")[1].args, (std::vector<double>{0, 2000.0}));
    EXPECT_TRUE(fake.CallsTo("WDGHandleIRQ").empty());
    // One notice, not one per pet; it must come before the restart, as nothing can be said
    // afterwards in this run.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(Contains(notices[0],
                         "card 0: the reset test has armed /dev/watchdog-test0: the machine is to "
                         "restart in about 5 s, 2000 ms after the last pet; after the restart "
                         "--after-reset reports the result"))
        << notices[0];
    // Judged live: no record is left for a verdict after a later restart.
    EXPECT_TRUE(Empty(directory.Path()));

    // While armed, the record held everything the verdict needs.
    const RecordReading reading = ParseRecord(whileArmed);
    // Stops here if the record did not parse, since the next line dereferences an optional.
    ASSERT_EQ(reading.problem, RecordProblem::None) << reading.message;
    const ResetRecord &record = *reading.record;
    EXPECT_EQ(record.header.device, "/dev/watchdog-test0");
    EXPECT_EQ(record.header.card, "Test timer (watchdog0)");
    EXPECT_EQ(record.header.flags, kReporting);
    EXPECT_EQ(record.header.timeoutMs, 2000.0);
    EXPECT_EQ(record.header.tolerancePercent, 5.0);
    // The record names the boot it was written in. Nothing restarted, so it must be the current
    // one.
    EXPECT_TRUE(SameBoot(record.header.boot, CurrentBoot()));
    EXPECT_TRUE(record.starting && record.started);
    EXPECT_EQ(record.armedTimeoutMs, 2000.0);
    ASSERT_EQ(record.pets.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        // Pets are numbered from 1 in the record but indexed from 0 here.
        EXPECT_EQ(record.pets[k].number, k + 1);
        EXPECT_EQ(record.pets[k].beginNs, Nanoseconds(dog.pets[k].time_since_epoch()));
    }
    // The copy was made before the test ended, so it must look as it would after a sudden restart.
    EXPECT_FALSE(record.ended);
}

TEST_F(CardCheckResetTest, TheDriversOwnTimeOutAsReadBackAfterTheStartIsTheOneJudged)
{
    // Asked for 2000 ms, the library writes back what it will ask the driver
    // for; once started, what the driver set.
    fake.Card(0).timeoutsWrittenBack = {2000.0, 3000.0};
    // The limit must follow the second value: 3000 ms and 5 % make 3150 ms. Judging by the 2000 ms
    // asked for would call the test failed at 2100 ms, while the watchdog still had time to run.
    const std::vector<CardReport> reports = Run();
    const CheckResult &watchdog = ResultOf(reports[0], CheckId::Watchdog);
    EXPECT_TRUE(Contains(watchdog.reason, "allowed up to 3150 ms")) << watchdog.reason;
    EXPECT_EQ(watchdog.figures.at(0).text, "3000 ms ± 5 %");
    // Uses at(), so a missing pet or stop throws instead of reading past the end.
    const ModelWatchdog &dog = dogs.Card(0);
    EXPECT_GE(dog.stops.at(0) - dog.pets.at(2), 3150ms);
    EXPECT_LE(dog.stops.at(0) - dog.pets.at(2), 3155ms);
}

TEST_F(CardCheckResetTest, AStopBeforeTheRestartStopsTheWatchdogAndLeavesNoRecordToJudge)
{
    // Asks for the stop from the second pet on, when the watchdog is armed and the third pet is
    // still to come.
    hooks.stopRequested = [this] { return dogs.Card(0).pets.size() >= 2; };
    const std::vector<CardReport> reports = Run();
    const CheckResult &watchdog = ResultOf(reports[0], CheckId::Watchdog);
    EXPECT_EQ(watchdog.reason, kInterruptedReason);
    EXPECT_EQ(dogs.Card(0).stops.size(), 1u);
    EXPECT_FALSE(dogs.Card(0).running);
    // A record left here would be taken for a test that restarted the machine, should it restart
    // later for another reason.
    EXPECT_TRUE(Empty(directory.Path()));
}

TEST_F(CardCheckResetTest, AnExceptionInTheCheckStopsTheWatchdogAndLeavesNoRecordToJudge)
{
    // Throws from inside the library call, with two pets noted, so the watchdog is running and the
    // record exists when the check is left.
    dogs.then = [this](const FakeCall &call) {
        if (call.name == "WDGPet" && dogs.Card(0).pets.size() == 2)
            throw std::runtime_error("card library crashed");
    };
    // The exception must reach the caller, and the stop and the removal of the record must happen
    // on its way out.
    EXPECT_THROW(Run(), std::runtime_error);
    EXPECT_EQ(dogs.Card(0).stops.size(), 1u);
    EXPECT_TRUE(Empty(directory.Path()));
}

TEST_F(CardCheckResetTest, ARecordWaitingToBeReportedIsNotOverwrittenAndTheWatchdogNotStarted)
{
    // Any text will do as the earlier record; the comparison at the end shows that not a byte of
    // it changed.
    std::ofstream(RecordPath(), std::ios::binary) << "an earlier test's record\n";
    const std::vector<CardReport> reports = Run();
    const CheckResult &watchdog = ResultOf(reports[0], CheckId::Watchdog);
    EXPECT_EQ(watchdog.verdict, Verdict::Fail);
    EXPECT_TRUE(Contains(watchdog.reason,
                         "the record of an earlier reset test of /dev/watchdog-test0 waits to be "
                         "reported"))
        << watchdog.reason;
    EXPECT_TRUE(Contains(watchdog.reason, "run with --after-reset first")) << watchdog.reason;
    // The refusal must come before the start: once armed, the watchdog could restart the machine
    // with no record of its own.
    EXPECT_TRUE(fake.CallsTo("WDGStart").empty());
    EXPECT_EQ(ReadFile(RecordPath()), "an earlier test's record\n");
}

TEST_F(CardCheckResetTest, TheDevicesStatusesAreSaidInWordsWithTheDeviceAndHowToGetAccess)
{
    const struct {
        const char *operation;
        DeviceStatus status;
        std::string reason;
    } cases[] = {
        {"WDGStart", DeviceStatus::NoAccess,
         "WDGStart: no write access to the watchdog device /dev/watchdog-test0: run the check as root, or "
         "give "
         "access to the device with a udev rule (see linux-watchdogs.md in the documentation)"},
        {"WDGStart", DeviceStatus::Busy,
         "WDGStart: another program holds the watchdog device open (/dev/watchdog-test0)"},
        {"WDGSetTimeout", DeviceStatus::TimeoutOutOfRange,
         "WDGSetTimeout: the driver does not accept this time-out (/dev/watchdog-test0) for 2000 ms"},
        {"WDGPet", DeviceStatus::NoDevice,
         "WDGPet: the watchdog device is gone (/dev/watchdog-test0) for pet 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        // Replaces the whole map, so one operation is refused per case.
        fake.refusals = {{c.operation, StatusCode(c.status)}};
        // A fresh model, so starts and pets of the case before do not count here.
        dogs.Card(0) = {};
        const std::vector<CardReport> reports = Run();
        const CheckResult &watchdog = ResultOf(reports[0], CheckId::Watchdog);
        EXPECT_EQ(watchdog.verdict, Verdict::Fail);
        EXPECT_EQ(watchdog.reason, c.reason);
        // Matters most when the first pet is refused, since the watchdog has been started by then
        // and must be stopped again.
        EXPECT_FALSE(dogs.Card(0).running);
        // A record left by one case would also keep the next one from starting, with another
        // reason than the one expected.
        EXPECT_TRUE(Empty(directory.Path()));
    }
}

TEST_F(CardCheckResetTest, AWatchdogThatCannotBeStoppedIsSaidToBeStillRunning)
{
    // The flag tells the check in advance that stopping will fail; the refusal below makes the
    // stop itself fail as well.
    fake.Card(0).deviceFlags = kReporting | TRAVOSK_DEVICE_NOWAYOUT;
    fake.refusals = {{"WDGStop", StatusCode(DeviceStatus::CannotStop)}};
    std::vector<std::string> told;
    // The failed stop is told in two ways, through this hook at once and in the check's reason,
    // and both must use the same words.
    hooks.undoFailed = [&](const UndoFailure &failure) { told.push_back(failure.Text()); };
    const std::vector<CardReport> reports = Run();
    const CheckResult &watchdog = ResultOf(reports[0], CheckId::Watchdog);
    EXPECT_EQ(watchdog.verdict, Verdict::Fail);
    EXPECT_TRUE(Contains(watchdog.reason, "did not restart the machine")) << watchdog.reason;
    const std::string cannot =
        "WDGStop: the driver cannot stop this watchdog (nowayout): it restarts the machine "
        "unless petted; its watchdog may still be running";
    EXPECT_TRUE(Contains(watchdog.reason, cannot)) << watchdog.reason;
    EXPECT_EQ(told, (std::vector<std::string>{cannot}));
    // The verdict was reached live, so the record goes even though the watchdog may still restart
    // the machine.
    EXPECT_TRUE(Empty(directory.Path()));
    // Said as soon as it is armed.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(
        notices[0].ends_with("; it cannot be stopped (nowayout): the machine restarts whatever happens now"))
        << notices[0];
}

// The checks a watchdog lacks the functions for are skipped, never failed,
// and nothing is undone that was never done.
TEST(CardCheckNotSupported, EachCheckWhoseCallTheWatchdogLacksIsSkippedSayingWhich)
{
    const struct {
        const char *operation;
        CheckId check;
        // Checks selected as well that must be skipped for the same reason, because they depend on
        // the one that lacks its call.
        std::vector<CheckId> alsoSkipped;
    } cases[] = {
        {"QueryCardID", CheckId::Identity, {}},
        {"WDGReadTemp", CheckId::Temperature, {}},
        {"WDGReadStatus", CheckId::Status, {}},
        {"DI_ReadAll", CheckId::Inputs, {}},
        {"AI_ReadAll", CheckId::Inputs, {}},
        {"DO_WriteAll", CheckId::Loopback, {}},
        {"GenericVendorWrite", CheckId::Sound, {}},
        {"WDGHandleIRQ", CheckId::Irq, {}},
        {"WDGSetTimeout", CheckId::Watchdog, {CheckId::Irq}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.operation);
        // Each case gets its own fake, clock and watchdogs, so the call counts at the end belong
        // to that case alone.
        RefusingFake fake(1);
        ManualClock clock;
        FakeWatchdogs dogs(fake, clock);
        fake.refusals = {{c.operation, StatusCode(DeviceStatus::NotSupported)}};
        CheckSettings settings;
        settings.selected[size_t(c.check)] = true;
        for (const CheckId other : c.alsoSkipped)
            settings.selected[size_t(other)] = true;
        // The IRQ check needs the watchdog's time-out, so that check is selected too. It is not in
        // alsoSkipped and must still pass when only the wait is missing.
        if (c.check == CheckId::Irq)
            settings.selected[size_t(CheckId::Watchdog)] = true;
        const std::vector<CardReport> reports = RunChecks(fake, clock, ReadCards(fake, {0}), settings, {});
        for (const CheckResult &result : reports[0].results) {
            SCOPED_TRACE(std::string(Check(result.check).name));
            // The count is 0 or more and turns into a bool, so a result is expected to be skipped
            // if it is the case's own check or listed beside it.
            const bool skipped = result.check == c.check ||
                                 std::count(c.alsoSkipped.begin(), c.alsoSkipped.end(), result.check);
            EXPECT_EQ(result.verdict, skipped ? Verdict::Skip : Verdict::Pass) << result.reason;
            if (skipped) {
                // Names the refused operation, also for a dependent check: without WDGSetTimeout
                // the IRQ check gives that call, not its own wait, as the reason.
                EXPECT_EQ(result.reason, "not supported by this watchdog (" + std::string(c.operation) + ")");
            }
        }
        // Nothing switched, so nothing switched off; no wait armed, none aborted.
        EXPECT_LE(fake.CallsTo("DO_WriteAll").size(), 1u);
        // The one call allowed is the refused attempt itself; a second would be an attempt to
        // switch off what was not switched on.
        EXPECT_LE(fake.CallsTo("GenericVendorWrite").size(), 1u);
        EXPECT_TRUE(fake.CallsTo("AbortRequest").empty());
        EXPECT_FALSE(dogs.Card(0).running);
    }
}

// The reset duration is not needed for a time-out to happen, so its absence must not fail or skip
// the check, unlike a missing WDGSetTimeout.
TEST(CardCheckNotSupported, AWatchdogWithoutAResetDurationStillTimesOutAndPasses)
{
    RefusingFake fake(1);
    ManualClock clock;
    FakeWatchdogs dogs(fake, clock);
    fake.refusals = {{"WDGSetResetDuration", StatusCode(DeviceStatus::NotSupported)}};
    CheckSettings settings;
    settings.selected[size_t(CheckId::Watchdog)] = true;
    const std::vector<CardReport> reports = RunChecks(fake, clock, ReadCards(fake, {0}), settings, {});
    EXPECT_EQ(reports[0].results[0].verdict, Verdict::Pass) << reports[0].results[0].reason;
}

} // namespace
