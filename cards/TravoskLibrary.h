#pragma once

#include "cards/CardLibrary.h"
#include "cards/travosk.h"

#include <memory>
#include <stdexcept>
#include <string>

// Why the card library did not load.
enum class LoadFailure {
    NotLoadable,           // the system loader could not open it (missing, wrong architecture ...)
    OperationMissing,      // it loaded, but lacks one of the operations
    OnlyInCurrentDirectory // refused: only the current directory holds it (empty search path entry)
};

// The library could not be loaded, or lacks an operation. The message names
// the library file, the missing operation if any, and the loader's reason.
class CardLibraryLoadError : public std::runtime_error {
public:
    CardLibraryLoadError(LoadFailure kind, const std::string &message)
        : std::runtime_error(message), kind_(kind)
    {}
    LoadFailure Kind() const { return kind_; }

private:
    LoadFailure kind_;
};

// The error's message, and when the library could not be loaded from where
// it is looked for, what to do: where it is looked for, and
// `simulatorLauncher`, the command that runs the program on the simulated
// cards instead. One line or three.
std::string ExplainLoadFailure(const CardLibraryLoadError &error, const std::string &simulatorLauncher);

// The card maker's library, loaded at run time (dlopen; LoadLibraryExW on
// Windows) and reached through its 17 resolved entry points, and through the
// optional ones it has.
class TravoskLibrary final : public CardLibrary {
public:
    // `file` without a slash is looked up by the system loader's search order
    // (LD_LIBRARY_PATH, then the program's RUNPATH, then the system
    // directories). The loader takes an empty LD_LIBRARY_PATH entry (as in
    // "/opt/x:" or "a::b") for the current directory; for this library such an
    // entry is skipped, and a library that only the current directory holds is
    // refused rather than loaded.
    // Windows: a bare name is looked for in the program's folder, then in the
    // system folder, never in the current directory or PATH; each operation
    // under its plain name, then as _Name@N and Name@N (__stdcall). With
    // HALVORIC_CARD_LIBRARY_DIR set (by the launchers on the simulated cards)
    // the file is taken from that folder, which must be a full path.
    static std::unique_ptr<TravoskLibrary> Load(const std::string &file = TRAVOSK_LIBRARY_FILE);

    ~TravoskLibrary() override;
    TravoskLibrary(const TravoskLibrary &) = delete;
    TravoskLibrary &operator=(const TravoskLibrary &) = delete;

    CARD_LIBRARY_OVERRIDES
#define TRAVOSK_EXTENSION_OVERRIDE(result, name, params, args) result name params override;
    TRAVOSK_EXTENSIONS(TRAVOSK_EXTENSION_OVERRIDE)
#undef TRAVOSK_EXTENSION_OVERRIDE

private:
    explicit TravoskLibrary(void *handle) : handle_(handle) {}

    void *handle_;
#define TRAVOSK_ENTRY_POINT(result, name, params, args) result(TRAVOSK_CALL *name##_) params = nullptr;
    TRAVOSK_OPERATIONS(TRAVOSK_ENTRY_POINT)
    TRAVOSK_EXTENSIONS(TRAVOSK_ENTRY_POINT)
#undef TRAVOSK_ENTRY_POINT
};
