// The card library on Windows: TRAVOSK.dll, loaded from the program's folder
// or the system folder only, its operations found under their plain or
// __stdcall-decorated names.
#include "cards/TravoskLibrary.h"

#include "cards/SystemLoader.h"

#include "winapi/WideText.h"

#include <windows.h>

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

} // namespace

std::string CardLibrarySearchText()
{
    return "The card maker's library " TRAVOSK_LIBRARY_FILE " is looked for in the program's folder (" +
           ProgramFolder() +
           "), then in the Windows system folder; never in the current directory or in PATH. Put it beside "
           "the "
           "program.";
}

OpenedLibrary OpenCardLibrary(const std::string &file)
{
    std::wstring path = WideFromUtf8(file);
    std::string shown = file;
    if (const std::wstring folder = EnvironmentText(kLibraryFolderVariable); !folder.empty()) {
        if (!IsAbsolute(folder))
            throw CardLibraryLoadError(LoadFailure::NotLoadable, "Cannot load the card library " + file +
                                                                     ": HALVORIC_CARD_LIBRARY_DIR (" +
                                                                     Utf8FromWide(folder) +
                                                                     ") is not a full path");
        path = folder + L"\\" + path;
        shown = Utf8FromWide(path);
    }
    // A bare name: the program's folder, then System32 (SysWOW64 for a 32-bit
    // process on 64-bit Windows); never the current directory or PATH, where a
    // planted DLL could wait. A full path: that file, its own dependencies from
    // its folder or System32.
    const bool bare = path.find_first_of(L"\\/") == std::wstring::npos;
    if (!bare && !IsAbsolute(path))
        throw CardLibraryLoadError(LoadFailure::NotLoadable,
                                   "Cannot load the card library " + file + ": not a full path");
    const DWORD search = bare ? LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                              : LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, search);
    if (!module) {
        const std::string reason = WindowsErrorText(GetLastError());
        // Never loaded from there; said so, as a copy there may be the one meant.
        if (bare && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            throw CardLibraryLoadError(LoadFailure::OnlyInCurrentDirectory,
                                       "Cannot load the card library " + file + ": " + reason +
                                           "; the copy in the current directory is never used");
        throw CardLibraryLoadError(LoadFailure::NotLoadable,
                                   "Cannot load the card library " + shown + ": " + reason);
    }
    return {reinterpret_cast<void *>(module), shown};
}

// Under its plain name, as the card maker exports it, then under the
// __stdcall decorations a 32-bit DLL may carry: _Name@N and Name@N.
void *FindCardOperation(void *handle, std::string_view name, std::size_t stackBytes, std::string &reason)
{
    const auto module = static_cast<HMODULE>(handle);
    const std::string plain(name);
    const std::string bytes = "@" + std::to_string(stackBytes);
    for (const std::string &candidate : {plain, "_" + plain + bytes, plain + bytes})
        if (FARPROC entry = GetProcAddress(module, candidate.c_str()))
            return reinterpret_cast<void *>(entry);
    reason = WindowsErrorText(GetLastError());
    return nullptr;
}
