#include "cardcheck/JsonWriter.h"
#include "cardcheck/Report.h"
#include "cardcheck/TextEscape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace {

struct EscapeCase {
    const char *what;
    std::string text;
    std::string json;
    std::string printable;
    std::string tap;
};

TEST(CardCheckEscape, EveryOutputGetsTextItCannotMisread)
{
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
        {"cut short", "\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBD",
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"zero byte", std::string("a\0b", 3), "\"a\\u0000b\"", "a\\x00b", "a\\\\x00b"},
    };
    for (const EscapeCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(JsonQuoted(c.text), c.json);
        EXPECT_EQ(PrintableText(c.text), c.printable);
        EXPECT_EQ(TapText(c.text), c.tap);
    }
}

TEST(CardCheckJson, NestsIndentsAndWritesNumbersTheSameInEveryLocale)
{
    std::ostringstream out;
    JsonWriter json(out);
    json.BeginObject();
    json.Key("a").Integer(-3);
    json.Key("b").BeginArray().Number(2003.4).Number(32896).Number(std::nan("")).Number(1e-7).EndArray();
    json.Key("c").BeginObject().EndObject();
    json.Key("d").BeginArray().EndArray();
    json.Key("e\n").Bool(true);
    json.Key("f").Null();
    json.EndObject();
    EXPECT_EQ(out.str(), "{\n"
                         "  \"a\": -3,\n"
                         "  \"b\": [\n"
                         "    2003.4,\n"
                         "    32896,\n"
                         "    null,\n"
                         "    1e-07\n"
                         "  ],\n"
                         "  \"c\": {},\n"
                         "  \"d\": [],\n"
                         "  \"e\\n\": true,\n"
                         "  \"f\": null\n"
                         "}\n");
}

// Two cards: card 3 passes its identity and fails its watchdog with its
// IRQ skipped; card 12's identifier query failed.
std::vector<CardReport> SampleReports()
{
    CardReport first{3, {0, {}, 0x8080, "Rack #1 \\ left"}, {}};
    first.results = {
        CheckResult::Passed(CheckId::Identity, {{"identifier", "0x8080", 32896.0, {}},
                                                {"name", "Rack #1 \\ left", std::nullopt, {}}}),
        CheckResult::Failed(CheckId::Watchdog, "did not time out", {{"delay", "4000 ms", 4000.0, "ms"}}),
        CheckResult::Skipped(CheckId::Irq, "no time-out"),
    };
    CardReport second{12, {5, "QueryCardID", 0, {}}, {}};
    second.results = {CheckResult::Failed(CheckId::Identity, "QueryCardID answered status 5")};
    return {first, second};
}

TEST(CardCheckReport, TapHasThePlanATestPointPerCheckSkipsAndAYamlBlockPerFailure)
{
    std::ostringstream out;
    WriteTap(out, SampleReports());
    EXPECT_EQ(out.str(), "TAP version 14\n"
                         "1..4\n"
                         "ok 1 - card 3 identity # identifier: 0x8080, name: Rack \\#1 \\\\\\\\ left\n"
                         "not ok 2 - card 3 watchdog\n"
                         "  ---\n"
                         "  message: \"did not time out\"\n"
                         "  severity: fail\n"
                         "  data:\n"
                         "    \"delay\": \"4000 ms\"\n"
                         "  ...\n"
                         "ok 3 - card 3 irq # SKIP no time-out\n"
                         "not ok 4 - card 12 identity\n"
                         "  ---\n"
                         "  message: \"QueryCardID answered status 5\"\n"
                         "  severity: fail\n"
                         "  ...\n"
                         "# 2 cards, 4 checks: 1 passed, 2 failed, 1 skipped\n");
}

TEST(CardCheckReport, TextAlignsTheColumnsAndColoursOnlyWhenAsked)
{
    std::ostringstream plain;
    WriteText(plain, SampleReports(), false);
    EXPECT_EQ(plain.str(), "card 3   identity     PASS  identifier: 0x8080, name: Rack #1 \\\\ left\n"
                           "card 3   watchdog     FAIL  did not time out (delay: 4000 ms)\n"
                           "card 3   irq          SKIP  no time-out\n"
                           "card 12  identity     FAIL  QueryCardID answered status 5\n"
                           "2 cards, 4 checks: 1 passed, 2 failed, 1 skipped\n");
    EXPECT_EQ(plain.str().find('\x1b'), std::string::npos);

    std::ostringstream coloured;
    WriteText(coloured, SampleReports(), true);
    EXPECT_NE(coloured.str().find("\x1b[32mPASS\x1b[0m"), std::string::npos);
    EXPECT_NE(coloured.str().find("\x1b[1;31mFAIL\x1b[0m"), std::string::npos);
    EXPECT_NE(coloured.str().find("\x1b[33mSKIP\x1b[0m"), std::string::npos);
}

TEST(CardCheckReport, JsonGivesEachCardItsIdentityAndEachCheckItsResultReasonAndFigures)
{
    std::ostringstream out;
    WriteJson(out, SampleReports(), false);
    const std::string json = out.str();
    for (const char *fragment : {
             "\"passed\": false",
             "\"interrupted\": false",
             "\"checks\": 4,\n    \"passed\": 1,\n    \"failed\": 2,\n    \"skipped\": 1",
             "\"index\": 3,\n      \"identifier\": \"0x8080\",\n      \"name\": \"Rack #1 \\\\ left\"",
             "\"index\": 12,\n      \"identifier\": null,\n      \"name\": null",
             "\"name\": \"watchdog\",\n          \"result\": \"fail\",\n          \"reason\": \"did not time "
             "out\"",
             "\"name\": \"delay\",\n              \"text\": \"4000 ms\",\n              \"value\": 4000,\n"
             "              \"unit\": \"ms\"",
             "\"name\": \"irq\",\n          \"result\": \"skip\"",
             "\"name\": \"identity\",\n          \"result\": \"pass\",\n          \"reason\": null",
         })
        EXPECT_NE(json.find(fragment), std::string::npos) << fragment << "\nin\n" << json;
}

TEST(CardCheckReport, CardListShowsWhyACardCouldNotBeRead)
{
    const std::vector<ListedCard> cards = {{0, {0, {}, 0x8080, "Left\x1b]0;x\x07"}},
                                           {1, {9, "QueryCardName", 0x8081, {}}}};
    std::ostringstream text;
    WriteCardList(text, cards, OutputFormat::Text);
    EXPECT_EQ(text.str(), "card 0: 0x8080  Left\\x1b]0;x\\x07\n"
                          "card 1: Error 9 getting data: Card 1 (QueryCardName answered status 9)\n");
    std::ostringstream json;
    WriteCardList(json, cards, OutputFormat::Json);
    EXPECT_NE(json.str().find("\"identifier\": \"0x8081\",\n      \"name\": null,\n      \"error\": "
                              "\"QueryCardName answered status 9\""),
              std::string::npos)
        << json.str();
}

} // namespace
