/* Binary contract of the card maker's library: 17 operations on the cards.
 *
 * Linux: plain C linkage in libtravosk.so.  Windows: the same names with
 * __stdcall in TRAVOSK.dll.  Every operation but GetNumCards takes the card
 * index first; every status is unsigned 32-bit, 0 meaning success.
 */
#ifndef HALVORIC_TRAVOSK_H
#define HALVORIC_TRAVOSK_H

#include <stdint.h>

// clang-format off
#if defined(_WIN32)
#  define TRAVOSK_CALL __stdcall
#  define TRAVOSK_LIBRARY_FILE "TRAVOSK.dll"
#  if defined(TRAVOSK_BUILDING_LIBRARY)
#    define TRAVOSK_EXPORT __declspec(dllexport)
#  else
#    define TRAVOSK_EXPORT __declspec(dllimport)
#  endif
#else
#  define TRAVOSK_CALL
#  define TRAVOSK_LIBRARY_FILE "libtravosk.so"
#  define TRAVOSK_EXPORT __attribute__((visibility("default")))
#endif
// clang-format on

/* Size of the name buffer handed to QueryCardName; the buffer holds one
 * more byte for the terminating zero. */
#define TRAVOSK_NAME_CAPACITY 256

/* The request code of every vendor command (GenericVendorWrite): the siren,
 * the speaker and the battery supply. */
#define TRAVOSK_VENDOR_REQUEST 0x40u

/* The whole contract as one list: X(result type, name, parameter list,
 * argument list). Everything that states the operations expands it: these
 * declarations, the loader's entry points and forwarding bodies, the C++
 * interface CardLibrary and its overrides, the simulator's exports and the
 * tests' fake. What a macro cannot reach (the simulator's linker version
 * script, the loader tests' recording library) is compared with this list by
 * a test. */
#define TRAVOSK_OPERATIONS(X)                                                                                \
    X(int32_t, GetNumCards, (void), ())                                                                      \
    X(uint32_t, QueryCardID, (int32_t card, uint32_t * id), (card, id))                                      \
    X(uint32_t, QueryCardName, (int32_t card, int32_t * length, char *name), (card, length, name))           \
    X(uint32_t, WDGInit, (int32_t card), (card))                                                             \
    X(uint32_t, WDGSetTimeout, (int32_t card, double *timeout), (card, timeout))                             \
    X(uint32_t, WDGSetResetDuration, (int32_t card, double *duration), (card, duration))                     \
    X(uint32_t, WDGStart, (int32_t card), (card))                                                            \
    X(uint32_t, WDGStop, (int32_t card), (card))                                                             \
    X(uint32_t, WDGPet, (int32_t card), (card))                                                              \
    X(uint32_t, WDGReadStatus, (int32_t card, uint32_t * status), (card, status))                            \
    X(uint32_t, WDGReadTemp, (int32_t card, double *temperature), (card, temperature))                       \
    X(uint32_t, WDGHandleIRQ, (int32_t card, uint32_t action), (card, action))                               \
    X(uint32_t, AbortRequest, (int32_t card), (card))                                                        \
    X(uint32_t, DI_ReadAll, (int32_t card, uint8_t * inputs), (card, inputs))                                \
    X(uint32_t, DO_WriteAll, (int32_t card, uint32_t outputs), (card, outputs))                              \
    X(uint32_t, AI_ReadAll, (int32_t card, double readings[6]), (card, readings))                            \
    X(uint32_t, GenericVendorWrite,                                                                          \
      (int32_t card, uint32_t request, uint32_t value, uint32_t index, uint32_t zero1, uint32_t zero2),      \
      (card, request, value, index, zero1, zero2))

/* Beside the card maker's 17, this project's own optional operations, in
 * the same form. Only a library over one of the machine's own devices (the
 * kernel-watchdog library) exports them; the loader takes a library without
 * them (the card maker's, the simulator) for one that does not support them.
 *
 * WDGQueryDevice: on 0, `flags` holds TRAVOSK_DEVICE_* bits and `device`
 * (TRAVOSK_NAME_CAPACITY bytes and a zero byte) the device's path, e.g.
 * "/dev/watchdog0", zero-terminated. */
#define TRAVOSK_EXTENSIONS(X)                                                                                \
    X(uint32_t, WDGQueryDevice, (int32_t card, uint32_t * flags, char *device), (card, flags, device))

/* WDGQueryDevice's flags. */
#define TRAVOSK_DEVICE_RESTARTS_MACHINE 0x1u  /* a time-out restarts the whole machine */
#define TRAVOSK_DEVICE_REPORTS_OWN_RESET 0x2u /* after its own restart the driver says so at boot */
#define TRAVOSK_DEVICE_NOWAYOUT 0x4u          /* once started, it cannot be stopped */

#ifdef __cplusplus
extern "C" {
#endif

#define TRAVOSK_DECLARE(result, name, params, args) TRAVOSK_EXPORT result TRAVOSK_CALL name params;
TRAVOSK_OPERATIONS(TRAVOSK_DECLARE)
TRAVOSK_EXTENSIONS(TRAVOSK_DECLARE)
#undef TRAVOSK_DECLARE

#ifdef __cplusplus
}
#endif

#endif /* HALVORIC_TRAVOSK_H */
