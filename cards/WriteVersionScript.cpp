// Writes the linker version script of a card library: exactly the operations
// of travosk.h in the global list, with --extensions also the optional ones,
// everything else local (the C++ standard library's template instances,
// which default to visible, stay inside the library).
#include "cards/travosk.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    const bool extensions = argc == 3 && std::strcmp(argv[1], "--extensions") == 0;
    if (argc != 2 && !extensions) {
        std::fputs("usage: WriteVersionScript [--extensions] <output file>\n", stderr);
        return 2;
    }
    const char *path = argv[argc - 1];
    FILE *out = std::fopen(path, "w");
    if (!out) {
        std::perror(path);
        return 1;
    }
    std::fputs("/* Generated from cards/travosk.h by cards/WriteVersionScript.cpp. */\n{\n  global:\n", out);
#define WRITE_NAME(result, name, params, args) std::fputs("    " #name ";\n", out);
    TRAVOSK_OPERATIONS(WRITE_NAME)
    if (extensions) {
        TRAVOSK_EXTENSIONS(WRITE_NAME)
    }
#undef WRITE_NAME
    std::fputs("  local: *;\n};\n", out);
    if (std::fclose(out) != 0) {
        std::perror(path);
        return 1;
    }
    return 0;
}
