// The reset test below the card check: its record's text, the file it is
// written to, the heartbeat, and the verdict after the restart.
#include "cards/DeviceStatus.h"
#include "cards/travosk.h"
#include "reset/RecordFile.h"
#include "reset/RecordWriter.h"
#include "reset/ResetRecord.h"
#include "reset/ResetVerdict.h"
#include "reset/TimeOutJudgement.h"
#include "tests/TempDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int64_t kMs = 1'000'000;                        // nanoseconds
constexpr int64_t kWallStart = 1'800'000'000'000'000'000; // some moment in 2027
// The two clocks start at different values, so a wall time used where a steady one belongs shows
// up as a wrong result.
constexpr int64_t kSteadyStart = 5'000 * kMs;

// Gives both clock readings for one moment, counted in milliseconds from the start of the test.
// At(25) is wall 1800000000025000000 and steady 5025000000, the numbers spelled out in the beat
// line without a line break further down.
RecordTime At(int64_t ms)
{
    return {kWallStart + ms * kMs, kSteadyStart + ms * kMs};
}

// A complete header for the tests to write, read back or change. The boot lies 60 s before the
// start and the creation 10 ms before it; a writer replaces that creation time with its own
// clock's.
RecordHeader SampleHeader()
{
    RecordHeader header;
    header.device = "/dev/watchdog0";
    header.card = "i6300ESB timer (watchdog0)";
    header.flags = TRAVOSK_DEVICE_RESTARTS_MACHINE | TRAVOSK_DEVICE_REPORTS_OWN_RESET;
    header.boot = {"8a1c0e3e-95f4-4b7c-9c5e-0d7f1a2b3c4d", kWallStart - 60'000 * kMs};
    header.timeoutMs = 2000.0;
    header.tolerancePercent = 5.0;
    header.heartbeat = kHeartbeatPeriod;
    header.created = At(-10);
    return header;
}

// Opened in binary so that line breaks and zero bytes arrive unchanged. A file that cannot be
// opened gives an empty text instead of an error.
std::string ReadFile(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ResetRecordText, EveryLineReadsBackAsWritten)
{
    RecordHeader header = SampleHeader();
    // Names are the library's bytes: spaces, percent signs, line breaks, any byte.
    header.card = "Card 50% \"hot\"\nline\xFF";
    header.device = "/dev/my watchdog";
    header.boot.id = "-";
    std::string text =
        HeaderText(header) + StartingLine(At(0)) + StartedLine(At(1)) + ArmedLine(3000.5, At(2));
    // A pet's call takes 1 ms and is followed by a beat whose slack is 1, 2 and 3 ms in turn.
    for (uint32_t pet = 1; pet <= 3; ++pet)
        text += PetLine({pet, At(1000 * pet).wallNs, At(1000 * pet).steadyNs, At(1000 * pet + 1).steadyNs}) +
                BeatLine(At(1000 * pet + 20), std::chrono::nanoseconds(pet * kMs));
    // The beat with 7 ms is the fourth and the slowest. The end line comes 100 ms after it and so
    // sets lastAlive, and the crash line is still read after the end.
    text += BeatLine(At(4100), 7ms) + EndLine(At(4200), "stopped: by signal 2\n") + std::string(kCrashedLine);

    const RecordReading reading = ParseRecord(text);
    ASSERT_EQ(reading.problem, RecordProblem::None) << reading.message;
    const ResetRecord &record = *reading.record;
    EXPECT_EQ(record.header, header);
    EXPECT_EQ(record.starting, At(0));
    EXPECT_EQ(record.started, At(1));
    EXPECT_EQ(record.armed, At(2));
    EXPECT_EQ(record.armedTimeoutMs, 3000.5);
    // The time-out read back from the driver goes before the 2000 ms in the header.
    EXPECT_EQ(record.TimeoutMs(), 3000.5);
    ASSERT_EQ(record.pets.size(), 3u);
    EXPECT_EQ(record.pets[2], (RecordedPet{3, At(3000).wallNs, At(3000).steadyNs, At(3001).steadyNs}));
    EXPECT_EQ(record.beats, 4u);
    EXPECT_EQ(record.writeSlack, 7ms);
    EXPECT_EQ(record.lastAlive, At(4200));
    EXPECT_EQ(record.ended, "stopped: by signal 2\n");
    EXPECT_TRUE(record.crashed);
    // Every line but the first two words is printable ASCII without spaces in a field.
    for (const char c : text)
        EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << int(c);
}

// A restart can stop a write anywhere, so the reader drops a last line that has no line break and
// still accepts the record.
TEST(ResetRecordText, ALastLineTheRestartCutShortIsLeftOut)
{
    const std::string whole = HeaderText(SampleHeader()) + StartingLine(At(0)) + BeatLine(At(25), 0ns);
    const std::string cases[] = {
        whole + "beat 18000000000",                      // a line cut in the middle
        whole + std::string(512, '\0'),                  // a block the file system had not filled
        whole + "beat 1800000000025000000 5025000000 0", // no line break yet
    };
    for (const std::string &text : cases) {
        const RecordReading reading = ParseRecord(text);
        ASSERT_EQ(reading.problem, RecordProblem::None) << reading.message;
        EXPECT_EQ(reading.record->beats, 1u);
        EXPECT_EQ(reading.record->lastAlive, At(25));
    }
}

// Tells two kinds of bad record apart: Truncated when the text stops before the header is
// complete, Corrupt when a finished line is wrong. Unlike the cut-short last line, neither gives a
// record.
TEST(ResetRecordText, ARecordThatDoesNotReadSaysWhyAndGivesNoRecord)
{
    const std::string header = HeaderText(SampleHeader());
    const std::string body = header + StartingLine(At(0));
    const auto cutAfter = [&header](std::string_view key) { return header.substr(0, header.find(key)); };
    // The slack of 3600000000001 ns is a single nanosecond more than an hour. A pet's last two
    // numbers are the steady times of its call's begin and end, so 30 before 20 is refused.
    const struct {
        const char *what;
        std::string text;
        RecordProblem problem;
        const char *message;
    } cases[] = {
        {"empty", "", RecordProblem::Truncated, "the record is empty"},
        {"only a part of the first line", "halvoric-sample reset", RecordProblem::Truncated,
         "the record is empty"},
        {"cut in the header", cutAfter("timeout"), RecordProblem::Truncated,
         "the record is truncated: it ends in its header, before \"timeout\""},
        {"cut before the header's end", cutAfter("created"), RecordProblem::Truncated, "before \"created\""},
        {"another file", "#!/bin/sh\necho\n", RecordProblem::Corrupt, "the file is not a reset test record"},
        {"a header line missing", cutAfter("flags") + header.substr(header.find("boot")),
         RecordProblem::Corrupt, "line 4 is not the header's \"flags\" line"},
        {"a header number that is none",
         cutAfter("flags") + "flags three\n" + header.substr(header.find("boot")), RecordProblem::Corrupt,
         "line 4 is not the header's \"flags\" line"},
        {"a time-out of zero", cutAfter("timeout") + "timeout 0\n" + header.substr(header.find("tolerance")),
         RecordProblem::Corrupt, "impossible value"},
        {"an unknown line", body + "reboot 1 2\n", RecordProblem::Corrupt, "line 11 does not read"},
        {"a number with a tail", body + "beat 1x 2 0\n", RecordProblem::Corrupt, "line 11 does not read"},
        {"a field too many", body + "started 1 2 3\n", RecordProblem::Corrupt, "line 11 does not read"},
        {"a field too few", body + "pet 1 2 3\n", RecordProblem::Corrupt, "line 11 does not read"},
        {"a pet that ends before it begins", body + "pet 1 2 30 20\n", RecordProblem::Corrupt, "line 11"},
        {"a negative slack", body + "beat 1 2 -5\n", RecordProblem::Corrupt, "line 11"},
        {"a slack of more than an hour", body + "beat 1 2 3600000000001\n", RecordProblem::Corrupt,
         "line 11"},
        {"a broken escape", body + "end 1 2 stopped%2\n", RecordProblem::Corrupt, "line 11"},
        {"zero bytes before a line break", body + std::string(8, '\0') + "\n", RecordProblem::Corrupt,
         "line 11"},
        {"an empty line", body + "\n", RecordProblem::Corrupt, "line 11"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const RecordReading reading = ParseRecord(c.text);
        EXPECT_EQ(reading.problem, c.problem);
        EXPECT_FALSE(reading.record);
        EXPECT_NE(reading.message.find(c.message), std::string::npos) << reading.message;
    }
}

// The leading slash goes and the others become hyphens, so a hyphen in the path itself must be
// written differently, or /dev/a-b and /dev/a/b would share a record. A leading dot is escaped,
// which keeps the file from being hidden.
TEST(ResetRecordText, OneFileNamePerDeviceThatNoOtherDeviceShares)
{
    EXPECT_EQ(RecordFileName("/dev/watchdog0"), "dev-watchdog0.reset-test");
    EXPECT_EQ(RecordFileName("/dev/watchdog"), "dev-watchdog.reset-test");
    EXPECT_NE(RecordFileName("/dev/a-b"), RecordFileName("/dev/a/b"));
    EXPECT_EQ(RecordFileName("/dev/a b/../x"), "dev-a%20b-..-x.reset-test");
    EXPECT_EQ(RecordFileName("/.hidden"), "%2Ehidden.reset-test");
}

// A clock moved by hand, for records written without the heartbeat.
struct HandClock {
    int64_t ms = 0;
    // The function returned reads ms anew on each call through this, so a test moves the time by
    // assigning ms, and the HandClock must outlive the writer that holds the function.
    RecordClock Clock()
    {
        return [this] { return At(ms); };
    }
};

// Gives each test a directory and a clock of its own. The writers are locals of the tests, so they
// are gone, with their records ended, before the directory and the clock are destroyed.
class ResetRecordWriting : public ::testing::Test {
protected:
    // Makes a writer in a subdirectory that does not exist yet the first time. A refusal gives
    // null and is no failure here; the reason stays in lastOpening for the test to look at.
    std::unique_ptr<ResetRecordWriter> Create(RecordHeader header = SampleHeader())
    {
        ResetRecordWriter::Opening opening{};
        std::string error;
        auto writer = ResetRecordWriter::Create(directory.Path() / "state", std::move(header), clock.Clock(),
                                                opening, error);
        // With a writer the opening must be Opened. Without one the value is compared with itself,
        // which holds, so tests that expect a refusal can use this helper too.
        EXPECT_EQ(opening, writer ? ResetRecordWriter::Opening::Opened : opening) << error;
        lastOpening = opening;
        return writer;
    }

    TempDirectory directory;
    HandClock clock;
    ResetRecordWriter::Opening lastOpening{};
};

TEST_F(ResetRecordWriting, TheRecordIsOnDiskAfterEachCallAndReadsBack)
{
    auto writer = Create();
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->Path(), directory.Path() / "state" / "dev-watchdog0.reset-test");
    writer->Starting();
    clock.ms = 2;
    writer->Started();
    writer->Armed(2000.0);
    for (uint32_t pet = 1; pet <= 3; ++pet) {
        clock.ms = 1000 * pet + 1;
        writer->Pet(pet, std::chrono::nanoseconds(At(1000 * pet).steadyNs),
                    std::chrono::nanoseconds(At(1000 * pet + 1).steadyNs));
    }
    clock.ms = 4990;
    // Handed 4988 while the clock says 4990, so this beat is 2 ms slow. Twice that is below 10 ms,
    // which is why the gap in the verdict uses 10.
    writer->Beat(std::chrono::nanoseconds(At(4988).steadyNs));
    EXPECT_FALSE(writer->Failure());

    // What a restart now would leave.
    const RecordReading reading = ParseRecord(ReadFile(writer->Path()));
    // The writer is still open here, so the text was written out by the calls themselves and not
    // on closing.
    ASSERT_EQ(reading.problem, RecordProblem::None) << reading.message;
    const ResetRecord &record = *reading.record;
    RecordHeader expected = SampleHeader();
    expected.created = At(0);
    EXPECT_EQ(record.header, expected);
    EXPECT_EQ(record.pets.size(), 3u);
    EXPECT_EQ(record.armedTimeoutMs, 2000.0);
    EXPECT_EQ(record.lastAlive, At(4990));
    EXPECT_EQ(record.beats, 1u);

    // The next boot: the restart came 1989 to 2024 ms after the last pet.
    BootInfo next{"another boot", kWallStart + 10'000 * kMs};
    const ResetVerdict verdict =
        JudgeReset(record, next, {expected.card, kCellBootCardReset | kCellCounting, {}});
    EXPECT_EQ(verdict.outcome, ResetOutcome::Pass) << verdict.reason;
    // Low runs from the end of the last pet's call at 3001 ms to the last beat at 4990; high runs
    // from the call's begin at 3000 to 4990 + 25 + 10 = 5025.
    EXPECT_DOUBLE_EQ(verdict.span->low, 1989.0);
    EXPECT_DOUBLE_EQ(verdict.span->high, 2025.0); // the gap: 25 ms and at least 10 ms to reach the disk
}

TEST_F(ResetRecordWriting, EndingDeletesTheRecordAndWritesNoMore)
{
    auto writer = Create();
    ASSERT_TRUE(writer);
    const std::filesystem::path path = writer->Path();
    EXPECT_FALSE(writer->End("interrupted"));
    EXPECT_TRUE(writer->Ended());
    EXPECT_FALSE(std::filesystem::exists(path));
    // A late pet must not bring the file back: a record left behind would be judged after the next
    // restart.
    writer->Pet(1, 0ns, 1ns); // ignored
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(writer->End("again"));

    // A writer that goes without being ended ends its record too.
    auto abandoned = Create();
    ASSERT_TRUE(abandoned);
    abandoned.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ResetRecordWriting, ARecordWaitingToBeReportedOrInUseIsNeverOverwritten)
{
    auto first = Create();
    ASSERT_TRUE(first);
    first->Starting();
    // Held by a writer: a reader leaves it alone.
    RecordFile reader;
    std::string error;
    // The writer holds the file while its test runs, so a reader gets InUse and cannot judge or
    // delete the record of a test that is not over.
    EXPECT_EQ(RecordFile::Open(first->Path(), reader, error), RecordFile::Opening::InUse);

    EXPECT_FALSE(Create());
    EXPECT_EQ(lastOpening, ResetRecordWriter::Opening::Pending);
    const std::string before = ReadFile(first->Path());
    EXPECT_NE(before.find("starting"), std::string::npos);

    // What a restart leaves: the record, whole, with no writer.
    const std::filesystem::path path = first->Path();
    // Destroying the writer deletes its record, so the saved text is written back to get a file
    // that nobody holds.
    first.reset();
    std::ofstream(path, std::ios::binary) << before;
    EXPECT_FALSE(Create());
    EXPECT_EQ(lastOpening, ResetRecordWriter::Opening::Pending);
    RecordFile held;
    ASSERT_EQ(RecordFile::Open(path, held, error), RecordFile::Opening::Opened) << error;
    std::string read;
    ASSERT_TRUE(held.ReadAll(read, 1 << 20, error)) << error;
    EXPECT_EQ(read, before);
    // Judged and deleted by one reader at a time.
    RecordFile second;
    EXPECT_EQ(RecordFile::Open(path, second, error), RecordFile::Opening::InUse);
    // Removed through the handle that holds it, so no other reader can get in between judging and
    // deleting. After that the path is Missing and a new test may start.
    ASSERT_TRUE(held.Remove(error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(RecordFile::Open(path, second, error), RecordFile::Opening::Missing);
    EXPECT_TRUE(Create()) << "a new test once the old record is gone";
}

TEST_F(ResetRecordWriting, ARecordTooLargeIsNotRead)
{
    auto writer = Create();
    ASSERT_TRUE(writer);
    writer->Starting();
    RecordFile file;
    std::string error;
    writer->StopHeartbeat();
    // Read through a file of its own: the writer's lock is the writer's.
    const std::filesystem::path copy = directory.Path() / "copy.reset-test";
    std::ofstream(copy, std::ios::binary) << ReadFile(writer->Path());
    ASSERT_EQ(RecordFile::Open(copy, file, error), RecordFile::Opening::Opened) << error;
    std::string text;
    // The header alone is longer than 16 bytes. A record over the limit is refused as a whole, not
    // returned cut.
    EXPECT_FALSE(file.ReadAll(text, 16, error));
    EXPECT_NE(error.find("more than a record can"), std::string::npos) << error;
}

TEST_F(ResetRecordWriting, TheDirectoryIsMadeForItsOwnerOnly)
{
    auto writer = Create();
    ASSERT_TRUE(writer);
#if !defined(_WIN32)
    const auto permissions = std::filesystem::status(directory.Path() / "state").permissions();
    // Masking with perms::all leaves out the set-id and sticky bits, which a directory may inherit
    // from its parent.
    EXPECT_EQ(permissions & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    const auto file = std::filesystem::status(writer->Path()).permissions();
    EXPECT_EQ(file & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
}

TEST_F(ResetRecordWriting, ACrashMarksEveryRecordTheProcessWritesSoThatNoVerdictIsMade)
{
    auto writer = Create();
    ASSERT_TRUE(writer);
    writer->Starting();
    MarkHeldRecordsCrashed();
    const RecordReading reading = ParseRecord(ReadFile(writer->Path()));
    ASSERT_EQ(reading.problem, RecordProblem::None) << reading.message;
    EXPECT_TRUE(reading.record->crashed);
    // The boot is another one and the cell shows a card reset, yet the crash mark decides and no
    // verdict is made.
    EXPECT_EQ(JudgeReset(*reading.record, {"next", 0}, {SampleHeader().card, kCellBootCardReset, {}}).outcome,
              ResetOutcome::NoResult);
    // Ended, the record is no longer among those marked.
    const std::filesystem::path path = writer->Path();
    writer->End("done");
    MarkHeldRecordsCrashed();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The heartbeat's thread, on the system's clocks: beats come, and it stops.
TEST(ResetRecordHeartbeat, BeatsUntilStoppedAndStopsSafelyMoreThanOnce)
{
    TempDirectory directory;
    ResetRecordWriter::Opening opening{};
    std::string error;
    auto writer =
        ResetRecordWriter::Create(directory.Path(), SampleHeader(), SystemRecordTime, opening, error);
    ASSERT_TRUE(writer) << error;
    writer->StartHeartbeat();
    writer->StartHeartbeat(); // one thread only
    size_t beats = 0;
    // Looks again every 10 ms for at most 1000 tries, about 10 s, so a slow machine has time for
    // three beats and a fast one does not wait.
    for (int tries = 0; tries < 1000 && beats < 3; ++tries) {
        std::this_thread::sleep_for(10ms);
        const RecordReading reading = ParseRecord(ReadFile(writer->Path()));
        // The file is read while the heartbeat's thread writes it; a line caught half written has
        // no line break and is left out, so the record still reads.
        ASSERT_EQ(reading.problem, RecordProblem::None) << reading.message;
        beats = reading.record->beats;
    }
    EXPECT_GE(beats, 3u);
    writer->StopHeartbeat();
    writer->StopHeartbeat();
    const size_t stopped = ParseRecord(ReadFile(writer->Path())).record->beats;
    std::this_thread::sleep_for(3 * kHeartbeatPeriod);
    EXPECT_EQ(ParseRecord(ReadFile(writer->Path())).record->beats, stopped);
    EXPECT_FALSE(writer->Failure());
}

TEST(ResetRecordDirectory, StateHomeFollowsXdgStateHomeWhenAbsolute)
{
#if !defined(_WIN32)
    const char *before = std::getenv("XDG_STATE_HOME");
    // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer serves just to tell an unset variable from a set one.
    const std::string saved = before ? before : "";
    setenv("XDG_STATE_HOME", "/srv/state", 1);
    EXPECT_EQ(RecordDirectory(), std::filesystem::path("/srv/state/halvoric-sample"));
    setenv("XDG_STATE_HOME", "relative/state", 1); // ignored, as the XDG rules say
    // The fallback ends in .local/state/halvoric-sample; the part before depends on the user's
    // home, so the path is checked from its end.
    EXPECT_EQ(RecordDirectory().filename(), "halvoric-sample");
    EXPECT_EQ(RecordDirectory().parent_path().filename(), "state");
    EXPECT_EQ(RecordDirectory().parent_path().parent_path().filename(), ".local");
    if (before)
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
#endif
}

TEST(ResetRecordBoot, TheBootHasAnIdentifierAndBeganBeforeNow)
{
    const BootInfo boot = CurrentBoot();
#if defined(__linux__)
    EXPECT_EQ(boot.id.size(), 36u) << boot.id;
#endif
    EXPECT_LT(boot.wallNs, SystemRecordTime().wallNs);
    EXPECT_TRUE(SameBoot(boot, CurrentBoot()));
    // Equal start times do not make one boot when the identifiers differ.
    EXPECT_FALSE(SameBoot({"one", boot.wallNs}, {"another", boot.wallNs}));
    // These two pairs differ in the gap between their start times: 1490 ms still counts as one
    // boot, 2490 ms as two.
    EXPECT_TRUE(SameBoot({"", 10 * kMs}, {"", 1500 * kMs}));
    EXPECT_FALSE(SameBoot({"", 10 * kMs}, {"", 2500 * kMs}));
}

TEST(TimeOutJudgement, AnIntervalPassesOnlyWhollyInsideTheToleranceAndFailsOnlyWhollyOutside)
{
    const AllowedTimeOuts allowed = AllowedTimeOuts::Around(2000.0, 5.0);
    EXPECT_EQ(allowed.lowMs, 1900.0);
    EXPECT_EQ(allowed.highMs, 2100.0);
    // Both limits belong to the allowed range, so 1900 to 2100 is Within. An interval with one end
    // inside and one outside, or one that covers the whole range, is Unclear: the true moment may
    // lie on either side.
    const struct {
        TimeOutSpan span;
        SpanJudgement judgement;
    } cases[] = {
        {{1990, 2010}, SpanJudgement::Within},  {{1900, 2100}, SpanJudgement::Within},
        {{1800, 1899}, SpanJudgement::Early},   {{2101, 2200}, SpanJudgement::Late},
        {{1850, 1950}, SpanJudgement::Unclear}, {{2050, 2150}, SpanJudgement::Unclear},
        {{1800, 2200}, SpanJudgement::Unclear},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JudgeSpan(c.span, allowed), c.judgement) << c.span.low << " to " << c.span.high;
    EXPECT_EQ(SpanText({1818.44, 2225.66}, allowed),
              "between 1818.4 ms and 2225.7 ms after the last pet, allowed from 1900 ms to 2100 ms");
    // The middle of the span and half its width.
    EXPECT_EQ(MeasuredText({1990, 2010}), "2000 ms ± 10 ms");
}

// The verdict, on records made to order: three pets a second apart from the
// start at 0, the last at 3000 ms (its call 2 ms long), then heartbeats.
ResetRecord PettedRecord(int64_t lastAliveMs, uint32_t flags)
{
    ResetRecord record;
    record.header = SampleHeader();
    record.header.flags = flags;
    record.starting = At(0);
    record.started = At(1);
    record.armed = At(2);
    record.armedTimeoutMs = 2000.0;
    for (uint32_t pet = 1; pet <= 3; ++pet)
        record.pets.push_back(
            {pet, At(1000 * pet).wallNs, At(1000 * pet).steadyNs, At(1000 * pet + 2).steadyNs});
    record.beats = 100;
    // writeSlack keeps its default, so the restart is taken to lie within 25 + 10 = 35 ms after
    // this moment, which the verdict table counts on.
    record.lastAlive = At(lastAliveMs);
    return record;
}

struct VerdictCase {
    const char *what;
    int64_t lastAliveMs; // after the start; the last pet's call ran from 3000 to 3002 ms
    uint32_t flags;
    std::optional<uint32_t> cell; // the status cell at this boot
    ResetOutcome outcome;
    const char *reason; // a piece of it; empty for a pass
    const char *cause;  // a piece of it
};

// This driver tells its own resets, so a missing CARDRESET is evidence that something else
// restarted the machine.
constexpr uint32_t kReporting = TRAVOSK_DEVICE_RESTARTS_MACHINE | TRAVOSK_DEVICE_REPORTS_OWN_RESET;
// Without that report a missing CARDRESET says nothing, and the time alone decides.
constexpr uint32_t kSilent = TRAVOSK_DEVICE_RESTARTS_MACHINE; // softdog

TEST(ResetVerdictTable, OnTimeAndTheWatchdogsPassesEarlyOrLateFailsAnythingElseIsInconclusive)
{
    const uint32_t reset = kCellBootCardReset;
    // The last alive time and the pet's call give the interval. For 3000 + 1500 it is 4500 - 3002
    // = 1498 to 4535 - 3000 = 1535, written as 1516.5 ± 18.5 and wholly below 1900. For 3000 +
    // 2080 it is 2078 to 2115, which crosses 2100 and stays inconclusive.
    const VerdictCase cases[] = {
        {"on time, CARDRESET", 3000 + 1990, kReporting, reset, ResetOutcome::Pass, "", "CARDRESET at boot"},
        {"early, CARDRESET", 3000 + 1500, kReporting, reset, ResetOutcome::Fail,
         "restarted early: 1516.5 ms ± 18.5 ms after the last pet, allowed from 1900 ms", "CARDRESET"},
        {"late, CARDRESET", 3000 + 2150, kReporting, reset, ResetOutcome::Fail,
         "restarted late: 2166.5 ms ± 18.5 ms after the last pet, allowed up to 2100 ms", "CARDRESET"},
        {"across the upper end", 3000 + 2080, kReporting, reset, ResetOutcome::Inconclusive,
         "the machine restarted between 2078 ms and 2115 ms after the last pet, allowed from 1900 ms to 2100 "
         "ms",
         "CARDRESET"},
        {"on time but no CARDRESET from a driver that reports its own", 3000 + 1990, kReporting, 0x1,
         ResetOutcome::Inconclusive, "the restart was not the watchdog's", "not the watchdog"},
        {"early and no CARDRESET: something else restarted it", 3000 + 500, kReporting, 0,
         ResetOutcome::Inconclusive, "not the watchdog's", "not the watchdog"},
        {"boot status unread", 3000 + 1990, kReporting, std::nullopt, ResetOutcome::Inconclusive,
         "whose restart it was is unknown: WDGReadStatus answered status 9", "unknown"},
        {"softdog on time", 3000 + 1990, kSilent, 0, ResetOutcome::Pass, "", "not reported by this driver"},
        {"softdog early", 3000 + 1000, kSilent, 0, ResetOutcome::Fail, "restarted early", "not reported"},
        {"before the first pet", 700, kReporting, reset, ResetOutcome::Fail,
         "restarted early: 716.5 ms ± 18.5 ms after the start", "CARDRESET"},
    };
    for (const VerdictCase &c : cases) {
        SCOPED_TRACE(c.what);
        ResetRecord record = PettedRecord(c.lastAliveMs, c.flags);
        // At 700 ms the first pet, due at 1000, had not happened. Without pets the interval counts
        // from the start: 700 - 2 = 698 from where the time-out was read back, 735 - 0 = 735 from
        // Starting.
        if (c.lastAliveMs < 1000)
            record.pets.clear();
        const DeviceNow device{record.header.card, c.cell, c.cell ? "" : "WDGReadStatus answered status 9"};
        const ResetVerdict verdict = JudgeReset(record, {"the next boot", kWallStart + 20'000 * kMs}, device);
        EXPECT_EQ(verdict.outcome, c.outcome) << verdict.reason;
        EXPECT_NE(verdict.reason.find(c.reason), std::string::npos) << verdict.reason;
        EXPECT_NE(verdict.cause.find(c.cause), std::string::npos) << verdict.cause;
        if (*c.reason == '\0') {
            EXPECT_EQ(verdict.reason, "");
        }
        ASSERT_TRUE(verdict.span);
        EXPECT_EQ(verdict.restartFromWallNs, At(c.lastAliveMs).wallNs);
        EXPECT_EQ(verdict.restartUntilWallNs, At(c.lastAliveMs + 35).wallNs);
    }
}

TEST(ResetVerdictTable, TheIntervalComesFromTheRecordAlone)
{
    ResetRecord record = PettedRecord(3000 + 1990, kReporting);
    const DeviceNow device{record.header.card, kCellBootCardReset, {}};
    const BootInfo next{"next", 0};
    // The driver's time-out as read back, not the one asked for.
    record.armedTimeoutMs = 3000.0;
    // 3000 ms with 5 percent allows 2850 to 3150, so 1988 to 2025 is now early.
    EXPECT_EQ(JudgeReset(record, next, device).outcome, ResetOutcome::Fail);
    record.lastAlive = At(3000 + 2990);
    EXPECT_EQ(JudgeReset(record, next, device).outcome, ResetOutcome::Pass);
    // Slow writes widen it: twice the slowest beat after the heartbeat's period.
    record.writeSlack = 40ms;
    const ResetVerdict slow = JudgeReset(record, next, device);
    // Twice 40 ms replaces the 10 ms minimum; 3095 still lies below 3150.
    EXPECT_DOUBLE_EQ(slow.span->high, 2990.0 + 25.0 + 80.0);
    EXPECT_EQ(slow.outcome, ResetOutcome::Pass);
    // The start's end is where the time-out was read back, which may pet the watchdog.
    record.pets.clear();
    record.lastAlive = At(3000);
    const ResetVerdict start = JudgeReset(record, next, device);
    EXPECT_EQ(start.after, "the start");
    // Low counts from the Armed time at 2 ms, high from Starting at 0, as the watchdog may have
    // begun to count anywhere between.
    EXPECT_DOUBLE_EQ(start.span->low, 2998.0);
    EXPECT_DOUBLE_EQ(start.span->high, 3000.0 + 105.0);
}

TEST(ResetVerdictTable, NoResultFromATestThatEndedTheSameBootAnotherDeviceOrAWatchdogNeverStarted)
{
    const BootInfo next{"next", kWallStart + 20'000 * kMs};
    // Each change spoils one thing in a record that would otherwise pass: last alive at 4990, a
    // reporting driver and CARDRESET.
    const struct {
        const char *what;
        std::function<void(ResetRecord &, BootInfo &, DeviceNow &)> change;
        const char *reason;
    } cases[] = {
        {"ended", [](ResetRecord &r, BootInfo &, DeviceNow &) { r.ended = "interrupted by signal 2"; },
         "the reset test ended without a restart: interrupted by signal 2"},
        {"crashed", [](ResetRecord &r, BootInfo &, DeviceNow &) { r.crashed = true; }, "crashed"},
        {"the same boot", [](ResetRecord &r, BootInfo &b, DeviceNow &) { b = r.header.boot; },
         "the machine has not restarted since the record was written"},
        {"another card on the device",
         [](ResetRecord &, BootInfo &, DeviceNow &d) { d.card = "Software Watchdog"; },
         "the record is of \"i6300ESB timer (watchdog0)\" on /dev/watchdog0, which is now \"Software "
         "Watchdog\""},
        {"never started", [](ResetRecord &r, BootInfo &, DeviceNow &) { r.starting.reset(); },
         "the machine restarted before the watchdog was started"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetRecord record = PettedRecord(3000 + 1990, kReporting);
        BootInfo boot = next;
        DeviceNow device{record.header.card, kCellBootCardReset, {}};
        c.change(record, boot, device);
        const ResetVerdict verdict = JudgeReset(record, boot, device);
        EXPECT_EQ(verdict.outcome, ResetOutcome::NoResult);
        EXPECT_NE(verdict.reason.find(c.reason), std::string::npos) << verdict.reason;
        EXPECT_FALSE(verdict.span);
    }
}

} // namespace
