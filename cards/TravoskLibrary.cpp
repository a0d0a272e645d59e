#include "cards/TravoskLibrary.h"

#include <dlfcn.h>

namespace {

std::string LoaderReason()
{
    const char *reason = dlerror();
    return reason ? reason : "unknown reason";
}

} // namespace

std::unique_ptr<TravoskLibrary> TravoskLibrary::Load(const std::string &file)
{
    dlerror();
    void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw CardLibraryLoadError("Cannot load the card library " + file + ": " + LoaderReason());

    std::unique_ptr<TravoskLibrary> library(new TravoskLibrary(handle));
#define TRAVOSK_RESOLVE(result, name, params, args)                                                  \
    dlerror();                                                                                 \
    library->name##_ = reinterpret_cast<decltype(library->name##_)>(dlsym(handle, #name));    \
    if (!library->name##_)                                                                     \
        throw CardLibraryLoadError("The card library " + file + " lacks the operation " #name  \
                                   ": " + LoaderReason());
    TRAVOSK_OPERATIONS(TRAVOSK_RESOLVE)
#undef TRAVOSK_RESOLVE
    return library;
}

// The library stays loaded until the process ends: a card maker's library
// may still run its IRQ-wait thread, which must not lose its code under it.
TravoskLibrary::~TravoskLibrary() = default;

#define TRAVOSK_FORWARD(result, name, params, args)                                             \
    result TravoskLibrary::name params { return name##_ args; }
TRAVOSK_OPERATIONS(TRAVOSK_FORWARD)
#undef TRAVOSK_FORWARD
