#pragma once

#include "cardcheck/CheckRun.h"
#include "cardcheck/Options.h"
#include "cardcheck/Program.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct ReportCounts {
    size_t cards = 0;
    size_t passed = 0;
    size_t failed = 0;
    size_t inconclusive = 0;
    size_t skipped = 0;

    size_t Checks() const { return passed + failed + inconclusive + skipped; }
};

ReportCounts CountResults(const std::vector<CardReport> &reports);

// 1 when a check failed; otherwise 3 when one was inconclusive; else 0.
int ExitStatus(const ReportCounts &counts);

// "2 cards, 12 checks: 11 passed, 1 failed, 0 inconclusive, 0 skipped"
std::string SummaryLine(const ReportCounts &counts);

// How a report is written, and what it says beside the results.
struct ReportSettings {
    OutputFormat format = OutputFormat::Text;
    bool colour = false;     // verdicts in colour (text only)
    bool asciiSigns = false; // "deg" and "+/-" for ° and ±, where the terminal's charset lacks them
    bool interrupted = false;
    // The cards the library reports, and how many of them were left out
    // because there were more than can be checked in one run.
    int32_t cardsReported = 0;
    int32_t cardsLeftOut = 0;
};

// "the card library reports 300 cards; 44 were left out: only the first 256
// are checked at once (check the others with --card)"
std::string CardsLeftOutText(int32_t reported, int32_t leftOut);

// (Text: one line per card and check, verdicts in colour if asked, then the
// summary. TAP version 14: a test point per card and check; the reason and
// figures of a failed or inconclusive check in a YAML block, a skip's reason
// in its SKIP directive. JSON: one document with the program, the summary
// and, per card, its index, identifier, name and each check's name, result,
// reason and figures. JUnit XML: a test suite per card, a test case per
// check; a failure as <failure>, an inconclusive check as <error>, a skip
// as <skipped>.)
void WriteReport(std::ostream &out, const std::vector<CardReport> &reports, const ReportSettings &settings);

// --list: each card's index, identifier and name (or why they are unknown),
// in the report's format.
void WriteCardList(std::ostream &out, const std::vector<ListedCard> &cards, const ReportSettings &settings);
