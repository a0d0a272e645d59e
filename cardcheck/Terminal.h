#pragma once

#include "cardcheck/Options.h"
#include "cardcheck/Report.h"

#include <cstdio>

// Whether the stream is a terminal rather than a file or a pipe.
bool IsTerminal(std::FILE *stream);

// Colour on a terminal only, never on one that says it cannot show it
// (TERM=dumb), and never with NO_COLOR set to anything but the empty text
// (https://no-color.org).
bool ColourWanted(std::FILE *stream);

// Whether the character set of the user's locale (LC_ALL, LC_CTYPE, LANG) is
// UTF-8. The program's own locale is left as it is.
bool LocaleIsUtf8();

// How to write a report of this format to `stream`: colour where wanted (text
// only), ASCII for ° and ± where the locale's character set is not UTF-8
// (text and TAP; JSON is UTF-8 whatever the locale).
ReportSettings ReportSettingsFor(OutputFormat format, std::FILE *stream);
