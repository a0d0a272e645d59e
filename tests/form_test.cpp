// The window-independent form: the table of controls and the log view's updates.
#include "form/FormLayout.h"
#include "form/FormTexts.h"
#include "form/LogViewState.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace {

// Walks the table once and checks three things on each row: its name has not occurred before,
// looking the name up leads back to the same row, and its rectangle fits in its parent's. A
// duplicate name would fail the first check and make the lookup ambiguous.
TEST(FormLayout, NamesAreUniqueAndEveryControlLiesInsideItsParent)
{
    std::set<std::string_view> names;
    for (size_t row = 0; row < kFormControlCount; ++row) {
        const FormControl &control = kFormControls[row];
        EXPECT_TRUE(names.insert(control.name).second) << control.name;
        EXPECT_EQ(FindFormControl(control.name), row);
        const FormPlace &place = control.place;
        const std::optional<size_t> parentRow = ParentRow(row);
        // A parent name that matches no row must stop the test here, since the next statement
        // would otherwise measure the control against the client area and could pass by accident.
        ASSERT_EQ(parentRow.has_value(), !control.parent.empty()) << control.name;
        // Places are relative to the immediate parent, so the bounds below run from 0 to the
        // parent's width and height. A control without a parent is held to the client area
        // instead.
        const FormPlace parent =
            parentRow ? kFormControls[*parentRow].place : FormPlace{0, 0, kClientWidth, kClientHeight};
        EXPECT_GE(place.left, 0) << control.name;
        EXPECT_GE(place.top, 0) << control.name;
        EXPECT_LE(place.left + place.width, parent.width) << control.name;
        EXPECT_LE(place.top + place.height, parent.height) << control.name;
    }
}

TEST(FormLayout, TheStripPanelAndLogFillTheClientArea)
{
    const FormPlace strip = FormControlNamed("Panel2").place;
    const FormPlace log = FormControlNamed("LogMemo").place;
    const FormPlace panel = FormControlNamed("ControlPanel").place;
    EXPECT_EQ(strip.width, kClientWidth);
    EXPECT_EQ(log.width + panel.width, kClientWidth);
    EXPECT_EQ(panel.left, log.width);
    EXPECT_EQ(log.top, strip.height);
    EXPECT_EQ(log.top + log.height, kClientHeight);
    // kCardComboRight is the gap left between the combo's right edge and the client width, so
    // moving or widening the combo means changing the constant too.
    const FormPlace combo = FormControlNamed("CardCombo").place;
    EXPECT_EQ(combo.left + combo.width + kCardComboRight, kClientWidth);
}

TEST(FormLayout, EachRadioSetStartsWithOneOnAndTheThreeStateBoxesIndeterminate)
{
    struct Case {
        std::string_view name;
        CheckState start;
        bool firstOfSet, lastOfSet;
    };
    // Covers the first, middle and last button of a set. Check boxes lie outside every set, so
    // both flags are false for them, even for DisableWDGCheck, which is no radio button despite
    // its place in this list.
    const Case cases[] = {
        {"SoftRestartRadio", CheckState::Unchecked, true, false},
        {"MostlySoftRestartRadio", CheckState::Unchecked, false, false},
        {"DisableWDGCheck", CheckState::Unchecked, false, false},
        {"NoRestartRadio", CheckState::Checked, false, true},
        {"DICheck", CheckState::Unchecked, false, false},
        {"DOCheck3", CheckState::Indeterminate, false, false},
        {"rgVolume0", CheckState::Checked, true, false},
        {"rgVolume3", CheckState::Unchecked, false, false},
        {"rgVolume6", CheckState::Unchecked, false, true},
    };
    for (const Case &c : cases) {
        // value() throws for a name missing from the table, which fails the test instead of using
        // a bad row.
        const size_t row = FindFormControl(c.name).value();
        EXPECT_EQ(StartState(row), c.start) << c.name;
        EXPECT_EQ(FirstOfRadioSet(row), c.firstOfSet) << c.name;
        EXPECT_EQ(LastOfRadioSet(row), c.lastOfSet) << c.name;
    }
    EXPECT_TRUE(InSameRadioSet(FormControlIndex("SoftRestartRadio"), FormControlIndex("NoRestartRadio")));
    // The last button of one set and the first of another must stay apart, or choosing a volume
    // could clear the restart choice.
    EXPECT_FALSE(InSameRadioSet(FormControlIndex("NoRestartRadio"), FormControlIndex("rgVolume0")));
    // A control that is no radio button is not in a set even with itself.
    EXPECT_FALSE(InSameRadioSet(FormControlIndex("DisableWDGCheck"), FormControlIndex("DisableWDGCheck")));
}

TEST(FormLayout, AThreeStateBoxNeverReturnsToIndeterminate)
{
    using enum CheckState;
    constexpr ControlKind kThreeState = ControlKind::ThreeStateCheckBox;
    EXPECT_EQ(ClickedState(kThreeState, Indeterminate), Checked);
    EXPECT_EQ(ClickedState(kThreeState, Checked), Unchecked);
    EXPECT_EQ(ClickedState(kThreeState, Unchecked), Checked);
    EXPECT_EQ(ClickedState(ControlKind::CheckBox, Checked), Unchecked);
    // Clicking a radio button that is already on leaves it on, unlike a check box.
    EXPECT_EQ(ClickedState(ControlKind::RadioButton, Checked), Checked);
}

// A caption widens within its group, keeping the margin on its right that it
// has on its left; a title within the group it titles; outside a group up
// to the next control on its right.
TEST(FormLayout, CaptionsWidenWithinTheirGroupOrUpToTheirNeighbour)
{
    struct Case {
        std::string_view name;
        int room;
    };
    // Inside a group the room is the group's width less the margin on both sides, so 153 - 16 =
    // 137 for DICheck. Outside a group only the control's own left is taken off the neighbour's:
    // 168 - 8 = 160.
    const Case cases[] = {
        {"DICheck", 153 - 2 * 8},        // titles DIGroup, 8 in from its left
        {"cbADC", 185 - 2 * 8},          // titles AIGroupBox
        {"DOCheck0", 153 - 2 * 8},       // inside DOGroup
        {"rgVolume2", 185 - 2 * 8},      // inside rgVolume
        {"DisableWDGCheck", 168 - 8},    // up to DIGroup beside it
        {"MostlySoftRestartRadio", 160}, // likewise
    };
    for (const Case &c : cases)
        EXPECT_EQ(CaptionRoom(FindFormControl(c.name).value()), c.room) << c.name;
    // TitledGroup goes from title to group and GroupTitle from group to title; a group with no
    // title control, such as DOGroup, gives an empty result.
    EXPECT_EQ(TitledGroup(FormControlIndex("DICheck")), FormControlIndex("DIGroup"));
    EXPECT_EQ(GroupTitle(FormControlIndex("AIGroupBox")), FormControlIndex("cbADC"));
    EXPECT_FALSE(GroupTitle(FormControlIndex("DOGroup")));
    // The arguments are the stored width, the width the caption needs and the room it has.
    EXPECT_EQ(CaptionBoxWidth(153, 140, 160), 153) << "never narrower than stored";
    EXPECT_EQ(CaptionBoxWidth(153, 158, 160), 158);
    EXPECT_EQ(CaptionBoxWidth(153, 190, 160), 160) << "never beyond its room";
}

TEST(FormTexts, TheHelpTextQuotesTheCaptionsAsTheTableHasThem)
{
    // Fails when the button's caption in the table is changed without the help text that quotes
    // it.
    EXPECT_TRUE(QuotesCaption(kCardHelpText, "GoWDGButton"));
    // The two failing texts separate the conditions: here the quotes enclose other words, and in
    // the next the words stand without quotes.
    EXPECT_FALSE(QuotesCaption("Click \"Test Watchdog\" now", "GoWDGButton"));
    EXPECT_FALSE(QuotesCaption("Click Test Watchdog Timing now", "GoWDGButton"));
}

TEST(LogViewState, AppendsOnlyNewTextOfTheCardOnViewAndRewritesOtherwise)
{
    // One state runs through every step, so each expected result depends on the steps before it
    // and their order matters.
    LogViewState state;
    struct Step {
        const char *what;
        int card;
        std::string log;
        bool operatorEdited;
        bool replaceAll;
        std::string text;
    };
    // An append returns just the tail: with "help\r\n" on view, the log "help\r\nA\r\n" yields
    // "A\r\n", and repeating it yields nothing. The log after the operator typed also merely
    // grows, by "B", yet is rewritten whole because the view no longer matches what was shown.
    const Step steps[] = {
        {"first show", 0, "help\r\n", false, true, "help\r\n"},
        {"a message to the card on view", 0, "help\r\nA\r\n", false, false, "A\r\n"},
        {"the same log again", 0, "help\r\nA\r\n", false, false, ""},
        {"another card", 1, "other", false, true, "other"},
        {"back to the first", 0, "help\r\nA\r\n", false, true, "help\r\nA\r\n"},
        {"after the operator typed", 0, "help\r\nA\r\nB", true, true, "help\r\nA\r\nB"},
        {"a shorter log", 0, "help", false, true, "help"},
    };
    for (const Step &step : steps) {
        // The edit has to be reported before Show, which decides between appending and rewriting.
        if (step.operatorEdited)
            state.OperatorEdited();
        const LogViewState::Update update = state.Show(step.card, step.log);
        EXPECT_EQ(update.replaceAll, step.replaceAll) << step.what;
        EXPECT_EQ(update.text, step.text) << step.what;
    }
    // The last step left card 0 showing "help", so the same call would otherwise be an empty
    // append; ShowOther makes the state forget that.
    state.ShowOther();
    EXPECT_TRUE(state.Show(0, "help").replaceAll);
}

TEST(DecimalSeparatorFromSetting, IsTheSettingsOnlyCharacterOrElseAFullStop)
{
    // The setting is read as UTF-8 and must hold exactly one complete character: D9 AB gives 0x19
    // * 64 + 0x2B = U+066B. Empty text, two characters, a cut-off sequence and a stray
    // continuation byte all fall back to the full stop.
    const std::pair<std::string_view, char32_t> cases[] = {
        {",", U','},    {".", U'.'},         {"\xD9\xAB", U'\u066B'},     {"", U'.'},
        {",,", U'.'},   {"\xD9", U'.'},      {"\xE2\x80\xAF", U'\u202F'}, {"\xF0\x9F\x98\x80", U'\U0001F600'},
        {"\x80", U'.'}, {"a\xD9\xAB", U'.'},
    };
    for (const auto &[setting, separator] : cases)
        EXPECT_EQ(DecimalSeparatorFromSetting(setting), separator) << setting;
}

struct PeriodCase {
    std::string message;
    std::string shown;
};

TEST(ErrorBoxText, AddsAPeriodOnlyAfterCharactersThatSortAfterIt)
{
    // The last character decides. The slash (0x2F) comes just after the period (0x2E) and gets
    // one, while the minus (0x2D) does not. The degree sign ends in byte 0xB0 in UTF-8, which
    // would sort before the period if compared as a signed char. An empty message stays empty.
    const PeriodCase cases[] = {
        {"", ""},
        {"Card failed", "Card failed."},
        {"Card failed.", "Card failed."},
        {"Card failed!", "Card failed!"},
        {"Card failed ", "Card failed "},
        {"(code 5)", "(code 5)"},
        {"a, b,", "a, b,"},
        {"minus -", "minus -"},
        {"slash /", "slash /."},
        {"code 5", "code 5."},
        {"Not enough timers available", "Not enough timers available."},
        {"30\u00B0", "30\u00B0."},
    };
    for (const PeriodCase &c : cases)
        EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

TEST(ApplicationTitle, IsTheFileNameUpToItsFirstPeriodWithTheRestInLowerCase)
{
    // The first character keeps its case, so a lower-case name is not capitalised.
    EXPECT_EQ(ApplicationTitle("halvoric-sample"), "halvoric-sample");
    EXPECT_EQ(ApplicationTitle("Halvoric.Sample.exe"), "Halvoric");
    EXPECT_EQ(ApplicationTitle("HALVORIC-SAMPLE.EXE"), "Halvoric-sample");
    // A leading period leaves nothing before it, so the title is empty.
    EXPECT_EQ(ApplicationTitle(".hidden"), "");
}

} // namespace
