// halvoric-cardcheck: checks every watchdog card without a window, for test
// stations. Standard C++ only, so that it builds wherever the card maker's
// library does.
#include "cardcheck/CheckRun.h"
#include "cardcheck/Options.h"
#include "cardcheck/Report.h"
#include "cardcheck/StopSignals.h"
#include "cardcheck/Terminal.h"
#include "cardcheck/TextEscape.h"
#include "cards/TravoskLibrary.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUnusable = 2;

// One line per line of the message, each shown printable.
void Complain(std::string_view message)
{
    for (size_t end; (end = message.find('\n')) != std::string_view::npos; message.remove_prefix(end + 1))
        std::cerr << kProgramName << ": " << PrintableText(message.substr(0, end)) << '\n';
    std::cerr << kProgramName << ": " << PrintableText(message) << std::endl;
}

// One line rewritten in place on a terminal while the timed checks run.
class ProgressLine {
public:
    explicit ProgressLine(std::FILE *stream) : stream_(stream) {}
    ~ProgressLine() { Clear(); }

    void Show(const Progress &progress)
    {
        const double elapsed = std::chrono::duration<double>(progress.elapsed).count();
        const double expected = std::chrono::duration<double>(progress.expected).count();
        char line[160];
        std::snprintf(line, sizeof line, "%s: timed checks running on %zu of %zu: %.1f s of about %.1f s",
                      kProgramName.data(), progress.running, progress.total, elapsed, expected);
        Write(line);
    }
    void Clear()
    {
        if (width_ > 0)
            Write("");
        width_ = 0;
    }

private:
    void Write(const std::string &text)
    {
        // Blanks over the rest of a longer line before, then back to the text's end.
        std::string line = "\r" + text;
        if (width_ > text.size())
            line += std::string(width_ - text.size(), ' ') + "\r" + text;
        std::fputs(line.c_str(), stream_);
        std::fflush(stream_);
        width_ = text.size();
    }

    std::FILE *stream_;
    size_t width_ = 0;
};

// Where the progress line goes: stderr on a terminal, else stdout on a
// terminal with the text report (never into a TAP or JSON document).
std::FILE *ProgressStream(OutputFormat format)
{
    if (IsTerminal(stderr))
        return stderr;
    if (format == OutputFormat::Text && IsTerminal(stdout))
        return stdout;
    return nullptr;
}

int Run(const std::vector<std::string_view> &arguments)
{
    Options options;
    try {
        options = ParseOptions(arguments);
    } catch (const UsageError &error) {
        Complain(error.what());
        std::cerr << "Try '" << kProgramName << " --help' for more information." << std::endl;
        return kExitUnusable;
    }
    if (options.help) {
        std::cout << HelpText();
        return kExitPassed;
    }
    if (options.version) {
        std::cout << kProgramName << ' ' << ProgramVersion() << '\n';
        return kExitPassed;
    }

    InstallStopSignals();
    std::unique_ptr<TravoskLibrary> library;
    try {
        library = TravoskLibrary::Load();
    } catch (const CardLibraryLoadError &error) {
        Complain(ExplainLoadFailure(error, "halvoric-cardcheck-sim"));
        return kExitUnusable;
    }

    const CardCount count = CountCards(*library);
    if (count.listed == 0) {
        Complain("no card: the card library reports " + std::to_string(count.reported) + " cards");
        return kExitUnusable;
    }
    if (count.reported > count.listed)
        Complain(CardsLeftOutLine(count.reported, count.listed));
    for (const int32_t card : options.cards)
        if (card >= count.listed) {
            Complain("no card " + std::to_string(card) + ": the card library lists cards 0 to " +
                     std::to_string(count.listed - 1));
            return kExitUnusable;
        }
    std::vector<int32_t> indices = options.cards;
    if (indices.empty() || options.list) {
        indices.resize(size_t(count.listed));
        std::iota(indices.begin(), indices.end(), 0);
    }
    const std::vector<ListedCard> cards = ReadCards(*library, indices);
    if (options.list) {
        WriteCardList(std::cout, cards, options.format);
        return kExitPassed;
    }

    std::vector<CardReport> reports;
    {
        std::FILE *progressStream = ProgressStream(options.format);
        ProgressLine progress(progressStream);
        RunHooks hooks;
        hooks.stopRequested = [] { return StopSignal() != 0; };
        if (progressStream)
            hooks.progress = [&progress](const Progress &now) { progress.Show(now); };
        SteadyClock clock;
        try {
            reports = RunChecks(*library, clock, cards, options.Settings(), hooks);
        } catch (const std::exception &error) {
            progress.Clear();
            Complain(std::string("the checks could not run: ") + error.what() +
                     "; the watchdogs they started are stopped");
            return kExitUnusable;
        }
    }

    const int signal = StopSignal();
    WriteReport(std::cout, reports, options.format, ColourWanted(stdout), signal != 0);
    std::cout.flush();
    if (signal != 0) {
        Complain("stopped by signal " + std::to_string(signal) +
                 "; the watchdogs it started are stopped and its IRQ waits aborted");
        return 128 + signal;
    }
    return CountResults(reports).failed == 0 ? kExitPassed : kExitFailed;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    try {
        return Run(arguments);
    } catch (const std::exception &error) {
        Complain(std::string("unexpected error: ") + error.what());
        return kExitUnusable;
    }
}
