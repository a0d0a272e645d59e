#include "TravoskLibrary.h"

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
#define TRAVOSK_RESOLVE(result, name, params)                                                  \
    dlerror();                                                                                 \
    library->name##_ = reinterpret_cast<decltype(library->name##_)>(dlsym(handle, #name));    \
    if (!library->name##_)                                                                     \
        throw CardLibraryLoadError("The card library " + file + " lacks the operation " #name  \
                                   ": " + LoaderReason());
    TRAVOSK_OPERATIONS(TRAVOSK_RESOLVE)
#undef TRAVOSK_RESOLVE
    return library;
}

TravoskLibrary::~TravoskLibrary()
{
    dlclose(handle_);
}

int32_t TravoskLibrary::GetNumCards() { return GetNumCards_(); }
uint32_t TravoskLibrary::QueryCardID(int32_t card, uint32_t *id) { return QueryCardID_(card, id); }
uint32_t TravoskLibrary::QueryCardName(int32_t card, int32_t *length, char *name)
{
    return QueryCardName_(card, length, name);
}
uint32_t TravoskLibrary::WDGInit(int32_t card) { return WDGInit_(card); }
uint32_t TravoskLibrary::WDGSetTimeout(int32_t card, double *timeout)
{
    return WDGSetTimeout_(card, timeout);
}
uint32_t TravoskLibrary::WDGSetResetDuration(int32_t card, double *duration)
{
    return WDGSetResetDuration_(card, duration);
}
uint32_t TravoskLibrary::WDGStart(int32_t card) { return WDGStart_(card); }
uint32_t TravoskLibrary::WDGStop(int32_t card) { return WDGStop_(card); }
uint32_t TravoskLibrary::WDGPet(int32_t card) { return WDGPet_(card); }
uint32_t TravoskLibrary::WDGReadStatus(int32_t card, uint32_t *status)
{
    return WDGReadStatus_(card, status);
}
uint32_t TravoskLibrary::WDGReadTemp(int32_t card, double *temperature)
{
    return WDGReadTemp_(card, temperature);
}
uint32_t TravoskLibrary::WDGHandleIRQ(int32_t card, uint32_t action)
{
    return WDGHandleIRQ_(card, action);
}
uint32_t TravoskLibrary::AbortRequest(int32_t card) { return AbortRequest_(card); }
uint32_t TravoskLibrary::DI_ReadAll(int32_t card, uint8_t *inputs) { return DI_ReadAll_(card, inputs); }
uint32_t TravoskLibrary::DO_WriteAll(int32_t card, uint32_t outputs)
{
    return DO_WriteAll_(card, outputs);
}
uint32_t TravoskLibrary::AI_ReadAll(int32_t card, double readings[6])
{
    return AI_ReadAll_(card, readings);
}
uint32_t TravoskLibrary::GenericVendorWrite(int32_t card, uint32_t request, uint32_t value,
                                            uint32_t index, uint32_t zero1, uint32_t zero2)
{
    return GenericVendorWrite_(card, request, value, index, zero1, zero2);
}
