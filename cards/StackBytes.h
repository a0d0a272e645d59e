#pragma once

// The N of an operation's __stdcall-decorated names (_Name@N, Name@N): the
// bytes its arguments take on a 32-bit __stdcall stack. It is the i686
// figure on every build, so that a 64-bit program finds the same names as a
// 32-bit one: each argument rounded up to 4 bytes, every pointer (an array
// parameter is one) 4, whatever the pointer's size here.

#include "cards/travosk.h"

#include <cstddef>
#include <string_view>
#include <type_traits>

template <typename Argument>
constexpr std::size_t StackSlotBytes()
{
    if constexpr (std::is_pointer_v<Argument>)
        return 4;
    else
        return (sizeof(Argument) + 3) / 4 * 4;
}

template <typename Result, typename... Arguments>
constexpr std::size_t StackBytes(Result(TRAVOSK_CALL *)(Arguments...))
{
    return (0 + ... + StackSlotBytes<Arguments>());
}

struct OperationStackBytes {
    std::string_view name;
    std::size_t bytes;
};

// Every operation of cards/travosk.h with its N, in the list's order.
inline constexpr OperationStackBytes kOperationStackBytes[] = {
#define TRAVOSK_STACK_BYTES(result, name, params, args)                                                      \
    {#name, StackBytes(static_cast<result(TRAVOSK_CALL *) params>(nullptr))},
    TRAVOSK_OPERATIONS(TRAVOSK_STACK_BYTES)
#undef TRAVOSK_STACK_BYTES
};
