#include "cards/TravoskLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

std::string LoaderReason()
{
    const char *reason = dlerror();
    return reason ? reason : "unknown reason";
}

bool Exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

// What dlopen is given for `file`: the name itself, unless LD_LIBRARY_PATH
// has an empty entry, which the system loader would take for the current
// directory. Then the other entries are searched here, in their order, and
// a library only the current directory holds is refused.
std::string WhatToOpen(const std::string &file)
{
    const char *searchPath = std::getenv("LD_LIBRARY_PATH");
    if (file.find('/') != std::string::npos || !searchPath)
        return file;
    std::vector<std::string_view> entries;
    bool emptyEntry = false;
    for (std::string_view rest = searchPath;;) {
        const size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        if (entry.empty())
            emptyEntry = true;
        else
            entries.push_back(entry);
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    if (!emptyEntry)
        return file;
    for (const std::string_view directory : entries) {
        const std::string path = std::string(directory) + "/" + file;
        if (Exists(path))
            return path;
    }
    if (Exists(file))
        throw CardLibraryLoadError(
            LoadFailure::OnlyInCurrentDirectory,
            "Cannot load the card library " + file +
                ": LD_LIBRARY_PATH has an empty entry, which would load the copy in the current "
                "directory; remove the empty entry or start the program elsewhere");
    return file;
}

} // namespace

std::string ExplainLoadFailure(const CardLibraryLoadError &error, const std::string &simulatorLauncher)
{
    const std::string message = error.what();
    if (error.Kind() == LoadFailure::OperationMissing)
        return message;
    return message +
           "\nThe card maker's library " TRAVOSK_LIBRARY_FILE
           " is looked for in the directories of LD_LIBRARY_PATH, then in the system's "
           "library directories (/etc/ld.so.conf). Install it there (and run ldconfig), or "
           "point LD_LIBRARY_PATH at its directory.\n"
           "To try the program without a card, run " +
           simulatorLauncher + ", installed beside it: it uses simulated cards.";
}

std::unique_ptr<TravoskLibrary> TravoskLibrary::Load(const std::string &file)
{
    const std::string opened = WhatToOpen(file);
    dlerror();
    void *handle = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw CardLibraryLoadError(LoadFailure::NotLoadable,
                                   "Cannot load the card library " + file + ": " + LoaderReason());

    std::unique_ptr<TravoskLibrary> library(new TravoskLibrary(handle));
#define TRAVOSK_RESOLVE(result, name, params, args)                                                          \
    dlerror();                                                                                               \
    library->name##_ = reinterpret_cast<decltype(library->name##_)>(dlsym(handle, #name));                   \
    if (!library->name##_)                                                                                   \
        throw CardLibraryLoadError(LoadFailure::OperationMissing, "The card library " + file +               \
                                                                      " lacks the operation " #name ": " +   \
                                                                      LoaderReason());
    TRAVOSK_OPERATIONS(TRAVOSK_RESOLVE)
#undef TRAVOSK_RESOLVE
    return library;
}

// The library stays loaded until the process ends: a card maker's library
// may still run its IRQ-wait thread, which must not lose its code under it.
TravoskLibrary::~TravoskLibrary() = default;

#define TRAVOSK_FORWARD(result, name, params, args)                                                          \
    result TravoskLibrary::name params                                                                       \
    {                                                                                                        \
        return name##_ args;                                                                                 \
    }
TRAVOSK_OPERATIONS(TRAVOSK_FORWARD)
#undef TRAVOSK_FORWARD
