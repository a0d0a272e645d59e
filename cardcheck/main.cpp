// halvoric-cardcheck: checks every watchdog card without a window, for test
// stations. Standard C++ only, so that it builds wherever the card maker's
// library does.
#include "cardcheck/AfterReset.h"
#include "cardcheck/CallTrackingLibrary.h"
#include "cardcheck/CheckRun.h"
#include "cardcheck/Options.h"
#include "cardcheck/Program.h"
#include "cardcheck/Report.h"
#include "cardcheck/StopSignals.h"
#include "cardcheck/SystemLayer.h"
#include "cardcheck/Terminal.h"
#include "cardcheck/TextEscape.h"
#include "cards/TravoskLibrary.h"
#include "reset/RecordFile.h"
#include "reset/ResetRecord.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {

// One line per line of the message, control characters shown as escapes;
// backslashes as they are, as in Windows paths.
void Complain(std::string_view message)
{
    for (size_t end; (end = message.find('\n')) != std::string_view::npos; message.remove_prefix(end + 1))
        std::cerr << kProgramName << ": " << MessageText(message.substr(0, end)) << '\n';
    std::cerr << kProgramName << ": " << MessageText(message) << std::endl;
}

// The options, or nothing when they are unusable (said on stderr).
std::optional<Options> ParseArguments(const std::vector<std::string_view> &arguments)
{
    try {
        return ParseOptions(arguments);
    } catch (const UsageError &error) {
        Complain(error.what());
        std::cerr << "Try '" << kProgramName << " --help' for more information." << std::endl;
        return std::nullopt;
    }
}

// Whether everything written to stdout got there; says on stderr why not.
// A stdout that was closed at the start counts as failed: what was written
// went to the null device in its place.
bool OutputArrived(const ClosedStandardStreams &closed)
{
    std::cout.flush();
    const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
    // The failed write's reason: nothing since has set it.
    const int error = errno;
    if (closed.output) {
        Complain("cannot write to standard output: it is closed");
        return false;
    }
    if (failed) {
        Complain(std::string("cannot write to standard output: ") +
                 (error != 0 ? std::strerror(error) : "write error"));
        return false;
    }
    return true;
}

// "the watchdogs it started are stopped and its IRQ waits aborted", or what
// may still run where an undo failed.
std::string LeftRunning()
{
    if (!ProgramWork().HoldsAny())
        return "the watchdogs it started are stopped and its IRQ waits aborted";
    FixedText left;
    ProgramWork().DescribeStillRunning(left);
    return std::string(left.View());
}

// The exit status once the output is written: kExitSignalBase + N after stop signal N
// (the checks it cut short are reported as such), else kExitUnusable when
// the output did not arrive, else `status`.
int Finish(const ClosedStandardStreams &closed, int status)
{
    const bool arrived = OutputArrived(closed);
    if (const int signal = StopSignal()) {
        Complain("stopped by signal " + std::to_string(signal) + "; " + LeftRunning());
        return kExitSignalBase + signal;
    }
    return arrived ? status : kExitUnusable;
}

std::unique_ptr<TravoskLibrary> LoadCardLibrary()
{
    try {
        return TravoskLibrary::Load();
    } catch (const CardLibraryLoadError &error) {
        Complain(ExplainLoadFailure(error, "halvoric-cardcheck-sim"));
        return nullptr;
    }
}

// The cards to work on: those asked for with --card (any the library
// reports), else every card the library lists; how many that leaves out goes
// into the report's settings. Nothing when there is none, or when one asked
// for is not there (said on stderr).
std::optional<std::vector<int32_t>> ChooseCards(CardLibrary &cards, const Options &options,
                                                ReportSettings &report)
{
    const CardCount count = CountCards(cards);
    if (count.listed == 0) {
        Complain("no card: the card library reports " + std::to_string(count.reported) + " cards");
        return std::nullopt;
    }
    for (const int32_t card : options.cards)
        if (card >= count.reported) {
            Complain("no card " + std::to_string(card) + ": the card library reports cards 0 to " +
                     std::to_string(count.reported - 1));
            return std::nullopt;
        }
    report.cardsReported = count.reported;
    if (!options.cards.empty())
        return options.cards;
    report.cardsLeftOut = count.reported - count.listed;
    std::vector<int32_t> indices(size_t(count.listed));
    std::iota(indices.begin(), indices.end(), 0);
    return indices;
}

// The checks on the cards, with the progress line and the stop signals;
// nothing when they could not run (said on stderr).
std::optional<std::vector<CardReport>> RunAllChecks(CardLibrary &cards, const std::vector<ListedCard> &listed,
                                                    const Options &options)
{
    std::FILE *progressStream = ProgressStream(options.format);
    ProgressLine progress(progressStream);
    RunHooks hooks;
    hooks.stopRequested = StopRequested;
    hooks.work = &ProgramWork();
    hooks.undoFailed = [&progress](const UndoFailure &failure) {
        progress.Clear();
        Complain("card " + std::to_string(failure.card) + ": " + failure.Text());
    };
    if (progressStream)
        hooks.progress = [&progress](const Progress &now) { progress.Show(now); };
    hooks.notice = [&progress](const std::string &message) {
        progress.Clear();
        Complain(message);
    };
    CheckSettings settings = options.Settings();
    settings.reset.directory = RecordDirectory();
    SteadyClock clock;
    try {
        return RunChecks(cards, clock, listed, settings, hooks);
    } catch (const std::exception &error) {
        progress.Clear();
        Complain(std::string("the checks could not run: ") + error.what() + "; " + LeftRunning());
        return std::nullopt;
    }
}

// --after-reset: the result of each reset test the restart ended, as its
// card's watchdog check. The records are deleted once the report is out.
int ReportAfterReset(const Options &options, const ClosedStandardStreams &closed)
{
    ReportSettings report = ReportSettingsFor(options.format, stdout);
    const std::filesystem::path directory = RecordDirectory();
    const std::vector<std::filesystem::path> files = RecordFiles(directory);
    AfterResetRun run;
    if (files.empty()) {
        Complain("no reset test waits to be reported: there is no record in " + directory.string());
    } else {
        const std::unique_ptr<TravoskLibrary> library = LoadCardLibrary();
        if (!library)
            return kExitUnusable; // the records stay for a later run
        CallTrackingLibrary cards(*library, ProgramWork());
        const CardCount count = CountCards(cards);
        report.cardsReported = count.reported;
        run = JudgeRecords(cards, count.listed, files, CurrentBoot());
        for (const std::string &message : run.messages)
            Complain(message);
    }
    report.interrupted = StopRequested();
    WriteReport(std::cout, run.reports, report);
    const bool arrived = OutputArrived(closed);
    if (arrived) {
        for (RecordFile &file : run.done) {
            std::string error;
            if (!file.Remove(error))
                Complain(error);
        }
    } else if (!run.done.empty()) {
        Complain("the records are kept, since their report did not arrive");
    }
    if (const int signal = StopSignal())
        return kExitSignalBase + signal;
    if (!arrived)
        return kExitUnusable;
    // Records that could not be judged, and none that could: nothing is known.
    if (run.reports.empty() && run.withoutResult)
        return kExitUnusable;
    return ExitStatus(CountResults(run.reports));
}

int Run(const std::vector<std::string_view> &arguments, const ClosedStandardStreams &closed)
{
    const std::optional<Options> options = ParseArguments(arguments);
    if (!options)
        return kExitUnusable;
    if (options->help || options->version) {
        if (options->help)
            std::cout << HelpText();
        else
            std::cout << kProgramName << ' ' << ProgramVersion() << '\n';
        return OutputArrived(closed) ? kExitPassed : kExitUnusable;
    }
    if (options->afterReset)
        return ReportAfterReset(*options, closed);

    const std::unique_ptr<TravoskLibrary> library = LoadCardLibrary();
    if (!library)
        return kExitUnusable;
    // Every call goes through here, so that a signal can tell the call the
    // program waits for.
    CallTrackingLibrary cards(*library, ProgramWork());
    ReportSettings report = ReportSettingsFor(options->format, stdout);
    const std::optional<std::vector<int32_t>> indices = ChooseCards(cards, *options, report);
    if (!indices)
        return kExitUnusable;
    const std::vector<ListedCard> listed = ReadCards(cards, *indices, StopRequested);
    if (options->list) {
        WriteCardList(std::cout, listed, report);
        return Finish(closed, kExitPassed);
    }

    const std::optional<std::vector<CardReport>> reports = RunAllChecks(cards, listed, *options);
    if (!reports)
        return kExitUnusable;
    report.interrupted = StopRequested();
    WriteReport(std::cout, *reports, report);
    return Finish(closed, ExitStatus(CountResults(*reports)));
}

} // namespace

int main(int argc, char **argv)
{
    // First of all, so that no file opened later takes their place.
    const ClosedStandardStreams closed = PrepareProcess();
    // Before anything is written: SIGPIPE must not end the program.
    InstallStopSignals();
    // A crash leaves a reset test's watchdog running: its record says so,
    // and the restart that follows is not judged.
    InstallCrashHandler(MarkHeldRecordsCrashed);
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    try {
        return Run(arguments, closed);
    } catch (const std::exception &error) {
        Complain(std::string("unexpected error: ") + error.what());
        return kExitUnusable;
    }
}
