#pragma once

// What a card library over one of the machine's own devices (the kernel's
// watchdog drivers) answers beyond the card maker's contract: its statuses,
// with the words the window and the card check show for them, and the bits
// of its status cell. The card maker's library never answers these codes:
// they lie in a range of their own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

enum class DeviceStatus : uint32_t {
    NotSupported = 0x57440001u, // the device has no such function
    NoAccess,                   // the device cannot be opened for writing by this user
    Busy,                       // another program holds the device open
    TimeoutOutOfRange,          // the driver refuses this time-out
    CannotStop,                 // nowayout: once started, it restarts the machine unless petted
    NoDevice,                   // the device is gone
    NotStarted,                 // a pet or stop for a watchdog this program did not start
    DeviceError,                // the driver failed in some other way
};

struct DeviceStatusInfo {
    DeviceStatus status;
    std::string_view name; // stable, for machine-read reports
    std::string_view text; // what the status means, for people
};

inline constexpr std::array<DeviceStatusInfo, 8> kDeviceStatuses = {{
    {DeviceStatus::NotSupported, "not-supported", "not supported by this watchdog"},
    {DeviceStatus::NoAccess, "no-access", "no write access to the watchdog device"},
    {DeviceStatus::Busy, "busy", "another program holds the watchdog device open"},
    {DeviceStatus::TimeoutOutOfRange, "timeout-out-of-range", "the driver does not accept this time-out"},
    {DeviceStatus::CannotStop, "cannot-stop",
     "the driver cannot stop this watchdog (nowayout): it restarts the machine unless petted"},
    {DeviceStatus::NoDevice, "no-device", "the watchdog device is gone"},
    {DeviceStatus::NotStarted, "not-started", "the watchdog was not started by this program"},
    {DeviceStatus::DeviceError, "device-error", "the watchdog driver reported an error"},
}};

constexpr uint32_t StatusCode(DeviceStatus status)
{
    return static_cast<uint32_t>(status);
}

// The entry of a device status, or none for any other code.
constexpr std::optional<DeviceStatusInfo> FindDeviceStatus(uint32_t status)
{
    for (const DeviceStatusInfo &info : kDeviceStatuses)
        if (StatusCode(info.status) == status)
            return info;
    return std::nullopt;
}

constexpr bool DeviceStatusesInOrder()
{
    for (size_t i = 0; i < kDeviceStatuses.size(); ++i)
        if (StatusCode(kDeviceStatuses[i].status) != StatusCode(DeviceStatus::NotSupported) + i)
            return false;
    return true;
}
static_assert(DeviceStatusesInOrder(), "kDeviceStatuses lists the codes in order, without gaps");

// The status cell of WDGReadStatus on such a device. Bit 0: counting (started
// by this program and not stopped). Above it, each of the kernel's status
// flags (WDIOF_OVERHEAT ... WDIOF_POWEROVER, bits 0 to 6) twice: as the
// device reports it now (shifted by kCellNowShift) and as it reported it at
// boot (shifted by kCellBootShift).
inline constexpr uint32_t kCellCounting = 0x1u;
inline constexpr unsigned kCellNowShift = 1;
inline constexpr unsigned kCellBootShift = 8;

struct KernelStatusFlag {
    uint32_t flag;         // the kernel's WDIOF_ value
    std::string_view name; // as the kernel's headers and wdctl call it
    std::string_view text;
};

inline constexpr std::array<KernelStatusFlag, 7> kKernelStatusFlags = {{
    {0x0001, "OVERHEAT", "reset due to CPU overheat"},
    {0x0002, "FANFAULT", "fan failed"},
    {0x0004, "EXTERN1", "external relay 1"},
    {0x0008, "EXTERN2", "external relay 2"},
    {0x0010, "POWERUNDER", "power bad or power fault"},
    {0x0020, "CARDRESET", "card previously reset the CPU"},
    {0x0040, "POWEROVER", "power over voltage"},
}};

inline constexpr uint32_t kKernelCardReset = 0x0020;
// The watchdog restarted the machine last time (the driver's boot status).
inline constexpr uint32_t kCellBootCardReset = kKernelCardReset << kCellBootShift;
