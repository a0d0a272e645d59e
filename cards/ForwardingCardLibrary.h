#pragma once

#include "cards/CardLibrary.h"

// A card library that passes every call to another one: the base of a
// wrapper that watches or changes a few operations and overrides only those.
class ForwardingCardLibrary : public CardLibrary {
public:
    explicit ForwardingCardLibrary(CardLibrary &inner) : inner_(inner) {}

#define FORWARDING_CARD_OPERATION(result, name, params, args)                                                \
    result name params override                                                                              \
    {                                                                                                        \
        return inner_.name args;                                                                             \
    }
    TRAVOSK_OPERATIONS(FORWARDING_CARD_OPERATION)
    TRAVOSK_EXTENSIONS(FORWARDING_CARD_OPERATION)
#undef FORWARDING_CARD_OPERATION

protected:
    CardLibrary &inner_;
};
