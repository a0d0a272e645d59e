// The exported operations of the kernel-watchdog libtravosk.so, each handed to
// one process-wide KernelCards over the machine's watchdogs.
#include "cards/CardLibraryExports.h"

#include "kernelcards/KernelCards.h"

namespace {

// Made when the library is loaded and never destroyed: WDGPet and WDGStop may
// be called from a signal handler at any time, even while the program exits,
// and must find it whole. Listing waits for the first call.
KernelCards *const gCards = new KernelCards(*new LinuxWatchdogDevices());

} // namespace

CardLibrary &ExportedCardLibrary()
{
    return *gCards;
}

extern "C" {
TRAVOSK_OPERATIONS(TRAVOSK_DEFINE_EXPORT)
TRAVOSK_EXTENSIONS(TRAVOSK_DEFINE_EXPORT)
} // extern "C"
