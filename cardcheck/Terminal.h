#pragma once

#include <cstdio>

// Whether the stream is a terminal rather than a file or a pipe.
bool IsTerminal(std::FILE *stream);

// Colour on a terminal only, and never with NO_COLOR set to anything but
// the empty text (https://no-color.org).
bool ColourWanted(std::FILE *stream);
