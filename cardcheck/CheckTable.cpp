#include "cardcheck/CheckTable.h"

#include "format/NumberFormat.h"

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

std::string StatusReason(std::string_view operation, uint32_t status)
{
    return std::string(operation) + " answered status " + std::to_string(status);
}

std::string Decimal(double value)
{
    return FormatGeneral(value, U'.');
}
