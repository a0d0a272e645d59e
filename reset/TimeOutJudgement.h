#pragma once

// How a watchdog's time-out, measured as an interval, is judged against the
// time-out set: by the card check's watchdog check, whose status reads place
// the time-out, and by the reset test, whose record places the restart.

#include <string>

// How far the time-out may be off, either way, unless the user says
// otherwise: the card check's default, and the window's reset test.
inline constexpr double kDefaultTolerancePercent = 5.0;

// Where the time-out lies, in milliseconds after the last pet (or the start).
struct TimeOutSpan {
    double low = 0.0;
    double high = 0.0;

    double Middle() const { return (low + high) / 2.0; }
    double Uncertainty() const { return (high - low) / 2.0; }
};

// The time-outs allowed: the set one, within the tolerance either way.
struct AllowedTimeOuts {
    double lowMs = 0.0;
    double highMs = 0.0;

    static AllowedTimeOuts Around(double timeoutMs, double tolerancePercent);
};

// Wholly inside the allowed range, wholly before it, wholly after it, or
// across one of its ends: then neither a pass nor a fail would be honest.
enum class SpanJudgement { Within, Early, Late, Unclear };

SpanJudgement JudgeSpan(const TimeOutSpan &span, const AllowedTimeOuts &allowed);

// Milliseconds to one decimal, as the reports show and give them.
double TenthsOfMilliseconds(double ms);

// "2003.4 ms"
std::string MillisecondsText(double ms);

// "2003.4 ms ± 2.6 ms"
std::string MeasuredText(const TimeOutSpan &span);

// "between 1818.4 ms and 2225.7 ms after the last pet, allowed from 1900 ms
// to 2100 ms"; `after` names the moment the span counts from.
std::string SpanText(const TimeOutSpan &span, const AllowedTimeOuts &allowed,
                     const std::string &after = "the last pet");
