#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

// A broken property ends the run with the value and the text that broke it,
// so libFuzzer keeps the input as a crash.
[[noreturn]] inline void FuzzFailure(const char *property, double value, std::string_view text)
{
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n  value %a (%.17g)\n  text \"%.*s\"\n", property, value,
                 value, int(text.size()), text.data());
    std::abort();
}

#define FUZZ_CHECK(condition, value, text)                                                                   \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            FuzzFailure(#condition, (value), (text));                                                        \
    } while (false)
