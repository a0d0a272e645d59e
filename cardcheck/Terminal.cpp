/*
 * Decides how reports and the progress line appear on a stream, from the environment and the
 * system layer's answers, and redraws the progress line in place. ProgressLine keeps the length of
 * the text it last wrote, so that the next write can blank out what would stick out behind it.
 */
#include "cardcheck/Terminal.h"

#include "cardcheck/Program.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

bool ColourWanted(std::FILE *stream)
{
    const char *noColour = std::getenv("NO_COLOR");
    const char *term = std::getenv("TERM");
    if (!IsTerminal(stream) || (noColour && *noColour) || (term && std::strcmp(term, "dumb") == 0))
        return false;
    // Asked last because the answer can switch on the console's escape processing, which a stream
    // refused above is not to get.
    return TerminalShowsColour(stream);
}

ReportSettings ReportSettingsFor(OutputFormat format, std::FILE *stream)
{
    ReportSettings settings;
    settings.format = format;
    settings.colour = format == OutputFormat::Text && ColourWanted(stream);
    settings.asciiSigns = (format == OutputFormat::Text || format == OutputFormat::Tap) && !LocaleIsUtf8();
    return settings;
}

std::FILE *ProgressStream(OutputFormat format)
{
    if (IsTerminal(stderr))
        return stderr;
    if (format == OutputFormat::Text && IsTerminal(stdout))
        return stdout;
    return nullptr;
}

void ProgressLine::Show(const Progress &progress)
{
    const double elapsed = std::chrono::duration<double>(progress.elapsed).count();
    const double expected = std::chrono::duration<double>(progress.expected).count();
    char line[160];
    std::snprintf(line, sizeof line, "%s: timed checks running on %zu of %zu: %.1f s of about %.1f s",
                  kProgramName.data(), progress.running, progress.total, elapsed, expected);
    Write(line);
}

void ProgressLine::Clear()
{
    // With nothing shown, stream_ is not touched at all, not even by the destructor.
    if (width_ > 0)
        Write("");
    width_ = 0;
}

void ProgressLine::Write(const std::string &text)
{
    // Blanks over the rest of a longer line before, then back to the text's end.
    std::string line = "\r" + text;
    // After a line of 10 bytes, a text of 7 is followed by 3 blanks, a return and the 7 bytes
    // again.
    if (width_ > text.size())
        line += std::string(width_ - text.size(), ' ') + "\r" + text;
    std::fputs(line.c_str(), stream_);
    std::fflush(stream_);
    width_ = text.size();
}
