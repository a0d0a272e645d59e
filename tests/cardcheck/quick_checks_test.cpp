/*
 * Tests the identity, temperature, status, inputs, loopback and sound checks against a fake card
 * library, together with the MarkedDoubles helper that tells whether the library wrote a value. A
 * test sets fields, refusals or a call hook on the fake, runs one check, then compares the
 * verdict, the reason, the figures or the calls the fake recorded. Loopback and sound depend on
 * time, so their fixtures use a ManualClock, which lets delays be compared exactly. Reasons and
 * figure texts are matched in full, so a change of wording or number format shows up here.
 */
#include "cardcheck/MarkedDoubles.h"
#include "cardcheck/QuickChecks.h"
#include "cardcheck/Scheduler.h"
#include "cardcheck/TimedChecks.h"
#include "tests/FakeCardLibrary.h"
#include "tests/cardcheck/ManualClock.h"
#include "tests/cardcheck/RefusingFake.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace {

// Joins name and text so that a whole result compares as one ordered list. Value and unit are left
// out and need their own expectations.
std::vector<std::string> FigureTexts(const CheckResult &result)
{
    std::vector<std::string> texts;
    for (const Figure &figure : result.figures)
        texts.push_back(figure.name + ": " + figure.text);
    return texts;
}

// --- identity ---------------------------------------------------------------

TEST(CardCheckIdentity, ReportsTheIdentifierInHexAndTheDecodedName)
{
    FakeCardLibrary fake(1);
    fake.Card(0).id = 0x80A1;
    // In Windows-1252, 0xE9 is é and 0x80 is the euro sign, expected below as the UTF-8 bytes C3
    // A9 and E2 82 AC. The euro is what tells this code page from Latin-1, where 0x80 is a control
    // character.
    fake.Card(0).name = "Caf\xE9 \x80";
    const CheckResult result = IdentityResult(ReadCardIdentity(fake, 0));
    EXPECT_EQ(result.verdict, Verdict::Pass);
    EXPECT_EQ(FigureTexts(result),
              (std::vector<std::string>{"identifier: 0x80A1", "name: Caf\xC3\xA9 \xE2\x82\xAC"}));
    EXPECT_EQ(result.figures[0].value, 0x80A1);
}

// figures holds what was gathered before a failure: nothing if the identifier query fails, but the
// identifier alone if the name query does.
struct IdentityCase {
    const char *what;
    uint32_t id;
    uint32_t idStatus;
    uint32_t nameStatus;
    bool initialised;
    const char *reason;
    std::vector<std::string> figures;
};

TEST(CardCheckIdentity, FailsWithTheFailingQueryAndInitialisesOnlyTheKnownIdentifiers)
{
    // The status 4294967295, the largest uint32_t, shows that a status is printed unsigned and not
    // as -1.
    const IdentityCase cases[] = {
        {"0x8080 initialised", 0x8080, 0, 0, true, "", {"identifier: 0x8080", "name: Card 0"}},
        {"0x8081 initialised", 0x8081, 0, 0, true, "", {"identifier: 0x8081", "name: Card 0"}},
        {"0x8082 left alone", 0x8082, 0, 0, false, "", {"identifier: 0x8082", "name: Card 0"}},
        {"short identifier padded", 0x12, 0, 0, false, "", {"identifier: 0x0012", "name: Card 0"}},
        {"identifier query fails", 0x8080, 5, 0, false, "QueryCardID answered status 5", {}},
        {"name query fails",
         0x8080,
         0,
         4294967295u,
         true,
         "QueryCardName answered status 4294967295",
         {"identifier: 0x8080"}},
    };
    for (const IdentityCase &c : cases) {
        SCOPED_TRACE(c.what);
        FakeCardLibrary fake(1);
        fake.Card(0).id = c.id;
        fake.Card(0).idStatus = c.idStatus;
        fake.Card(0).nameStatus = c.nameStatus;
        const CheckResult result = IdentityResult(ReadCardIdentity(fake, 0));
        // The first character of an empty reason is the terminator, which counts as false, so a
        // pass is expected.
        EXPECT_EQ(result.verdict, *c.reason ? Verdict::Fail : Verdict::Pass);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(FigureTexts(result), c.figures);
        // The case with the failing name query still expects one WDGInit call, so initialisation
        // depends on the identifier and not on a readable name.
        EXPECT_EQ(fake.CallsTo("WDGInit").size(), c.initialised ? 1u : 0u);
        EXPECT_EQ(fake.CallsTo("QueryCardName").size(), c.idStatus ? 0u : 1u);
    }
}

// --- what the library wrote --------------------------------------------------

// The marker as the x87 unit leaves it after a load and store: quieted.
constexpr uint64_t kQuietedMarker = 0x7FFC'C0DE'C0DE'C0DE;

TEST(MarkedDoubles, TellsWrittenFromUnwrittenByTheBytesAlone)
{
    MarkedDoubles<3> doubles;
    // Byte for byte the signalling marker, as a floating-point copy would not leave it.
    for (size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(doubles.BytesAt(index), MarkedDoubles<3>::kMarker) << index;
        EXPECT_EQ(doubles.Written(index), std::nullopt) << index;
    }

    double *slots = doubles.Data();
    slots[0] = 21.5;
    const uint64_t quieted = kQuietedMarker;
    // Copying the bytes keeps the pattern exact, where passing it through a floating-point
    // variable might change it. Bit 51, the quiet bit of a double, is set in it, and that bit is
    // the difference from the marker.
    std::memcpy(&slots[1], &quieted, sizeof quieted);
    EXPECT_EQ(doubles.Written(0), 21.5);
    // Any other bits count as written, a NaN one bit away from the marker too.
    ASSERT_TRUE(doubles.Written(1).has_value());
    // A NaN is unequal even to itself, so EXPECT_EQ can't be used on the value.
    EXPECT_TRUE(std::isnan(*doubles.Written(1)));
    EXPECT_EQ(doubles.Written(2), std::nullopt);
}

// --- temperature ------------------------------------------------------------

struct TemperatureCase {
    const char *what;
    double celsius;
    uint32_t status;
    bool written;
    TemperatureRange range;
    const char *reason; // empty for a pass
};

TEST(CardCheckTemperature, PassesAFiniteReadingWithinTheRangeAndSaysWhyOtherwise)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const TemperatureRange standard;
    // Both ends of the range are allowed: 125.0 passes and 125.125 fails. A failing status
    // outweighs the reading, so 25.5 with status 7 is refused although it lies in range. The
    // quieted marker must be reported as a NaN reading and not as a missing one.
    const TemperatureCase cases[] = {
        {"room", 25.5, 0, true, standard, ""},
        {"lowest", -40.0, 0, true, standard, ""},
        {"highest", 125.0, 0, true, standard, ""},
        {"above", 125.125, 0, true, standard, "125.125 °C is outside the plausible -40 to 125 °C"},
        {"below", -40.5, 0, true, standard, "-40.5 °C is outside the plausible -40 to 125 °C"},
        {"narrowed", 38.0, 0, true, {10.0, 30.0}, "38 °C is outside the plausible 10 to 30 °C"},
        {"not a number", std::nan(""), 0, true, standard, "the temperature reads NAN"},
        {"infinite", -kInf, 0, true, standard, "the temperature reads -INF"},
        {"refused", 25.5, 7, true, standard, "WDGReadTemp answered status 7"},
        {"accepted but not written", 25.5, 0, false, standard,
         "WDGReadTemp answered 0 but wrote no temperature"},
        {"written, a NaN with the marker's payload", std::bit_cast<double>(kQuietedMarker), 0, true, standard,
         "the temperature reads NAN"},
    };
    for (const TemperatureCase &c : cases) {
        SCOPED_TRACE(c.what);
        FakeCardLibrary fake(1);
        fake.Card(0).temperature = c.celsius;
        fake.Card(0).tempStatus = c.status;
        fake.Card(0).writeTemperature = c.written;
        const CheckResult result = CheckTemperature(fake, 0, c.range);
        EXPECT_EQ(result.verdict, *c.reason ? Verdict::Fail : Verdict::Pass);
        EXPECT_EQ(result.reason, c.reason);
    }
}

TEST(CardCheckTemperature, IsSkippedWhereOnlyAStartedWatchdogCouldBeRead)
{
    // A kernel watchdog answers so before WDGStart: opening its device to read
    // the temperature would start it.
    FakeCardLibrary fake(1);
    // This status leads to a skip, where another nonzero status, such as 7 in the table above, is
    // a failure.
    fake.Card(0).tempStatus = StatusCode(DeviceStatus::NotStarted);
    const CheckResult result = CheckTemperature(fake, 0, {});
    EXPECT_EQ(result.verdict, Verdict::Skip);
    EXPECT_EQ(result.reason,
              "the watchdog was not started by this program (WDGReadTemp): read only while it runs");
}

TEST(CardCheckTemperature, ReportsTheReadingInTheGeneralFormatWithAPoint)
{
    FakeCardLibrary fake(1);
    fake.Card(0).temperature = 38.125;
    const CheckResult result = CheckTemperature(fake, 0, {});
    ASSERT_EQ(result.figures.size(), 1u);
    EXPECT_EQ(result.figures[0], (Figure{"temperature", "38.125 °C", 38.125, "°C"}));
}

// --- status -----------------------------------------------------------------

TEST(CardCheckStatus, ReportsTheCellInHexOrTheFailingStatus)
{
    FakeCardLibrary fake(1);
    fake.Card(0).statusCells = {0x1A5};
    CheckResult result = CheckStatus(fake, 0);
    EXPECT_EQ(result.verdict, Verdict::Pass);
    EXPECT_EQ(FigureTexts(result), (std::vector<std::string>{"status: 1A5"}));

    fake.Card(0).statusReadStatus = 3;
    result = CheckStatus(fake, 0);
    EXPECT_EQ(result.verdict, Verdict::Fail);
    EXPECT_EQ(result.reason, "WDGReadStatus answered status 3");
}

// --- inputs -----------------------------------------------------------------

TEST(CardCheckInputs, ReportsTheSixLevelsAndSixReadingsAsTheWindowShowsThem)
{
    FakeCardLibrary fake(1);
    // Bits 0 to 3 are the isolated inputs and bits 4 and 5 the TTL ones. The low six bits here are
    // 10'0101, so bits 0, 2 and 5 read HIGH.
    fake.Card(0).digitalInputs = 0b1010'0101; // bits 6 and 7 are not shown
    fake.Card(0).analogReadings = {35.25, 45.5, 12000.0, 3300.125, 652.0, 1500.0};
    const CheckResult result = CheckInputs(fake, 0);
    EXPECT_EQ(result.verdict, Verdict::Pass) << result.reason;
    // The degree literals are split before the C because a hex escape takes in every hex digit
    // that follows, and B0C would be read as one number.
    EXPECT_EQ(FigureTexts(result), (std::vector<std::string>{
                                       "Isolated In 0: HIGH",
                                       "Isolated In 1: low",
                                       "Isolated In 2: HIGH",
                                       "Isolated In 3: low",
                                       "TTL In 0: low",
                                       "TTL In 1: HIGH",
                                       "Internal Temp: 35.2500\xC2\xB0"
                                       "C",
                                       "Humidity: 45.5000 %RH",
                                       "12V Power: 12000.0000 mV",
                                       "3.3V Power: 3300.1250 mV",
                                       "External Temp: 42.0000 \xC2\xB0"
                                       "C",
                                       "Light Sensor: 1500.0000 mV",
                                   }));
    // Six levels come first, so index 10 is the fifth analog reading: 652.0 went in and 42.0 comes
    // out.
    EXPECT_EQ(result.figures[10].value, 42.0); // converted, as shown
}

TEST(CardCheckInputs, FailsOnAReadingThatIsNotFiniteAndNamesIt)
{
    FakeCardLibrary fake(1);
    // Two readings are bad, the second and the last, yet the reason names just the first of them.
    // The figures still list all twelve entries.
    fake.Card(0).analogReadings = {35,          std::numeric_limits<double>::infinity(), 12000, 3300, 650,
                                   std::nan("")};
    const CheckResult result = CheckInputs(fake, 0);
    EXPECT_EQ(result.verdict, Verdict::Fail);
    EXPECT_EQ(result.reason, "Humidity reads INF");
    EXPECT_EQ(result.figures.size(), 12u);
}

// A card whose AI_ReadAll answers 0 but writes only the first readings.
class ShortAnalogFake : public FakeCardLibrary {
public:
    ShortAnalogFake(size_t written) : FakeCardLibrary(1), written_(written) {}
    uint32_t AI_ReadAll(int32_t, double readings[6]) override
    {
        // Slots from written_ on keep what the caller put there, which is how the check can notice
        // them. The count must not exceed 6, the length of the array.
        for (size_t index = 0; index < written_; ++index)
            readings[index] = 100.0 + double(index);
        return 0;
    }

private:
    size_t written_;
};

TEST(CardCheckInputs, FailsOnAReadingTheLibraryDidNotWriteAndShowsItAsNan)
{
    ShortAnalogFake fake(3);
    const CheckResult result = CheckInputs(fake, 0);
    EXPECT_EQ(result.verdict, Verdict::Fail);
    EXPECT_EQ(result.reason, "AI_ReadAll answered 0 but wrote no reading for 3.3V Power");
    ASSERT_EQ(result.figures.size(), 12u);
    // After the six levels, index 8 is the third reading, 100 + 2, and the last one written. Index
    // 9 is the first one missing, and the reason names that one alone.
    EXPECT_EQ(result.figures[8].text, "102.0000 mV");
    EXPECT_EQ(result.figures[9].text, "NAN mV");
}

// --- loopback ---------------------------------------------------------------

// A card whose inputs read back outputs through a plug: wiring[k] is the
// input bit joined to output bit k.
class CardCheckLoopback : public ::testing::Test {
protected:
    // Installs a hook that recomputes the inputs at each DO_WriteAll, replacing the hook of an
    // earlier call. It captures wiring and stuckHigh by value because it runs after Plug has
    // returned.
    void Plug(std::map<int, int> wiring, uint8_t stuckHigh = 0)
    {
        fake.onCall = [this, wiring, stuckHigh](const FakeCall &call) {
            if (call.name != "DO_WriteAll")
                return;
            uint8_t inputs = stuckHigh;
            // With {{0, 4}, {4, 5}}, writing 0x10 sets output bit 4, which raises input bit 5 and
            // adds 0x20 to the stuck bits.
            for (const auto &[output, input] : wiring)
                if (uint32_t(call.args[1]) & (1u << output))
                    inputs |= uint8_t(1u << input);
            fake.Card(0).digitalInputs = inputs;
        };
    }
    CheckResult Run()
    {
        CardGuard guard(fake);
        return CheckLoopback(fake, 0, guard, clock);
    }
    std::vector<double> Written() const
    {
        std::vector<double> values;
        for (const FakeCall &call : fake.CallsTo("DO_WriteAll"))
            values.push_back(call.args[1]);
        return values;
    }

    RefusingFake fake{1};
    ManualClock clock;
};

TEST_F(CardCheckLoopback, ACorrectPlugReadsBackEveryPatternAndTheOutputsEndOff)
{
    Plug({{0, 4}, {4, 5}});
    const CheckResult result = Run();
    EXPECT_EQ(result.verdict, Verdict::Pass) << result.reason;
    // Four patterns are tried, then 0x00 turns the outputs off. The time checked below is four
    // settling periods, so that closing write adds no wait.
    EXPECT_EQ(Written(), (std::vector<double>{0x00, 0x01, 0x10, 0x11, 0x00}));
    EXPECT_EQ(FigureTexts(result), (std::vector<std::string>{"patterns read back: 0x00 0x01 0x10 0x11"}));
    // Each read waits for the inputs to follow.
    EXPECT_EQ(clock.Elapsed(), 4 * kLoopbackSettle);
}

struct PlugCase {
    const char *what;
    std::map<int, int> wiring;
    uint8_t stuckHigh;
    const char *reason;
};

TEST_F(CardCheckLoopback, AFaultyPlugFailsWithWhatWasReadAndTheOutputsEndOff)
{
    // The reason covers only the first pattern that reads back wrong. Crossed wires turn 0x01 into
    // input bit 5 alone, so both inputs are wrong at once. An open second wire gets through 0x00
    // and 0x01 and fails at 0x10, while a stuck input already fails at 0x00.
    const PlugCase cases[] = {
        {"no plug", {}, 0, "with outputs 0x01 TTL In 0 reads low instead of HIGH (TTL Out 0)"},
        {"crossed",
         {{0, 5}, {4, 4}},
         0,
         "with outputs 0x01 TTL In 0 reads low instead of HIGH (TTL Out 0); "
         "with outputs 0x01 TTL In 1 reads HIGH instead of low (TTL Out 1)"},
        {"second wire open", {{0, 4}}, 0, "with outputs 0x10 TTL In 1 reads low instead of HIGH (TTL Out 1)"},
        {"input stuck high",
         {{0, 4}, {4, 5}},
         0x20,
         "with outputs 0x00 TTL In 1 reads HIGH instead of low (TTL Out 1)"},
    };
    for (const PlugCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the fixture's fake, so old calls are dropped to make the last write
        // belong to this run.
        fake.ClearCalls();
        Plug(c.wiring, c.stuckHigh);
        const CheckResult result = Run();
        EXPECT_EQ(result.verdict, Verdict::Fail);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(Written().back(), 0.0);
    }
}

TEST_F(CardCheckLoopback, ARefusedWriteFailsWithItsStatus)
{
    fake.refusals["DO_WriteAll"] = 3;
    const CheckResult result = Run();
    EXPECT_EQ(result.verdict, Verdict::Fail);
    EXPECT_EQ(result.reason, "DO_WriteAll answered status 3 for 0x00");
    // The first pattern is 0x00 as well, so it is the number of writes that shows switching off
    // was still tried.
    EXPECT_EQ(Written(), (std::vector<double>{0x00, 0x00})); // the failed write, then off
}

// --- sound ------------------------------------------------------------------

class CardCheckSound : public ::testing::Test {
protected:
    CheckResult Run()
    {
        SoundRun run(fake, guard, scheduler, 0);
        // Start comes before the scheduler runs, and Result is read once the run has finished.
        // ASSERT can't be used in a function that returns a value, hence EXPECT.
        run.Start();
        EXPECT_TRUE(scheduler.Run({}));
        EXPECT_TRUE(run.Finished());
        return run.Result();
    }

    RefusingFake fake{1};
    ManualClock clock;
    // Members are built in declaration order: scheduler takes clock and guard takes fake, so those
    // two must stay above them.
    DeadlineScheduler scheduler{clock};
    CardGuard guard{fake};
};

TEST_F(CardCheckSound, AShortQuietSirenThenAllSoundOff)
{
    std::vector<Clock::duration> at;
    fake.onCall = [&](const FakeCall &) { at.push_back(clock.Elapsed()); };
    EXPECT_EQ(Run().verdict, Verdict::Pass);
    EXPECT_EQ(fake.calls, (std::vector<FakeCall>{
                              {"GenericVendorWrite", {0, 0x40, 0xFF20, 0x8001, 0, 0}},
                              {"GenericVendorWrite", {0, 0x40, 0x0000, 0x8000, 0, 0}},
                          }));
    EXPECT_EQ(at, (std::vector<Clock::duration>{0ms, kSirenLength}));
}

TEST_F(CardCheckSound, ARefusedCommandFailsWithItsStatusAndTheSoundStillGoesOff)
{
    // The refusal is set by function name, so it also meets the command that ends the sound. The
    // reason keeps to the first failure, and the last recorded call shows that 0x8000 was sent
    // regardless.
    fake.refusals["GenericVendorWrite"] = 3;
    const CheckResult result = Run();
    EXPECT_EQ(result.verdict, Verdict::Fail);
    EXPECT_EQ(result.reason, "Siren Quiet: GenericVendorWrite answered status 3");
    EXPECT_EQ(fake.CallsTo("GenericVendorWrite").back().args[3], 0x8000);
}

} // namespace
