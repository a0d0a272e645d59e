#pragma once

#include "cardcheck/Outstanding.h"
#include "cards/ForwardingCardLibrary.h"

#include <cstdint>

// Passes every call on to the card library, keeping in `work` which call on
// which card is under way, so that a stop signal can say what the program
// waits for when a call does not return.
class CallTrackingLibrary final : public ForwardingCardLibrary {
public:
    CallTrackingLibrary(CardLibrary &inner, OutstandingWork &work) : ForwardingCardLibrary(inner), work_(work)
    {}

#define CALL_TRACKING_OPERATION(result, name, params, args)                                                  \
    result name params override                                                                              \
    {                                                                                                        \
        const OutstandingCall call(work_, CardOperation::name, CardOf args);                                 \
        return inner_.name args;                                                                             \
    }
    TRAVOSK_OPERATIONS(CALL_TRACKING_OPERATION)
#undef CALL_TRACKING_OPERATION

private:
    // Every operation but GetNumCards takes the card first.
    static int32_t CardOf()
    {
        return -1;
    }
    template <typename... Rest>
    static int32_t CardOf(int32_t card, Rest...)
    {
        return card;
    }

    OutstandingWork &work_;
};
