/*
 * Checks an EnumerateCards that returns the selector entries and also fills the global table
 * CardData, with one record and log text per entry. Cards that answered start with the help text,
 * failed ones with an empty log. AppendCardLog then adds messages to a record and tells a refresh
 * hook which card changed. Table and hook are shared by the whole process, so the fixture releases
 * the table after each test and the hook test removes its hook itself.
 */
#include "cards/CardTable.h"
#include "tests/FakeCardLibrary.h"

#include <QString>
#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

class CardEnumeration : public ::testing::Test {
protected:
    FakeCardLibrary fake{3};
    // CardData is not a member and would outlive the fixture. gtest calls TearDown after a failed
    // test as well, so the next test does not see its records.
    void TearDown() override { ReleaseCardData(); }
};

TEST_F(CardEnumeration, FailingIdQueryBecomesAnErrorLineAndKeepsItsIndex)
{
    fake.Card(1).idStatus = 5;
    const std::vector<std::string> entries = EnumerateCards(fake);

    EXPECT_EQ(entries, (std::vector<std::string>{"Card 0", "Error 5 getting data: Card 1", "Card 2"}));
    // Stops the test here on a wrong size, because the lines below index the table without a
    // check.
    ASSERT_EQ(CardData.size(), 3u);
    EXPECT_EQ(CardData[0].LogText, kCardHelpText);
    // The failed card still has a record, which keeps table and entries aligned, but its log stays
    // empty: no help text for a card that did not answer.
    EXPECT_EQ(CardData[1].LogText, "");
    EXPECT_EQ(CardData[2].LogText, kCardHelpText);
    // The failing card's name is never asked for.
    for (const FakeCall &call : fake.CallsTo("QueryCardName"))
        EXPECT_NE(call.args[0], 1.0);
}

TEST_F(CardEnumeration, FailingNameQueryBecomesAnErrorLineWithItsStatus)
{
    fake.Card(2).nameStatus = 0xFFFFFFFFu;
    const std::vector<std::string> entries = EnumerateCards(fake);
    EXPECT_EQ(entries.at(2), "Error 4294967295 getting data: Card 2");
    // A card whose identifier was read but whose name was not is treated like one that failed at
    // once: its log is empty.
    EXPECT_TRUE(CardData[2].LogText.empty());
}

TEST_F(CardEnumeration, InitialisesOnlyTheTwoKnownIdentifiersBeforeAskingTheName)
{
    // Two identifiers that need WDGInit and the next higher one, which must go straight from its
    // identifier query to its name query.
    fake.Card(0).id = 0x8080;
    fake.Card(1).id = 0x8081;
    fake.Card(2).id = 0x8082;
    EnumerateCards(fake);

    // Comparing the complete list also fixes that one card is finished before the next is asked,
    // and that 256 is the length given with each name query.
    EXPECT_EQ(fake.calls, (std::vector<FakeCall>{
                              {"GetNumCards", {}},
                              {"QueryCardID", {0, 0}},
                              {"WDGInit", {0}},
                              {"QueryCardName", {0, 256}},
                              {"QueryCardID", {1, 0}},
                              {"WDGInit", {1}},
                              {"QueryCardName", {1, 256}},
                              {"QueryCardID", {2, 0}},
                              {"QueryCardName", {2, 256}},
                          }));
}

struct NameCase {
    const char *what;
    // The bytes the fake hands out, in Windows-1252; `entry` is the same text after decoding.
    std::string name;
    // Set to let the claimed length differ from the name's real one; 0, negative and oversized
    // claims are all tried.
    std::optional<int32_t> reportedLength;
    bool terminated;
    std::string entry; // UTF-8
};

// Takes the fake and the table clean-up from CardEnumeration, and a NameCase from the parameter
// interface.
class CardNames : public CardEnumeration, public ::testing::WithParamInterface<NameCase> {};

TEST_P(CardNames, EntryIsReadWithinTheBuffer)
{
    const NameCase &c = GetParam();
    fake.count = 1;
    fake.Card(0).name = c.name;
    fake.Card(0).reportedLength = c.reportedLength;
    fake.Card(0).terminateName = c.terminated;

    const std::vector<std::string> entries = EnumerateCards(fake);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.at(0), c.entry);
    // The help text depends on the query's success and not on the name, so cards with an empty
    // name have it too.
    EXPECT_EQ(CardData[0].LogText, kCardHelpText);
}

// Covers both ways a name can end. With a NUL present, the length 300 still yields the ten
// characters of "Watchdog A"; without one, 300 bytes of N are cut to 256. The last case shows
// decoding: 0xB0 becomes the degree sign and 0x80 the euro sign.
INSTANTIATE_TEST_SUITE_P(
    Lengths, CardNames,
    ::testing::Values(NameCase{"plain", "Watchdog A", std::nullopt, true, "Watchdog A"},
                      NameCase{"zero length", "Watchdog A", 0, true, ""},
                      NameCase{"shorter length cuts", "Watchdog A", 3, true, "Wat"},
                      NameCase{"length above the buffer", "Watchdog A", 300, true, "Watchdog A"},
                      NameCase{"negative length", "Watchdog A", -1, true, ""},
                      NameCase{"unterminated full buffer", std::string(300, 'N'), std::nullopt, false,
                               std::string(256, 'N')},
                      NameCase{"unterminated, length above", std::string(300, 'N'), 300, false,
                               std::string(256, 'N')},
                      NameCase{"Windows-1252 bytes", "30\xB0 \x80", std::nullopt, true, "30\u00B0 \u20AC"}),
    [](const auto &info) {
        std::string name = info.param.what;
        // The cast to unsigned char is needed because isalnum is undefined for negative values,
        // which a plain char may hold.
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// A library that writes past the 257 bytes it was promised must not reach
// beyond the name buffer (the sanitizer build sees it if it does); the name
// is still read within the first 256 bytes.
TEST_F(CardEnumeration, ANameWrittenPastTheBufferStaysInsideIt)
{
    fake.count = 1;
    fake.Card(0).name = std::string(300, 'N');
    fake.Card(0).terminateName = false;
    fake.Card(0).nameOverrun = 8;
    const std::vector<std::string> entries = EnumerateCards(fake);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], std::string(256, 'N'));
}

TEST(CardNameDecoding, EveryByteDecodesAsQtsWindows1252CodecDoes)
{
    QStringDecoder reference("windows-1252");
    // Without a codec of that name in Qt there is nothing to compare with, so the test ends here.
    ASSERT_TRUE(reference.isValid());
    for (int byte = 1; byte < 256; ++byte) {
        // The NUL follows the byte although the length passed is 1, so the array is also a valid
        // terminated string.
        const char text[2] = {char(byte), '\0'};
        EXPECT_EQ(QString::fromStdString(DecodeCardName(text, 1)),
                  QString(reference.decode(QByteArrayView(text, 1))))
            << "byte 0x" << std::hex << byte;
    }
}

TEST_F(CardEnumeration, ZeroOrNegativeCountMeansNoCard)
{
    for (int32_t count : {0, -1, INT32_MIN}) {
        fake.count = count;
        // The fake is reused for all three counts; without this the later rounds would also see
        // the earlier GetNumCards calls.
        fake.ClearCalls();
        EXPECT_TRUE(EnumerateCards(fake).empty()) << count;
        EXPECT_TRUE(CardData.empty()) << count;
        EXPECT_EQ(fake.CallNames(), std::vector<std::string>{"GetNumCards"}) << count;
    }
}

// A count of 2^31 - 1 once asked for 64 GiB of card table before the first card.
TEST_F(CardEnumeration, HugeCountListsOnlyTheFirstCards)
{
    // The second round starts with the table the first one filled. The exact comparison of the
    // first log below thus also shows that the records are rebuilt: a left-over line for the first
    // count would fail it.
    for (int32_t count : {kMaxCardCount + 1, INT32_MAX}) {
        fake.count = count;
        fake.ClearCalls();
        const std::vector<std::string> entries = EnumerateCards(fake);
        ASSERT_EQ(entries.size(), size_t(kMaxCardCount)) << count;
        EXPECT_EQ(CardData.size(), size_t(kMaxCardCount)) << count;
        EXPECT_EQ(fake.CallsTo("QueryCardID").back(), (FakeCall{"QueryCardID", {kMaxCardCount - 1, 0}}))
            << count;
        // The operator learns that cards were left out, once, in the first card's log.
        EXPECT_EQ(CardData[0].LogText,
                  std::string(kCardHelpText) + CardsLeftOutLine(count, kMaxCardCount) + "\r\n\r\n")
            << count;
        // The other cards' logs do not repeat the notice; the second card stands for them.
        EXPECT_EQ(CardData[1].LogText, kCardHelpText) << count;
    }
}

TEST_F(CardEnumeration, AppendedMessagesEachEndWithABlankLine)
{
    // Creates the records; messages can only be added to cards in the table.
    EnumerateCards(fake);
    AppendCardLog(0, "first");
    AppendCardLog(0, "second");
    // A message is followed by two CR LF pairs, the second of which makes the blank line, and goes
    // after the help text already there.
    EXPECT_EQ(CardData[0].LogText, std::string(kCardHelpText) + "first\r\n\r\nsecond\r\n\r\n");
    EXPECT_EQ(CardData[1].LogText, kCardHelpText);
}

TEST_F(CardEnumeration, AppendingTellsTheRefreshHookWhichCard)
{
    EnumerateCards(fake);
    std::vector<int32_t> refreshed;
    // The hook holds a reference to the local list, so it must be removed before the test returns.
    SetCardLogRefreshHook([&](int32_t card) { refreshed.push_back(card); });
    AppendCardLog(2, "x");
    AppendCardLog(0, "y");
    // Index 7 lies outside the three records: the call must neither fail nor reach the hook, as
    // the list of two cards below shows.
    AppendCardLog(7, "beyond the table is ignored");
    SetCardLogRefreshHook({});
    EXPECT_EQ(refreshed, (std::vector<int32_t>{2, 0}));
}

} // namespace
