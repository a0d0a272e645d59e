/*
 * Connects the CardLibrary interface to a library loaded at run time. Load opens the file,
 * resolves the entry points by name into member pointers and returns the object only when the
 * required ones are all present. The macros expand the shared operation lists, so resolving and
 * forwarding cover the same names. Calls then go straight through the pointers, while an absent
 * optional one falls back to the base class.
 */
#include "cards/TravoskLibrary.h"

#include "cards/StackBytes.h"
#include "cards/SystemLoader.h"

std::string ExplainLoadFailure(const CardLibraryLoadError &error, const std::string &simulatorLauncher)
{
    const std::string message = error.what();
    // The file was found and opened here, so advice on where to put it would not help; the message
    // alone names the missing operation.
    if (error.Kind() == LoadFailure::OperationMissing)
        return message;
    return message + "\n" + CardLibrarySearchText() + "\nTo try the program without a card, run " +
           simulatorLauncher + ", installed beside it: it uses simulated cards.";
}

std::unique_ptr<TravoskLibrary> TravoskLibrary::Load(const std::string &file)
{
    const OpenedLibrary opened = OpenCardLibrary(file);
    // The constructor is private, so std::make_unique could not call it. If a lookup below throws,
    // the object is freed but the library stays loaded.
    std::unique_ptr<TravoskLibrary> library(new TravoskLibrary(opened.handle));
    std::string reason;
// StackBytes uses only the pointer's type, so passing a member that is still null is fine. Two
// 4-byte arguments, for example, give 8.
#define TRAVOSK_RESOLVE(result, name, params, args)                                                          \
    library->name##_ = reinterpret_cast<decltype(library->name##_)>(                                         \
        FindCardOperation(opened.handle, #name, StackBytes(library->name##_), reason));                      \
    if (!library->name##_)                                                                                   \
        throw CardLibraryLoadError(LoadFailure::OperationMissing, "The card library " + opened.shown +       \
                                                                      " lacks the operation " #name ": " +   \
                                                                      reason);
    // Stops at the first required operation that is missing, so the error names one even if
    // several are absent.
    TRAVOSK_OPERATIONS(TRAVOSK_RESOLVE)
#undef TRAVOSK_RESOLVE
    // Optional: a library without one answers NotSupported for it.
#define TRAVOSK_RESOLVE_OPTIONAL(result, name, params, args)                                                 \
    library->name##_ = reinterpret_cast<decltype(library->name##_)>(                                         \
        FindCardOperation(opened.handle, #name, StackBytes(library->name##_), reason));
    TRAVOSK_EXTENSIONS(TRAVOSK_RESOLVE_OPTIONAL)
#undef TRAVOSK_RESOLVE_OPTIONAL
    return library;
}

// The library stays loaded until the process ends: a card maker's library
// may still run its IRQ-wait thread, which must not lose its code under it.
TravoskLibrary::~TravoskLibrary() = default;

// No null check is needed: Load does not hand out an object with one of these pointers unset.
#define TRAVOSK_FORWARD(result, name, params, args)                                                          \
    result TravoskLibrary::name params                                                                       \
    {                                                                                                        \
        return name##_ args;                                                                                 \
    }
TRAVOSK_OPERATIONS(TRAVOSK_FORWARD)
#undef TRAVOSK_FORWARD

#define TRAVOSK_FORWARD_OPTIONAL(result, name, params, args)                                                 \
    result TravoskLibrary::name params                                                                       \
    {                                                                                                        \
        return name##_ ? name##_ args : CardLibrary::name args;                                              \
    }
TRAVOSK_EXTENSIONS(TRAVOSK_FORWARD_OPTIONAL)
#undef TRAVOSK_FORWARD_OPTIONAL
