// The card library on Linux: libtravosk.so through dlopen.
#include "cards/TravoskLibrary.h"

#include "cards/SystemLoader.h"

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

std::string CardLibrarySearchText()
{
    return "The card maker's library " TRAVOSK_LIBRARY_FILE
           " is looked for in the directories of LD_LIBRARY_PATH, then in the system's "
           "library directories (/etc/ld.so.conf). Install it there (and run ldconfig), or "
           "point LD_LIBRARY_PATH at its directory.";
}

OpenedLibrary OpenCardLibrary(const std::string &file)
{
    const std::string opened = WhatToOpen(file);
    dlerror();
    void *handle = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw CardLibraryLoadError(LoadFailure::NotLoadable,
                                   "Cannot load the card library " + file + ": " + LoaderReason());
    return {handle, file};
}

void *FindCardOperation(void *handle, std::string_view name, std::size_t, std::string &reason)
{
    dlerror();
    void *entry = dlsym(handle, std::string(name).c_str());
    if (!entry)
        reason = LoaderReason();
    return entry;
}
