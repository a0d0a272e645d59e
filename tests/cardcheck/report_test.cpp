/*
 * Checks the card check's output end to end: first the functions that escape text for JSON,
 * terminals, TAP, XML and messages, then the report and card-list writers built on them. Fixed
 * card reports go through Written, which sets the format and returns what WriteReport put in a
 * string stream. Most expected documents are compared whole, so a changed space or a reordered
 * line fails a test. JSON is parsed first and compared as a value, which leaves its layout free.
 * Nothing is shared between tests except the data SampleReports builds afresh at each call.
 */
#include "cardcheck/Report.h"
#include "cardcheck/TextEscape.h"
#include "format/Utf8.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace {

// One input with the form each of three escapers must give it. The outputs build on each other:
// TapText gives PrintableText's result with its backslashes doubled again and a backslash before
// each hash sign.
struct EscapeCase {
    const char *what;
    // A std::string rather than a C string, because one case holds a zero byte in the middle.
    std::string text;
    // Includes the surrounding quotes, which JsonQuoted adds itself.
    std::string json;
    // A backslash is doubled here, so that a real escape character, shown as \x1b, differs from
    // the four typed characters, shown as \\x1b.
    std::string printable;
    std::string tap;
};

// In TAP a bare hash sign can begin a directive such as SKIP and a line break ends the test point,
// so both must be escaped. One backslash in the input becomes two in printable text and four in
// TAP.
TEST(CardCheckEscape, EveryOutputGetsTextItCannotMisread)
{
    // Some literals are split after a \x escape because C++ reads as many hex digits as follow it:
    // without the split, the C after \xB0 or the 3 after \x9B would join the number. JSON also
    // escapes U+007F, U+009B and U+2028, although its grammar would allow them raw. Malformed
    // bytes become U+FFFD in all three forms.
    const EscapeCase cases[] = {
        {"plain", "Card 0", "\"Card 0\"", "Card 0", "Card 0"},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\"", "a\"b\\\\c", "a\"b\\\\\\\\c"},
        {"hash", "#1", "\"#1\"", "#1", "\\#1"},
        {"line breaks and tab", "a\nb\r\tc", "\"a\\nb\\r\\tc\"", "a\\x0ab\\x0d\\x09c",
         "a\\\\x0ab\\\\x0d\\\\x09c"},
        {"escape and bell", "\x1b[2J\x07", "\"\\u001b[2J\\u0007\"", "\\x1b[2J\\x07", "\\\\x1b[2J\\\\x07"},
        {"delete", "\x7f", "\"\\u007f\"", "\\x7f", "\\\\x7f"},
        {"C1 control (CSI)",
         "\xC2\x9B"
         "31m",
         "\"\\u009b31m\"", "\\u009b31m", "\\\\u009b31m"},
        {"degree sign kept",
         "40\xC2\xB0"
         "C",
         "\"40\xC2\xB0"
         "C\"",
         "40\xC2\xB0"
         "C",
         "40\xC2\xB0"
         "C"},
        {"line separator", "\xE2\x80\xA8", "\"\\u2028\"", "\xE2\x80\xA8", "\xE2\x80\xA8"},
        {"stray byte",
         "a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\"",
         "a\xEF\xBF\xBD"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"overlong slash", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBD",
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cut short", "\xE2\x82", "\"\xEF\xBF\xBD\"", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"zero byte", std::string("a\0b", 3), "\"a\\u0000b\"", "a\\x00b", "a\\\\x00b"},
    };
    // The loop uses EXPECT, not ASSERT, so one wrong case does not hide the ones after it.
    for (const EscapeCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(JsonQuoted(c.text), c.json);
        EXPECT_EQ(PrintableText(c.text), c.printable);
        EXPECT_EQ(TapText(c.text), c.tap);
    }
}

// Messages on stderr keep a path's backslashes; only control characters
// become escapes.
TEST(CardCheckEscape, MessagesShowPathsAsWritten)
{
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"C:\\Program Files\\x", "C:\\Program Files\\x"},
        {"Z:\\work\\TRAVOSK.dll\x1b[2J", "Z:\\work\\TRAVOSK.dll\\x1b[2J"},
        {"a\tb\xC2\x85", "a\\x09b\\u0085"},
        {"40\xC2\xB0"
         "C \xFF",
         "40\xC2\xB0"
         "C \xEF\xBF\xBD"},
    };
    // On failure the input is printed through PrintableText, which keeps its raw control
    // characters away from the terminal.
    for (const auto &c : cases)
        EXPECT_EQ(MessageText(c.text), c.shown) << PrintableText(c.text);
}

// A maximal subpart is the longest run of bytes that could still begin a valid sequence; it gives
// one U+FFFD. E2 82 could, so both bytes give one. C0 can begin nothing, so C0 AF gives two. After
// E0 the next byte must be at least A0, so E0 80 AF gives three. After F4 it may be at most 8F, so
// F4 90 80 80 gives four.
TEST(CardCheckEscape, MalformedUtf8GivesOneReplacementPerMaximalSubpart)
{
    const struct {
        const char *what;
        std::string text;
        // One element per code point, so a comparison shows the number of replacements as well as
        // their place.
        std::u32string decoded;
    } cases[] = {
        {"one to four bytes", "A\xC2\xB0\xE2\x82\xAC\xF0\x9F\x98\x80", U"A\u00B0\u20AC\U0001F600"},
        {"three-byte sequence cut short", "\xE2\x82", U"\uFFFD"},
        {"cut short before a letter",
         "\xE2\x82"
         "A",
         U"\uFFFDA"},
        {"four-byte sequence cut short", "\xF0\x9F\x98", U"\uFFFD"},
        {"overlong", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"impossible byte",
         "\xFF"
         "a",
         U"\uFFFDa"},
        {"stray continuation", "\x80\x80", U"\uFFFD\uFFFD"},
        {"last code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
    };
    for (const auto &c : cases) {
        std::u32string decoded;
        // The callback appends in the order the points are reported, so a point that is lost,
        // doubled or moved changes the result.
        ForEachCodePoint(c.text, [&decoded](char32_t point) { decoded += point; });
        EXPECT_EQ(decoded, c.decoded) << c.what;
        // The JSON library replaces the same way.
        std::string expected;
        // Encodes the expected points again, replacements included, to get the bytes the JSON
        // library should write.
        for (const char32_t point : c.decoded)
            AppendUtf8(expected, point);
        // The arguments ask for no indentation and for non-ASCII text left as it is; the replace
        // handler is needed because the default one throws on malformed UTF-8. Putting plain
        // quotes round the expected text is enough, since no case holds a quote, a backslash or a
        // control character.
        EXPECT_EQ(nlohmann::json(c.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "\"" + expected + "\"")
            << c.what;
    }
}

// Two cards: card 3 passes its identity, fails its watchdog with its IRQ
// skipped and has an inconclusive sound check (made up, for the formats);
// card 12's identifier query failed.
std::vector<CardReport> SampleReports()
{
    // The name holds a hash sign and a backslash so that the formats must show their different
    // escaping of the same text.
    CardReport first{3, {0, {}, 0x8080, "Rack #1 \\ left"}, {}};
    // A figure is its name, its text, an optional number and a unit. The number is the text's
    // value for programs: 0x8080 is 32896. The four results cover the four verdicts, which the
    // colour test relies on.
    first.results = {
        CheckResult::Passed(CheckId::Identity, {{"identifier", "0x8080", 32896.0, {}},
                                                {"name", "Rack #1 \\ left", std::nullopt, {}}}),
        CheckResult::Failed(CheckId::Watchdog, "did not time out", {{"delay", "4000 ms", 4000.0, "ms"}}),
        CheckResult::Skipped(CheckId::Irq, "no time-out"),
        CheckResult::Inconclusive(CheckId::Sound, "status reads took 201 ms",
                                  {{"expected", "2000 ms \xC2\xB1 5 %", 2000.0, "ms"}}),
    };
    // Status 5 from QueryCardID means that neither identifier nor name was read; the writers must
    // leave them out or write null, not print 0x0000.
    CardReport second{12, {5, "QueryCardID", 0, {}}, {}};
    second.results = {CheckResult::Failed(CheckId::Identity, "QueryCardID answered status 5")};
    return {first, second};
}

// The settings are taken by value, so choosing the format here does not change the caller's copy,
// which the tests reuse for several formats.
std::string Written(const std::vector<CardReport> &reports, ReportSettings settings, OutputFormat format)
{
    settings.format = format;
    std::ostringstream out;
    WriteReport(out, reports, settings);
    return out.str();
}

// The plan counts checks, not cards, and the numbering runs on across cards: card 3 has points 1
// to 4 and card 12 has point 5. TAP has no inconclusive result, so it is "not ok" with its own
// severity, while a skipped check is "ok". Without figures the YAML block has no data key, as
// point 5 shows.
TEST(CardCheckReport, TapHasThePlanATestPointPerCheckSkipsAndAYamlBlockPerFailureOrInconclusive)
{
    EXPECT_EQ(Written(SampleReports(), {}, OutputFormat::Tap),
              "TAP version 14\n"
              "1..5\n"
              "ok 1 - card 3 identity # identifier: 0x8080, name: Rack \\#1 \\\\\\\\ left\n"
              "not ok 2 - card 3 watchdog\n"
              "  ---\n"
              "  message: \"did not time out\"\n"
              "  severity: fail\n"
              "  data:\n"
              "    \"delay\": \"4000 ms\"\n"
              "  ...\n"
              "ok 3 - card 3 irq # SKIP no time-out\n"
              "not ok 4 - card 3 sound\n"
              "  ---\n"
              "  message: \"status reads took 201 ms\"\n"
              "  severity: inconclusive\n"
              "  data:\n"
              "    \"expected\": \"2000 ms \xC2\xB1 5 %\"\n"
              "  ...\n"
              "not ok 5 - card 12 identity\n"
              "  ---\n"
              "  message: \"QueryCardID answered status 5\"\n"
              "  severity: fail\n"
              "  ...\n"
              "# 2 cards, 5 checks: 1 passed, 2 failed, 1 inconclusive, 1 skipped\n");
}

// The totals on the outer element are the sums over the suites: 4 + 1 tests, 1 + 1 failures, 1 + 0
// errors. Card 12 has no identifier or name property because they could not be read.
TEST(CardCheckReport, JunitHasASuiteForEachCardACaseForEachCheckAndInconclusiveAsAnError)
{
    // The version is asked for rather than written out, so a new release does not break the
    // expected text.
    const std::string program = "halvoric-cardcheck " + std::string(ProgramVersion());
    // The message attribute holds the bare reason, while the element's text adds the figures in
    // brackets; a skipped check has the attribute alone.
    EXPECT_EQ(
        Written(SampleReports(), {}, OutputFormat::Junit),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<testsuites name=\"halvoric-cardcheck\" tests=\"5\" failures=\"2\" errors=\"1\" skipped=\"1\">\n"
        "  <testsuite name=\"card 3\" tests=\"4\" failures=\"1\" errors=\"1\" skipped=\"1\">\n"
        "    <properties>\n"
        "      <property name=\"identifier\" value=\"0x8080\"/>\n"
        "      <property name=\"name\" value=\"Rack #1 \\\\ left\"/>\n"
        "      <property name=\"program\" value=\"" +
            program +
            "\"/>\n"
            "      <property name=\"cards_reported\" value=\"0\"/>\n"
            "      <property name=\"cards_left_out\" value=\"0\"/>\n"
            "    </properties>\n"
            "    <testcase classname=\"halvoric-cardcheck.card3\" name=\"identity\">\n"
            "      <system-out>identifier: 0x8080, name: Rack #1 \\\\ left</system-out>\n"
            "    </testcase>\n"
            "    <testcase classname=\"halvoric-cardcheck.card3\" name=\"watchdog\">\n"
            "      <failure type=\"fail\" message=\"did not time out\">did not time out (delay: 4000 "
            "ms)</failure>\n"
            "    </testcase>\n"
            "    <testcase classname=\"halvoric-cardcheck.card3\" name=\"irq\">\n"
            "      <skipped message=\"no time-out\"/>\n"
            "    </testcase>\n"
            "    <testcase classname=\"halvoric-cardcheck.card3\" name=\"sound\">\n"
            "      <error type=\"inconclusive\" message=\"status reads took 201 ms\">status reads took 201 "
            "ms (expected: 2000 ms \xC2\xB1 5 %)</error>\n"
            "    </testcase>\n"
            "  </testsuite>\n"
            "  <testsuite name=\"card 12\" tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\">\n"
            "    <properties>\n"
            "      <property name=\"program\" value=\"" +
            program +
            "\"/>\n"
            "      <property name=\"cards_reported\" value=\"0\"/>\n"
            "      <property name=\"cards_left_out\" value=\"0\"/>\n"
            "    </properties>\n"
            "    <testcase classname=\"halvoric-cardcheck.card12\" name=\"identity\">\n"
            "      <failure type=\"fail\" message=\"QueryCardID answered status 5\">QueryCardID answered "
            "status 5</failure>\n"
            "    </testcase>\n"
            "  </testsuite>\n"
            "</testsuites>\n");
    // No report at all is still a document.
    EXPECT_EQ(
        Written({}, {}, OutputFormat::Junit),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<testsuites name=\"halvoric-cardcheck\" tests=\"0\" failures=\"0\" errors=\"0\" skipped=\"0\">\n"
        "</testsuites>\n");
}

// XML 1.0 cannot hold most control characters or U+FFFE and U+FFFF, even as character references,
// so they are spelled out as visible escapes.
TEST(CardCheckEscape, XmlGetsNoMarkupAndNoCharacterXmlForbids)
{
    // The > is escaped too, because "]]>" may not stand in character data. Tab is legal, but a
    // parser turns a raw tab in an attribute into a space, so it becomes \x09. The zero byte is
    // appended as a string of length 1, since a literal would end there.
    const struct {
        std::string text;
        std::string xml;
    } cases[] = {
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
        {"]]>", "]]&gt;"},
        {"bell\x07 tab\t nul" + std::string(1, '\0'), "bell\\x07 tab\\x09 nul\\x00"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF", "\\ufffe\\uffff"},
        {"bad \xE2\x82", "bad \xEF\xBF\xBD"},
        {"40\xC2\xB0", "40\xC2\xB0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(XmlText(c.text), c.xml) << c.text;
}

// The card column follows the widest label shown: "card 12" pads "card 3" to the same width. The
// check column has room for "temperature" although no such check is in the sample.
TEST(CardCheckReport, TextAlignsTheColumnsAndColoursEachVerdictOnlyWhenAsked)
{
    const std::string plain = Written(SampleReports(), {}, OutputFormat::Text);
    EXPECT_EQ(
        plain,
        "card 3   identity     PASS  identifier: 0x8080, name: Rack #1 \\\\ left\n"
        "card 3   watchdog     FAIL  did not time out (delay: 4000 ms)\n"
        "card 3   irq          SKIP  no time-out\n"
        "card 3   sound        INCONCLUSIVE  status reads took 201 ms (expected: 2000 ms \xC2\xB1 5 %)\n"
        "card 12  identity     FAIL  QueryCardID answered status 5\n"
        "2 cards, 5 checks: 1 passed, 2 failed, 1 inconclusive, 1 skipped\n");
    // Default settings must give no escape sequence, so that text sent to a file stays readable.
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);

    ReportSettings colour;
    colour.colour = true;
    const std::string coloured = Written(SampleReports(), colour, OutputFormat::Text);
    // Looks for the colour, the word and the reset directly after one another, so padding and
    // reason stay uncoloured. A verdict added to kVerdicts needs a check with that verdict in
    // SampleReports, or this fails.
    for (const VerdictInfo &verdict : kVerdicts)
        EXPECT_NE(coloured.find(std::string(verdict.colour) + std::string(verdict.word) + "\x1b[0m"),
                  std::string::npos)
            << verdict.word;
    // Colour is for people: never in TAP, JSON or XML.
    EXPECT_EQ(Written(SampleReports(), colour, OutputFormat::Tap).find('\x1b'), std::string::npos);
    EXPECT_EQ(Written(SampleReports(), colour, OutputFormat::Json).find('\x1b'), std::string::npos);
    EXPECT_EQ(Written(SampleReports(), colour, OutputFormat::Junit).find('\x1b'), std::string::npos);
}

// The parser rejects anything after the first value, so a stray line or a second document would
// fail here as well.
TEST(CardCheckReport, JsonIsOneDocumentWithEachCardsIdentityAndEachChecksResultReasonAndFigures)
{
    const nlohmann::json document = nlohmann::json::parse(Written(SampleReports(), {}, OutputFormat::Json));
    // In these nested braces a list of pairs that begin with strings becomes an object, any other
    // list an array. An empty list of figures must be written as json::array(), because {} would
    // become null. A figure without a number or unit lacks that key, while a missing reason,
    // identifier or name is null.
    const nlohmann::json expected = {
        {"program", "halvoric-cardcheck"},
        {"version", std::string(ProgramVersion())},
        {"passed", false},
        {"interrupted", false},
        {"summary",
         {{"cards", 2}, {"checks", 5}, {"passed", 1}, {"failed", 2}, {"inconclusive", 1}, {"skipped", 1}}},
        {"cards_reported", 0},
        {"cards_left_out", 0},
        {"cards",
         {{{"index", 3},
           {"identifier", "0x8080"},
           {"name", "Rack #1 \\ left"},
           {"checks",
            {{{"name", "identity"},
              {"result", "pass"},
              {"reason", nullptr},
              {"figures",
               {{{"name", "identifier"}, {"text", "0x8080"}, {"value", 32896}},
                {{"name", "name"}, {"text", "Rack #1 \\ left"}}}}},
             {{"name", "watchdog"},
              {"result", "fail"},
              {"reason", "did not time out"},
              {"figures", {{{"name", "delay"}, {"text", "4000 ms"}, {"value", 4000}, {"unit", "ms"}}}}},
             {{"name", "irq"},
              {"result", "skip"},
              {"reason", "no time-out"},
              {"figures", nlohmann::json::array()}},
             {{"name", "sound"},
              {"result", "inconclusive"},
              {"reason", "status reads took 201 ms"},
              {"figures",
               {{{"name", "expected"},
                 {"text", "2000 ms \xC2\xB1 5 %"},
                 {"value", 2000},
                 {"unit", "ms"}}}}}}}},
          {{"index", 12},
           {"identifier", nullptr},
           {"name", nullptr},
           {"checks",
            {{{"name", "identity"},
              {"result", "fail"},
              {"reason", "QueryCardID answered status 5"},
              {"figures", nlohmann::json::array()}}}}}}},
    };
    // Numbers compare by value, so 4000 here equals a 4000.0 in the document.
    EXPECT_EQ(document, expected) << document.dump(2);
}

TEST(CardCheckReport, JsonKeepsItsShapeWithNamesThatAreNoTextAndNumbersThatAreNone)
{
    // The name has a sequence cut short and an escape character: the first is replaced, while the
    // second must survive a round trip through JSON unchanged.
    CardReport odd{0, {0, {}, 0x8080, "bad \xE2\x82 name \x1b"}, {}};
    // JSON has no NaN, so the value must be written as null for the document to parse.
    odd.results = {CheckResult::Failed(CheckId::Temperature, "reads NaN",
                                       {{"temperature",
                                         "NaN \xC2\xB0"
                                         "C",
                                         std::nan(""),
                                         "\xC2\xB0"
                                         "C"}})};
    const std::string text = Written({odd}, {}, OutputFormat::Json);
    const nlohmann::json document = nlohmann::json::parse(text);
    EXPECT_EQ(document["cards"][0]["name"], "bad \xEF\xBF\xBD name \x1b");
    // The key stays, with null in it; a figure that has no number at all, such as the name in the
    // sample, has no such key.
    EXPECT_TRUE(document["cards"][0]["checks"][0]["figures"][0]["value"].is_null());
    EXPECT_EQ(document["cards"][0]["checks"][0]["figures"][0]["unit"], "\xC2\xB0"
                                                                       "C");
}

// Scripts act on this status. A failure outweighs inconclusive results, as in {2, 3, 1, 2, 0};
// skipped checks do not count against a run, and a run without checks passes.
TEST(CardCheckReport, ExitStatusIsOneOnAnyFailureThreeOnlyInconclusiveElseZero)
{
    const struct {
        ReportCounts counts;
        int status;
    } cases[] = {
        {{1, 5, 0, 0, 1}, kExitPassed}, {{1, 5, 1, 0, 0}, kExitFailed}, {{1, 5, 0, 1, 0}, kExitInconclusive},
        {{2, 3, 1, 2, 0}, kExitFailed}, {{0, 0, 0, 0, 0}, kExitPassed},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExitStatus(c.counts), c.status) << c.counts.passed << " passed, " << c.counts.failed
                                                  << " failed, " << c.counts.inconclusive << " inconclusive";
    // Pins the number itself, since callers outside the program see the value and not the
    // constant's name.
    EXPECT_EQ(kExitInconclusive, 3);
}

TEST(CardCheckReport, CardsLeftOutAreSaidInEveryFormat)
{
    // 300 cards reported less the 256 checked at once gives the 44 left out.
    ReportSettings settings;
    settings.cardsReported = 300;
    settings.cardsLeftOut = 44;
    const std::string line = "the card library reports 300 cards; 44 were left out: only the first 256 are "
                             "checked at once (check the others with --card)";
    // In text the line comes after the summary, where a reader ends. In TAP it is a comment
    // between the plan and the first test point.
    EXPECT_NE(Written(SampleReports(), settings, OutputFormat::Text).find("skipped\n" + line + "\n"),
              std::string::npos);
    EXPECT_NE(Written(SampleReports(), settings, OutputFormat::Tap).find("1..5\n# " + line + "\nok 1"),
              std::string::npos);
    const nlohmann::json document =
        nlohmann::json::parse(Written(SampleReports(), settings, OutputFormat::Json));
    // JSON gives the two counts as numbers and needs no sentence.
    EXPECT_EQ(document["cards_reported"], 300);
    EXPECT_EQ(document["cards_left_out"], 44);

    // The card list goes through another function, which must say the same; its plan counts the
    // one card listed, not the 300 reported.
    std::ostringstream list;
    settings.format = OutputFormat::Tap;
    WriteCardList(list, {{0, {0, {}, 0x8080, "A"}, {}}}, settings);
    EXPECT_EQ(list.str(), "TAP version 14\n1..1\n# " + line + "\nok 1 - card 0 # 0x8080 A\n");
}

TEST(CardCheckReport, AsciiSignsReplaceDegreeAndPlusMinusInTextAndTap)
{
    // The degree sign in the name does not reach these outputs, because no identity check is among
    // the results to print it.
    CardReport report{0, {0, {}, 0x8080, "Cabinet 40\xC2\xB0"}, {}};
    report.results = {
        CheckResult::Passed(CheckId::Temperature, {{"temperature",
                                                    "38 \xC2\xB0"
                                                    "C",
                                                    38.0,
                                                    "\xC2\xB0"
                                                    "C"}}),
        CheckResult::Failed(CheckId::Watchdog,
                            "too late: timed out 2500 ms \xC2\xB1 2.5 ms after the last pet"),
    };
    ReportSettings ascii;
    // "38 °C" becomes "38 degC" and "±" becomes "+/-", for terminals that cannot show the signs.
    ascii.asciiSigns = true;
    EXPECT_EQ(Written({report}, ascii, OutputFormat::Text),
              "card 0  temperature  PASS  temperature: 38 degC\n"
              "card 0  watchdog     FAIL  too late: timed out 2500 ms +/- 2.5 ms after the last pet\n"
              "1 card, 2 checks: 1 passed, 1 failed, 0 inconclusive, 0 skipped\n");
    const std::string tap = Written({report}, ascii, OutputFormat::Tap);
    EXPECT_NE(tap.find("# temperature: 38 degC\n"), std::string::npos) << tap;
    EXPECT_NE(tap.find("message: \"too late: timed out 2500 ms +/- 2.5 ms"), std::string::npos) << tap;
    // Bytes outside ASCII have the top bit set. Testing that bit works whether char is signed or
    // not, where a comparison with 0x80 would not.
    for (const std::string &text : {Written({report}, ascii, OutputFormat::Text), tap})
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) << text;
}

TEST(CardCheckReport, CardListShowsWhyACardCouldNotBeReadInEveryFormat)
{
    // Card 0's name holds a sequence that would set a terminal's title if written raw. Card 1 gave
    // its identifier before its name query failed with status 9, so one part of its identity is
    // known.
    const std::vector<ListedCard> cards = {{0, {0, {}, 0x8080, "Left\x1b]0;x\x07"}, {}},
                                           {1, {9, "QueryCardName", 0x8081, {}}, {}}};
    // Lists the same two cards in the format asked for, with the other settings at their defaults.
    const auto list = [&cards](OutputFormat format) {
        ReportSettings settings;
        settings.format = format;
        std::ostringstream out;
        WriteCardList(out, cards, settings);
        return out.str();
    };
    EXPECT_EQ(list(OutputFormat::Text),
              "card 0: 0x8080  Left\\x1b]0;x\\x07\n"
              "card 1: Error 9 getting data: Card 1 (QueryCardName answered status 9)\n");
    // Test points count from 1 and cards from 0, so card 0 is point 1. The escape shown as \x1b in
    // text has its backslash doubled here.
    EXPECT_EQ(list(OutputFormat::Tap), "TAP version 14\n"
                                       "1..2\n"
                                       "ok 1 - card 0 # 0x8080 Left\\\\x1b]0;x\\\\x07\n"
                                       "not ok 2 - card 1\n"
                                       "  ---\n"
                                       "  message: \"QueryCardName answered status 9\"\n"
                                       "  severity: fail\n"
                                       "  ...\n");
    // JSON keeps the identifier that was read before the failure, which the text line does not
    // show. The error is null for a card that could be read.
    const nlohmann::json expected = {
        {"cards_reported", 0},
        {"cards_left_out", 0},
        {"cards",
         {{{"index", 0}, {"identifier", "0x8080"}, {"name", "Left\x1b]0;x\x07"}, {"error", nullptr}},
          {{"index", 1},
           {"identifier", "0x8081"},
           {"name", nullptr},
           {"error", "QueryCardName answered status 9"}}}},
    };
    EXPECT_EQ(nlohmann::json::parse(list(OutputFormat::Json)), expected);
    // Only the parts that differ from a check report are looked for: the totals, a readable card
    // under a test case called "list", and the failure.
    const std::string junit = list(OutputFormat::Junit);
    EXPECT_NE(junit.find("<testsuites name=\"halvoric-cardcheck\" tests=\"2\" failures=\"1\" errors=\"0\" "
                         "skipped=\"0\">"),
              std::string::npos)
        << junit;
    EXPECT_NE(junit.find("<testcase classname=\"halvoric-cardcheck.card0\" name=\"list\">\n"
                         "      <system-out>0x8080  Left\\x1b]0;x\\x07</system-out>"),
              std::string::npos)
        << junit;
    EXPECT_NE(junit.find("<failure type=\"fail\" message=\"QueryCardName answered status 9\">"),
              std::string::npos)
        << junit;
}

} // namespace
