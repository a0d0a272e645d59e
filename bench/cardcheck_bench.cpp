// halvoric-cardcheck on eight simulated cards against one, as whole
// processes with the default checks: the cards' watchdog checks run
// interleaved, so eight should take about as long as one. The two runs take
// turns; each figure is the median of kRuns runs. Target: at most 1.2 times.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int kRuns = 3;
constexpr double kTargetRatio = 1.2;

// Seconds from start to end of the program with TRAVOSK_SIM=cards=N; its
// output goes to /dev/null. Every check must pass.
double RunOnce(int cards)
{
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (!variable.starts_with("TRAVOSK_SIM=") && !variable.starts_with("TRAVOSK_SIM_TRACE="))
            environment.push_back(variable);
    }
    environment.push_back("TRAVOSK_SIM=cards=" + std::to_string(cards));
    std::vector<char *> envp;
    for (std::string &variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char *argv[] = {const_cast<char *>(CARDCHECK_PROGRAM), nullptr};

    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawnError = posix_spawn(&pid, CARDCHECK_PROGRAM, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0)
        throw std::runtime_error("cannot start " CARDCHECK_PROGRAM);
    int status = 0;
    waitpid(pid, &status, 0);
    const auto ended = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("a check failed on " + std::to_string(cards) +
                                 " cards; run the program by hand to see which");
    return std::chrono::duration<double>(ended - started).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main()
{
    try {
        std::vector<double> one, eight;
        for (int run = 0; run < kRuns; ++run) {
            one.push_back(RunOnce(1));
            eight.push_back(RunOnce(8));
        }
        const double t1 = Median(one);
        const double t8 = Median(eight);
        std::printf("1 card:  %.2f s, 8 cards: %.2f s (median of %d)\n", t1, t8, kRuns);
        std::printf("RESULT cardcheck 8 cards vs 1 (s)|%.2f|%.2f|%.2f|<= %.1f\n", t8, t1, t8 / t1,
                    kTargetRatio);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "cardcheck_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
