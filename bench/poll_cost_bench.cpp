// CPU cost of the input monitor on the simulated card library. The window
// runs for a fixed time with both input boxes checked; it is compared with
// both boxes unchecked and with a floor: a bare window with the same two
// group boxes and twelve plain labels, refreshed at the same rate with texts
// of the same shape. All phases run in one process with both windows shown;
// the checked window and the floor take turns over several rounds, and the
// medians count. Against the floor the figure is CPU per tick, which does
// not depend on whether a phase caught 14 ticks or 15.
//
// Usage: poll_cost_bench [card library file] [milliseconds per phase] [rounds]
#include "app/MainWindow.h"
#include "app/QtText.h"
#include "cards/TravoskLibrary.h"
#include "io/InputTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Phase {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    int ticks = 0;

    double CpuMillisPerSecond() const { return 1000 * cpuSeconds / wallSeconds; }
    double CpuMillisPerTick() const { return 1000 * cpuSeconds / ticks; }
};

// Runs the event loop for `duration`; `tickCount` is what a tick handler counts.
Phase RunFor(std::chrono::milliseconds duration, const int &tickCount)
{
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
    return phase;
}

// Lets windows that were just shown finish their first paints, unmeasured.
void Settle(const int &tickCount)
{
    RunFor(std::chrono::milliseconds(500), tickCount);
}

// The window with both boxes set to `monitoring` for `duration`.
Phase RunProgramPhase(QtMainWindow &form, bool monitoring, std::chrono::milliseconds duration,
                      const int &tickCount)
{
    form.DICheck->setChecked(monitoring);
    form.cbADC->setChecked(monitoring);
    const Phase phase = RunFor(duration, tickCount);
    form.DICheck->setChecked(false);
    form.cbADC->setChecked(false);
    return phase;
}

// The least Qt does to show the same readings: a window of the main window's
// size and font with the input groups where the control panel has them, each
// with six plain labels of the same sizes, and no other control. The groups
// are untitled like the program's, whose check boxes serve as titles; the
// frame then starts at the top as there. Every 100 ms the six digital labels
// get their (mostly unchanged) texts and the six analog ones new noisy
// readings, as the simulator gives them.
class FloorWindow : public QWidget {
public:
    explicit FloorWindow(const QFont &font)
    {
        setWindowTitle(QStringLiteral("Input monitor floor"));
        if (qEnvironmentVariableIsEmpty("FLOOR_DEFAULT_FONT"))
            setFont(font);
        resize(763, 385);
        auto *panel = new QWidget(this);
        panel->setGeometry(763 - 537, 40, 537, 345);
        auto *digital = new QGroupBox(panel);
        digital->setGeometry(168, 0, 153, 137);
        auto *analog = new QGroupBox(panel);
        analog->setGeometry(328, 0, 185, 137);
        for (int k = 0; k < 6; ++k) {
            digital_[size_t(k)] = new QLabel(digital);
            digital_[size_t(k)]->setGeometry(8, 24 + 16 * k, 137, 17);
            analog_[size_t(k)] = new QLabel(analog);
            analog_[size_t(k)]->setGeometry(8, 24 + 16 * k, 169, 13);
        }
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(100);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }

    void SetRunning(bool running) { running ? timer_.start() : timer_.stop(); }
    const int &TickCount() const { return ticks_; }

private:
    void Tick()
    {
        ++ticks_;
        // Input k flips every 5 + 2k seconds, as on the simulated card.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start_).count();
        uint8_t inputs = 0;
        for (int k = 0; k < 4; ++k)
            if (seconds / (5 + 2 * k) % 2)
                inputs |= uint8_t(1u << k);
        for (int bit = 0; bit < 6; ++bit)
            digital_[size_t(bit)]->setText(ToQString(DigitalInputText(bit, inputs)));

        const double centre[6] = {35.0, 45.0, 12000.0, 3300.0, 650.0, 1500.0};
        const double spread[6] = {0.05, 0.2, 25.0, 5.0, 1.5, 10.0};
        double readings[6];
        for (int k = 0; k < 6; ++k)
            readings[k] = centre[k] + spread[k] * noise_(random_);
        for (int k = 0; k < 6; ++k)
            analog_[size_t(k)]->setText(ToQString(AnalogInputText(k, readings, U'.')));
    }

    std::array<QLabel *, 6> digital_{};
    std::array<QLabel *, 6> analog_{};
    QTimer timer_;
    int ticks_ = 0;
    Clock::time_point start_ = Clock::now();
    std::mt19937 random_{12345};
    std::normal_distribution<double> noise_;
};

} // namespace

int main(int argc, char **argv)
{
    // Painting is part of a tick's cost: a display is used when there is one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string libraryFile = argc > 1 && *argv[1] ? argv[1] : SIMULATED_CARD_LIBRARY;
    const std::chrono::milliseconds phaseLength{argc > 2 ? std::atoi(argv[2]) : 1500};
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 9);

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
        QtMainWindow form(*cards, [&failures](const QString &message) {
            ++failures;
            std::fprintf(stderr, "poll_cost_bench: %s\n", qPrintable(message));
        });
        FloorWindow floor(form.font());
        floor.move(0, 0);
        floor.show();
        form.show();
        // The window's own tick handler, counted.
        int tickCount = 0;
        double handlerCpuSeconds = 0;
        form.PollTime->setOnTimer([&] {
            ++tickCount;
            const double before = ProcessCpuSeconds();
            form.Form().RunGuarded([&] { form.Form().PollTimeTimer(); });
            handlerCpuSeconds += ProcessCpuSeconds() - before;
        });

        Settle(tickCount);
        RunProgramPhase(form, true, std::chrono::milliseconds(500), tickCount); // warm-up
        floor.SetRunning(true);
        RunFor(std::chrono::milliseconds(500), floor.TickCount()); // warm-up
        floor.SetRunning(false);
        const Phase idle = RunProgramPhase(form, false, 2 * phaseLength, tickCount);

        std::vector<double> programPerSecond, programPerTick, floorPerTick, ratios, extraPerTick;
        int programTicks = 0;
        int floorTicks = 0;
        handlerCpuSeconds = 0;
        for (int round = 0; round < rounds; ++round) {
            const Phase polling = RunProgramPhase(form, true, phaseLength, tickCount);
            floor.SetRunning(true);
            const Phase bare = RunFor(phaseLength, floor.TickCount());
            floor.SetRunning(false);
            if (polling.ticks == 0 || bare.ticks == 0)
                continue;

            programTicks += polling.ticks;
            floorTicks += bare.ticks;
            programPerSecond.push_back(polling.CpuMillisPerSecond());
            programPerTick.push_back(polling.CpuMillisPerTick());
            floorPerTick.push_back(bare.CpuMillisPerTick());
            ratios.push_back(polling.CpuMillisPerTick() / bare.CpuMillisPerTick());
            extraPerTick.push_back(
                (polling.cpuSeconds - idle.CpuMillisPerSecond() / 1000 * polling.wallSeconds) /
                polling.ticks);
            std::printf("round %d: both boxes %.3f ms per tick (%d ticks), floor %.3f ms per tick "
                        "(%d ticks), ratio %.2f\n",
                        round + 1, programPerTick.back(), polling.ticks, floorPerTick.back(), bare.ticks,
                        ratios.back());
        }
        if (ratios.empty()) {
            std::fprintf(stderr, "poll_cost_bench: no round had ticks\n");
            failures = 1;
            ratios = programPerTick = floorPerTick = programPerSecond = extraPerTick = {0};
        }

        const double program = Median(programPerTick);
        const double bare = Median(floorPerTick);
        const double ratio = Median(ratios);
        const double perSecond = Median(programPerSecond);
        const double extra = Median(extraPerTick);
        std::printf("card library: %s, Qt platform %s, %d rounds of %.1f s\n", libraryFile.c_str(),
                    qPrintable(QGuiApplication::platformName()), rounds, phaseLength.count() / 1000.0);
        std::printf("unchecked (baseline): %.2f s, %d ticks, CPU %.3f ms per s\n", idle.wallSeconds,
                    idle.ticks, idle.CpuMillisPerSecond());
        std::printf("both boxes checked:   median CPU %.3f ms per s, %.3f ms per tick, %d ticks\n", perSecond,
                    program, programTicks);
        std::printf("floor (bare labels):  median CPU %.3f ms per tick, %d ticks\n", bare, floorTicks);
        std::printf("extra CPU per tick over unchecked: %.1f us\n", extra * 1e6);
        std::printf("  of which in the tick handler (reads and label texts): %.1f us\n",
                    handlerCpuSeconds / programTicks * 1e6);
        std::printf("median ratio both boxes / floor, paired by round: %.2f (target <= 1.2)\n", ratio);
        std::printf("RESULT input monitor extra CPU per tick, both boxes (us)|%.1f|-|-|well under 1000\n",
                    extra * 1e6);
        std::printf("RESULT input monitor CPU per s, both boxes vs unchecked (ms)|%.3f|%.3f|%.2f|-\n",
                    perSecond, idle.CpuMillisPerSecond(), perSecond / idle.CpuMillisPerSecond());
        std::printf("RESULT input monitor CPU per tick, both boxes vs floor of bare labels "
                    "(ms)|%.3f|%.3f|%.2f|<= 1.2\n",
                    program, bare, ratio);
        if (failures != 0)
            exitCode = 1;
    }
    return exitCode;
}
