// --after-reset: each pending record judged as its card's watchdog check.
#include "cardcheck/AfterReset.h"
#include "cards/DeviceStatus.h"
#include "cards/travosk.h"
#include "reset/RecordWriter.h"
#include "reset/ResetRecord.h"
#include "tests/FakeCardLibrary.h"
#include "tests/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Nanoseconds in a millisecond; the records count in nanoseconds, the tests in milliseconds.
constexpr int64_t kMs = 1'000'000;
// The wall-clock moment of the recorded start, in nanoseconds since 1970.
constexpr int64_t kWallStart = 1'800'000'000'000'000'000; // 2027-01-15T08:00:00Z

// A moment `ms` after the recorded start, on both clocks; negative values lie before it.
RecordTime At(int64_t ms)
{
    // The steady clock reads 5,000 ms at the start, far from the wall clock's value, so that
    // mixing up the two would show. At(4975) is 08:00:04.975 on the wall and 9,975 ms steady.
    return {kWallStart + ms * kMs, 5'000 * kMs + ms * kMs};
}

// A record as a reset test leaves it: the header, the start, three pets a
// second apart, then heartbeats until `lastBeatMs` after the start.
std::string RecordText(const std::string &device, const std::string &card, uint32_t flags, int64_t lastBeatMs,
                       const std::string &bootId = "the boot before")
{
    // The defaults describe a record that can be judged: it comes from another boot than the
    // fixture's `now`, with a time-out of 2000 ms and a tolerance of 5 %. The tests vary the
    // arguments or cut the finished text.
    RecordHeader header;
    header.device = device;
    header.card = card;
    header.flags = flags;
    header.boot = {bootId, kWallStart - 60'000 * kMs};
    header.timeoutMs = 2000.0;
    header.tolerancePercent = 5.0;
    header.created = At(-5);
    std::string text =
        HeaderText(header) + StartingLine(At(0)) + StartedLine(At(1)) + ArmedLine(2000.0, At(2));
    // The pets start at 1000, 2000 and 3000 ms and last 1 ms each, so the last one has a start and
    // an end to measure from.
    for (uint32_t pet = 1; pet <= 3; ++pet)
        text += PetLine({pet, At(1000 * pet).wallNs, At(1000 * pet).steadyNs, At(1000 * pet + 1).steadyNs});
    // The first heartbeat comes 25 ms after the last pet. With 4975 there are 79 of them; a value
    // below 3025 would give none.
    for (int64_t beat = 3025; beat <= lastBeatMs; beat += 25)
        text += BeatLine(At(beat), std::chrono::nanoseconds(2 * kMs));
    return text;
}

// The second flag decides whether the driver can be asked whose restart it was.
constexpr uint32_t kReporting = TRAVOSK_DEVICE_RESTARTS_MACHINE | TRAVOSK_DEVICE_REPORTS_OWN_RESET;
// Lacks the flag for reporting its own restart, so a record of this card can be judged by its
// timing but its cause stays unreported.
constexpr uint32_t kSilent = TRAVOSK_DEVICE_RESTARTS_MACHINE;

// Card 0 is a card maker's, card 1 an i6300ESB that reports its own
// restarts and did, card 2 softdog.
class CardCheckAfterReset : public ::testing::Test {
protected:
    CardCheckAfterReset()
    {
        // Records are matched by device path and then by name, so both must equal what the tests
        // write into the header.
        fake.Card(1).name = "i6300ESB timer (watchdog0)";
        fake.Card(1).deviceFlags = kReporting;
        fake.Card(1).devicePath = "/dev/watchdog0";
        // The status the driver gives after the restart: it names the watchdog as the cause.
        fake.Card(1).statusCells = {kCellBootCardReset};
        fake.Card(2).name = "Software Watchdog (watchdog1)";
        fake.Card(2).deviceFlags = kSilent;
        fake.Card(2).devicePath = "/dev/watchdog1";
        fake.Card(2).statusCells = {0};
    }

    // Binary mode keeps the line ends as written. The temporary stream is closed at the end of its
    // statement, so the file is complete when the path is returned.
    std::filesystem::path Write(const std::string &name, const std::string &text)
    {
        const std::filesystem::path path = directory.Path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Lists the directory anew on each call, so a record that was not removed is judged again by a
    // second call.
    AfterResetRun Judge() { return JudgeRecords(fake, fake.count, RecordFiles(directory.Path()), now); }

    FakeCardLibrary fake{3};
    TempDirectory directory;
    // The present boot, with an id of its own and a time 30 s after the recorded start, about 25 s
    // after the last heartbeat of the usual record.
    BootInfo now{"this boot", kWallStart + 30'000 * kMs};
};

TEST_F(CardCheckAfterReset, ARecordIsReportedAsItsCardsWatchdogCheckWithWhenAndWhoseRestart)
{
    const auto path = Write("dev-watchdog0.reset-test",
                            RecordText("/dev/watchdog0", "i6300ESB timer (watchdog0)", kReporting, 4975));
    AfterResetRun run = Judge();
    EXPECT_TRUE(run.messages.empty());
    EXPECT_FALSE(run.withoutResult);
    ASSERT_EQ(run.reports.size(), 1u);
    const CardReport &report = run.reports[0];
    EXPECT_EQ(report.index, 1);
    EXPECT_EQ(report.identity.name, "i6300ESB timer (watchdog0)");
    ASSERT_EQ(report.results.size(), 1u);
    const CheckResult &watchdog = report.results[0];
    EXPECT_EQ(watchdog.check, CheckId::Watchdog);
    // The restart lies between 1974 and 2010 ms after the last pet, well within 2000 ms ± 5 %,
    // which is 1900 to 2100 ms.
    EXPECT_EQ(watchdog.verdict, Verdict::Pass) << watchdog.reason;
    // The delay shown is the middle of the possible span and the uncertainty half its width: (1974
    // + 2010) / 2 = 1992 and (2010 - 1974) / 2 = 18. The "restarted before" time is 4975 + 25 + 10
    // = 5010 ms after the start.
    std::vector<std::string> names, texts;
    for (const Figure &figure : watchdog.figures) {
        names.push_back(figure.name);
        texts.push_back(figure.text);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"delay", "expected", "uncertainty", "restarted after",
                                               "restarted before", "restart cause"}));
    // Last beat 1974 to 1975 ms after the last pet; the next was due 25 ms
    // later and may take 10 ms to reach the disk.
    EXPECT_EQ(texts, (std::vector<std::string>{"1992 ms", "2000 ms ± 5 %", "± 18 ms",
                                               "2027-01-15T08:00:04.975Z", "2027-01-15T08:00:05.010Z",
                                               "the watchdog (the driver reported CARDRESET at boot)"}));
    // The value is the same moment in seconds since 1970. It is compared exactly, so the test
    // divides the same integer by the same number.
    EXPECT_EQ(watchdog.figures[3].value, double(At(4975).wallNs) / 1e9);
    EXPECT_EQ(watchdog.figures[3].unit, "s");

    // Only the card with the record's device was asked more than what it is.
    for (const FakeCall &call : fake.calls) {
        if (call.name != "WDGQueryDevice") {
            EXPECT_EQ(call.args.at(0), 1.0) << call;
        }
    }
    // Deleted once the report is out, not before.
    ASSERT_EQ(run.done.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(path));
    std::string error;
    EXPECT_TRUE(run.done[0].Remove(error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(CardCheckAfterReset, EachRecordWithoutAResultIsSaidAndDeletedButOneWhoseDeviceIsMissingIsKept)
{
    // A record that gives a result; the truncated and the corrupt one below are cut from it.
    const std::string good = RecordText("/dev/watchdog1", "Software Watchdog (watchdog1)", kSilent, 4975);
    Write("dev-watchdog1.reset-test", good);
    // Ends the text inside the header, just before the field that the message must name.
    Write("truncated.reset-test", good.substr(0, good.find("tolerance")));
    Write("corrupt.reset-test", good.substr(0, good.find("pet 2")) + "pet two\n");
    // The device path exists, but another card has it now. Device numbers can change between
    // boots, so the path alone must not be enough.
    Write("other.reset-test", RecordText("/dev/watchdog0", "iTCO_wdt (watchdog0)", kReporting, 4975));
    // Carries the present boot's id: the machine has not been restarted, so there is nothing to
    // judge.
    Write("same-boot.reset-test",
          RecordText("/dev/watchdog0", "i6300ESB timer (watchdog0)", kReporting, 4975, now.id));
    // The end line shows that the test stopped by itself, so the silence after it says nothing
    // about the watchdog.
    Write("ended.reset-test", RecordText("/dev/watchdog0", "i6300ESB timer (watchdog0)", kReporting, 4000) +
                                  EndLine(At(4001), "interrupted before the check ended"));
    // No card has this path at the moment. The record is kept because the device may be back on a
    // later run.
    const auto missing = Write("missing.reset-test", RecordText("/dev/watchdog7", "gone", kReporting, 4975));
    Write("not-a-record.txt", "left alone\n");

    AfterResetRun run = Judge();
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_EQ(run.reports[0].index, 2);
    EXPECT_EQ(run.reports[0].results[0].verdict, Verdict::Pass) << run.reports[0].results[0].reason;
    EXPECT_EQ(run.reports[0].results[0].figures.back().text, "not reported by this driver");
    EXPECT_TRUE(run.withoutResult);

    // Finds the message about a file by its name and the colon after it. The text returned when
    // there is none makes the failure readable.
    const auto said = [&run](const std::string &file) {
        for (const std::string &message : run.messages)
            if (message.find(file + ": ") != std::string::npos)
                return message;
        return std::string("(nothing said of " + file + ")");
    };
    const std::string deleted = "; no result, the record is deleted";
    EXPECT_EQ(said("corrupt.reset-test"), (directory.Path() / "corrupt.reset-test").string() +
                                              ": the record is corrupt: line 14 does not read" + deleted);
    EXPECT_TRUE(said("truncated.reset-test")
                    .ends_with("the record is truncated: it ends in its header, before "
                               "\"tolerance\"" +
                               deleted));
    EXPECT_TRUE(said("other.reset-test")
                    .ends_with("the record is of \"iTCO_wdt (watchdog0)\" on /dev/watchdog0, "
                               "which is now \"i6300ESB timer (watchdog0)\"" +
                               deleted));
    EXPECT_TRUE(said("same-boot.reset-test")
                    .ends_with("the machine has not restarted since the record was written" + deleted));
    EXPECT_TRUE(said("ended.reset-test")
                    .ends_with("the reset test ended without a restart: interrupted before the check ended" +
                               deleted));
    EXPECT_TRUE(
        said("missing.reset-test")
            .ends_with("no card has the device /dev/watchdog7 now; no result, the record is kept for a "
                       "later --after-reset"));
    // Seven records were written and one gave a report, so six messages remain. The text file,
    // which has another extension, is not mentioned.
    EXPECT_EQ(run.messages.size(), 6u);

    std::string error;
    for (RecordFile &file : run.done)
        EXPECT_TRUE(file.Remove(error)) << error;
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(directory.Path()))
        left.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"missing.reset-test", "not-a-record.txt"}));
    (void)missing;
}

TEST_F(CardCheckAfterReset, ARecordATestIsWritingNowIsLeftAlone)
{
    ResetRecordWriter::Opening opening{};
    std::string error;
    RecordHeader header;
    header.device = "/dev/watchdog0";
    header.card = "i6300ESB timer (watchdog0)";
    header.timeoutMs = 2000.0;
    header.tolerancePercent = 5.0;
    header.boot = now;
    // The writer stays alive until the end of the test, so Judge meets a record that is still in
    // use.
    auto writer = ResetRecordWriter::Create(directory.Path(), header, SystemRecordTime, opening, error);
    ASSERT_TRUE(writer) << error;
    writer->Starting();

    // The header names the present boot, so a closed record like this would be reported as not
    // restarted and deleted. Being in use must be noticed before that.
    AfterResetRun run = Judge();
    EXPECT_TRUE(run.reports.empty());
    EXPECT_TRUE(run.done.empty());
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0], writer->Path().string() + ": a reset test is writing it now; left alone");
    // A running test is no missing result: its record gets a message but leaves the flag unset.
    EXPECT_FALSE(run.withoutResult);
    EXPECT_TRUE(std::filesystem::exists(writer->Path()));
}

TEST_F(CardCheckAfterReset, EarlyFailsAndAStatusThatCannotBeReadLeavesItInconclusive)
{
    // The last heartbeat is 1200 ms after the last pet. Even with the 25 and 10 ms allowed on top,
    // the restart came by 1235 ms, far below the 1900 ms of the lower limit.
    Write("dev-watchdog0.reset-test",
          RecordText("/dev/watchdog0", "i6300ESB timer (watchdog0)", kReporting, 3000 + 1200));
    AfterResetRun early = Judge();
    ASSERT_EQ(early.reports.size(), 1u);
    EXPECT_EQ(early.reports[0].results[0].verdict, Verdict::Fail);
    EXPECT_TRUE(early.reports[0].results[0].reason.starts_with("restarted early: "))
        << early.reports[0].results[0].reason;
    early.done.clear(); // unlocked, kept

    // The same early record is judged again, now with a status that cannot be read. The verdict
    // changes from Fail to Inconclusive, because an early restart counts against the watchdog only
    // if it is known to be the watchdog's.
    fake.Card(1).statusReadStatus = 9;
    AfterResetRun unread = Judge();
    ASSERT_EQ(unread.reports.size(), 1u);
    EXPECT_EQ(unread.reports[0].results[0].verdict, Verdict::Inconclusive);
    EXPECT_TRUE(unread.reports[0].results[0].reason.starts_with(
        "whose restart it was is unknown: WDGReadStatus answered status 9"))
        << unread.reports[0].results[0].reason;
}

TEST(CardCheckAfterResetTime, UtcTimesToTheMillisecond)
{
    EXPECT_EQ(UtcTimeText(0), "1970-01-01T00:00:00.000Z");
    // The remainder is cut and not rounded: 1.23456789 s shows .234, where rounding would give
    // .235.
    EXPECT_EQ(UtcTimeText(kWallStart + 1'234'567'890), "2027-01-15T08:00:01.234Z");
    // The year 2000 is divisible by 400 and therefore has a 29 February.
    EXPECT_EQ(UtcTimeText(951'782'400'000'000'000), "2000-02-29T00:00:00.000Z");
    // Times before 1970 must round down: one millisecond before zero belongs to the previous
    // second, as .999, whereas plain integer division would give second 0 and a negative
    // remainder.
    EXPECT_EQ(UtcTimeText(-1'000'000), "1969-12-31T23:59:59.999Z");
}

} // namespace
