#pragma once

// The C entry points of a card library built by this project (the simulator,
// the library over the kernel's watchdogs): each operation forwards to the one
// CardLibrary that the library's own ExportedCardLibrary() gives. Expand the
// operation lists with TRAVOSK_DEFINE_EXPORT inside extern "C", in one file of
// the library; its linker version script comes from
// halvoric_card_library_version_script (cards/CMakeLists.txt).
#include "cards/CardLibrary.h"

// Defined once by each library; called by every exported operation.
CardLibrary &ExportedCardLibrary();

#define TRAVOSK_DEFINE_EXPORT(result, name, params, args)                                                    \
    result TRAVOSK_CALL name params                                                                          \
    {                                                                                                        \
        return ExportedCardLibrary().name args;                                                              \
    }
