// Start-up of the program against a minimal Qt Widgets window, as whole
// processes: the time from starting the process to its first painted window,
// and its peak resident memory. The two programs take turns; each figure is
// the median of kRuns runs after one warm-up run each. Target: at most 1.25
// times the minimal window in both.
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
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int kRuns = 10;
constexpr int kRunTimeoutMillis = 30000;
constexpr double kTargetRatio = 1.25;

struct Sample {
    double millisToFirstPaint;
    double peakMiB;
};

// Starts `program`, reads the steady-clock time it prints after its first
// paint, and collects its peak resident memory once it has ended.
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
            double(usage.ru_maxrss) / 1024};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void PrintResult(const char *figure, double value, double baseline)
{
    std::printf("RESULT %s|%.1f|%.1f|%.2f|<= %.2f\n", figure, value, baseline, value / baseline,
                kTargetRatio);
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
    try {
        RunOnce(STARTUP_PROBE);
        RunOnce(MINIMAL_WINDOW);
        std::vector<double> probeMillis, probeMiB, floorMillis, floorMiB;
        for (int run = 0; run < kRuns; ++run) {
            const Sample probe = RunOnce(STARTUP_PROBE);
            const Sample floor = RunOnce(MINIMAL_WINDOW);
            probeMillis.push_back(probe.millisToFirstPaint);
            probeMiB.push_back(probe.peakMiB);
            floorMillis.push_back(floor.millisToFirstPaint);
            floorMiB.push_back(floor.peakMiB);
        }
        std::printf("program:        first paint %.1f ms, peak memory %.1f MiB (median of %d)\n",
                    Median(probeMillis), Median(probeMiB), kRuns);
        std::printf("minimal window: first paint %.1f ms, peak memory %.1f MiB (median of %d)\n",
                    Median(floorMillis), Median(floorMiB), kRuns);
        PrintResult("start-up to first paint (ms)", Median(probeMillis), Median(floorMillis));
        PrintResult("start-up peak memory (MiB)", Median(probeMiB), Median(floorMiB));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "startup_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
