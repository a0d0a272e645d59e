#pragma once

#include "cardcheck/CheckRun.h"
#include "cardcheck/Options.h"

#include <ostream>
#include <vector>

struct ReportCounts {
    size_t cards = 0;
    size_t passed = 0;
    size_t failed = 0;
    size_t skipped = 0;

    size_t Checks() const { return passed + failed + skipped; }
};

ReportCounts CountResults(const std::vector<CardReport> &reports);

// "2 cards, 12 checks: 11 passed, 1 failed, 0 skipped"
std::string SummaryLine(const ReportCounts &counts);

// One line per card and check (verdicts in colour if asked), then the summary.
void WriteText(std::ostream &out, const std::vector<CardReport> &reports, bool colour);

// TAP version 14: a test point per card and check; a failure's reason and
// figures in a YAML block, a skip's reason in its SKIP directive.
void WriteTap(std::ostream &out, const std::vector<CardReport> &reports);

// One JSON document: the program, the summary and, per card, its index,
// identifier, name and each check's name, result, reason and figures.
void WriteJson(std::ostream &out, const std::vector<CardReport> &reports, bool interrupted);

// --list: each card's index, identifier and name (or why they are unknown).
void WriteCardList(std::ostream &out, const std::vector<ListedCard> &cards, OutputFormat format);

void WriteReport(std::ostream &out, const std::vector<CardReport> &reports, OutputFormat format, bool colour,
                 bool interrupted);
