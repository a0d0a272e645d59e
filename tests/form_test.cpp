// The window-independent form: the table of controls and the log view's updates.
#include "form/FormLayout.h"
#include "form/FormTexts.h"
#include "form/LogViewState.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

const FormControl *Parent(const FormControl &control)
{
    for (const FormControl &row : kFormControls)
        if (row.name == control.parent)
            return &row;
    return nullptr;
}

TEST(FormLayout, NamesAreUniqueAndEveryControlLiesInsideItsParent)
{
    std::set<std::string_view> names;
    for (const FormControl &control : kFormControls) {
        EXPECT_TRUE(names.insert(control.name).second) << control.name;
        const FormPlace &place = control.place;
        const FormPlace parent =
            control.parent.empty() ? FormPlace{0, 0, kClientWidth, kClientHeight} : Parent(control)->place;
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
    const FormPlace combo = FormControlNamed("CardCombo").place;
    EXPECT_EQ(combo.left + combo.width + kCardComboRight, kClientWidth);
}

TEST(LogViewState, AppendsOnlyNewTextOfTheCardOnViewAndRewritesOtherwise)
{
    LogViewState state;
    struct Step {
        const char *what;
        int card;
        std::string log;
        bool operatorEdited;
        bool replaceAll;
        std::string text;
    };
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
        if (step.operatorEdited)
            state.OperatorEdited();
        const LogViewState::Update update = state.Show(step.card, step.log);
        EXPECT_EQ(update.replaceAll, step.replaceAll) << step.what;
        EXPECT_EQ(update.text, step.text) << step.what;
    }
    state.ShowOther();
    EXPECT_TRUE(state.Show(0, "help").replaceAll);
}

TEST(DecimalSeparatorFromSetting, IsTheSettingsOnlyCharacterOrElseAFullStop)
{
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
    EXPECT_EQ(ApplicationTitle("halvoric-sample"), "halvoric-sample");
    EXPECT_EQ(ApplicationTitle("Halvoric.Sample.exe"), "Halvoric");
    EXPECT_EQ(ApplicationTitle("HALVORIC-SAMPLE.EXE"), "Halvoric-sample");
    EXPECT_EQ(ApplicationTitle(".hidden"), "");
}

} // namespace
