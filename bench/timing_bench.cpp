// A whole watchdog timing test in real time, through the main window, on the
// simulated card library. Prints how far each one-second step (start to pet
// 1, pet to pet, pet 3 to "Waiting for timeout...") strays from 1000 ms, and
// how long after the simulated time-out (last pet + 2000 ms) the window logs
// "Watchdog timed out.". Aims: steps within 5 ms, detection within 110 ms.
#include "app/CardLogView.h"
#include "app/MainWindow.h"
#include "cards/ForwardingCardLibrary.h"
#include "cards/TravoskLibrary.h"
#include "watchdog/TimingSequence.h"

#include <QApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr std::chrono::milliseconds kAimStepDeviation{5};
constexpr std::chrono::milliseconds kAimDetection{110};
constexpr int kRuns = 3;

// The card library with the moment of every pet noted; everything else is
// passed straight through.
class PetClock final : public ForwardingCardLibrary {
public:
    using ForwardingCardLibrary::ForwardingCardLibrary;

    std::optional<Clock::time_point> lastPet;

    uint32_t WDGPet(int32_t card) override
    {
        const uint32_t status = inner_.WDGPet(card);
        lastPet = Clock::now();
        return status;
    }
};

struct LoggedMessage {
    Clock::time_point at;
    std::string text;
};

struct RunFigures {
    double worstStepDeviationMs = 0;
    double detectionDelayMs = 0;
    bool complete = false;
};

// The last message of a log (each ends with a blank line).
std::string LastMessage(std::string_view log)
{
    log.remove_suffix(4); // its CR LF CR LF
    const size_t separator = log.rfind("\r\n\r\n");
    return std::string(separator == std::string_view::npos ? log : log.substr(separator + 4));
}

RunFigures RunOneTest(QtMainWindow &form, PetClock &cards, int32_t card)
{
    std::vector<LoggedMessage> messages;
    QEventLoop loop;
    // The test card is the selected one, so every message reaches the log
    // view at once: each is noted as the view shows it.
    form.SelectCard(card);
    form.Form().CardComboChange();
    size_t logLength = form.Form().CardData()[size_t(card)].LogText.size();
    const QMetaObject::Connection noting =
        QObject::connect(form.LogMemo, &QPlainTextEdit::textChanged, &loop, [&] {
            const std::string &log = form.Form().CardData()[size_t(card)].LogText;
            if (log.size() == logLength)
                return;
            logLength = log.size();
            messages.push_back({Clock::now(), LastMessage(log)});
            if (messages.back().text.starts_with("Watchdog timed out"))
                loop.quit();
        });
    QTimer::singleShot(std::chrono::seconds(15), &loop, &QEventLoop::quit);

    const Clock::time_point clicked = Clock::now();
    form.GoWDGButton->click();
    loop.exec();
    QObject::disconnect(noting);

    RunFigures figures;
    // started, pet 1, pet 2, pet 3, waiting, timed out.
    if (messages.size() != 6 || messages.back().text != "Watchdog timed out." || !cards.lastPet) {
        std::printf("  run did not complete; messages:\n");
        for (const LoggedMessage &message : messages)
            std::printf("    %8.1f ms  %s\n", Millis(message.at - clicked).count(), message.text.c_str());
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
        QtMainWindow form(cards, [](const QString &message) {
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
    }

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
