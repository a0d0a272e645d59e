#pragma once

#include "cardcheck/CheckRun.h"
#include "cardcheck/CheckTable.h"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

enum class OutputFormat { Text, Tap, Json, Junit };

struct Options {
    bool help = false;
    bool version = false;
    bool list = false;
    // The reset test of a watchdog that restarts the machine may run.
    bool allowReset = false;
    // Report the reset tests the last restart ended, and nothing else.
    bool afterReset = false;
    OutputFormat format = OutputFormat::Text;
    std::vector<int32_t> cards; // ascending, each once; empty: every listed card
    std::optional<std::set<CheckId>> only;
    std::set<CheckId> optedIn; // opt-in checks asked for by their own option
    double tolerancePercent = kDefaultTolerancePercent;
    TemperatureRange temperatures;

    // Which checks run: --only narrows them; an opt-in check runs when its
    // own option or --only names it.
    CheckSettings Settings() const;
};

// Arguments the program cannot use; the message says which and why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// GNU-style: long options with `=` or a separate argument, unambiguous
// abbreviations of them, short options with the argument attached or
// separate, bundled short flags, `--` ending the options. The program takes
// no operands. Numbers must be the whole argument. --after-reset takes no
// other option but --format. Throws UsageError.
Options ParseOptions(std::span<const std::string_view> arguments);

// --help: usage, the options and the checks, from the tables they are parsed with.
std::string HelpText();

// The long option names, for tests that compare them with the manual.
std::vector<std::string_view> LongOptionNames();
