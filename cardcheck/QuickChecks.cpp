/*
 * Runs the short checks on one card and turns each outcome into a CheckResult. The checks share a
 * pattern: a status that means not supported becomes a skip, another nonzero status a failure that
 * names the library call, and only then are the values judged and reported as figures.
 * CheckLoopback is the one that changes the card, so it works through a CardGuard that records the
 * outputs and switches them off again. The helpers at the top derive bit numbers and figure names
 * from the captions and labels of the shared tables.
 */
#include "cardcheck/QuickChecks.h"

#include "cardcheck/MarkedDoubles.h"
#include "cards/DeviceStatus.h"
#include "format/NumberFormat.h"
#include "io/DigitalOutputs.h"
#include "io/InputTexts.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// Looks the bit up while compiling. A caption that is not in the table reaches the throw, which is
// no constant expression, so the build stops instead of a wrong output being switched.
consteval int OutputBit(std::string_view caption)
{
    for (const DigitalOutputBox &box : kDigitalOutputBoxes)
        if (box.caption == caption)
            return box.bit;
    throw "no output box with this caption";
}

// As OutputBit, but here the bit is the label's position in the table. The label must match in
// full, with its colon and trailing space.
consteval int InputBit(std::string_view label)
{
    for (size_t bit = 0; bit < kDigitalInputLabels.size(); ++bit)
        if (kDigitalInputLabels[bit] == label)
            return int(bit);
    throw "no digital input with this label";
}

// The loopback plug joins each TTL output to the TTL input of its number.
struct TtlPair {
    std::string_view output;
    int outputBit;
    int inputBit;
};

consteval TtlPair Joined(std::string_view output, std::string_view inputLabel)
{
    return {output, OutputBit(output), InputBit(inputLabel)};
}

constexpr std::array<TtlPair, 2> kTtlPairs = {
    Joined("TTL Out 0", "TTL In 0: "),
    Joined("TTL Out 1", "TTL In 1: "),
};

// "Isolated In 0: " → "Isolated In 0"
std::string_view LabelName(std::string_view label)
{
    // Strips from the end only, so spaces and colons inside a label stay.
    while (!label.empty() && (label.back() == ' ' || label.back() == ':'))
        label.remove_suffix(1);
    return label;
}

// A label's text less its prefix and the padding of the window's layout.
std::string TextAfter(std::string_view prefix, const std::string &text)
{
    // The text must begin with the prefix: its length is cut off without a comparison, and substr
    // throws std::out_of_range when the text is shorter.
    std::string_view rest = std::string_view(text).substr(prefix.size());
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    return std::string(rest);
}

std::string HexByte(uint32_t value)
{
    return "0x" + FormatStatusCell(value);
}

} // namespace

// Pads to at least four digits: "80" becomes "0x0080", while longer identifiers keep all their
// digits.
std::string IdentifierText(uint32_t id)
{
    const std::string digits = FormatStatusCell(id);
    return "0x" + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

CheckResult IdentityResult(const CardIdentity &identity)
{
    std::vector<Figure> figures;
    // When QueryCardID itself failed there is no identifier to show. When a later query failed,
    // the identifier is known and goes into the failure's figures.
    if (identity.failedQuery != "QueryCardID")
        figures.push_back({"identifier", IdentifierText(identity.id), double(identity.id), {}});
    if (IsNotSupported(identity.status))
        return CheckResult::Skipped(CheckId::Identity, NotSupportedReason(identity.failedQuery));
    if (identity.status != 0)
        return CheckResult::Failed(CheckId::Identity, StatusReason(identity.failedQuery, identity.status),
                                   std::move(figures));
    figures.push_back({"name", identity.name, std::nullopt, {}});
    return CheckResult::Passed(CheckId::Identity, std::move(figures));
}

CheckResult CheckTemperature(CardLibrary &cards, int32_t card, TemperatureRange range)
{
    // A library that answers 0 without writing fails.
    MarkedDoubles<1> written;
    // The status is sorted out from the special cases to the general one; the test for any nonzero
    // status has to come last, or it would turn the two skips into failures.
    const uint32_t status = cards.WDGReadTemp(card, written.Data());
    if (IsNotSupported(status))
        return CheckResult::Skipped(CheckId::Temperature, NotSupportedReason("WDGReadTemp"));
    // A kernel watchdog's temperature is read from its open device, and
    // opening starts most watchdogs: before the start there is none to read,
    // and a quick check must not start one.
    if (status == StatusCode(DeviceStatus::NotStarted))
        return CheckResult::Skipped(CheckId::Temperature, std::string(FindDeviceStatus(status)->text) +
                                                              " (WDGReadTemp): read only while it runs");
    if (status != 0)
        return CheckResult::Failed(CheckId::Temperature, StatusReason("WDGReadTemp", status));
    const std::optional<double> reading = written.Written(0);
    if (!reading)
        return CheckResult::Failed(CheckId::Temperature, "WDGReadTemp answered 0 but wrote no temperature");
    const double celsius = *reading;
    const std::string text = Decimal(celsius) + " °C";
    // Must come before the range test: NAN compares false with both limits and would pass as
    // plausible.
    if (!std::isfinite(celsius))
        return CheckResult::Failed(CheckId::Temperature, "the temperature reads " + Decimal(celsius));
    std::vector<Figure> figures{{"temperature", text, celsius, "°C"}};
    // The limits themselves are allowed: with the default range 125.0 passes and 125.1 fails.
    if (celsius < range.minimum || celsius > range.maximum)
        return CheckResult::Failed(CheckId::Temperature,
                                   text + " is outside the plausible " + Decimal(range.minimum) + " to " +
                                       Decimal(range.maximum) + " °C",
                                   std::move(figures));
    return CheckResult::Passed(CheckId::Temperature, std::move(figures));
}

// Judges only whether the status can be read. The cell's value is reported as a figure and does
// not affect the verdict.
CheckResult CheckStatus(CardLibrary &cards, int32_t card)
{
    uint32_t cell = 0;
    const uint32_t status = cards.WDGReadStatus(card, &cell);
    if (IsNotSupported(status))
        return CheckResult::Skipped(CheckId::Status, NotSupportedReason("WDGReadStatus"));
    if (status != 0)
        return CheckResult::Failed(CheckId::Status, StatusReason("WDGReadStatus", status));
    return CheckResult::Passed(CheckId::Status, {{"status", FormatStatusCell(cell), double(cell), {}}});
}

// Reads the digital inputs, then the analog ones, before any figure is made, so a card that lacks
// either call is skipped as a whole and a failed call gives a result without figures. Levels never
// fail the check; an analog reading does when it is missing or not finite.
CheckResult CheckInputs(CardLibrary &cards, int32_t card)
{
    uint8_t inputs = 0;
    uint32_t status = cards.DI_ReadAll(card, &inputs);
    if (IsNotSupported(status))
        return CheckResult::Skipped(CheckId::Inputs, NotSupportedReason("DI_ReadAll"));
    if (status != 0)
        return CheckResult::Failed(CheckId::Inputs, StatusReason("DI_ReadAll", status));
    MarkedDoubles<kAnalogInputLabels.size()> written;
    status = cards.AI_ReadAll(card, written.Data());
    if (IsNotSupported(status))
        return CheckResult::Skipped(CheckId::Inputs, NotSupportedReason("AI_ReadAll"));
    if (status != 0)
        return CheckResult::Failed(CheckId::Inputs, StatusReason("AI_ReadAll", status));
    // A reading not written shows as NAN, like one that is not a number.
    double readings[kAnalogInputLabels.size()];
    for (size_t index = 0; index < kAnalogInputLabels.size(); ++index)
        readings[index] = written.Written(index).value_or(std::numeric_limits<double>::quiet_NaN());

    std::vector<Figure> figures;
    for (int bit = 0; bit < int(kDigitalInputLabels.size()); ++bit) {
        const std::string_view label = kDigitalInputLabels[size_t(bit)];
        // The figure holds the level twice: as the window's text without its label, and as the
        // number 0 or 1 taken from the input's bit.
        figures.push_back({std::string(LabelName(label)),
                           TextAfter(label, DigitalInputText(bit, inputs)),
                           double((inputs >> bit) & 1u),
                           {}});
    }
    // Keeps the first fault only; the loop still goes on, so that the failure carries the figures
    // of all inputs.
    std::string reason;
    for (int index = 0; index < int(kAnalogInputLabels.size()); ++index) {
        const AnalogInputLabel &label = kAnalogInputLabels[size_t(index)];
        const double value = ShownAnalogValue(index, readings);
        Figure figure{std::string(LabelName(label.prefix)),
                      TextAfter(label.prefix, AnalogInputText(index, readings, U'.')),
                      value,
                      {}};
        // Asked before the finite test, since a reading that was not written has been replaced by
        // NAN and would otherwise be reported as a value the library gave.
        if (!written.Written(size_t(index)) && reason.empty())
            reason = "AI_ReadAll answered 0 but wrote no reading for " + figure.name;
        else if (!std::isfinite(value) && reason.empty())
            reason = figure.name + " reads " + SpecialValueText(value);
        // Moved last, because the reasons above still use the figure's name.
        figures.push_back(std::move(figure));
    }
    if (!reason.empty())
        return CheckResult::Failed(CheckId::Inputs, reason, std::move(figures));
    return CheckResult::Passed(CheckId::Inputs, std::move(figures));
}

CheckResult CheckLoopback(CardLibrary &cards, int32_t card, CardGuard &guard, Clock &clock)
{
    // Every combination of the two TTL outputs, each held alone once; the
    // other outputs (relay, FETs) stay off.
    std::string reason;
    std::string written;
    // Recorded before the first write, so that there is no moment with outputs on and no record of
    // them.
    guard.Record(card, CardEffect::OutputsSet);
    // Counts from 0 to 3, with bit k of the count standing for pair k: 0 is both off, 1 only TTL
    // Out 0, 2 only TTL Out 1, 3 both. A fault ends the loop after the pattern that showed it.
    for (uint32_t combination = 0; combination < (1u << kTtlPairs.size()) && reason.empty(); ++combination) {
        uint32_t pattern = 0;
        for (size_t k = 0; k < kTtlPairs.size(); ++k)
            if (combination & (1u << k))
                pattern |= 1u << kTtlPairs[k].outputBit;

        uint32_t status = cards.DO_WriteAll(card, pattern);
        // Only the first write may lead to a skip. Once a pattern has been accepted, the same
        // answer is a failure and takes the path that switches the outputs off.
        if (IsNotSupported(status) && combination == 0) {
            // Nothing was switched: there is nothing to switch off.
            guard.Forget(card, CardEffect::OutputsSet);
            return CheckResult::Skipped(CheckId::Loopback, NotSupportedReason("DO_WriteAll"));
        }
        if (status != 0) {
            // Leaves the loop rather than the function, so that Undo below still runs.
            reason = StatusReason("DO_WriteAll", status) + " for " + HexByte(pattern);
            break;
        }
        clock.sleepUntil(clock.now() + kLoopbackSettle);
        uint8_t inputs = 0;
        status = cards.DI_ReadAll(card, &inputs);
        if (status != 0) {
            reason = StatusReason("DI_ReadAll", status) + " after writing " + HexByte(pattern);
            break;
        }
        // Compares both pairs before the loop ends, so one reason can name two wrong inputs,
        // separated by "; ".
        for (const TtlPair &pair : kTtlPairs) {
            const bool on = (pattern >> pair.outputBit) & 1u;
            const bool read = (inputs >> pair.inputBit) & 1u;
            if (on == read)
                continue;
            if (!reason.empty())
                reason += "; ";
            reason += "with outputs " + HexByte(pattern) + " " +
                      std::string(LabelName(kDigitalInputLabels[size_t(pair.inputBit)])) + " reads " +
                      std::string(LevelText(read)) + " instead of " + std::string(LevelText(on)) + " (" +
                      std::string(pair.output) + ")";
        }
        written += (written.empty() ? "" : " ") + HexByte(pattern);
    }
    // Reached after success and after every failure above; the return for an unsupported
    // DO_WriteAll is the only one that bypasses it.
    const uint32_t offStatus = guard.Undo(card, CardEffect::OutputsSet);
    // An earlier fault keeps its place as the reason; a failed switch-off turns an otherwise good
    // run into a failure.
    if (reason.empty() && offStatus != 0)
        reason = StatusReason("DO_WriteAll", offStatus) + " for 0x00 (outputs off)";
    if (!reason.empty())
        return CheckResult::Failed(CheckId::Loopback, reason);
    return CheckResult::Passed(CheckId::Loopback, {{"patterns read back", written, std::nullopt, {}}});
}
