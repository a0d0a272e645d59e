/*
 * Looks checks up by name, builds the result of a finished check, and words the reasons and
 * figures that go into it. A reason starts as a card library status code: the caller can ask
 * IsNotSupported first, then take NotSupportedReason for a skip or DeviceStatusReason for other
 * trouble, and pass the text to one of the CheckResult makers. Nothing here keeps state.
 */
#include "cardcheck/CheckTable.h"

#include "cards/DeviceStatus.h"
#include "format/NumberFormat.h"
#include "reset/TimeOutJudgement.h"

#include <algorithm>

std::optional<CheckId> FindCheck(std::string_view name)
{
    const auto found = std::find_if(kChecks.begin(), kChecks.end(),
                                    [name](const CheckInfo &info) { return info.name == name; });
    return found != kChecks.end() ? std::optional(found->id) : std::nullopt;
}

CheckResult CheckResult::Passed(CheckId check, std::vector<Figure> figures)
{
    return {check, Verdict::Pass, {}, std::move(figures)};
}

CheckResult CheckResult::Failed(CheckId check, std::string reason, std::vector<Figure> figures)
{
    return {check, Verdict::Fail, std::move(reason), std::move(figures)};
}

CheckResult CheckResult::Inconclusive(CheckId check, std::string reason, std::vector<Figure> figures)
{
    return {check, Verdict::Inconclusive, std::move(reason), std::move(figures)};
}

CheckResult CheckResult::Skipped(CheckId check, std::string reason)
{
    return {check, Verdict::Skip, std::move(reason), {}};
}

std::string DeviceStatusReason(std::string_view operation, uint32_t status, std::string_view device)
{
    // With an unknown status or no device path, the plain StatusReason is the whole answer.
    if (!FindDeviceStatus(status) || device.empty())
        return StatusReason(operation, status);
    if (status == StatusCode(DeviceStatus::NoAccess))
        return StatusReason(operation, status) + " " + std::string(device) +
               ": run the check as root, or give access to the device with a udev rule (see "
               "linux-watchdogs.md in the documentation)";
    return StatusReason(operation, status) + " (" + std::string(device) + ")";
}

bool IsNotSupported(uint32_t status)
{
    return status == StatusCode(DeviceStatus::NotSupported);
}

std::string NotSupportedReason(std::string_view operation)
{
    // The lookup is dereferenced without a test, so FindDeviceStatus must keep an entry for
    // NotSupported.
    return std::string(FindDeviceStatus(StatusCode(DeviceStatus::NotSupported))->text) + " (" +
           std::string(operation) + ")";
}

std::string Decimal(double value)
{
    return FormatGeneral(value, U'.');
}

Figure MillisecondsFigure(std::string name, double ms, std::string_view sign)
{
    // The sign goes into the text alone; the machine-read value keeps whatever sign ms has.
    return {std::move(name), std::string(sign) + MillisecondsText(ms), TenthsOfMilliseconds(ms), "ms"};
}
