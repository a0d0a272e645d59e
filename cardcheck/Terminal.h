#pragma once

#include "cardcheck/CheckRun.h"
#include "cardcheck/Options.h"
#include "cardcheck/Report.h"
#include "cardcheck/SystemLayer.h"

#include <cstddef>
#include <cstdio>
#include <string>

// Colour on a terminal only, never on one that says it cannot show it
// (TERM=dumb), and never with NO_COLOR set to anything but the empty text
// (https://no-color.org).
bool ColourWanted(std::FILE *stream);

// How to write a report of this format to `stream`: colour where wanted (text
// only), ASCII for ° and ± where the locale's character set is not UTF-8
// (text and TAP; JSON and JUnit XML are UTF-8 whatever the locale).
ReportSettings ReportSettingsFor(OutputFormat format, std::FILE *stream);

// Where the progress line goes: stderr on a terminal, else stdout on a
// terminal with the text report (never into a TAP, JSON or XML document); null
// when neither is a terminal.
std::FILE *ProgressStream(OutputFormat format);

// One line rewritten in place on a terminal while the timed checks run.
class ProgressLine {
public:
    explicit ProgressLine(std::FILE *stream) : stream_(stream) {}
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    void Show(const Progress &progress);
    void Clear();

private:
    void Write(const std::string &text);

    std::FILE *stream_;
    size_t width_ = 0;
};
