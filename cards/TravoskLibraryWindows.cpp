// The card library on Windows: TRAVOSK.dll, loaded from the program's folder
// or the system folder only, its operations found under their plain or
// __stdcall-decorated names.
#include "cards/TravoskLibrary.h"

#include "winapi/WideText.h"

#include <windows.h>

#include <cstdlib>
#include <string_view>

namespace {

// Where the launchers on the simulated cards point the programs: a folder
// whose TRAVOSK.dll is loaded instead of the one beside the program.
constexpr wchar_t kLibraryFolderVariable[] = L"HALVORIC_CARD_LIBRARY_DIR";

std::wstring EnvironmentText(const wchar_t *name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

// "C:\x", "C:/x", "\\server\share": a path that does not depend on the
// current directory or drive.
bool IsAbsolute(std::wstring_view path)
{
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.size() >= 3 && path[1] == L':' && separator(path[2]))
        return true;
    return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

std::string ProgramFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return Utf8FromWide(slash == std::wstring::npos ? path : path.substr(0, slash));
}

// Bytes the arguments take on the stack of a 32-bit __stdcall call, each
// rounded up to four: the N of the decorated names _Name@N and Name@N.
template <typename Result, typename... Arguments>
constexpr size_t StackBytes(Result(TRAVOSK_CALL *)(Arguments...))
{
    return (0 + ... + ((sizeof(Arguments) + 3) / 4 * 4));
}

FARPROC Resolve(HMODULE module, std::string_view name, size_t stackBytes)
{
    const std::string bytes = "@" + std::to_string(stackBytes);
    for (const std::string &candidate : {std::string(name), "_" + std::string(name) + bytes, std::string(name) + bytes})
        if (FARPROC entry = GetProcAddress(module, candidate.c_str()))
            return entry;
    return nullptr;
}

} // namespace

std::string ExplainLoadFailure(const CardLibraryLoadError &error, const std::string &simulatorLauncher)
{
    const std::string message = error.what();
    if (!message.starts_with("Cannot load"))
        return message;
    return message + "\nThe card maker's library " TRAVOSK_LIBRARY_FILE " is looked for in the program's folder (" +
           ProgramFolder() +
           "), then in the Windows system folder; never in the current directory or PATH. Put it beside the "
           "program.\nTo try the program without a card, run " +
           simulatorLauncher + ", installed beside it: it uses simulated cards.";
}

std::unique_ptr<TravoskLibrary> TravoskLibrary::Load(const std::string &file)
{
    std::wstring path = WideFromUtf8(file);
    std::string shown = file;
    if (const std::wstring folder = EnvironmentText(kLibraryFolderVariable); !folder.empty()) {
        if (!IsAbsolute(folder))
            throw CardLibraryLoadError("Cannot load the card library " + file + ": HALVORIC_CARD_LIBRARY_DIR (" +
                                       Utf8FromWide(folder) + ") is not a full path");
        path = folder + L"\\" + path;
        shown = Utf8FromWide(path);
    }
    // A bare name: the program's folder, then System32 (SysWOW64 for a 32-bit
    // process on 64-bit Windows); never the current directory or PATH, where a
    // planted DLL could wait. A full path: that file, its own dependencies from
    // its folder or System32.
    const bool bare = path.find_first_of(L"\\/") == std::wstring::npos;
    if (!bare && !IsAbsolute(path))
        throw CardLibraryLoadError("Cannot load the card library " + file + ": not a full path");
    const DWORD search = bare ? LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                              : LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, search);
    if (!module) {
        std::string reason = WindowsErrorText(GetLastError());
        if (bare && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            reason += "; the copy in the current directory is not used";
        throw CardLibraryLoadError("Cannot load the card library " + shown + ": " + reason);
    }

    std::unique_ptr<TravoskLibrary> library(new TravoskLibrary(module));
#define TRAVOSK_RESOLVE(result, name, params, args)                                                          \
    library->name##_ = reinterpret_cast<decltype(library->name##_)>(                                         \
        reinterpret_cast<void *>(Resolve(module, #name, StackBytes(library->name##_))));                     \
    if (!library->name##_)                                                                                   \
        throw CardLibraryLoadError("The card library " + shown + " lacks the operation " #name ": " +        \
                                   WindowsErrorText(GetLastError()));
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
