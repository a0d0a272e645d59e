#include "cardcheck/Terminal.h"

#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include "cardcheck/WindowsConsole.h"

#include <io.h>
#include <windows.h>
#define HALVORIC_ISATTY(fd) _isatty(fd)
#define HALVORIC_FILENO(stream) _fileno(stream)
#else
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <unistd.h>
#define HALVORIC_ISATTY(fd) isatty(fd)
#define HALVORIC_FILENO(stream) fileno(stream)
#endif

bool IsTerminal(std::FILE *stream)
{
    return HALVORIC_ISATTY(HALVORIC_FILENO(stream)) != 0;
}

bool ColourWanted(std::FILE *stream)
{
    const char *noColour = std::getenv("NO_COLOR");
    const char *term = std::getenv("TERM");
    if (!IsTerminal(stream) || (noColour && *noColour) || (term && std::strcmp(term, "dumb") == 0))
        return false;
#if defined(_WIN32)
    // A console shows escape sequences as text unless it takes them.
    return EnableConsoleColour(reinterpret_cast<void *>(_get_osfhandle(HALVORIC_FILENO(stream))));
#else
    return true;
#endif
}

bool LocaleIsUtf8()
{
#if defined(_WIN32)
    // The console shows UTF-8 only on its UTF-8 code page; a file or a pipe
    // gets the program's UTF-8 as it is.
    return !IsTerminal(stdout) || GetConsoleOutputCP() == CP_UTF8;
#else
    // A locale of its own, so that the program's (the C locale, whose
    // number formats the reports rely on nowhere) stays as it is.
    const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr))
        return false; // an unknown locale: the C locale, ASCII
    const char *codeset = nl_langinfo_l(CODESET, user);
    const bool utf8 = codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
    freelocale(user);
    return utf8;
#endif
}

ReportSettings ReportSettingsFor(OutputFormat format, std::FILE *stream)
{
    ReportSettings settings;
    settings.format = format;
    settings.colour = format == OutputFormat::Text && ColourWanted(stream);
    settings.asciiSigns = format != OutputFormat::Json && !LocaleIsUtf8();
    return settings;
}
