// Fuzzes what the window makes of a card library's answers, through the
// window itself: the card list its start-up handler builds, the input
// monitor's poll tick with both boxes checked, and the log view's refresh
// when a message is appended to the selected card.
#include "app/CardLogView.h"
#include "app/MainWindow.h"
#include "cards/CardEnumeration.h"
#include "cards/travosk.h"
#include "form/FormTexts.h"
#include "format/Utf8.h"
#include "fuzz/FuzzCheck.h"
#include "io/InputTexts.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// What the library did for one card while the list was built, so that the
// entry can be checked against it.
struct CardAnswers {
    uint32_t idStatus = 0;
    bool named = false;
    uint32_t nameStatus = 0;
    std::vector<char> nameBuffer; // the caller's buffer after the call
    int32_t reportedLength = 0;
};

// A card library whose every answer comes from the fuzz input: counts of any
// sign and size, any status, names of any bytes and length, and buffers
// written up to their last byte with or without a terminating zero.
class ScriptedCardLibrary : public CardLibrary {
public:
    FuzzedDataProvider *input = nullptr;
    int32_t count = 0; // as last reported by GetNumCards
    std::map<int32_t, CardAnswers> answers;
    uint8_t lastInputs = 0;
    std::array<double, 6> lastReadings{};

#define SCRIPTED_OPERATION(result, name, params, args)                                                       \
    result name params override                                                                              \
    {                                                                                                        \
        return result(Answer<CardOperation::name> args);                                                     \
    }
    TRAVOSK_OPERATIONS(SCRIPTED_OPERATION)
#undef SCRIPTED_OPERATION

private:
    template <CardOperation operation, typename... Args>
    int64_t Answer(Args... args)
    {
        if constexpr (operation == CardOperation::GetNumCards)
            return NumCards();
        else if constexpr (operation == CardOperation::QueryCardID)
            return CardID(args...);
        else if constexpr (operation == CardOperation::QueryCardName)
            return CardName(args...);
        else if constexpr (operation == CardOperation::DI_ReadAll)
            return DigitalInputs(args...);
        else if constexpr (operation == CardOperation::AI_ReadAll)
            return AnalogInputs(args...);
        else
            return Status();
    }

    int32_t NumCards()
    {
        // Mostly a handful of cards: a huge count lists 256 and runs slowly.
        switch (input->ConsumeIntegralInRange(0, 15)) {
        case 0: count = INT32_MAX; break;
        case 1: count = INT32_MIN; break;
        case 2: count = input->ConsumeIntegral<int32_t>(); break;
        case 3: count = -input->ConsumeIntegralInRange(1, 16); break;
        default: count = input->ConsumeIntegralInRange(0, 16);
        }
        return count;
    }

    uint32_t CardID(int32_t card, uint32_t *id)
    {
        CheckCardIndex(card);
        static constexpr uint32_t kIds[] = {0x8080, 0x8081, 0x8082, 0};
        if (input->ConsumeBool())
            *id = input->ConsumeBool() ? kIds[input->ConsumeIntegralInRange(0, 3)]
                                       : input->ConsumeIntegral<uint32_t>();
        return answers[card].idStatus = Status();
    }

    uint32_t CardName(int32_t card, int32_t *length, char *name)
    {
        CheckCardIndex(card);
        // The caller offers the whole buffer, every time.
        FUZZ_CHECK(*length == TRAVOSK_NAME_CAPACITY, *length, "");
        constexpr size_t kBufferSize = TRAVOSK_NAME_CAPACITY + 1;
        const size_t written = input->ConsumeIntegralInRange<size_t>(0, kBufferSize);
        switch (input->ConsumeIntegralInRange(0, 2)) {
        case 0: std::memset(name, 0xFF, written); break;
        case 1: std::memset(name, input->ConsumeIntegral<char>(), written); break;
        default:
            for (size_t i = 0; i < written; ++i)
                name[i] = input->ConsumeIntegral<char>();
        }
        switch (input->ConsumeIntegralInRange(0, 4)) {
        case 0: break; // left as it was
        case 1: *length = int32_t(written); break;
        case 2: *length = input->ConsumeBool() ? INT32_MAX : INT32_MIN; break;
        case 3: *length = input->ConsumeIntegralInRange(-2, TRAVOSK_NAME_CAPACITY + 2); break;
        default: *length = input->ConsumeIntegral<int32_t>();
        }
        CardAnswers &answer = answers[card];
        answer.named = true;
        answer.nameBuffer.assign(name, name + kBufferSize);
        answer.reportedLength = *length;
        return answer.nameStatus = Status();
    }

    uint32_t DigitalInputs(int32_t, uint8_t *inputs)
    {
        if (input->ConsumeBool())
            *inputs = input->ConsumeIntegral<uint8_t>();
        lastInputs = *inputs;
        return Status();
    }

    uint32_t AnalogInputs(int32_t, double readings[6])
    {
        for (int i = 0; i < 6; ++i) {
            if (!input->ConsumeBool())
                continue;
            const uint64_t bits = input->ConsumeIntegral<uint64_t>();
            std::memcpy(&readings[i], &bits, sizeof bits);
        }
        std::copy(readings, readings + 6, lastReadings.begin());
        return Status();
    }

    // Mostly success, so that the enumeration goes on to the names.
    uint32_t Status()
    {
        if (input->ConsumeIntegralInRange(0, 3) != 0)
            return 0;
        return input->ConsumeBool() ? UINT32_MAX : input->ConsumeIntegral<uint32_t>();
    }

    // Cards are numbered 0 to count - 1; the program asks for no other.
    void CheckCardIndex(int32_t card) const
    {
        FUZZ_CHECK(card >= 0 && card < count, card, "");
    }
};

// The entry the list must show for a card whose name was read: the bytes up
// to the reported length (at most the buffer) and before any zero byte.
size_t ExpectedNameLength(const CardAnswers &answer)
{
    const auto length = std::clamp<int32_t>(answer.reportedLength, 0, TRAVOSK_NAME_CAPACITY);
    const auto end = std::find(answer.nameBuffer.begin(), answer.nameBuffer.begin() + length, '\0');
    return size_t(end - answer.nameBuffer.begin());
}

void CheckCardList(ScriptedCardLibrary &library, QtMainWindow &form)
{
    const QComboBox &combo = *form.CardCombo;
    const std::vector<TCardData> &records = form.Form().CardData();
    const int32_t reported = library.count;
    const int expectedCount = std::clamp(reported, 0, kMaxCardCount);
    FUZZ_CHECK(combo.count() == expectedCount, reported, "");
    FUZZ_CHECK(records.size() == size_t(combo.count()), reported, "");
    for (int card = 0; card < combo.count(); ++card) {
        const QString entry = combo.itemText(card);
        const std::string entryText = entry.toStdString();
        FUZZ_CHECK(!entry.contains(QChar(u'\0')), card, entryText);
        FUZZ_CHECK(entry.size() <= TRAVOSK_NAME_CAPACITY, card, entryText);

        const CardAnswers &answer = library.answers[card];
        std::string_view log = records[size_t(card)].LogText;
        if (card == 0 && reported > kMaxCardCount) {
            const std::string leftOut = CardsLeftOutLine(reported, kMaxCardCount) + "\r\n\r\n";
            FUZZ_CHECK(log.ends_with(leftOut), card, log);
            log.remove_suffix(leftOut.size());
        }
        if (answer.idStatus != 0) {
            FUZZ_CHECK(entryText == CardErrorLine(answer.idStatus, card), card, entryText);
            FUZZ_CHECK(!answer.named && log.empty(), card, entryText);
        } else if (answer.nameStatus != 0) {
            FUZZ_CHECK(entryText == CardErrorLine(answer.nameStatus, card), card, entryText);
            FUZZ_CHECK(log.empty(), card, entryText);
        } else {
            // Windows-1252 is one character per byte.
            FUZZ_CHECK(answer.named && size_t(entry.size()) == ExpectedNameLength(answer), card, entryText);
            FUZZ_CHECK(log == kCardHelpText, card, entryText);
        }
    }
}

// One tick of the input monitor with both boxes checked, run by the window.
void CheckPollTick(ScriptedCardLibrary &library, QtMainWindow &form)
{
    form.Form().PollTimeTimer();
    const QLabel *digital[] = {form.DILabel0, form.DILabel1, form.DILabel2,
                               form.DILabel3, form.DILabel4, form.DILabel5};
    for (int bit = 0; bit < 6; ++bit) {
        const std::string text = digital[bit]->text().toStdString();
        FUZZ_CHECK(text == DigitalInputText(bit, library.lastInputs), bit, text);
    }
    const QLabel *analog[] = {form.lblTemp0, form.lblRH,   form.lblADC0,
                              form.lblADC1,  form.lblADC2, form.lblADC3};
    for (int index = 0; index < 6; ++index) {
        const std::string text = analog[index]->text().toStdString();
        FUZZ_CHECK(text == AnalogInputText(index, library.lastReadings.data(), form.DecimalSeparator()),
                   library.lastReadings[size_t(index)], text);
        FUZZ_CHECK(Utf8Length(text) >= kAnalogInputLabels[size_t(index)].prefix.size() + 10,
                   library.lastReadings[size_t(index)], text);
    }
}

// A message for the selected card shows in the view as the log holds it.
void CheckLogRefresh(QtMainWindow &form, const std::string &message)
{
    const int32_t card = form.SelectedCard();
    form.Form().AppendCardLog(card, message);
    const std::string shown =
        form.LogMemo->toPlainText().replace(u'\n', QStringLiteral("\r\n")).toStdString();
    FUZZ_CHECK(shown == form.Form().CardData()[size_t(card)].LogText, card, shown);
}

struct Window {
    ScriptedCardLibrary library;
    std::vector<std::string> failures;
    std::unique_ptr<QApplication> application;
    std::unique_ptr<QtMainWindow> form;
};

Window &TheWindow()
{
    static Window window = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "card_library_fuzz";
        static char *argv[] = {name, nullptr};
        Window made;
        made.application = std::make_unique<QApplication>(argc, argv);
        return made;
    }();
    return window;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    Window &window = TheWindow();
    window.library.input = &input;
    window.library.answers.clear();
    if (!window.form) {
        // The window is built once: its creation runs the start-up handler,
        // which later inputs run again directly.
        window.form = std::make_unique<QtMainWindow>(window.library, [&window](const QString &message) {
            window.failures.push_back(message.toStdString());
        });
        window.library.answers.clear();
    }
    QtMainWindow &form = *window.form;
    form.Form().FormCreate();
    FUZZ_CHECK(window.failures.empty(), 0, window.failures.empty() ? "" : window.failures.front());
    CheckCardList(window.library, form);

    if (form.CardCombo->count() > 0) {
        form.CardCombo->setCurrentIndex(input.ConsumeIntegralInRange(0, form.CardCombo->count() - 1));
        form.Form().CardComboChange();
        form.DICheck->setChecked(true);
        form.cbADC->setChecked(true);
        CheckPollTick(window.library, form);
        // The program logs its own texts: plain characters, no line ends.
        std::string message = input.ConsumeRandomLengthString(64);
        std::erase_if(message, [](char c) { return c < 0x20 || c > 0x7E; });
        CheckLogRefresh(form, message);
        form.DICheck->setChecked(false);
        form.cbADC->setChecked(false);
    }
    FUZZ_CHECK(window.failures.empty(), 0, window.failures.empty() ? "" : window.failures.front());
    return 0;
}
