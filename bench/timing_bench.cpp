// A whole watchdog timing test in real time, through the main window, on the
// simulated card library. Prints how far each one-second step (start to pet
// 1, pet to pet, pet 3 to "Waiting for timeout...") strays from 1000 ms, and
// how long after the simulated time-out (last pet + 2000 ms) the window logs
// "Watchdog timed out.". Aims: steps within 5 ms, detection within 110 ms.
#include "cards/CardTable.h"
#include "app/MainUnit.h"
#include "watchdog/TimingSequence.h"
#include "cards/TravoskLibrary.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr std::chrono::milliseconds kAimStepDeviation{5};
constexpr std::chrono::milliseconds kAimDetection{110};
constexpr int kRuns = 3;

// The card library with the moment of every pet noted; everything else is
// passed straight through.
class PetClock final : public CardLibrary {
public:
    explicit PetClock(CardLibrary &cards) : cards_(cards) {}

    std::optional<Clock::time_point> lastPet;

    int32_t GetNumCards() override { return cards_.GetNumCards(); }
    uint32_t QueryCardID(int32_t card, uint32_t *id) override { return cards_.QueryCardID(card, id); }
    uint32_t QueryCardName(int32_t card, int32_t *length, char *name) override
    {
        return cards_.QueryCardName(card, length, name);
    }
    uint32_t WDGInit(int32_t card) override { return cards_.WDGInit(card); }
    uint32_t WDGSetTimeout(int32_t card, double *timeout) override { return cards_.WDGSetTimeout(card, timeout); }
    uint32_t WDGSetResetDuration(int32_t card, double *duration) override
    {
        return cards_.WDGSetResetDuration(card, duration);
    }
    uint32_t WDGStart(int32_t card) override { return cards_.WDGStart(card); }
    uint32_t WDGStop(int32_t card) override { return cards_.WDGStop(card); }
    uint32_t WDGPet(int32_t card) override
    {
        const uint32_t status = cards_.WDGPet(card);
        lastPet = Clock::now();
        return status;
    }
    uint32_t WDGReadStatus(int32_t card, uint32_t *status) override { return cards_.WDGReadStatus(card, status); }
    uint32_t WDGReadTemp(int32_t card, double *temperature) override
    {
        return cards_.WDGReadTemp(card, temperature);
    }
    uint32_t WDGHandleIRQ(int32_t card, uint32_t action) override { return cards_.WDGHandleIRQ(card, action); }
    uint32_t AbortRequest(int32_t card) override { return cards_.AbortRequest(card); }
    uint32_t DI_ReadAll(int32_t card, uint8_t *inputs) override { return cards_.DI_ReadAll(card, inputs); }
    uint32_t DO_WriteAll(int32_t card, uint32_t outputs) override { return cards_.DO_WriteAll(card, outputs); }
    uint32_t AI_ReadAll(int32_t card, double readings[6]) override { return cards_.AI_ReadAll(card, readings); }
    uint32_t GenericVendorWrite(int32_t card, uint32_t request, uint32_t value, uint32_t index,
                                uint32_t zero1, uint32_t zero2) override
    {
        return cards_.GenericVendorWrite(card, request, value, index, zero1, zero2);
    }

private:
    CardLibrary &cards_;
};

struct LoggedMessage {
    Clock::time_point at;
    QString text;
};

struct RunFigures {
    double worstStepDeviationMs = 0;
    double detectionDelayMs = 0;
    bool complete = false;
};

// The last message of the card's log (each ends with a blank line).
QString LastMessage(int32_t card)
{
    const QString &log = CardData[size_t(card)].LogText;
    const QStringView body = QStringView(log).chopped(4); // its CR LF CR LF
    const qsizetype separator = body.lastIndexOf(u"\r\n\r\n");
    return (separator < 0 ? body : body.mid(separator + 4)).toString();
}

RunFigures RunOneTest(TMainForm &form, PetClock &cards, int32_t card)
{
    std::vector<LoggedMessage> messages;
    QEventLoop loop;
    // Every message is noted the moment it is appended, then the view is
    // refreshed the way the window does it.
    SetCardLogRefreshHook([&](int32_t appendedTo) {
        if (appendedTo == card) {
            messages.push_back({Clock::now(), LastMessage(card)});
            const QString &text = messages.back().text;
            if (text.startsWith(QStringLiteral("Watchdog timed out")))
                loop.quit();
        }
        if (appendedTo == form.SelectedCard())
            form.CardComboChange();
    });
    QTimer::singleShot(std::chrono::seconds(15), &loop, &QEventLoop::quit);

    const Clock::time_point clicked = Clock::now();
    form.GoWDGButton->click();
    loop.exec();

    RunFigures figures;
    // started, pet 1, pet 2, pet 3, waiting, timed out.
    if (messages.size() != 6 || messages.back().text != QStringLiteral("Watchdog timed out.") ||
        !cards.lastPet) {
        std::printf("  run did not complete; messages:\n");
        for (const LoggedMessage &message : messages)
            std::printf("    %8.1f ms  %s\n", Millis(message.at - clicked).count(), qPrintable(message.text));
        return figures;
    }
    for (size_t i = 1; i <= 4; ++i) {
        const double step = Millis(messages[i].at - messages[i - 1].at).count();
        figures.worstStepDeviationMs =
            std::max(figures.worstStepDeviationMs, std::abs(step - Millis(kPetInterval).count()));
    }
    const Clock::time_point timedOut = *cards.lastPet + std::chrono::milliseconds(2000);
    figures.detectionDelayMs = Millis(messages.back().at - timedOut).count();
    figures.complete = true;

    std::printf("  steps from the click (ms):");
    for (const LoggedMessage &message : messages)
        std::printf(" %.1f", Millis(message.at - clicked).count());
    std::printf("\n  worst step deviation from 1000 ms: %.2f ms; time-out logged %.2f ms after it happened\n",
                figures.worstStepDeviationMs, figures.detectionDelayMs);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The default simulated cards: a scenario could end countdowns early.
    qunsetenv("TRAVOSK_SIM");
    QApplication app(argc, argv);

    std::unique_ptr<TravoskLibrary> library;
    try {
        library = TravoskLibrary::Load(SIMULATED_CARD_LIBRARY);
    } catch (const CardLibraryLoadError &error) {
        std::fprintf(stderr, "timing_bench: %s\n", error.what());
        return 1;
    }
    PetClock cards(*library);

    double worstStep = 0;
    double worstDetection = 0;
    int completed = 0;
    {
        TMainForm form(cards, [](const QString &message) {
            std::fprintf(stderr, "timing_bench: error shown: %s\n", qPrintable(message));
        });
        form.show();
        for (int run = 1; run <= kRuns; ++run) {
            std::printf("run %d of %d on card 0\n", run, kRuns);
            const RunFigures figures = RunOneTest(form, cards, 0);
            if (!figures.complete)
                continue;
            ++completed;
            worstStep = std::max(worstStep, figures.worstStepDeviationMs);
            worstDetection = std::max(worstDetection, figures.detectionDelayMs);
        }
        SetCardLogRefreshHook({});
    }
    ReleaseCardData();

    std::printf("completed runs: %d of %d\n", completed, kRuns);
    std::printf("worst step deviation from 1000 ms: %.2f ms (aim <= %lld ms)\n", worstStep,
                static_cast<long long>(kAimStepDeviation.count()));
    std::printf("worst time-out detection delay:    %.2f ms (aim <= %lld ms)\n", worstDetection,
                static_cast<long long>(kAimDetection.count()));
    // For bench/run's table: the step against its nominal 1000 ms, the
    // detection delay against the 100 ms between status reads.
    std::printf("RESULT timing test step, worst deviation (ms)|%.2f|%lld|%.4f|<= %lld\n", worstStep,
                static_cast<long long>(kPetInterval.count()), worstStep / Millis(kPetInterval).count(),
                static_cast<long long>(kAimStepDeviation.count()));
    std::printf("RESULT timing test time-out detection delay (ms)|%.2f|%lld|%.2f|<= %lld\n", worstDetection,
                static_cast<long long>(kWaitInterval.count()), worstDetection / Millis(kWaitInterval).count(),
                static_cast<long long>(kAimDetection.count()));
    return 0;
}
