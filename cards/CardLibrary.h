#pragma once

#include <cstdint>

// The card library as the rest of the program sees it: the 17 operations of
// travosk.h, same names, same arguments in the same order. The program talks
// to the loaded library through TravoskLibrary; tests substitute a fake.
class CardLibrary {
public:
    virtual ~CardLibrary() = default;

    virtual int32_t GetNumCards() = 0;
    virtual uint32_t QueryCardID(int32_t card, uint32_t *id) = 0;
    virtual uint32_t QueryCardName(int32_t card, int32_t *length, char *name) = 0;
    virtual uint32_t WDGInit(int32_t card) = 0;
    virtual uint32_t WDGSetTimeout(int32_t card, double *timeout) = 0;
    virtual uint32_t WDGSetResetDuration(int32_t card, double *duration) = 0;
    virtual uint32_t WDGStart(int32_t card) = 0;
    virtual uint32_t WDGStop(int32_t card) = 0;
    virtual uint32_t WDGPet(int32_t card) = 0;
    virtual uint32_t WDGReadStatus(int32_t card, uint32_t *status) = 0;
    virtual uint32_t WDGReadTemp(int32_t card, double *temperature) = 0;
    virtual uint32_t WDGHandleIRQ(int32_t card, uint32_t action) = 0;
    virtual uint32_t AbortRequest(int32_t card) = 0;
    virtual uint32_t DI_ReadAll(int32_t card, uint8_t *inputs) = 0;
    virtual uint32_t DO_WriteAll(int32_t card, uint32_t outputs) = 0;
    virtual uint32_t AI_ReadAll(int32_t card, double readings[6]) = 0;
    virtual uint32_t GenericVendorWrite(int32_t card, uint32_t request, uint32_t value,
                                        uint32_t index, uint32_t zero1, uint32_t zero2) = 0;
};
