#include "cardcheck/Terminal.h"

#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#define HALVORIC_ISATTY(fd) _isatty(fd)
#define HALVORIC_FILENO(stream) _fileno(stream)
#else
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
    return IsTerminal(stream) && !(noColour && *noColour);
}
