#pragma once

// The system-specific half of TravoskLibrary's loader, one file per system
// (TravoskLibraryPosix.cpp, TravoskLibraryWindows.cpp). TravoskLibrary.cpp
// holds the rest once: resolving the operation list, the messages' shape.

#include <cstddef>
#include <string>
#include <string_view>

struct OpenedLibrary {
    void *handle;      // dlopen's handle or the module's HMODULE
    std::string shown; // the library as messages name it
};

// Opens the card library `file` as the system's search rules for it say, or
// throws CardLibraryLoadError (NotLoadable, OnlyInCurrentDirectory).
OpenedLibrary OpenCardLibrary(const std::string &file);

// The operation's entry point, or null with the system's reason. `stackBytes`
// is what its arguments take on a 32-bit __stdcall stack (the N of Name@N).
void *FindCardOperation(void *handle, std::string_view name, std::size_t stackBytes, std::string &reason);

// Where the library is looked for and how to install it, one line.
std::string CardLibrarySearchText();
