// CPU cost of the input monitor on the simulated card library: the window
// runs for a fixed time with both input boxes checked and, as the baseline,
// with both unchecked, in the same run. A tick should cost well under a
// millisecond of CPU.
//
// Usage: poll_cost_bench [card library file] [seconds per phase]
#include "cards/CardTable.h"
#include "app/MainUnit.h"
#include "cards/TravoskLibrary.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Phase {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    int ticks = 0;

    double CpuMillisPerSecond() const { return 1000 * cpuSeconds / wallSeconds; }
};

// Runs the window's event loop for `duration` with both boxes set to
// `monitoring`; `tickCount` is what the poll timer's handler counts.
Phase RunPhase(TMainForm &form, bool monitoring, std::chrono::milliseconds duration,
               const int &tickCount)
{
    form.DICheck->setChecked(monitoring);
    form.cbADC->setChecked(monitoring);
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);

    const int ticksBefore = tickCount;
    const double cpuBefore = ProcessCpuSeconds();
    const Clock::time_point wallBefore = Clock::now();
    loop.exec();
    Phase phase;
    phase.cpuSeconds = ProcessCpuSeconds() - cpuBefore;
    phase.wallSeconds = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    phase.ticks = tickCount - ticksBefore;

    form.DICheck->setChecked(false);
    form.cbADC->setChecked(false);
    return phase;
}

} // namespace

int main(int argc, char **argv)
{
    // Painting is part of a tick's cost: a display is used when there is one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string libraryFile = argc > 1 && *argv[1] ? argv[1] : SIMULATED_CARD_LIBRARY;
    const std::chrono::milliseconds phaseLength{argc > 2 ? std::atoi(argv[2]) * 1000 : 3000};

    std::unique_ptr<TravoskLibrary> cards;
    try {
        cards = TravoskLibrary::Load(libraryFile);
    } catch (const CardLibraryLoadError &error) {
        std::fprintf(stderr, "poll_cost_bench: %s\n", error.what());
        return 1;
    }

    QApplication app(argc, argv);
    int failures = 0;
    int exitCode = 0;
    {
        TMainForm form(*cards, [&failures](const QString &message) {
            ++failures;
            std::fprintf(stderr, "poll_cost_bench: %s\n", qPrintable(message));
        });
        form.show();
        // The window's own tick handler, counted.
        int tickCount = 0;
        double handlerCpuSeconds = 0;
        form.PollTime->setOnTimer([&] {
            ++tickCount;
            const double before = ProcessCpuSeconds();
            form.RunGuarded([&] { form.PollTimeTimer(); });
            handlerCpuSeconds += ProcessCpuSeconds() - before;
        });

        RunPhase(form, true, std::chrono::milliseconds(500), tickCount); // warm-up
        const Phase idle = RunPhase(form, false, phaseLength, tickCount);
        handlerCpuSeconds = 0;
        const Phase polling = RunPhase(form, true, phaseLength, tickCount);

        const double extraCpuPerTick =
            (polling.cpuSeconds - idle.CpuMillisPerSecond() / 1000 * polling.wallSeconds) /
            polling.ticks;
        std::printf("card library: %s, Qt platform %s\n", libraryFile.c_str(),
                    qPrintable(QGuiApplication::platformName()));
        std::printf("unchecked (baseline): %.2f s, %d ticks, CPU %.3f ms per s\n", idle.wallSeconds,
                    idle.ticks, idle.CpuMillisPerSecond());
        std::printf("both boxes checked:   %.2f s, %d ticks, CPU %.3f ms per s\n",
                    polling.wallSeconds, polling.ticks, polling.CpuMillisPerSecond());
        std::printf("extra CPU per tick:   %.1f us (target well under 1000 us)\n",
                    extraCpuPerTick * 1e6);
        std::printf("  of which in the tick handler (reads and label texts): %.1f us\n",
                    handlerCpuSeconds / polling.ticks * 1e6);
        std::printf("ratio checked/unchecked CPU per unit time: %.2f\n",
                    polling.CpuMillisPerSecond() / idle.CpuMillisPerSecond());
        std::printf("RESULT input monitor extra CPU per tick, both boxes (us)|%.1f|-|-|well under 1000\n",
                    extraCpuPerTick * 1e6);
        std::printf("RESULT input monitor CPU per s, both boxes vs unchecked (ms)|%.3f|%.3f|%.2f|-\n",
                    polling.CpuMillisPerSecond(), idle.CpuMillisPerSecond(),
                    polling.CpuMillisPerSecond() / idle.CpuMillisPerSecond());
        if (failures != 0 || polling.ticks == 0)
            exitCode = 1;
    }
    ReleaseCardData();
    return exitCode;
}
