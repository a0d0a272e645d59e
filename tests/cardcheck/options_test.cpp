/*
 * Tests how the card check's command line is parsed: which options are accepted, which checks end
 * up selected, and the exact words that refuse bad input. Argument lists go through Parse into an
 * Options value, and SelectedChecks turns its settings into a list of ids that is compared whole.
 * Refusals arrive as UsageError and are matched character for character, so rewording a message
 * means changing the table here too. The last two tests search the help text, and one of them the
 * manual as well, for the names and warnings they must contain.
 */
#include "cardcheck/Options.h"
#include "cardcheck/SystemLayer.h"
#include "format/Utf8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// The arguments are views, so the characters behind them must live until ParseOptions returns.
// Taking the vector by value lets a test write a braced list at the call.
Options Parse(std::vector<std::string_view> arguments)
{
    return ParseOptions(arguments);
}

// Walks kChecks and asks the settings about each id, so the result comes in table order whatever
// order the command line used: "status,identity" gives {Identity, Status}. Expected lists must be
// written in that order.
std::vector<CheckId> SelectedChecks(const Options &options)
{
    std::vector<CheckId> checks;
    const CheckSettings settings = options.Settings();
    for (const CheckInfo &check : kChecks)
        if (settings.Selected(check.id))
            checks.push_back(check.id);
    return checks;
}

using enum CheckId;
const std::vector<CheckId> kDefaultChecks = {Identity, Temperature, Status, Watchdog, Irq, Inputs};

TEST(CardCheckOptions, NoArgumentsRunEveryCheckButTheOptInOnesOnEveryCard)
{
    const Options options = Parse({});
    EXPECT_TRUE(options.cards.empty());
    EXPECT_EQ(options.format, OutputFormat::Text);
    EXPECT_EQ(SelectedChecks(options), kDefaultChecks);
    EXPECT_EQ(options.Settings().tolerancePercent, 5.0);
    EXPECT_EQ(options.Settings().temperatures.minimum, -40.0);
    EXPECT_EQ(options.Settings().temperatures.maximum, 125.0);
}

TEST(CardCheckOptions, CardsInEveryGnuSpellingCollectSortedAndOnce)
{
    // Card 1 is given twice and must appear once, and --ca is accepted as an unambiguous beginning
    // of --card.
    const Options options = Parse({"--card=3", "--card", "1", "-c2", "-c", "1", "--ca=0"});
    EXPECT_EQ(options.cards, (std::vector<int32_t>{0, 1, 2, 3}));
}

struct SelectionCase {
    const char *what;
    std::vector<std::string_view> arguments;
    std::vector<CheckId> checks;
};

TEST(CardCheckOptions, OnlyNarrowsTheChecksAndOptInChecksNeedToBeAskedFor)
{
    // Repeated --only options add up instead of the last one winning. Naming an opt-in check in
    // --only is enough to select it, without its own option.
    const SelectionCase cases[] = {
        {"loopback", {"--loopback"}, {Identity, Temperature, Status, Watchdog, Irq, Inputs, Loopback}},
        {"sound", {"--sound"}, {Identity, Temperature, Status, Watchdog, Irq, Inputs, Sound}},
        {"only", {"--only", "status,identity"}, {Identity, Status}},
        {"only repeated", {"-o", "irq", "--only=temperature"}, {Temperature, Irq}},
        {"only names an opt-in check", {"--only=loopback"}, {Loopback}},
        {"an opt-in option adds its check to --only", {"--only=identity", "--sound"}, {Identity, Sound}},
        {"both opt-in options with --only",
         {"--loopback", "-o", "status", "--sound"},
         {Status, Loopback, Sound}},
    };
    for (const SelectionCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SelectedChecks(Parse(c.arguments)), c.checks);
    }
}

TEST(CardCheckOptions, EachOptInCheckHasAnOptionOfItsNameThatAddsIt)
{
    // Going by the table means that a new opt-in check without an option of the same name fails
    // here.
    for (const CheckInfo &check : kChecks) {
        if (!check.optIn)
            continue;
        SCOPED_TRACE(check.name);
        const std::string option = "--" + std::string(check.name);
        std::vector<CheckId> expected = kDefaultChecks;
        // upper_bound needs the list sorted by enumerator value and finds the place that keeps it
        // so. The comparison below also relies on kChecks running in that same order.
        expected.insert(std::upper_bound(expected.begin(), expected.end(), check.id), check.id);
        EXPECT_EQ(SelectedChecks(Parse({option})), expected);
    }
}

TEST(CardCheckOptions, FlagsBundleAndTakeNoArgument)
{
    const Options options = Parse({"-lhV"});
    EXPECT_TRUE(options.list);
    EXPECT_TRUE(options.help);
    EXPECT_TRUE(options.version);
    // A short option with an argument takes the rest of the bundle.
    EXPECT_EQ(Parse({"-lc7"}).cards, (std::vector<int32_t>{7}));
    EXPECT_EQ(Parse({"-ftap"}).format, OutputFormat::Tap);
    EXPECT_EQ(Parse({"--format", "json"}).format, OutputFormat::Json);
    EXPECT_EQ(Parse({"--format=junit"}).format, OutputFormat::Junit);
    EXPECT_TRUE(Parse({"--"}).cards.empty());
}

TEST(CardCheckOptions, TheResetTestIsAllowedOnlyWhenAskedForAndItsReportStandsAlone)
{
    EXPECT_FALSE(Parse({}).allowReset);
    EXPECT_FALSE(Parse({}).Settings().allowReset);
    const Options allowed = Parse({"--card=2", "--only=watchdog", "--allow-reset"});
    EXPECT_TRUE(allowed.allowReset);
    EXPECT_TRUE(allowed.Settings().allowReset);
    EXPECT_FALSE(allowed.afterReset);
    const Options after = Parse({"--after-reset", "-f", "junit"});
    EXPECT_TRUE(after.afterReset);
    EXPECT_FALSE(after.allowReset);
    EXPECT_EQ(after.format, OutputFormat::Junit);
    // Help is let through beside --after-reset, although the refusal text names --format as the
    // one option allowed with it.
    EXPECT_TRUE(Parse({"--after-reset", "--help"}).help);
}

TEST(CardCheckOptions, NumbersMustBeTheWholeArgument)
{
    EXPECT_EQ(Parse({"--tolerance=2.5"}).tolerancePercent, 2.5);
    EXPECT_EQ(Parse({"-t", "100"}).tolerancePercent, 100.0);
    // This is the inclusive lower limit: 0.25 % of 2000 ms is 5 ms, while 0.1 % would be 2 ms and
    // is refused.
    EXPECT_EQ(Parse({"-t", "0.25"}).tolerancePercent, 0.25); // as fine as a poll interval
    const Options range = Parse({"--temp-range=-20.5:85"});
    EXPECT_EQ(range.temperatures.minimum, -20.5);
    EXPECT_EQ(range.temperatures.maximum, 85.0);
}

struct RefusalCase {
    std::vector<std::string_view> arguments;
    const char *message;
};

TEST(CardCheckOptions, UnusableArgumentsSayWhatIsWrong)
{
    // 2147483648 is one more than an int32_t can hold, the type cards are stored in, so it is
    // refused and not wrapped. Conflicts with --after-reset are found in either order and reported
    // by the long name, so -l appears as --list. After a bare --, even -c1 is a plain argument.
    const RefusalCase cases[] = {
        {{"--card=x"}, "card 'x' is not a card number (0 or more)"},
        {{"--card=1x"}, "card '1x' is not a card number (0 or more)"},
        {{"--card= 1"}, "card ' 1' is not a card number (0 or more)"},
        {{"--card=+1"}, "card '+1' is not a card number (0 or more)"},
        {{"--card=-1"}, "card '-1' is not a card number (0 or more)"},
        {{"--card=2147483648"}, "card '2147483648' is not a card number (0 or more)"},
        {{"--card="}, "card '' is not a card number (0 or more)"},
        {{"--card"}, "option '--card' needs an argument"},
        {{"-c"}, "option '-c' needs an argument"},
        {{"--tolerance=0"}, "tolerance '0' is not a percentage above 0 and up to 100"},
        {{"--tolerance=100.5"}, "tolerance '100.5' is not a percentage above 0 and up to 100"},
        {{"--tolerance=5%"}, "tolerance '5%' is not a percentage above 0 and up to 100"},
        {{"--tolerance=nan"}, "tolerance 'nan' is not a percentage above 0 and up to 100"},
        {{"--tolerance=inf"}, "tolerance 'inf' is not a percentage above 0 and up to 100"},
        {{"--tolerance=0.1"},
         "tolerance '0.1' is finer than the check can measure: it places the time-out "
         "within 5 ms at best, 0.25 % of 2000 ms"},
        {{"--temp-range=10"}, "temperature range '10' is not MIN:MAX in degrees Celsius with MIN below MAX"},
        {{"--temp-range=30:10"},
         "temperature range '30:10' is not MIN:MAX in degrees Celsius with MIN below MAX"},
        {{"--temp-range=:10"},
         "temperature range ':10' is not MIN:MAX in degrees Celsius with MIN below MAX"},
        {{"--temp-range=1:2:3"},
         "temperature range '1:2:3' is not MIN:MAX in degrees Celsius with MIN below MAX"},
        {{"--format=xml"}, "format 'xml' is not text, tap, json or junit"},
        {{"--after-reset", "--card=1"},
         "option '--after-reset' takes no other option but --format, not '--card'"},
        {{"-l", "--after-reset"}, "option '--after-reset' takes no other option but --format, not '--list'"},
        {{"--after-reset", "--allow-reset"},
         "option '--after-reset' takes no other option but --format, not '--allow-reset'"},
        {{"--a"}, "option '--a' is ambiguous: --allow-reset, --after-reset"},
        {{"--only=watchdog,"}, "an empty check name in 'watchdog,'"},
        {{"--only=dog"}, "no check is called 'dog'"},
        {{"--list=yes"}, "option '--list' takes no argument"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--t=1"}, "option '--t' is ambiguous: --tolerance, --temp-range"},
        {{"card"}, "unexpected argument 'card'"},
        {{"-"}, "unexpected argument '-'"},
        {{"--", "-c1"}, "unexpected argument '-c1'"},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.message);
        // If Parse returns, the input was accepted, which is recorded as a failure without
        // stopping the loop. An exception of another type is not caught here.
        try {
            Parse(c.arguments);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError &error) {
            // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// What the options and checks are named in must be in the help and the
// manual alike: both are read by someone at a test station.
std::string RoffPlain(std::string text)
{
    // Roff source can write a hyphen as a backslash and a hyphen. Erasing the backslash leaves the
    // hyphen at the same position, so searching on from there finds the next pair: \-\-card
    // becomes -\-card and then --card.
    for (size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at))
        text.erase(at, 1);
    return text;
}

TEST(CardCheckOptions, HelpAndManualNameEveryOptionAndCheckAndWarnOfTheReset)
{
    std::ifstream file(CARDCHECK_MANUAL);
    ASSERT_TRUE(file) << CARDCHECK_MANUAL;
    std::stringstream manual;
    manual << file.rdbuf();
    const std::string documents[] = {HelpText(), RoffPlain(manual.str())};
    for (const std::string &document : documents) {
        for (const std::string_view name : LongOptionNames())
            EXPECT_NE(document.find("--" + std::string(name)), std::string::npos) << name;
        for (const CheckInfo &check : kChecks)
            EXPECT_NE(document.find(check.name), std::string::npos) << check.name;
        EXPECT_NE(document.find("time out"), std::string::npos);
        EXPECT_NE(document.find("machine"), std::string::npos);
    }
    // The line break is part of the expected text, so re-wrapping this passage of the help breaks
    // the test. The phrases searched for below must likewise stand unbroken in both the help and
    // the manual.
    EXPECT_NE(HelpText().find("RESETS THE\nMACHINE"), std::string::npos);
    // The reset test: what it does to the machine, where its record goes, the verdict's words.
    for (const std::string &document : documents)
        for (const char *words : {"RESTARTS THE MACHINE", "XDG_STATE_HOME", "did not restart", "junit"})
            EXPECT_NE(document.find(words), std::string::npos) << words;
}

// The help takes the stop signals from the system layer, whose list differs
// between systems: each is named, in a line that still fits a terminal.
TEST(CardCheckOptions, HelpNamesThisSystemsStopSignalsInALineOfEightyColumns)
{
    const std::string help = HelpText();
    const std::vector<std::string_view> signals = StopSignalNames();
    // Calling back() on an empty vector is undefined, so an empty list has to stop the test here.
    ASSERT_FALSE(signals.empty());
    for (const std::string_view signal : signals)
        EXPECT_NE(help.find(std::string(signal)), std::string::npos) << signal;
    const size_t at = help.find(std::string(signals.back()));
    // On the first line rfind finds no newline and returns npos; adding 1 wraps it to 0, the start
    // of the text.
    const size_t start = help.rfind('\n', at) + 1;
    // If no newline follows, the length becomes very large and substr cuts it at the end of the
    // text.
    const std::string_view line = std::string_view(help).substr(start, help.find('\n', at) - start);
    EXPECT_LE(Utf8Length(line), 80u) << line;
}

} // namespace
