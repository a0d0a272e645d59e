/*
 * Turns the command line into Options, Options into the settings of a run, and the same tables
 * into the help text. The table kOptions drives it all: ParseOptions walks the arguments from left
 * to right, finds the row for each option and calls the row's apply function, which checks the
 * value and stores it or throws UsageError. Rules that span several options are tested after the
 * walk. Settings then works out which checks run. A new option needs a row in the table, and also
 * a place among the companions of --after-reset if the two may go together.
 */
#include "cardcheck/Options.h"

#include "cardcheck/Program.h"
#include "cardcheck/StopRequest.h"
#include "cardcheck/SystemLayer.h"
#include "cardcheck/TimedChecks.h"
#include "cards/travosk.h"
#include "watchdog/IrqAction.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

namespace {

template <typename Number>
std::optional<Number> WholeNumber(std::string_view text)
{
    Number value{};
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The number must reach the end of the text: "12x" parses as 12 but stops at the x, so it is
    // refused. For an int32_t, "3000000000" is refused through the out-of-range error.
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    // from_chars accepts "inf" and "nan" for floating-point types, and neither is a usable limit
    // or percentage.
    if constexpr (std::is_floating_point_v<Number>)
        if (!std::isfinite(value))
            return std::nullopt;
    return value;
}

std::string Quoted(std::string_view text)
{
    // The quotes keep an empty value visible in a message, as in: card '' is not a card number.
    return "'" + std::string(text) + "'";
}

void ApplyCard(Options &options, std::string_view value)
{
    const std::optional<int32_t> card = WholeNumber<int32_t>(value);
    if (!card || *card < 0)
        throw UsageError("card " + Quoted(value) + " is not a card number (0 or more)");
    // Keeps the cards sorted and without duplicates, whatever the order given: 3, 1, 3 ends as 1,
    // 3.
    const auto at = std::lower_bound(options.cards.begin(), options.cards.end(), *card);
    if (at == options.cards.end() || *at != *card)
        options.cards.insert(at, *card);
}

void ApplyOnly(Options &options, std::string_view value)
{
    // Emplaced once, so that a repeated --only adds to the set. An absent set means the default
    // checks, which Settings tells apart from a set that exists.
    if (!options.only)
        options.only.emplace();
    size_t start = 0;
    while (true) {
        const size_t comma = value.find(',', start);
        // Without a further comma the count is npos less start, which substr cuts to the end of
        // the text. After a trailing comma start equals the size, which substr allows; the name is
        // then empty and refused below.
        const std::string_view name = value.substr(start, comma - start);
        const std::optional<CheckId> check = FindCheck(name);
        if (!check)
            throw UsageError(name.empty() ? "an empty check name in " + Quoted(value)
                                          : "no check is called " + Quoted(name));
        options.only->insert(*check);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
}

void ApplyFormat(Options &options, std::string_view value)
{
    constexpr std::pair<std::string_view, OutputFormat> kFormats[] = {{"text", OutputFormat::Text},
                                                                      {"tap", OutputFormat::Tap},
                                                                      {"json", OutputFormat::Json},
                                                                      {"junit", OutputFormat::Junit}};
    // Names must match exactly, case included. A later --format replaces an earlier one.
    for (const auto &[name, format] : kFormats)
        if (name == value) {
            options.format = format;
            return;
        }
    throw UsageError("format " + Quoted(value) + " is not text, tap, json or junit");
}

void ApplyTolerance(Options &options, std::string_view value)
{
    const std::optional<double> percent = WholeNumber<double>(value);
    // Zero is refused and 100 accepted.
    if (!percent || !(*percent > 0.0 && *percent <= 100.0))
        throw UsageError("tolerance " + Quoted(value) + " is not a percentage above 0 and up to 100");
    // A default plan, as in HelpText, so the limit enforced here and the one the help quotes come
    // from the same figures.
    const WatchdogPlan plan;
    if (*percent < FinestTolerancePercent(plan))
        throw UsageError("tolerance " + Quoted(value) +
                         " is finer than the check can measure: it places the " + "time-out within " +
                         Decimal(Milliseconds(plan.pollInterval)) + " ms at best, " +
                         Decimal(FinestTolerancePercent(plan)) + " % of " + Decimal(plan.timeoutMs) + " ms");
    options.tolerancePercent = *percent;
}

void ApplyTemperatureRange(Options &options, std::string_view value)
{
    // The first colon after the first character, so that MIN may be negative.
    const size_t colon = value.find(':', 1);
    // Without a colon both ends stay empty, and one message covers every malformed range. The test
    // also keeps colon + 1 from wrapping round to 0 below, which would read the whole text as the
    // maximum. "-10:85" gives -10 and 85; "5:5" is refused because the ends must differ.
    const std::optional<double> minimum =
        colon == std::string_view::npos ? std::nullopt : WholeNumber<double>(value.substr(0, colon));
    const std::optional<double> maximum =
        colon == std::string_view::npos ? std::nullopt : WholeNumber<double>(value.substr(colon + 1));
    if (!minimum || !maximum || !(*minimum < *maximum))
        throw UsageError("temperature range " + Quoted(value) +
                         " is not MIN:MAX in degrees Celsius with MIN below MAX");
    options.temperatures = {*minimum, *maximum};
}

// One option: how it is found, what it does to Options and how --help shows it. Parsing and help
// both read these rows, so they cannot disagree about which options exist.
struct OptionRow {
    std::string_view longName;
    char shortName;            // 0: none
    std::string_view argument; // empty: the option takes none
    std::string_view help;
    // Gets an empty view when the option takes no argument. Throws UsageError for a value it
    // refuses.
    void (*apply)(Options &, std::string_view);
    // The default as --help shows it, from a default Options; null: none shown.
    std::string (*shownDefault)(const Options &) = nullptr;
};

// The order here is the order in --help and in LongOptionNames. The lambdas capture nothing, so
// they convert to the plain function pointers of OptionRow. The options that add a check fill
// optedIn and leave the --only set alone, so Settings can combine the two.
constexpr OptionRow kOptions[] = {
    {"card", 'c', "N", "check card N only, any the library reports (repeatable; default: all)", ApplyCard},
    {"only", 'o', "CHECK[,CHECK]...", "run only these checks; repeatable", ApplyOnly},
    {"format", 'f', "FORMAT", "text (default), tap (TAP version 14), json or junit", ApplyFormat},
    {"tolerance", 't', "PERCENT", "allowed deviation of the time-out", ApplyTolerance,
     [](const Options &options) { return Decimal(options.tolerancePercent); }},
    {"temp-range", 0, "MIN:MAX", "plausible temperatures in °C", ApplyTemperatureRange,
     [](const Options &options) {
         // Written in the MIN:MAX form that the option itself accepts.
         return Decimal(options.temperatures.minimum) + ":" + Decimal(options.temperatures.maximum);
     }},
    {"loopback", 0, "", "add the loopback check (needs a loopback plug)",
     [](Options &options, std::string_view) { options.optedIn.insert(CheckId::Loopback); }},
    {"sound", 0, "", "add the sound check (a moment of quiet siren)",
     [](Options &options, std::string_view) { options.optedIn.insert(CheckId::Sound); }},
    {"allow-reset", 0, "", "run the reset test, which RESTARTS THE MACHINE",
     [](Options &options, std::string_view) { options.allowReset = true; }},
    {"after-reset", 0, "", "report the reset tests after the restart",
     [](Options &options, std::string_view) { options.afterReset = true; }},
    {"list", 'l', "", "list the cards (only those of --card, if given) and exit",
     [](Options &options, std::string_view) { options.list = true; }},
    {"help", 'h', "", "show this help and exit",
     [](Options &options, std::string_view) { options.help = true; }},
    {"version", 'V', "", "show the version and exit",
     [](Options &options, std::string_view) { options.version = true; }},
};

const OptionRow &FindLong(std::string_view name)
{
    // An abbreviation is accepted when it begins exactly one long name: "to" finds tolerance,
    // while "l" fits both loopback and list and is refused with the candidates. A full name
    // returns at once, so it would stay usable even if it began a longer one. An empty name, as
    // from "--=x", begins every name and so is ambiguous.
    std::vector<const OptionRow *> matches;
    for (const OptionRow &option : kOptions) {
        if (option.longName == name)
            return option;
        if (option.longName.starts_with(name))
            matches.push_back(&option);
    }
    if (matches.size() == 1)
        return *matches.front();
    if (matches.empty())
        throw UsageError("unknown option '--" + std::string(name) + "'");
    std::string candidates;
    for (const OptionRow *option : matches)
        candidates += (candidates.empty() ? "--" : ", --") + std::string(option->longName);
    throw UsageError("option '--" + std::string(name) + "' is ambiguous: " + candidates);
}

const OptionRow &FindShort(char name)
{
    // Rows without a short name hold 0, which must not match a null character in the argument.
    for (const OptionRow &option : kOptions)
        if (option.shortName != 0 && option.shortName == name)
            return option;
    throw UsageError("unknown option '-" + std::string(1, name) + "'");
}

} // namespace

CheckSettings Options::Settings() const
{
    CheckSettings settings;
    // With --only, the named checks run plus any opted into: --only irq --loopback runs irq and
    // loopback. Without it, the checks that are not opt-in run, plus any opted into. Naming an
    // opt-in check in --only is enough by itself, so --only sound needs no --sound.
    for (const CheckInfo &check : kChecks) {
        const bool named = only && only->count(check.id);
        // An opt-in check named by its own option runs, --only or not.
        const bool optedInto = optedIn.count(check.id) > 0;
        // The slot is the CheckId's number, so whatever reads selected must index it the same way.
        settings.selected[static_cast<size_t>(check.id)] =
            only ? named || optedInto : (!check.optIn || optedInto);
    }
    settings.tolerancePercent = tolerancePercent;
    settings.temperatures = temperatures;
    settings.allowReset = allowReset;
    return settings;
}

// The options --after-reset goes with: it reports what is there, and checks nothing.
constexpr std::string_view kAfterResetCompanions[] = {"after-reset", "format", "help", "version"};

Options ParseOptions(std::span<const std::string_view> arguments)
{
    Options options;
    // Holds the full names from the table, not the text typed, so that an abbreviation such as
    // --form is recognised as format in the --after-reset test.
    std::vector<std::string_view> given;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Takes the following argument as the value and advances i, so the outer loop does not
        // read it again as an option. It is taken whatever it looks like: in "--card --list" the
        // value is "--list", which ApplyCard then refuses.
        const auto next = [&](std::string_view option) {
            if (i + 1 >= arguments.size())
                throw UsageError("option '" + std::string(option) + "' needs an argument");
            return arguments[++i];
        };
        // The program takes no operands, so "--" may only come last.
        if (argument == "--") {
            if (i + 1 < arguments.size())
                throw UsageError("unexpected argument " + Quoted(arguments[i + 1]));
            break;
        }
        if (argument.starts_with("--")) {
            const std::string_view body = argument.substr(2);
            // Only the first equals sign divides name from value, so a value may contain more of
            // them. Without one, substr takes the whole body as the name.
            const size_t equals = body.find('=');
            const OptionRow &option = FindLong(body.substr(0, equals));
            given.push_back(option.longName);
            const std::string shown = "--" + std::string(option.longName);
            if (option.argument.empty()) {
                // Tests for the sign, not for a value, so "--list=" is refused too.
                if (equals != std::string_view::npos)
                    throw UsageError("option '" + shown + "' takes no argument");
                option.apply(options, {});
            } else {
                // "--format=" passes an empty value and does not reach for the next argument;
                // ApplyFormat then refuses it.
                option.apply(options,
                             equals != std::string_view::npos ? body.substr(equals + 1) : next(shown));
            }
            continue;
        }
        // Catches the empty argument and a lone "-" as well as plain words.
        if (argument.size() < 2 || argument[0] != '-')
            throw UsageError("unexpected argument " + Quoted(argument));
        // Bundled short options; one that takes an argument takes the rest.
        for (size_t k = 1; k < argument.size(); ++k) {
            // "-lc2" applies l, then gives c the value 2; "-c 2" takes the value from the next
            // argument. No equals sign is dropped here, so "-c=2" passes "=2", which is not a card
            // number.
            const OptionRow &option = FindShort(argument[k]);
            given.push_back(option.longName);
            if (option.argument.empty()) {
                option.apply(options, {});
                continue;
            }
            const std::string shown = "-" + std::string(1, option.shortName);
            option.apply(options, k + 1 < argument.size() ? argument.substr(k + 1) : next(shown));
            // The rest of this argument, or the next one, has been used as the value, so no
            // letters are left to read.
            break;
        }
    }
    // Tested after all arguments are read, so that it holds wherever --after-reset stands among
    // them.
    if (options.afterReset)
        for (const std::string_view name : given)
            if (std::find(std::begin(kAfterResetCompanions), std::end(kAfterResetCompanions), name) ==
                std::end(kAfterResetCompanions))
                throw UsageError("option '--after-reset' takes no other option but --format, not '--" +
                                 std::string(name) + "'");
    return options;
}

// Names in table order. The views point at the literals in kOptions, so they stay valid for the
// whole run.
std::vector<std::string_view> LongOptionNames()
{
    std::vector<std::string_view> names;
    for (const OptionRow &option : kOptions)
        names.push_back(option.longName);
    return names;
}

// Takes the options, checks, limits, signal names and exit codes from the tables and constants the
// program itself uses, so those parts follow a change there. The prose between them is fixed text
// and has to be updated by hand.
std::string HelpText()
{
    std::string text = "Usage: " + std::string(kProgramName) + " [OPTION]...\n";
    text += "Checks every watchdog card through " TRAVOSK_LIBRARY_FILE ", without a window.\n"
            "\n"
            "WARNING: the watchdog check lets the watchdog of every checked card time out.\n"
            "Where a card's reset output is wired to the machine's reset, that RESETS THE\n"
            "MACHINE. Run it on a test station, or leave the watchdog and irq checks out:\n"
            "  " +
            std::string(kProgramName) +
            " --only identity,temperature,status,inputs\n"
            "\n"
            "Options:\n";

    // Fresh defaults, not the options being parsed, so --tolerance 5 --help still shows the
    // built-in default.
    const Options defaults;
    std::vector<std::pair<std::string, std::string>> rows;
    for (const OptionRow &option : kOptions) {
        // Four spaces stand in for "-c, ", so the long names line up whether or not an option has
        // a short one.
        std::string left = option.shortName ? std::string("-") + option.shortName + ", " : "    ";
        left += "--" + std::string(option.longName);
        if (!option.argument.empty())
            left += "=" + std::string(option.argument);
        std::string help(option.help);
        if (option.shownDefault)
            help += " (default " + option.shownDefault(defaults) + ")";
        rows.emplace_back(std::move(left), std::move(help));
    }
    // The rows are collected first because the column's width is known only once the longest left
    // side has been seen.
    size_t width = 0;
    for (const auto &row : rows)
        width = std::max(width, row.first.size());
    // Since width is the largest left size, the count of spaces is at least 2 and cannot wrap
    // below zero. Sizes are in bytes, which suits the ASCII left column; the degree sign appears
    // in the help column, which is not padded.
    for (const auto &[left, help] : rows)
        text += "  " + left + std::string(width + 2 - left.size(), ' ') + help + "\n";

    text += "\nChecks, in the order they are reported for each card:\n";
    size_t nameWidth = 0;
    for (const CheckInfo &check : kChecks)
        nameWidth = std::max(nameWidth, check.name.size());
    // The same two-space gap, with a width of its own for the check names.
    for (const CheckInfo &check : kChecks)
        text += "  " + std::string(check.name) + std::string(nameWidth + 2 - check.name.size(), ' ') +
                std::string(check.summary) +
                (check.optIn ? " (only with --" + std::string(check.name) + ")" : "") + "\n";

    // The figures quoted below come from this default plan; changing its time-out, pets or
    // intervals changes the text with them.
    const WatchdogPlan plan;
    text += "\n"
            "The watchdog check sets a time-out of " +
            Decimal(plan.timeoutMs) + " ms, pets the watchdog " + std::to_string(plan.pets) + " times\n" +
            Decimal(Milliseconds(plan.petInterval)) +
            " ms apart and measures when it times out after the last pet; the\n"
            "checks of all cards run at once. The time-out is placed between the last\n"
            "status read that saw the watchdog counting and the first that did not: when\n"
            "that interval lies within the tolerance the check passes, outside it fails,\n"
            "otherwise (slow card calls, pets held up) it is INCONCLUSIVE, with the reason.\n"
            "A tolerance below " +
            Decimal(FinestTolerancePercent(plan)) + " % (one status read every " +
            Decimal(Milliseconds(plan.pollInterval)) +
            " ms) is refused.\n"
            "The irq check arms the IRQ wait with action " +
            std::to_string(kIrqNoRestart) +
            " (no restart) before the time-out,\n"
            "and is judged only when the watchdog check saw a time-out.\n"
            "\n"
            "A watchdog whose time-out RESTARTS THE MACHINE (one of the kernel's) gets the\n"
            "reset test in place of the watchdog check, and only with --allow-reset, on the\n"
            "run's only card with no other check but irq: --card N --only watchdog\n"
            "--allow-reset; otherwise its watchdog check is skipped, saying why.\n"
            "WARNING: the reset test RESTARTS THE MACHINE. It pets the watchdog as above,\n"
            "writes a record under $XDG_STATE_HOME/halvoric-sample (by default\n"
            "~/.local/state/halvoric-sample) and waits. A machine still running when the\n"
            "time-out and its tolerance have passed since the last pet fails with\n"
            "\"did not restart the machine\", and its watchdog is stopped at once. After\n"
            "the restart, --after-reset reports each record as its card's watchdog check\n"
            "(PASS when the restart came on time and was the watchdog's), then deletes it.\n"
            "\n"
            "Without --card at most " +
            std::to_string(kMaxCardCount) +
            " cards are checked; the report says how many were\n"
            "left out.\n"
            "In JUnit XML a failed check is a <failure>, an inconclusive one an <error>\n"
            "(not passed, to be retried), a skipped one <skipped>.\n"
            "Colour only on a terminal, not with NO_COLOR or TERM=dumb; outside a UTF-8\n"
            "locale the text and TAP reports write deg and +/- for the degree and\n"
            "plus-minus signs.\n"
            "Whatever ends the program (a failed check";
    // Each name brings its own leading comma, so the sentence continues from "a failed check" and
    // closes properly for any number of signals.
    for (const std::string_view signal : StopSignalNames())
        text += ", " + std::string(signal);
    text += "),\n"
            "the watchdogs it started are stopped and the IRQ waits it armed are aborted.\n"
            "A further signal ends it at once, saying what may still run, only once that\n"
            "has begun or while a card call does not return, and from " +
            Decimal(std::chrono::duration<double>(StopRequest::kRepeatGap).count()) +
            " s after the\n"
            "first. A signal while a card call does not return says which call it waits\n"
            "for. An undo that fails (WDGStop, sound off, outputs off) fails its check.\n"
            "\n"
            "Exit status: " +
            std::to_string(kExitPassed) + " every check passed, " + std::to_string(kExitFailed) +
            " a check failed, " + std::to_string(kExitInconclusive) +
            " none failed but one was\n"
            "inconclusive (retry the card), " +
            std::to_string(kExitUnusable) +
            " unusable arguments, no card library, no card,\n"
            "the checks could not run, or the output could not be written; " +
            std::to_string(kExitSignalBase) +
            "+N after\n"
            "signal N.\n";
    return text;
}
