/*
 * Runs EnumerateCards against a scripted fake library and checks the FoundCards it returns: the
 * entries in card order, whether a name was read, and the count the library reported. A test first
 * sets the fake's answers, then enumerates, then looks at the result and often at the recorded
 * calls, which prove what was asked and in which order. DecodeCardName is checked separately
 * against Qt's own decoder. Tests that enumerate in a loop clear the recorded calls before each
 * round.
 */
#include "cards/CardEnumeration.h"
#include "tests/FakeCardLibrary.h"

#include <QString>
#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

// The two helpers split the found cards into parallel lists, so that a whole result is compared in
// one expectation and a failure prints all of it.
class CardEnumeration : public ::testing::Test {
protected:
    FakeCardLibrary fake{3};

    // The selector entries of what was found.
    static std::vector<std::string> Entries(const FoundCards &found)
    {
        std::vector<std::string> entries;
        for (const FoundCard &card : found.cards)
            entries.push_back(card.entry);
        return entries;
    }
    static std::vector<bool> Named(const FoundCards &found)
    {
        std::vector<bool> named;
        for (const FoundCard &card : found.cards)
            named.push_back(card.named);
        return named;
    }
};

TEST_F(CardEnumeration, FailingIdQueryBecomesAnErrorLineAndKeepsItsIndex)
{
    fake.Card(1).idStatus = 5;
    const FoundCards found = EnumerateCards(fake);

    // The failing card keeps its place, so that a position in the list is still the card's index.
    // Dropping the line would move Card 2 to index 1.
    EXPECT_EQ(Entries(found), (std::vector<std::string>{"Card 0", "Error 5 getting data: Card 1", "Card 2"}));
    EXPECT_EQ(Named(found), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(found.reported, 3);
    // An error line counts as a listed card: three reported and three listed leaves nothing out.
    EXPECT_FALSE(found.LeftSomeOut());
    // The failing card's name is never asked for.
    for (const FakeCall &call : fake.CallsTo("QueryCardName"))
        EXPECT_NE(call.args[0], 1.0);
}

TEST_F(CardEnumeration, FailingNameQueryBecomesAnErrorLineWithItsStatus)
{
    // The largest status shows that it is printed unsigned; as a signed number it would read -1.
    fake.Card(2).nameStatus = 0xFFFFFFFFu;
    const FoundCards found = EnumerateCards(fake);
    EXPECT_EQ(found.cards.at(2).entry, "Error 4294967295 getting data: Card 2");
    EXPECT_FALSE(found.cards.at(2).named);
}

TEST_F(CardEnumeration, InitialisesOnlyTheTwoKnownIdentifiersBeforeAskingTheName)
{
    // 0x8080 and 0x8081 are the identifiers that get a WDGInit. 0x8082, one above them, guards the
    // upper edge of that choice.
    fake.Card(0).id = 0x8080;
    fake.Card(1).id = 0x8081;
    fake.Card(2).id = 0x8082;
    EnumerateCards(fake);

    // The whole call list is compared, so an extra, missing or reordered call fails. For the first
    // two cards WDGInit must stand between the identifier and the name query.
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
    // Also becomes the test's name, once the generator below has replaced what gtest does not
    // accept.
    const char *what;
    std::string name;
    // When set, the length the library claims for the name, which may disagree with the bytes it
    // wrote.
    std::optional<int32_t> reportedLength;
    // False makes the fake leave out the closing NUL, so that the length alone has to end the
    // name.
    bool terminated;
    std::string entry; // UTF-8
};

// Joins the fixture, for its fake, with gtest's parameter interface, for GetParam.
class CardNames : public CardEnumeration, public ::testing::WithParamInterface<NameCase> {};

TEST_P(CardNames, EntryIsReadWithinTheBuffer)
{
    const NameCase &c = GetParam();
    fake.count = 1;
    fake.Card(0).name = c.name;
    fake.Card(0).reportedLength = c.reportedLength;
    fake.Card(0).terminateName = c.terminated;

    const FoundCards found = EnumerateCards(fake);
    ASSERT_EQ(found.cards.size(), 1u);
    EXPECT_EQ(found.cards.at(0).entry, c.entry);
    // A successful query counts as named even when the text is empty, as with the lengths 0 and
    // -1.
    EXPECT_TRUE(found.cards.at(0).named);
}

// The entry ends at the reported length, at the first NUL or at 256 bytes, whichever comes first.
// "Watchdog A" with length 3 gives "Wat", with length 300 it ends at its NUL after ten characters,
// and 300 unterminated N give 256.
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
        // gtest accepts only letters, digits and underscores here, and names must stay distinct:
        // "zero length" becomes "zero_length".
        std::string name = info.param.what;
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
    const FoundCards found = EnumerateCards(fake);
    ASSERT_EQ(found.cards.size(), 1u);
    EXPECT_EQ(found.cards[0].entry, std::string(256, 'N'));
}

TEST(CardNameDecoding, EveryByteDecodesAsQtsWindows1252CodecDoes)
{
    QStringDecoder reference("windows-1252");
    ASSERT_TRUE(reference.isValid());
    // Starts at 1 because a zero byte ends a name. The range includes bytes that Windows-1252
    // leaves unassigned, such as 0x81, where the result must still match Qt's.
    for (int byte = 1; byte < 256; ++byte) {
        const char text[2] = {char(byte), '\0'};
        EXPECT_EQ(QString::fromStdString(DecodeCardName(text, 1)),
                  QString(reference.decode(QByteArrayView(text, 1))))
            << "byte 0x" << std::hex << byte;
    }
}

TEST_F(CardEnumeration, ZeroOrNegativeCountMeansNoCard)
{
    // INT32_MIN is included because it has no positive counterpart and turns into a huge number
    // when converted to unsigned.
    for (int32_t count : {0, -1, INT32_MIN}) {
        fake.count = count;
        fake.ClearCalls();
        const FoundCards found = EnumerateCards(fake);
        EXPECT_TRUE(found.cards.empty()) << count;
        EXPECT_FALSE(found.LeftSomeOut()) << count;
        EXPECT_EQ(fake.CallNames(), std::vector<std::string>{"GetNumCards"}) << count;
    }
}

// A count of 2^31 - 1 once asked for 64 GiB of card records before the first
// card; the form's records follow the list (main_form_test).
TEST_F(CardEnumeration, HugeCountListsOnlyTheFirstCards)
{
    // One above the limit is the smallest count that leaves a card out, and INT32_MAX the largest
    // there is.
    for (int32_t count : {kMaxCardCount + 1, INT32_MAX}) {
        fake.count = count;
        fake.ClearCalls();
        const FoundCards found = EnumerateCards(fake);
        ASSERT_EQ(found.cards.size(), size_t(kMaxCardCount)) << count;
        // The last card asked is the last one listed, so the cards beyond the limit cost no
        // library calls.
        EXPECT_EQ(fake.CallsTo("QueryCardID").back(), (FakeCall{"QueryCardID", {kMaxCardCount - 1, 0}}))
            << count;
        // The reported count stays as the library gave it, not cut to the limit, because the line
        // for the operator quotes it.
        EXPECT_EQ(found.reported, count);
        EXPECT_TRUE(found.LeftSomeOut()) << count;
        EXPECT_EQ(CardsLeftOutLine(count, kMaxCardCount),
                  "The card library reports " + std::to_string(count) + " cards; the first 256 are listed.");
    }
}

} // namespace
