#pragma once

#include "cards/DeviceQuery.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The checks, in the order they are reported for each card.
enum class CheckId { Identity, Temperature, Status, Watchdog, Irq, Inputs, Loopback, Sound };

struct CheckInfo {
    CheckId id;
    std::string_view name;    // stable: options, reports and scripts use it
    bool optIn;               // runs only when asked for, by the option of its name
    std::string_view summary; // one line for --help
};

inline constexpr std::array<CheckInfo, 8> kChecks = {{
    {CheckId::Identity, "identity", false, "identifier and name can be read"},
    {CheckId::Temperature, "temperature", false, "temperature reads within the plausible range"},
    {CheckId::Status, "status", false, "status byte can be read"},
    {CheckId::Watchdog, "watchdog", false, "counts while petted, then times out on time (lets it time out!)"},
    {CheckId::Irq, "irq", false, "the time-out raises the watchdog IRQ"},
    {CheckId::Inputs, "inputs", false, "digital and analog inputs can be read"},
    {CheckId::Loopback, "loopback", true, "TTL outputs read back on the TTL inputs"},
    {CheckId::Sound, "sound", true, "a short quiet siren, then all sound off"},
}};

constexpr const CheckInfo &Check(CheckId id)
{
    return kChecks[static_cast<size_t>(id)];
}

constexpr bool ChecksInIdOrder()
{
    for (size_t i = 0; i < kChecks.size(); ++i)
        if (static_cast<size_t>(kChecks[i].id) != i)
            return false;
    return true;
}
static_assert(ChecksInIdOrder(), "kChecks is indexed by CheckId");

// The check of this name, if there is one.
std::optional<CheckId> FindCheck(std::string_view name);

// Inconclusive: the check could not measure what it judges (the card library's
// calls took too long, the program was held up), so neither a pass nor a
// fail would be honest; a station may retry the card.
enum class Verdict { Pass, Fail, Inconclusive, Skip };

struct VerdictInfo {
    Verdict verdict;
    std::string_view word;   // in the text report
    std::string_view colour; // ANSI escape for the word on a terminal
    std::string_view result; // JSON "result"
    bool tapOk;              // TAP "ok" rather than "not ok"
};

inline constexpr std::array<VerdictInfo, 4> kVerdicts = {{
    {Verdict::Pass, "PASS", "\x1b[32m", "pass", true},
    {Verdict::Fail, "FAIL", "\x1b[1;31m", "fail", false},
    {Verdict::Inconclusive, "INCONCLUSIVE", "\x1b[1;35m", "inconclusive", false},
    {Verdict::Skip, "SKIP", "\x1b[33m", "skip", true},
}};

constexpr const VerdictInfo &VerdictOf(Verdict verdict)
{
    return kVerdicts[static_cast<size_t>(verdict)];
}

constexpr bool VerdictsInOrder()
{
    for (size_t i = 0; i < kVerdicts.size(); ++i)
        if (static_cast<size_t>(kVerdicts[i].verdict) != i)
            return false;
    return true;
}
static_assert(VerdictsInOrder(), "kVerdicts is indexed by Verdict");

// "PASS", "FAIL", "INCONCLUSIVE", "SKIP"
constexpr std::string_view VerdictText(Verdict verdict)
{
    return VerdictOf(verdict).word;
}

// One figure a check reports: "delay" "2003.4 ms" 2003.4 "ms".
struct Figure {
    std::string name;
    std::string text;            // as shown: the value with its unit
    std::optional<double> value; // for machine-read reports
    std::string_view unit;

    bool operator==(const Figure &) const = default;
};

struct CheckResult {
    CheckId check;
    Verdict verdict = Verdict::Pass;
    std::string reason; // why it did not pass; empty for a pass
    std::vector<Figure> figures;

    static CheckResult Passed(CheckId check, std::vector<Figure> figures = {});
    static CheckResult Failed(CheckId check, std::string reason, std::vector<Figure> figures = {});
    static CheckResult Inconclusive(CheckId check, std::string reason, std::vector<Figure> figures = {});
    static CheckResult Skipped(CheckId check, std::string reason);
};

// The reason of a check that a stop signal cut short.
inline constexpr std::string_view kInterruptedReason = "interrupted before the check ended";

// StatusReason naming the device, and saying how to get access where
// the user has none: "WDGStart: no write access to the watchdog device
// /dev/watchdog0: run the check as root, or ...".
std::string DeviceStatusReason(std::string_view operation, uint32_t status, std::string_view device);

// Whether the card has no such function: a watchdog of the kernel's has no
// reset duration, inputs, outputs, sound or IRQ wait. Such a check is
// skipped, never failed.
bool IsNotSupported(uint32_t status);

// "not supported by this watchdog (WDGReadTemp)"
std::string NotSupportedReason(std::string_view operation);

// A number in the program's general format with a decimal point.
std::string Decimal(double value);

// "delay" "2003.4 ms" 2003.4 "ms": the figure's text is `sign` and the
// milliseconds rounded to tenths.
Figure MillisecondsFigure(std::string name, double ms, std::string_view sign = {});
