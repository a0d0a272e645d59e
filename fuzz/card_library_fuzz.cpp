// Fuzzes what the program makes of a card library's answers: the card list
// from EnumerateCards, and the input monitor's label texts from the digital
// byte and the six analog readings, as the window's poll tick shows them.
#include "cards/CardTable.h"
#include "fuzz/FuzzCheck.h"
#include "io/InputTexts.h"
#include "cards/travosk.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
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
    explicit ScriptedCardLibrary(FuzzedDataProvider &input) : input_(input) {}

    int32_t count = 0; // as last reported by GetNumCards
    std::map<int32_t, CardAnswers> answers;

    int32_t GetNumCards() override
    {
        // Mostly a handful of cards: a huge count lists 256 and runs slowly.
        switch (input_.ConsumeIntegralInRange(0, 15)) {
        case 0: count = INT32_MAX; break;
        case 1: count = INT32_MIN; break;
        case 2: count = input_.ConsumeIntegral<int32_t>(); break;
        case 3: count = -input_.ConsumeIntegralInRange(1, 16); break;
        default: count = input_.ConsumeIntegralInRange(0, 16);
        }
        return count;
    }

    uint32_t QueryCardID(int32_t card, uint32_t *id) override
    {
        CheckCardIndex(card);
        static constexpr uint32_t kIds[] = {0x8080, 0x8081, 0x8082, 0};
        if (input_.ConsumeBool())
            *id = input_.ConsumeBool() ? kIds[input_.ConsumeIntegralInRange(0, 3)]
                                       : input_.ConsumeIntegral<uint32_t>();
        return answers[card].idStatus = Status();
    }

    uint32_t QueryCardName(int32_t card, int32_t *length, char *name) override
    {
        CheckCardIndex(card);
        // The caller offers the whole buffer, every time.
        FUZZ_CHECK(*length == TRAVOSK_NAME_CAPACITY, *length, QString());
        constexpr size_t kBufferSize = TRAVOSK_NAME_CAPACITY + 1;
        const size_t written = input_.ConsumeIntegralInRange<size_t>(0, kBufferSize);
        switch (input_.ConsumeIntegralInRange(0, 2)) {
        case 0: std::memset(name, 0xFF, written); break;
        case 1: std::memset(name, input_.ConsumeIntegral<char>(), written); break;
        default:
            for (size_t i = 0; i < written; ++i)
                name[i] = input_.ConsumeIntegral<char>();
        }
        switch (input_.ConsumeIntegralInRange(0, 4)) {
        case 0: break; // left as it was
        case 1: *length = int32_t(written); break;
        case 2: *length = input_.ConsumeBool() ? INT32_MAX : INT32_MIN; break;
        case 3: *length = input_.ConsumeIntegralInRange(-2, TRAVOSK_NAME_CAPACITY + 2); break;
        default: *length = input_.ConsumeIntegral<int32_t>();
        }
        CardAnswers &answer = answers[card];
        answer.named = true;
        answer.nameBuffer.assign(name, name + kBufferSize);
        answer.reportedLength = *length;
        return answer.nameStatus = Status();
    }

    uint32_t DI_ReadAll(int32_t, uint8_t *inputs) override
    {
        if (input_.ConsumeBool())
            *inputs = input_.ConsumeIntegral<uint8_t>();
        return Status();
    }

    uint32_t AI_ReadAll(int32_t, double readings[6]) override
    {
        for (int i = 0; i < 6; ++i) {
            if (!input_.ConsumeBool())
                continue;
            const uint64_t bits = input_.ConsumeIntegral<uint64_t>();
            std::memcpy(&readings[i], &bits, sizeof bits);
        }
        return Status();
    }

    uint32_t WDGInit(int32_t card) override
    {
        CheckCardIndex(card);
        return Status();
    }
    uint32_t WDGSetTimeout(int32_t, double *) override { return Status(); }
    uint32_t WDGSetResetDuration(int32_t, double *) override { return Status(); }
    uint32_t WDGStart(int32_t) override { return Status(); }
    uint32_t WDGStop(int32_t) override { return Status(); }
    uint32_t WDGPet(int32_t) override { return Status(); }
    uint32_t WDGReadStatus(int32_t, uint32_t *) override { return Status(); }
    uint32_t WDGReadTemp(int32_t, double *) override { return Status(); }
    uint32_t WDGHandleIRQ(int32_t, uint32_t) override { return Status(); }
    uint32_t AbortRequest(int32_t) override { return Status(); }
    uint32_t DO_WriteAll(int32_t, uint32_t) override { return Status(); }
    uint32_t GenericVendorWrite(int32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                uint32_t) override
    {
        return Status();
    }

private:
    // Mostly success, so that the enumeration goes on to the names.
    uint32_t Status()
    {
        if (input_.ConsumeIntegralInRange(0, 3) != 0)
            return 0;
        return input_.ConsumeBool() ? UINT32_MAX : input_.ConsumeIntegral<uint32_t>();
    }

    // Cards are numbered 0 to count - 1; the program asks for no other.
    void CheckCardIndex(int32_t card) const
    {
        FUZZ_CHECK(card >= 0 && card < count, card, QString());
    }

    FuzzedDataProvider &input_;
};

// The entry the list must show for a card whose name was read: the bytes up
// to the reported length (at most the buffer) and before any zero byte.
qsizetype ExpectedNameLength(const CardAnswers &answer)
{
    const auto length = std::clamp<int32_t>(answer.reportedLength, 0, TRAVOSK_NAME_CAPACITY);
    const auto end = std::find(answer.nameBuffer.begin(), answer.nameBuffer.begin() + length, '\0');
    return end - answer.nameBuffer.begin();
}

void CheckCardList(ScriptedCardLibrary &library, int32_t reportedCount, const QStringList &entries)
{
    const qsizetype expectedCount = std::clamp(reportedCount, 0, kMaxCardCount);
    FUZZ_CHECK(entries.size() == expectedCount, reportedCount, entries.join(u'|'));
    FUZZ_CHECK(CardData.size() == size_t(entries.size()), reportedCount, QString());
    for (qsizetype card = 0; card < entries.size(); ++card) {
        const QString &entry = entries[card];
        FUZZ_CHECK(entry.isValidUtf16() && !entry.contains(QChar(u'\0')), card, entry);
        FUZZ_CHECK(entry.size() <= TRAVOSK_NAME_CAPACITY, card, entry);

        const CardAnswers &answer = library.answers[int32_t(card)];
        const QString &log = CardData[size_t(card)].LogText;
        if (answer.idStatus != 0) {
            FUZZ_CHECK(entry == CardErrorLine(answer.idStatus, int32_t(card)), card, entry);
            FUZZ_CHECK(!answer.named && log.isEmpty(), card, entry);
        } else if (answer.nameStatus != 0) {
            FUZZ_CHECK(entry == CardErrorLine(answer.nameStatus, int32_t(card)), card, entry);
            FUZZ_CHECK(log.isEmpty(), card, entry);
        } else {
            // Windows-1252 is one character per byte.
            FUZZ_CHECK(answer.named && entry.size() == ExpectedNameLength(answer), card, entry);
            FUZZ_CHECK(log == kCardHelpText, card, entry);
        }
    }
}

// One tick of the input monitor with both boxes checked, as the window runs it.
void CheckPollTick(ScriptedCardLibrary &library, int32_t card, QChar separator)
{
    uint8_t inputs = 0;
    library.DI_ReadAll(card, &inputs);
    for (int bit = 0; bit < int(kDigitalInputLabels.size()); ++bit) {
        const QString text = DigitalInputText(bit, inputs);
        FUZZ_CHECK(text == kDigitalInputLabels[size_t(bit)].toString() + LevelText((inputs >> bit) & 1u),
                   bit, text);
    }

    double readings[6] = {0, 0, 0, 0, 0, 0};
    library.AI_ReadAll(card, readings);
    for (int index = 0; index < int(kAnalogInputLabels.size()); ++index) {
        const QString text = AnalogInputText(index, readings, separator);
        const AnalogInputLabel &label = kAnalogInputLabels[size_t(index)];
        FUZZ_CHECK(text.startsWith(label.prefix) && text.endsWith(label.unit), readings[index],
                   text);
        const qsizetype numberWidth = text.size() - label.prefix.size() - label.unit.size();
        FUZZ_CHECK(numberWidth >= 10, readings[index], text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const QChar separator = input.ConsumeBool() ? QChar(u',') : QChar(u'.');
    ScriptedCardLibrary library(input);

    const QStringList entries = EnumerateCards(library);
    CheckCardList(library, library.count, entries);

    const int32_t selected = entries.isEmpty() ? 0 : input.ConsumeIntegralInRange<int32_t>(
                                                         0, int32_t(entries.size() - 1));
    CheckPollTick(library, selected, separator);
    ReleaseCardData();
    return 0;
}
