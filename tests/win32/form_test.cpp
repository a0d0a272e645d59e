// The Windows window's own behaviour, driven through its controls on the
// fake card library: what the end-to-end run cannot see (tab order, the
// output boxes' states, the log view's undo, the error boxes with the timers
// ticking, the no-cards window). Runs under wine on a display.
#include "form/FormLayout.h"
#include "form/FormTexts.h"
#include "tests/FakeCardLibrary.h"
#include "tests/FormScenarios.h"
#include "win32/ErrorBox.h"
#include "win32/Layout.h"
#include "win32/MainWindow.h"
#include "winapi/WideText.h"

#include <commctrl.h>
#include <windowsx.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The buffer has one place more than the reported length, for the terminating null. An empty
// control gives a buffer of one and, after the resize, an empty string.
std::string Text(HWND control)
{
    std::wstring text(size_t(GetWindowTextLengthW(control)) + 1, L'\0');
    // The size comes from the number of characters copied, since GetWindowTextLengthW may report
    // more than the text really has.
    text.resize(size_t(GetWindowTextW(control, text.data(), int(text.size()))));
    return Utf8FromWide(text);
}

// Runs the message loop as the program does until `done` or `limit` passes.
bool RunUntil(const std::function<bool()> &done, std::chrono::milliseconds limit,
              Win32MainWindow *form = nullptr)
{
    // The limit is looked at only between rounds. A message whose handler opens a modal box keeps
    // the loop inside DispatchMessageW until the box closes, so the call can last longer than
    // `limit`.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        MSG message;
        // The queue is emptied before `done` is asked again. A condition that already holds
        // returns true at once, with no message handled.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // The window gets the first look, then the dialog keys (Tab, access keys), then
            // ordinary dispatch. A message taken by one stage must not reach the next, or one key
            // press would act twice.
            if (form && form->PreTranslateMessage(message))
                continue;
            if (form && IsDialogMessageW(form->Handle, &message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // PeekMessageW does not block, so without this pause the loop would spin at full load
        // while it waits for a timer.
        Sleep(5);
    }
    return true;
}

class Win32FormTest : public ::testing::Test {
protected:
    FakeCardLibrary fake{3};
    std::vector<std::string> shownErrors;
    // Declared last and reset in TearDown, so the window is gone before the error list that its
    // callback writes to.
    std::unique_ptr<Win32MainWindow> form;

    // Once for the whole suite: a window class name can be registered only once per module, while
    // each test makes its own window.
    static void SetUpTestSuite()
    {
        const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        RegisterMainWindowClasses(GetModuleHandleW(nullptr));
    }

    // Called by each test rather than from a SetUp, because the window queries the cards as it is
    // created: the card count, a failing card or an onCall hook must be in place before. By
    // default errors are collected in shownErrors, since a real box would block the test until
    // somebody answered it; `ownErrorBoxes` keeps the window's own boxes.
    void CreateForm(bool ownErrorBoxes = false)
    {
        if (ownErrorBoxes)
            form = std::make_unique<Win32MainWindow>(fake);
        else
            form = std::make_unique<Win32MainWindow>(
                fake, [this](const std::string &m) { shownErrors.push_back(m); });
    }

    void TearDown() override { form.reset(); }

    // Sent, not posted: the button's handler has finished when this returns, so a test can check
    // the results on its next line.
    void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

    // The window's control with this name in the table.
    HWND Control(std::string_view name) const
    {
        const std::optional<size_t> row = FindFormControl(name);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; an unknown name therefore fails the test and yields a null handle.
        EXPECT_TRUE(row) << "no control " << name;
        return row ? form->Controls[*row] : nullptr;
    }

    const std::string &CardLog(int32_t card) const
    {
        return form->Form().CardData().at(size_t(card)).LogText;
    }

    // Asks the window to close as its close button does; the quit message
    // its destruction posts is taken off this thread's queue.
    void Close()
    {
        SendMessageW(form->Handle, WM_CLOSE, 0, 0);
        // The window no longer exists, so the form object must not keep its handle until TearDown.
        form->Handle = nullptr;
        MSG quit;
        // The loop needs no body, as PM_REMOVE does the work. A WM_QUIT left in the queue would
        // end the next modal loop that runs on this thread.
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
};

TEST_F(Win32FormTest, ListsTheCardsSelectsTheFirstAndShowsItsLogAtTheEnd)
{
    // Set before the window exists, because the list is filled while it is created. The failing
    // card keeps its row, with the error as its text.
    fake.Card(1).idStatus = 5;
    CreateForm();
    EXPECT_EQ(ComboBox_GetCount(form->CardCombo), 3);
    EXPECT_EQ(form->SelectedCard(), 0);
    EXPECT_EQ(Text(form->LogMemo), std::string(kCardHelpText));
    DWORD start = 0, end = 0;
    SendMessageW(form->LogMemo, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    // An empty selection at the text's length means the caret stands behind the last character.
    EXPECT_EQ(int(start), GetWindowTextLengthW(form->LogMemo));
    EXPECT_EQ(start, end);
    // CB_GETLBTEXT is given no buffer size, so the buffer must be large enough beforehand: the
    // expected entry has 28 characters, plus the null. The returned length then cuts the string to
    // the text.
    std::wstring entry(64, L'\0');
    entry.resize(size_t(ComboBox_GetLBText(form->CardCombo, 1, entry.data())));
    EXPECT_EQ(Utf8FromWide(entry), "Error 5 getting data: Card 1");
}

TEST_F(Win32FormTest, WithoutCardsOnlyTheMessageShowsAcrossTheWidthAndClosingAbortsNothing)
{
    fake.count = 0;
    CreateForm();
    EXPECT_FALSE(IsWindowVisible(form->ControlPanel) &&
                 GetWindowLongPtrW(form->ControlPanel, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(Text(form->LogMemo), std::string(kNoCardsMessage));
    RECT client, log;
    GetClientRect(form->Handle, &client);
    GetWindowRect(form->LogMemo, &log);
    EXPECT_EQ(log.right - log.left, client.right);
    EXPECT_EQ(ComboBox_GetCurSel(form->CardCombo), CB_ERR);
    // Drops the calls made during creation, so that only those made by closing are left to look
    // at.
    fake.ClearCalls();
    Close();
    EXPECT_TRUE(fake.CallsTo("AbortRequest").empty());
}

// The controls are created in their places and placed again only when the
// client size changes: the first show, a new size, and a return to a size
// they were placed for before each leave the panel at the right edge and the
// log view beside it.
TEST_F(Win32FormTest, ShowingAndResizingKeepThePanelAtTheRightEdgeAndTheLogBesideIt)
{
    CreateForm();
    ShowWindow(form->Handle, SW_SHOWNORMAL);
    RECT shown;
    GetWindowRect(form->Handle, &shown);
    const int width = shown.right - shown.left, height = shown.bottom - shown.top;
    // The first width is the one already shown, so it checks what the show itself arranged. The
    // others grow the window by 120, bring it back, and shrink it by 60.
    for (const int newWidth : {width, width + 120, width, width - 60}) {
        SetWindowPos(form->Handle, nullptr, 0, 0, newWidth, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client, panel, log;
        GetClientRect(form->Handle, &client);
        GetWindowRect(form->ControlPanel, &panel);
        GetWindowRect(form->LogMemo, &log);
        // Converts both corners from screen to client coordinates. The panel's left edge is then
        // also the width that remains for the log view, which the second check relies on.
        MapWindowPoints(HWND_DESKTOP, form->Handle, reinterpret_cast<POINT *>(&panel), 2);
        EXPECT_EQ(panel.right, client.right) << "window width " << newWidth;
        EXPECT_EQ(log.right - log.left, panel.left) << "window width " << newWidth;
    }
}

// Each control starts in the form's font, in the place that arranging the
// window for its client size gives it (a caption widened as it is then),
// and each set of radio buttons with its starting one on.
TEST_F(Win32FormTest, ControlsStartInTheFormsFontWhereArrangingPutsThemWithOneRadioOfEachSetOn)
{
    CreateForm();
    // Places are taken relative to each control's own parent, so they can be compared wherever the
    // window itself stands on the screen.
    const auto places = [this] {
        std::vector<RECT> result;
        for (HWND control : form->Controls) {
            RECT place;
            GetWindowRect(control, &place);
            MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT *>(&place), 2);
            result.push_back(place);
        }
        return result;
    };
    const std::vector<RECT> created = places();
    const auto fontOf = [](HWND control) {
        return reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    };
    // The log view's font is the reference. Handles are compared, so the other controls must share
    // this very font object, not merely an equal one.
    const HFONT font = fontOf(form->LogMemo);
    ASSERT_NE(font, nullptr);
    // The panels draw no text and keep no font.
    for (size_t row = 0; row < kFormControlCount; ++row)
        if (kFormControls[row].kind != ControlKind::Panel)
            EXPECT_EQ(fontOf(form->Controls[row]), font) << kFormControls[row].name;

    // Another size and back: every control is placed again for the same size.
    RECT window;
    GetWindowRect(form->Handle, &window);
    // The step to 40 wider is needed: setting the size the window already has would cause no size
    // change, and nothing would be placed again.
    for (const int wider : {40, 0})
        SetWindowPos(form->Handle, nullptr, 0, 0, window.right - window.left + wider,
                     window.bottom - window.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const std::vector<RECT> arranged = places();
    for (size_t row = 0; row < kFormControlCount; ++row)
        EXPECT_TRUE(EqualRect(&created[row], &arranged[row]))
            << kFormControls[row].name << " created at " << created[row].left << "," << created[row].top
            << " " << created[row].right - created[row].left << "x" << created[row].bottom - created[row].top
            << ", arranged at " << arranged[row].left << "," << arranged[row].top << " "
            << arranged[row].right - arranged[row].left << "x" << arranged[row].bottom - arranged[row].top;

    const std::vector<std::pair<HWND, bool>> radios{
        {form->MostlySoftRestartRadio, false}, {form->SoftRestartRadio, false}, {form->NoRestartRadio, true}};
    for (const auto &[radio, on] : radios)
        EXPECT_EQ(Button_GetCheck(radio), on ? BST_CHECKED : BST_UNCHECKED) << Text(radio);
    // The volume items stand in consecutive rows of the control table, in the order of
    // kVolumeCommands, so an item's number is its offset from kFirstVolumeItem.
    for (size_t item = 0; item < kVolumeCommands.size(); ++item)
        EXPECT_EQ(Button_GetCheck(form->Controls[kFirstVolumeItem + item]),
                  item == 0 ? BST_CHECKED : BST_UNCHECKED)
            << kFormControls[kFirstVolumeItem + item].name;
}

TEST_F(Win32FormTest, ClosingAbortsEveryCardInOrder)
{
    CreateForm();
    fake.ClearCalls();
    Close();
    // Comparing the whole list checks the order and also that no card is aborted twice.
    EXPECT_EQ(fake.CallsTo("AbortRequest"),
              (std::vector<FakeCall>{Call("AbortRequest", {0}), Call("AbortRequest", {1}),
                                     Call("AbortRequest", {2})}));
}

TEST_F(Win32FormTest, AppendedMessagesGoAtTheEndAndCannotBeUndone)
{
    CreateForm();
    // The operator types into the view; the next message rewrites it from the log.
    SendMessageW(form->LogMemo, EM_SETSEL, 0, 0);
    // TRUE makes the typed text undoable, so the view does have something to undo before the
    // messages arrive. Without that the last check would prove nothing.
    SendMessageW(form->LogMemo, EM_REPLACESEL, TRUE, LPARAM(L"typed"));
    Click(form->AbortButton);
    // The typed text is missing here: the view shows the card's log, which never held it.
    EXPECT_EQ(Text(form->LogMemo), std::string(kCardHelpText) + "Aborting IRQ detection.\r\n\r\n");
    Click(form->AbortButton);
    EXPECT_EQ(Text(form->LogMemo),
              std::string(kCardHelpText) + "Aborting IRQ detection.\r\n\r\nAborting IRQ detection.\r\n\r\n");
    EXPECT_FALSE(SendMessageW(form->LogMemo, EM_CANUNDO, 0, 0));
}

TEST_F(Win32FormTest, TheLogHasNoLengthLimit)
{
    CreateForm();
    // Each message has 65 characters and, with two line breaks after it, takes 69 in the log. 2000
    // of them make 138,000, above the 131,072 checked below and far beyond an edit control's
    // default limit of about 32 K.
    for (int i = 0; i < 2000; ++i)
        form->Form().AppendCardLog(0, "Watchdog IRQ handler started, press \"Abort IRQ Detect\" to cancel.");
    // One side counts UTF-16 units, the other UTF-8 bytes. They agree only as long as the log is
    // plain ASCII.
    EXPECT_EQ(size_t(GetWindowTextLengthW(form->LogMemo)), CardLog(0).size());
    EXPECT_GT(CardLog(0).size(), size_t(32768) * 4);
}

TEST_F(Win32FormTest, OutputBoxesStartIndeterminateAndAClickNeverBringsThatBack)
{
    CreateForm();
    // With every box still indeterminate the write sends 0: an undecided output counts as off.
    Click(form->DOWriteButton);
    Click(form->DOCheck4);
    Click(form->DOCheck1);
    // Boxes 4 and 1 are on now, so the value is 0x10 + 0x02 = 0x12. One click took each of them
    // from indeterminate straight to checked.
    Click(form->DOWriteButton);
    // Two more clicks on box 4 go through off and on again; a third state in the cycle would show
    // up in one of the two checks. Box 0 was never clicked and keeps its starting state.
    Click(form->DOCheck4);
    EXPECT_EQ(Button_GetCheck(form->DOCheck4), BST_UNCHECKED);
    Click(form->DOCheck4);
    EXPECT_EQ(Button_GetCheck(form->DOCheck4), BST_CHECKED);
    EXPECT_EQ(Button_GetCheck(form->DOCheck0), BST_INDETERMINATE);
    EXPECT_EQ(fake.CallsTo("DO_WriteAll"),
              (std::vector<FakeCall>{Call("DO_WriteAll", {0, 0}), Call("DO_WriteAll", {0, 0x12})}));
}

TEST_F(Win32FormTest, IrqActionFollowsTheRadioButtonsAndTheBox)
{
    CreateForm();
    Click(form->WDGIRQButton);
    EXPECT_EQ(fake.CallsTo("WDGHandleIRQ"), (std::vector<FakeCall>{Call("WDGHandleIRQ", {0, 0})}))
        << "the start state";
    for (const IrqActionCase &c : kIrqActionCases) {
        SCOPED_TRACE(std::string(c.restart) + (c.disable ? " + disable" : ""));
        const HWND restart = Control(c.restart);
        Click(restart);
        // A click toggles the box, and its state carries over from the case before, so it is
        // clicked only when it differs from what this case wants.
        if ((Button_GetCheck(form->DisableWDGCheck) == BST_CHECKED) != c.disable)
            Click(form->DisableWDGCheck);
        // The click chose one of the set; the others went off.
        for (HWND radio : {form->SoftRestartRadio, form->MostlySoftRestartRadio, form->NoRestartRadio})
            EXPECT_EQ(Button_GetCheck(radio), radio == restart ? BST_CHECKED : BST_UNCHECKED) << Text(radio);
        fake.ClearCalls();
        Click(form->WDGIRQButton);
        EXPECT_EQ(fake.CallsTo("WDGHandleIRQ"),
                  (std::vector<FakeCall>{Call("WDGHandleIRQ", {0, double(c.action)})}));
    }
}

TEST_F(Win32FormTest, ThePollTimerRunsExactlyWhileABoxIsCheckedAndEveryClickClearsAllLabels)
{
    CreateForm();
    // A tick in between could write fresh readings into the labels and hide whether the click had
    // cleared them.
    form->PollTime->setInterval(std::chrono::hours(1)); // no tick between the clicks
    std::vector<HWND> labels;
    for (size_t row = 0; row < kFormControlCount; ++row)
        if (kFormControls[row].kind == ControlKind::Label)
            labels.push_back(form->Controls[row]);
    // Stops the test if the table yields another number of labels; with an empty list the loops
    // below would pass without checking anything.
    ASSERT_EQ(labels.size(), 12u);
    // The steps build on each other: each clicks one box and leaves the rest as earlier steps set
    // them, so their order in the table matters.
    for (const PollStep &step : kPollSteps) {
        // Every label gets a text first, so that an empty one afterwards can only come from the
        // click.
        for (HWND label : labels)
            SetWindowTextW(label, L"old");
        Click(Control(step.box));
        EXPECT_EQ(form->PollTime->enabled(), step.timerRuns) << step.box;
        for (HWND label : labels)
            EXPECT_EQ(Text(label), "") << step.box;
    }
    EXPECT_TRUE(shownErrors.empty());
}

TEST_F(Win32FormTest, EachVolumeItemSendsItsCommandWhenTheButtonIsPressed)
{
    CreateForm();
    // Setting the selection from code sends the window no change notice. The command still goes to
    // card 2, so the card is taken from the list when the button is pressed.
    ComboBox_SetCurSel(form->CardCombo, 2);
    // kVolumeCases must keep the order of the items in the control table, since the same number
    // picks the case and the control.
    for (size_t id = 0; id < kVolumeCases.size(); ++id) {
        const VolumeCase &c = kVolumeCases[id];
        const HWND item = form->Controls[kFirstVolumeItem + id];
        EXPECT_EQ(Text(item), c.item);
        fake.ClearCalls();
        Click(item);
        EXPECT_TRUE(fake.calls.empty()) << "choosing an item alone sends nothing";
        Click(form->Button2);
        // Only the value and the index differ between items; the card and the other arguments stay
        // the same throughout.
        const FakeCall sent{"GenericVendorWrite", {2, 0x40, double(c.value), double(c.index), 0, 0}};
        EXPECT_EQ(fake.calls, std::vector<FakeCall>{sent}) << c.item;
    }
}

// The width a check box or radio button needs for its caption in its font:
// the box, a gap, and the text without its access key's "&".
int NeededWidth(HWND button, UINT dpi)
{
    std::wstring caption(size_t(GetWindowTextLengthW(button)) + 1, L'\0');
    caption.resize(size_t(GetWindowTextW(button, caption.data(), int(caption.size()))));
    // The "&" marks the access key and is not drawn, so measuring it would ask for too much width.
    std::erase(caption, L'&');
    const HDC dc = GetDC(button);
    // A fresh device context holds the system font, so the button's own must be selected before
    // measuring. The old one is put back before the context is released.
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
    SIZE text{};
    GetTextExtentPoint32W(dc, caption.c_str(), int(caption.size()), &text);
    SelectObject(dc, old);
    ReleaseDC(button, dc);
    // Only the box and gap are scaled here. The text was measured in a font already made for this
    // dpi, and scaling it again would count the dpi twice.
    return int(text.cx) + Scale(kCaptionBoxWidth, dpi);
}

// A caption that does not fit its stored width in the font in use widens
// within its group, keeping the margin on its right that it has on its left.
TEST_F(Win32FormTest, EveryCheckAndRadioCaptionFitsWithinItsGroupInEachFontAndDpi)
{
    CreateForm();
    const HWND digitalTitle = form->DICheck;
    // Filled in the first round (first face, 96 dpi) and compared in the third (second face, 96
    // dpi), so the order of the faces matters.
    int tahomaWidth = 0;
    for (const wchar_t *face : {L"MS Shell Dlg 2", L"DejaVu Sans"}) {
        for (const UINT dpi : {96u, 144u}) {
            SCOPED_TRACE(Utf8FromWide(face) + " at " + std::to_string(dpi) + " dpi");
            // The face must be set before ApplyDpi, which puts it to use together with the new
            // dpi.
            form->FontFace = face;
            form->ApplyDpi(dpi);
            // The faces are compared by their text, not by pointer. The check in the other branch
            // guards the test itself: if the second font were missing, a narrower substitute would
            // let every caption fit and nothing would have to widen.
            if (dpi == 96 && face == std::wstring_view(L"MS Shell Dlg 2"))
                tahomaWidth = NeededWidth(digitalTitle, dpi);
            else if (dpi == 96)
                ASSERT_GT(NeededWidth(digitalTitle, dpi), tahomaWidth)
                    << "the second face (fonts-dejavu-core) is wider";
            for (size_t row = 0; row < kFormControlCount; ++row) {
                const ControlKind kind = kFormControls[row].kind;
                if (kind != ControlKind::CheckBox && kind != ControlKind::RadioButton &&
                    kind != ControlKind::ThreeStateCheckBox)
                    continue;
                const HWND button = form->Controls[row];
                RECT place;
                GetWindowRect(button, &place);
                // Its group: the group it is the title of, or the box it stands in.
                std::optional<size_t> group = TitledGroup(row);
                if (!group)
                    group = ParentRow(row);
                // A panel is no group with a frame to stay inside. A button standing directly on
                // one has no upper bound and must simply get its full width.
                if (group && kFormControls[*group].kind == ControlKind::Panel)
                    group.reset();
                const int needed = NeededWidth(button, dpi);
                if (!group) {
                    EXPECT_GE(place.right - place.left, needed) << kFormControls[row].name;
                    continue;
                }
                RECT frame;
                GetWindowRect(form->Controls[*group], &frame);
                // The left margin is kept on the right as well. In a frame 200 wide with the
                // button 10 in, the room is 180: a caption needing 150 must get 150 to 180, while
                // one needing 190 gets exactly 180.
                const int margin = place.left - frame.left;
                const int room = frame.right - frame.left - 2 * margin;
                EXPECT_GE(place.right - place.left, std::min(needed, room)) << kFormControls[row].name;
                EXPECT_LE(place.right - place.left, room) << kFormControls[row].name;
            }
        }
    }
}

TEST_F(Win32FormTest, TabVisitsTheControlsInOrderAndOnlyTheRadioThatIsOn)
{
    CreateForm();
    const auto walk = [&] {
        // The walk starts at the log view and ends when the tab order comes round to it again.
        std::vector<HWND> visited{form->LogMemo};
        for (HWND next = GetNextDlgTabItem(form->Handle, form->LogMemo, FALSE); next && next != form->LogMemo;
             next = GetNextDlgTabItem(form->Handle, next, FALSE)) {
            visited.push_back(next);
            // Ends the walk if the order runs in a circle that leaves out the log view; otherwise
            // the loop would not finish.
            if (visited.size() > 40)
                break;
        }
        return visited;
    };
    const HWND volume0 = form->Controls[kFirstVolumeItem];
    // Each radio set appears once, through the button that is on: NoRestartRadio and volume item 0
    // in the starting state.
    EXPECT_EQ(walk(), (std::vector<HWND>{form->LogMemo,          form->CardCombo,
                                         form->WDGIRQButton,     form->DisableWDGCheck,
                                         form->NoRestartRadio,   form->GoWDGButton,
                                         form->CancelWDGButton,  form->TempButton,
                                         form->StatusButton,     form->AbortButton,
                                         form->DICheck,          form->DOCheck0,
                                         form->DOCheck4,         form->DOCheck3,
                                         form->DOCheck1,         form->DOCheck2,
                                         form->DOWriteButton,    form->cbADC,
                                         form->Button2,          volume0,
                                         form->butEnableBattery, form->butDisableBattery}));
    Click(form->SoftRestartRadio);
    const HWND volume4 = form->Controls[kFirstVolumeItem + 4];
    Click(volume4);
    const std::vector<HWND> order = walk();
    // The set's place in the order moves with the choice. SoftRestartRadio comes before the
    // disable box and NoRestartRadio after it, so the two entries swap places, and the later ones,
    // such as the volume item at 19, keep theirs.
    EXPECT_EQ(order[3], form->SoftRestartRadio);
    EXPECT_EQ(order[4], form->DisableWDGCheck);
    EXPECT_EQ(order[19], volume4);
}

// A key as the message loop hands it on: through IsDialogMessageW.
void Key(Win32MainWindow &form, UINT message, wchar_t key, bool alt)
{
    // The message goes to the control that has the focus, so callers set the focus first. Bit 29
    // of the last parameter is the flag that says Alt is held down.
    MSG msg{GetFocus(), message, WPARAM(key), alt ? LPARAM(1) << 29 : 0, 0, {}};
    if (!form.PreTranslateMessage(msg) && !IsDialogMessageW(form.Handle, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

TEST_F(Win32FormTest, AccessKeysWithAltAndAloneOnAButton)
{
    CreateForm();
    // The focus decides where each key goes, so the window is shown and brought to the front
    // before any SetFocus.
    ShowWindow(form->Handle, SW_SHOW);
    SetForegroundWindow(form->Handle);
    const HWND volume3 = form->Controls[kFirstVolumeItem + 3];
    // Choosing an item other than the starting one shows that the access key looks for the item
    // that is on, not for the first of the set.
    Click(volume3);
    // Alt+V passes the focus to the item that is on.
    SetFocus(form->DOWriteButton);
    Key(*form, WM_SYSCHAR, L'v', true);
    EXPECT_EQ(GetFocus(), volume3);
    // S alone on a push button clicks "Control &Siren / Speaker".
    SetFocus(form->DOWriteButton);
    fake.ClearCalls();
    Key(*form, WM_CHAR, L's', false);
    // The click need not have been handled when Key returns, so the loop runs until the command
    // arrives, for two seconds at most.
    RunUntil([&] { return !fake.CallsTo("GenericVendorWrite").empty(); }, std::chrono::seconds(2),
             form.get());
    // Item 3 is still chosen, so its value and index are the ones sent.
    EXPECT_EQ(fake.CallsTo("GenericVendorWrite"),
              (std::vector<FakeCall>{Call("GenericVendorWrite", {0, 0x40, 0xFF20, 0x8001, 0, 0})}));
    // Typed into the log view, it is text.
    SetFocus(form->LogMemo);
    fake.ClearCalls();
    // An edit control asks for characters itself, so IsDialogMessageW does not take the letter for
    // an access key.
    Key(*form, WM_CHAR, L's', false);
    EXPECT_TRUE(fake.CallsTo("GenericVendorWrite").empty());
}

TEST_F(Win32FormTest, AFailingPollTickUnchecksItsBoxAndTheFailureIsShown)
{
    // The hook throws on every digital read, while the analog reads that share the poll timer
    // succeed.
    fake.onCall = [](const FakeCall &call) {
        if (call.name == "DI_ReadAll")
            throw std::runtime_error("DI read threw");
    };
    CreateForm();
    Click(form->DICheck);
    Click(form->cbADC);
    EXPECT_TRUE(RunUntil([&] { return !shownErrors.empty(); }, std::chrono::seconds(3), form.get()));
    EXPECT_EQ(shownErrors, std::vector<std::string>{"DI read threw"});
    EXPECT_EQ(Button_GetCheck(form->DICheck), BST_UNCHECKED);
    // The timer goes on because the analog box is still checked. Only unchecking that one as well
    // stops it.
    EXPECT_TRUE(form->PollTime->enabled());
    Click(form->cbADC);
    EXPECT_FALSE(form->PollTime->enabled());
}

// The real error boxes, opened by failing ticks of both timers: while one is
// open every enabled timer goes on ticking, and they come one at a time.
TEST_F(Win32FormTest, EveryEnabledTimerKeepsTickingWhileAnErrorBoxIsOpen)
{
    bool digitalFailed = false, statusFailed = false;
    int analogReadsWhileOpen = 0, statusReadsWhileOpen = 0;
    const std::wstring title = ApplicationTitleW();
    // "#32770" is the system's window class for dialogs, message boxes included. The title tells
    // this program's boxes from others.
    const auto openBox = [&] { return FindWindowW(L"#32770", title.c_str()); };
    fake.onCall = [&](const FakeCall &call) {
        // The hook runs inside the tick that makes the call. If a box is open at that moment, the
        // tick came through the box's own message loop, which is what the two counters measure.
        const bool boxOpen = openBox() != nullptr;
        if (call.name == "AI_ReadAll" && boxOpen)
            ++analogReadsWhileOpen;
        if (call.name == "WDGReadStatus" && boxOpen)
            ++statusReadsWhileOpen;
        // The exchange sets the flag and returns its old value, so only the first read throws and
        // later ones succeed.
        if (call.name == "DI_ReadAll" && !std::exchange(digitalFailed, true))
            throw std::runtime_error("<b>DI</b> read threw");
        if (call.name == "WDGReadStatus" && !std::exchange(statusFailed, true))
            throw std::runtime_error("status read threw");
    };
    CreateForm(true);
    ShowWindow(form->Handle, SW_SHOW);

    // Each box stays open for 2.5 s, then is answered; from a thread, since
    // the box runs its own loop on this one.
    std::mutex lock;
    std::vector<std::string> shown;
    std::atomic<bool> stop = false;
    // `shown` is used by both threads and is touched only under the lock while this one runs;
    // `stop` is atomic and needs none.
    std::thread closer([&] {
        while (!stop) {
            const HWND box = openBox();
            if (!box) {
                Sleep(50);
                continue;
            }
            Sleep(2500);
            wchar_t text[256] = {};
            // 0xFFFF is the control id of a message box's text.
            GetDlgItemTextW(box, 0xFFFF, text, 256);
            {
                const std::lock_guard<std::mutex> guard(lock);
                shown.push_back(Utf8FromWide(text));
            }
            // Posted, so this thread does not wait for the box to act on it.
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            // Waits until this box is gone. Otherwise the next round could find it again and
            // record its text twice.
            while (openBox() == box)
                Sleep(20);
        }
    });
    const auto shownCount = [&] {
        const std::lock_guard<std::mutex> guard(lock);
        return shown.size();
    };

    Click(form->DICheck);
    Click(form->cbADC);
    Click(form->GoWDGButton);
    // Two boxes of 2.5 s take about 5 s, and the limit leaves room for the ticks before them and
    // for a slow machine.
    EXPECT_TRUE(RunUntil([&] { return shownCount() == 2; }, std::chrono::seconds(12), form.get()));
    // Must come before the join, since the thread leaves its loop only when it sees the flag.
    stop = true;
    closer.join();

    // The box adds a full stop to the message and shows the angle brackets as plain text.
    EXPECT_EQ(shown, (std::vector<std::string>{"<b>DI</b> read threw.", "status read threw."}));
    EXPECT_EQ(Button_GetCheck(form->DICheck), BST_UNCHECKED);
    // The boxes are open for about 5 s together. If an open box held the timers up, both counts
    // would stay near 0.
    EXPECT_GE(analogReadsWhileOpen, 15);
    EXPECT_GE(statusReadsWhileOpen, 2);
    // Both timers are stopped while the test's local variables still exist: the hook refers to
    // them, and TearDown destroys the window only after they are gone.
    Click(form->CancelWDGButton);
    Click(form->cbADC);
}

} // namespace
