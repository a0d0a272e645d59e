#pragma once

// How the card library's contract maps onto the kernel's watchdog API: the
// facts KernelCards and its tests share, each stated once here.

#include "cards/DeviceStatus.h"

#include <linux/watchdog.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

// The errors of the kernel's calls (open, ioctl, write) as statuses; any
// other errno is DeviceStatus::DeviceError. EINVAL from WDIOC_SETTIMEOUT is
// DeviceStatus::TimeoutOutOfRange (TimeoutStatusForErrno); elsewhere it is an
// error of the driver's.
struct ErrnoStatus {
    int error;
    std::string_view name; // as errno.h spells it
    DeviceStatus status;
};

inline constexpr std::array<ErrnoStatus, 9> kErrnoStatuses = {{
    {EACCES, "EACCES", DeviceStatus::NoAccess},
    {EPERM, "EPERM", DeviceStatus::NoAccess},
    {EROFS, "EROFS", DeviceStatus::NoAccess},
    {EBUSY, "EBUSY", DeviceStatus::Busy},
    {ENODEV, "ENODEV", DeviceStatus::NoDevice},
    {ENOENT, "ENOENT", DeviceStatus::NoDevice},
    {ENXIO, "ENXIO", DeviceStatus::NoDevice},
    {EOPNOTSUPP, "EOPNOTSUPP", DeviceStatus::NotSupported},
    {ENOTTY, "ENOTTY", DeviceStatus::NotSupported},
}};

constexpr DeviceStatus StatusForErrno(int error)
{
    for (const ErrnoStatus &entry : kErrnoStatuses)
        if (entry.error == error)
            return entry.status;
    return DeviceStatus::DeviceError;
}

constexpr DeviceStatus TimeoutStatusForErrno(int error)
{
    return error == EINVAL ? DeviceStatus::TimeoutOutOfRange : StatusForErrno(error);
}

// An error by which a driver says it lacks a request (old drivers answer
// EINVAL to options they do not know).
constexpr bool LacksRequest(int error)
{
    return error == ENOTTY || error == EOPNOTSUPP || error == EINVAL;
}

// The identifiers QueryCardID answers: watchdogN gets kKernelCardIdBase + N,
// an old driver's /dev/watchdog kOldDriverCardId. None is 0x8080 or 0x8081,
// the card maker's cards that need WDGInit.
inline constexpr uint32_t kKernelCardIdBase = 0x57440000u;
inline constexpr uint32_t kOldDriverCardId = 0x5744FFFFu;

// Drivers that set WDIOF_CARDRESET in their boot status after a restart of
// their own without announcing the flag in their options, by identity.
inline constexpr std::array<std::string_view, 1> kDriversReportingOwnReset = {
    "i6300ESB timer", // i6300esb: reads the chip's time-out flag when it loads
};

// The longest time-out the kernel's watchdog core takes: it counts it in
// milliseconds in an unsigned int.
inline constexpr int kKernelTimeoutLimitSeconds = UINT_MAX / 1000;

// The whole seconds the kernel is asked for a time-out of `milliseconds`:
// rounded to whole milliseconds, then up to whole seconds, so that the
// watchdog never fires before the time asked. None for what no driver takes
// (not a number, 0 or below, beyond kKernelTimeoutLimitSeconds).
inline std::optional<int> TimeoutSeconds(double milliseconds)
{
    if (!std::isfinite(milliseconds) || milliseconds <= 0)
        return std::nullopt;
    const double seconds = std::ceil(std::round(milliseconds) / 1000.0);
    if (seconds > kKernelTimeoutLimitSeconds)
        return std::nullopt;
    return seconds < 1 ? 1 : static_cast<int>(seconds);
}

// Whether a driver takes `seconds`, as far as sysfs shows its range
// (min_timeout, max_timeout: since Linux 5.14). A max_timeout of 0 sets no
// limit, as in the kernel.
constexpr bool WithinRange(int seconds, std::optional<uint32_t> minTimeout,
                           std::optional<uint32_t> maxTimeout)
{
    const auto s = static_cast<uint32_t>(seconds);
    return !(minTimeout && s < *minTimeout) && !(maxTimeout && *maxTimeout != 0 && s > *maxTimeout);
}

constexpr double Milliseconds(int seconds)
{
    return seconds * 1000.0;
}

// WDIOC_GETTEMP answers degrees Fahrenheit.
constexpr double FahrenheitToCelsius(int fahrenheit)
{
    return (fahrenheit - 32) * 5.0 / 9.0;
}

// The kernel's status flags the status cell carries (kKernelStatusFlags),
// as one mask.
constexpr uint32_t KernelStatusMask()
{
    uint32_t mask = 0;
    for (const KernelStatusFlag &flag : kKernelStatusFlags)
        mask |= flag.flag;
    return mask;
}

// The status cell of WDGReadStatus (cards/DeviceStatus.h): counting in bit
// 0, then the flags of WDIOC_GETSTATUS and of WDIOC_GETBOOTSTATUS, each
// without the bits the cell has no place for (WDIOF_MAGICCLOSE,
// WDIOF_KEEPALIVEPING, ...).
constexpr uint32_t StatusCell(bool counting, uint32_t now, uint32_t boot)
{
    return (counting ? kCellCounting : 0u) | ((now & KernelStatusMask()) << kCellNowShift) |
           ((boot & KernelStatusMask()) << kCellBootShift);
}

constexpr bool KernelStatusFlagsAreTheKernels()
{
    constexpr std::array<uint32_t, 7> kernel = {WDIOF_OVERHEAT, WDIOF_FANFAULT,   WDIOF_EXTERN1,
                                                WDIOF_EXTERN2,  WDIOF_POWERUNDER, WDIOF_CARDRESET,
                                                WDIOF_POWEROVER};
    if (kernel.size() != kKernelStatusFlags.size())
        return false;
    for (size_t i = 0; i < kernel.size(); ++i)
        if (kKernelStatusFlags[i].flag != kernel[i])
            return false;
    return kKernelCardReset == WDIOF_CARDRESET;
}
static_assert(KernelStatusFlagsAreTheKernels(), "kKernelStatusFlags holds the kernel's WDIOF_ values");
static_assert(((KernelStatusMask() << kCellNowShift) & (KernelStatusMask() << kCellBootShift)) == 0 &&
                  ((KernelStatusMask() << kCellNowShift) & kCellCounting) == 0 &&
                  (KernelStatusMask() << kCellBootShift) <= UINT32_MAX,
              "the status cell's fields do not overlap");
