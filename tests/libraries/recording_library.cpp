// A stand-in card library for the loader's tests: it records the last call's
// arguments as text, which a test reads back through RecordingLastCall.
// Built four times: complete, once without WDGPet to test a missing
// operation, once with WDGStop and the sound-off command failing (the
// watchdog then never times out either: the status always shows counting),
// and once as a library over the machine's own watchdogs (WDGQueryDevice),
// for the card check's reset test: its cards' devices are
// /nonexistent/watchdogN, their flags RECORDING_DEVICE_FLAGS (default 3:
// restarts the machine, reports its own restarts) and their status cell
// RECORDING_STATUS_CELL where set. Like the others it never times out, so
// it never restarts anything.
// operation_list_test checks these exports against cards/travosk.h.
#include "cards/travosk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
std::string lastCall;

template <typename... Args>
void Record(const char *name, const char *format, Args... args)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    lastCall = std::string(name) + "(" + buffer + ")";
}
} // namespace

extern "C" {

TRAVOSK_EXPORT const char *RecordingLastCall(void)
{
    return lastCall.c_str();
}

int32_t GetNumCards(void)
{
    Record("GetNumCards", "%s", "");
    return 3;
}
uint32_t QueryCardID(int32_t card, uint32_t *id)
{
    Record("QueryCardID", "%d", card);
    *id = 0x8081;
    return 0;
}
uint32_t QueryCardName(int32_t card, int32_t *length, char *name)
{
    Record("QueryCardName", "%d, %d", card, *length);
    // Fill the whole buffer the caller promised, then the name.
    std::memset(name, '#', size_t(*length) + 1);
    std::strcpy(name, "Recorder");
    *length = 8;
    return 0;
}
uint32_t WDGInit(int32_t card)
{
    Record("WDGInit", "%d", card);
    return 0;
}
uint32_t WDGSetTimeout(int32_t card, double *timeout)
{
    Record("WDGSetTimeout", "%d, %.17g", card, *timeout);
    *timeout = 1234.5; // a library may write back through the reference
    return 0;
}
uint32_t WDGSetResetDuration(int32_t card, double *duration)
{
    Record("WDGSetResetDuration", "%d, %.17g", card, *duration);
    return 0;
}
uint32_t WDGStart(int32_t card)
{
    Record("WDGStart", "%d", card);
    return 0;
}
uint32_t WDGStop(int32_t card)
{
    Record("WDGStop", "%d", card);
#ifdef RECORDING_FAILING_UNDO
    return 7;
#else
    return 0;
#endif
}
#ifndef RECORDING_WITHOUT_WDGPET
uint32_t WDGPet(int32_t card)
{
    Record("WDGPet", "%d", card);
    return 0;
}
#endif
uint32_t WDGReadStatus(int32_t card, uint32_t *status)
{
    Record("WDGReadStatus", "%d, %u", card, *status);
    *status = 0x1A5;
#ifdef RECORDING_MACHINE_WATCHDOG
    if (const char *cell = std::getenv("RECORDING_STATUS_CELL"))
        *status = uint32_t(std::strtoul(cell, nullptr, 0));
#endif
    return 0;
}
#ifdef RECORDING_MACHINE_WATCHDOG
uint32_t WDGQueryDevice(int32_t card, uint32_t *flags, char *device)
{
    Record("WDGQueryDevice", "%d", card);
    const char *configured = std::getenv("RECORDING_DEVICE_FLAGS");
    *flags = configured ? uint32_t(std::strtoul(configured, nullptr, 0)) : 3u;
    std::snprintf(device, TRAVOSK_NAME_CAPACITY + 1, "/nonexistent/watchdog%d", card);
    return 0;
}
#endif
uint32_t WDGReadTemp(int32_t card, double *temperature)
{
    Record("WDGReadTemp", "%d, %.17g", card, *temperature);
    *temperature = 41.25;
    return 0;
}
uint32_t WDGHandleIRQ(int32_t card, uint32_t action)
{
    Record("WDGHandleIRQ", "%d, %u", card, action);
    return 0;
}
uint32_t AbortRequest(int32_t card)
{
    Record("AbortRequest", "%d", card);
    return 0xFFFFFFFFu;
}
uint32_t DI_ReadAll(int32_t card, uint8_t *inputs)
{
    Record("DI_ReadAll", "%d, %u", card, unsigned(*inputs));
    *inputs = 0x15;
    return 0;
}
uint32_t DO_WriteAll(int32_t card, uint32_t outputs)
{
    Record("DO_WriteAll", "%d, 0x%08x", card, outputs);
    return 0;
}
uint32_t AI_ReadAll(int32_t card, double readings[6])
{
    Record("AI_ReadAll", "%d", card);
    for (int i = 0; i < 6; ++i)
        readings[i] = i + 0.5;
    return 0;
}
uint32_t GenericVendorWrite(int32_t card, uint32_t request, uint32_t value, uint32_t index, uint32_t zero1,
                            uint32_t zero2)
{
    Record("GenericVendorWrite", "%d, 0x%08x, 0x%08x, 0x%08x, %u, %u", card, request, value, index, zero1,
           zero2);
#ifdef RECORDING_FAILING_UNDO
    if (index == 0x8000) // all sound off
        return 3;
#endif
    return 0;
}
}
