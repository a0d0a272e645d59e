// A stand-in TRAVOSK.dll that exports the operations only under their
// __stdcall-decorated names, some as _Name@N and some as Name@N
// (decorated_library.def), as a 32-bit card library may. Each operation
// records its name, which a test reads back through DecoratedLastCall.
#include "cards/travosk.h"

namespace {

const char *lastCall = "";

template <typename... Arguments>
void Ignore(Arguments...)
{}

} // namespace

extern "C" {

const char *DecoratedLastCall(void)
{
    return lastCall;
}

#define DECORATED_OPERATION(result, name, params, args)                                                      \
    result TRAVOSK_CALL Decorated_##name params                                                              \
    {                                                                                                        \
        Ignore args;                                                                                         \
        lastCall = #name;                                                                                    \
        return 0;                                                                                            \
    }
TRAVOSK_OPERATIONS(DECORATED_OPERATION)
#undef DECORATED_OPERATION
}
