// Start-up of the program as whole processes against two floors: a minimal
// Qt Widgets window, and a window with the same controls created plainly
// from the control table (no card library, no handlers). Sample: the time
// from starting the process to its first painted window, the CPU time the
// whole process used (user and system, until it has quit after that paint),
// and its peak resident memory. The three programs take turns; each figure is
// the median of kRuns runs after one warm-up run each. Targets: at most 1.20
// times the table window in each figure, and at most 1.25 times the minimal
// window in time and memory.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int kRuns = 15;
constexpr int kRunTimeoutMillis = 30000;
constexpr double kTargetAgainstTable = 1.20;
constexpr double kTargetAgainstMinimal = 1.25;

struct Sample {
    double millisToFirstPaint;
    double cpuMillis;
    double peakMiB;
};

double Millis(const timeval &time)
{
    return double(time.tv_sec) * 1000 + double(time.tv_usec) / 1000;
}

// Starts `program`, reads the steady-clock time it prints after its first
// paint, and collects its CPU time and peak resident memory once it has ended.
Sample RunOnce(const std::string &program)
{
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char *argv[] = {const_cast<char *>(program.c_str()), nullptr};

    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawnError = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawnError != 0) {
        close(output[0]);
        throw std::runtime_error("cannot start " + program);
    }

    std::string text;
    pollfd readable{output[0], POLLIN, 0};
    char buffer[64];
    while (poll(&readable, 1, kRunTimeoutMillis) > 0) {
        const ssize_t count = read(output[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        text.append(buffer, size_t(count));
    }
    close(output[0]);
    kill(pid, SIGKILL); // no-op once it has ended; ends a program that hangs
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
        throw std::runtime_error(program + " failed or painted nothing; run it by hand to see why");

    const std::chrono::steady_clock::time_point painted{std::chrono::nanoseconds(std::stoll(text))};
    return {std::chrono::duration<double, std::milli>(painted - started).count(),
            Millis(usage.ru_utime) + Millis(usage.ru_stime), double(usage.ru_maxrss) / 1024};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Program {
    const char *label;
    const char *path;
    std::vector<Sample> samples;

    // Each figure's median over the runs.
    Sample Medians() const
    {
        std::vector<double> paint, cpu, memory;
        for (const Sample &sample : samples) {
            paint.push_back(sample.millisToFirstPaint);
            cpu.push_back(sample.cpuMillis);
            memory.push_back(sample.peakMiB);
        }
        return {Median(paint), Median(cpu), Median(memory)};
    }
};

void PrintResult(const std::string &figure, double value, double baseline, double target)
{
    std::printf("RESULT %s|%.1f|%.1f|%.2f|", figure.c_str(), value, baseline, value / baseline);
    if (target > 0)
        std::printf("<= %.2f\n", target);
    else
        std::printf("-\n");
}

// The program's three figures against one floor; a target of 0 sets none.
void PrintAgainst(const Sample &program, const Sample &floor, const std::string &floorName,
                  double timeAndMemoryTarget, double cpuTarget)
{
    PrintResult("start-up to first paint vs " + floorName + " (ms)", program.millisToFirstPaint,
                floor.millisToFirstPaint, timeAndMemoryTarget);
    PrintResult("start-up CPU vs " + floorName + " (ms)", program.cpuMillis, floor.cpuMillis, cpuTarget);
    PrintResult("start-up peak memory vs " + floorName + " (MiB)", program.peakMiB, floor.peakMiB,
                timeAndMemoryTarget);
}

} // namespace

int main()
{
    // The probe runs on the default simulated cards, without trace lines.
    unsetenv("TRAVOSK_SIM");
    unsetenv("TRAVOSK_SIM_TRACE");
    const char *qpa = std::getenv("QT_QPA_PLATFORM");
    const char *display = std::getenv("DISPLAY");
    const std::string platform = qpa && *qpa           ? qpa
                                 : display && *display ? "xcb on DISPLAY " + std::string(display)
                                                       : "Qt's default";
    std::printf("platform: %s\n", platform.c_str());
    Program programs[] = {{"program", STARTUP_PROBE, {}},
                          {"table window", TABLE_WINDOW, {}},
                          {"minimal window", MINIMAL_WINDOW, {}}};
    try {
        for (const Program &program : programs)
            RunOnce(program.path);
        // Each round starts with the next program in turn, so that no
        // program always follows the same one.
        for (int run = 0; run < kRuns; ++run)
            for (size_t turn = 0; turn < std::size(programs); ++turn) {
                Program &program = programs[(size_t(run) + turn) % std::size(programs)];
                program.samples.push_back(RunOnce(program.path));
            }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "startup_bench: %s\n", error.what());
        return 1;
    }
    for (const Program &program : programs) {
        const Sample medians = program.Medians();
        std::printf("%-15s first paint %.1f ms, CPU %.1f ms, peak memory %.1f MiB (median of %d)\n",
                    (std::string(program.label) + ":").c_str(), medians.millisToFirstPaint, medians.cpuMillis,
                    medians.peakMiB, kRuns);
    }
    const Sample program = programs[0].Medians();
    PrintAgainst(program, programs[1].Medians(), "table window", kTargetAgainstTable, kTargetAgainstTable);
    PrintAgainst(program, programs[2].Medians(), "minimal window", kTargetAgainstMinimal, 0);
    return 0;
}
