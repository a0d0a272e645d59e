#pragma once

#include "cards/DeviceStatus.h"
#include "cards/travosk.h"

#include <array>
#include <string_view>

// The card library as the rest of the program sees it: the operations of
// travosk.h, same names, same arguments in the same order. The program talks
// to the loaded library through TravoskLibrary; tests substitute a fake.
class CardLibrary {
public:
    virtual ~CardLibrary() = default;

#define CARD_LIBRARY_PURE_VIRTUAL(result, name, params, args) virtual result name params = 0;
    TRAVOSK_OPERATIONS(CARD_LIBRARY_PURE_VIRTUAL)
#undef CARD_LIBRARY_PURE_VIRTUAL

    // The optional operations (travosk.h's TRAVOSK_EXTENSIONS): a library
    // without them answers DeviceStatus::NotSupported and writes nothing.
#define CARD_LIBRARY_EXTENSION(result, name, params, args)                                                   \
    virtual result name params                                                                               \
    {                                                                                                        \
        [](auto &&...) {} args;                                                                              \
        return StatusCode(DeviceStatus::NotSupported);                                                       \
    }
    TRAVOSK_EXTENSIONS(CARD_LIBRARY_EXTENSION)
#undef CARD_LIBRARY_EXTENSION
};

// Declares every operation of CardLibrary as an override, for a class that
// defines them all itself: `class X : public CardLibrary { CARD_LIBRARY_OVERRIDES };`
#define CARD_LIBRARY_OVERRIDE(result, name, params, args) result name params override;
#define CARD_LIBRARY_OVERRIDES TRAVOSK_OPERATIONS(CARD_LIBRARY_OVERRIDE)

// The operations as values, for code that treats them alike but for a few.
enum class CardOperation {
#define CARD_OPERATION_ENUMERATOR(result, name, params, args) name,
    TRAVOSK_OPERATIONS(CARD_OPERATION_ENUMERATOR)
#undef CARD_OPERATION_ENUMERATOR
};

// The operations' names in the contract's order, for what must be checked
// against the list rather than generated from it.
inline constexpr std::array kCardOperationNames = {
#define CARD_OPERATION_NAME(result, name, params, args) std::string_view(#name),
    TRAVOSK_OPERATIONS(CARD_OPERATION_NAME)
#undef CARD_OPERATION_NAME
};
