// The simulated card library's trace on a pipe whose reader is gone or goes
// away: the calling program goes on and exits normally, as in
// `TRAVOSK_SIM_TRACE=1 program 2>&1 | head -n1`. Runs sim_trace_driver.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Each test starts the driver as a child process with its stdout and stderr on separate pipes, so
// the trace can lose its reader while the driver's closing line still gets through. The test then
// reads to end of file, reaps the child and checks both its exit status and that line. End of file
// comes only once no write end is open, so the parent gives up its own copies right after the
// spawn. One deadline covers all reading and waiting in a test.
extern char **environ;

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr int kRounds = 2000; // about 110 KB of trace, more than a pipe holds
// The 2000 here must match kRounds, because the driver prints the count it was given.
constexpr std::string_view kDriverDone = "sim_trace_driver: 2000 calls, SIGPIPE as it was\n";

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int ends[2];
        // Close-on-exec keeps the driver from inheriting the read ends. If it held one for stderr,
        // its trace pipe would still have a reader after the test closed its own. The copies made
        // by dup2 lose the flag, so stdout and stderr stay open in the driver.
        if (pipe2(ends, O_CLOEXEC) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    void CloseRead()
    {
        if (read >= 0)
            close(read);
        // The -1 makes a second call harmless, so a test can close an end early and the destructor
        // can run later.
        read = -1;
    }
    void CloseWrite()
    {
        if (write >= 0)
            close(write);
        write = -1;
    }
};

// The driver with TRAVOSK_SIM_TRACE=1, stdout and stderr on the given pipes'
// write ends, which the parent then closes.
pid_t StartDriver(Pipe &out, Pipe &err)
{
    std::vector<char *> environment;
    for (char **entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    std::string trace = "TRAVOSK_SIM_TRACE=1";
    // The vector holds only pointers, so the string must outlive the spawn call.
    environment.push_back(trace.data());
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    std::string path = SIM_TRACE_DRIVER, rounds = std::to_string(kRounds);
    char *argv[] = {path.data(), rounds.data(), nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0) << "cannot start " << path;
    out.CloseWrite();
    err.CloseWrite();
    return error == 0 ? pid : -1;
}

// Reads until end of file, or only the first line; nothing when the time is
// up first (the driver hangs).
std::optional<std::string> Read(int fd, SteadyClock::time_point deadline, bool firstLineOnly = false)
{
    std::string text;
    for (;;) {
        // Recomputed on each pass, so a slow trickle of output cannot extend the total wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        pollfd poller{fd, POLLIN, 0};
        if (left <= 0ms || poll(&poller, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        std::array<char, 4096> buffer;
        // Single bytes leave everything after the newline in the pipe.
        const ssize_t n = read(fd, buffer.data(), firstLineOnly ? 1 : buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        // End of file before any data gives an empty string, which differs from the nullopt of a
        // timeout.
        if (n <= 0)
            return text;
        text.append(buffer.data(), static_cast<size_t>(n));
        if (firstLineOnly && text.back() == '\n')
            return text;
    }
}

// Waits for the driver; kills it when it outlives the deadline.
int Finish(pid_t pid, SteadyClock::time_point deadline)
{
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (SteadyClock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends and leaves no zombie; the
            // returned status then shows the kill.
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the driver hung";
            break;
        }
        usleep(10'000);
    }
    return status;
}

std::string Describe(int status)
{
    std::ostringstream text;
    if (WIFEXITED(status))
        text << "exited with " << WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        text << "killed by signal " << WTERMSIG(status) << " (SIGPIPE is " << SIGPIPE << ")";
    return text.str();
}

// GoogleTest builds a new fixture for each test, so the 60 seconds and the pipes are never shared
// between tests.
class TracePipe : public testing::Test {
protected:
    SteadyClock::time_point deadline = SteadyClock::now() + 60s;
    Pipe out, err;
};

TEST_F(TracePipe, ReaderGoneBeforeTheFirstLine)
{
    // Closed before the spawn, so even the first trace write finds no reader.
    err.CloseRead();
    const pid_t pid = StartDriver(out, err);
    ASSERT_GT(pid, 0);
    const std::optional<std::string> output = Read(out.read, deadline);
    const int status = Finish(pid, deadline);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << "\n"
                                                               << output.value_or("");
    EXPECT_EQ(output, kDriverDone);
}

TEST_F(TracePipe, ReaderTakesOneLineAndLeaves)
{
    const pid_t pid = StartDriver(out, err);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Read(err.read, deadline, true), "travosk-sim: card 0: watchdog time-out set to 1 ms\n");
    err.CloseRead();
    const std::optional<std::string> output = Read(out.read, deadline);
    const int status = Finish(pid, deadline);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << "\n"
                                                               << output.value_or("");
    EXPECT_EQ(output, kDriverDone);
}

TEST_F(TracePipe, ReaderThatStaysGetsEveryLineInOrder)
{
    const pid_t pid = StartDriver(out, err);
    ASSERT_GT(pid, 0);
    // The trace is drained first: waiting on stdout instead could leave the driver stuck on a full
    // stderr pipe. Its single stdout line fits in the other pipe meanwhile.
    const std::optional<std::string> trace = Read(err.read, deadline);
    const std::optional<std::string> output = Read(out.read, deadline);
    const int status = Finish(pid, deadline);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status);
    EXPECT_EQ(output, kDriverDone);
    ASSERT_TRUE(trace);
    std::string expected;
    // Lines grow from 51 bytes for round 1 to 54 for round 2000, and one lost, repeated or swapped
    // line breaks the comparison.
    for (int round = 1; round <= kRounds; ++round)
        expected += "travosk-sim: card 0: watchdog time-out set to " + std::to_string(round) + " ms\n";
    EXPECT_EQ(*trace, expected);
}

} // namespace
