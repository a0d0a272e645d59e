#pragma once

#include "CardLibrary.h"
#include "travosk.h"

#include <memory>
#include <stdexcept>
#include <string>

// The library could not be loaded, or lacks an operation. The message names
// the library file, the missing operation if any, and the loader's reason.
class CardLibraryLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The card maker's library, loaded at run time with dlopen and reached
// through its 17 resolved entry points.
class TravoskLibrary final : public CardLibrary {
public:
    // `file` without a slash is looked up by the system loader's search order
    // (LD_LIBRARY_PATH, then the program's RUNPATH, then the system
    // directories); the current directory is never searched.
    static std::unique_ptr<TravoskLibrary> Load(const std::string &file = TRAVOSK_LIBRARY_FILE);

    ~TravoskLibrary() override;
    TravoskLibrary(const TravoskLibrary &) = delete;
    TravoskLibrary &operator=(const TravoskLibrary &) = delete;

    int32_t GetNumCards() override;
    uint32_t QueryCardID(int32_t card, uint32_t *id) override;
    uint32_t QueryCardName(int32_t card, int32_t *length, char *name) override;
    uint32_t WDGInit(int32_t card) override;
    uint32_t WDGSetTimeout(int32_t card, double *timeout) override;
    uint32_t WDGSetResetDuration(int32_t card, double *duration) override;
    uint32_t WDGStart(int32_t card) override;
    uint32_t WDGStop(int32_t card) override;
    uint32_t WDGPet(int32_t card) override;
    uint32_t WDGReadStatus(int32_t card, uint32_t *status) override;
    uint32_t WDGReadTemp(int32_t card, double *temperature) override;
    uint32_t WDGHandleIRQ(int32_t card, uint32_t action) override;
    uint32_t AbortRequest(int32_t card) override;
    uint32_t DI_ReadAll(int32_t card, uint8_t *inputs) override;
    uint32_t DO_WriteAll(int32_t card, uint32_t outputs) override;
    uint32_t AI_ReadAll(int32_t card, double readings[6]) override;
    uint32_t GenericVendorWrite(int32_t card, uint32_t request, uint32_t value, uint32_t index,
                                uint32_t zero1, uint32_t zero2) override;

private:
    explicit TravoskLibrary(void *handle) : handle_(handle) {}

    void *handle_;
#define TRAVOSK_ENTRY_POINT(result, name, params) result(TRAVOSK_CALL *name##_) params = nullptr;
    TRAVOSK_OPERATIONS(TRAVOSK_ENTRY_POINT)
#undef TRAVOSK_ENTRY_POINT
};
