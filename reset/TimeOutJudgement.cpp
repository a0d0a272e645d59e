/*
 * Sorts a measured time-out interval into within, early, late or unclear against a tolerance band,
 * and words both as text rounded to tenths of a millisecond.
 */
#include "reset/TimeOutJudgement.h"

#include "format/NumberFormat.h"

#include <cmath>

AllowedTimeOuts AllowedTimeOuts::Around(double timeoutMs, double tolerancePercent)
{
    const double allowed = timeoutMs * tolerancePercent / 100.0;
    return {timeoutMs - allowed, timeoutMs + allowed};
}

SpanJudgement JudgeSpan(const TimeOutSpan &span, const AllowedTimeOuts &allowed)
{
    // The order matters: once both wholly outside cases are gone, crossing either end can only
    // mean a partial overlap. With 1900 to 2100 allowed, 1850 to 1950 is Unclear, while 1900 to
    // 2100 itself is Within.
    if (span.high < allowed.lowMs)
        return SpanJudgement::Early;
    if (span.low > allowed.highMs)
        return SpanJudgement::Late;
    if (span.low < allowed.lowMs || span.high > allowed.highMs)
        return SpanJudgement::Unclear;
    return SpanJudgement::Within;
}

double TenthsOfMilliseconds(double ms)
{
    return std::round(ms * 10.0) / 10.0;
}

std::string MillisecondsText(double ms)
{
    return FormatGeneral(TenthsOfMilliseconds(ms), U'.') + " ms";
}

std::string MeasuredText(const TimeOutSpan &span)
{
    return MillisecondsText(span.Middle()) + " ± " + MillisecondsText(span.Uncertainty());
}

std::string SpanText(const TimeOutSpan &span, const AllowedTimeOuts &allowed, const std::string &after)
{
    return "between " + MillisecondsText(span.low) + " and " + MillisecondsText(span.high) + " after " +
           after + ", allowed from " + MillisecondsText(allowed.lowMs) + " to " +
           MillisecondsText(allowed.highMs);
}
