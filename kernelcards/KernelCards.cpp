#include "kernelcards/KernelCards.h"

#include "kernelcards/KernelMapping.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

constexpr std::string_view kEntryPrefix = "watchdog";
// The device an old driver (one without a class entry) registers.
constexpr std::string_view kOldDriverDevice = "/dev/watchdog";

uint32_t Status(DeviceStatus status)
{
    return StatusCode(status);
}

// Keeps errno for the code a signal handler interrupted.
class ErrnoKeeper {
public:
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }
    ErrnoKeeper(const ErrnoKeeper &) = delete;
    ErrnoKeeper &operator=(const ErrnoKeeper &) = delete;

private:
    int saved_;
};

std::string_view Trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// A number as sysfs writes it: decimal, or hexadecimal after "0x".
std::optional<uint32_t> ParseNumber(std::string_view text)
{
    text = Trimmed(text);
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// N of a class entry "watchdogN".
std::optional<uint32_t> EntryNumber(std::string_view entry)
{
    if (!entry.starts_with(kEntryPrefix) || entry.size() == kEntryPrefix.size())
        return std::nullopt;
    entry.remove_prefix(kEntryPrefix.size());
    if (!std::all_of(entry.begin(), entry.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return ParseNumber(entry);
}

// The program shows card names as single-byte text; a driver's identity is
// ASCII, and anything else in it becomes '?'.
std::string PrintableName(std::string_view text)
{
    std::string name(text);
    for (char &c : name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            c = '?';
    return name;
}

} // namespace

void KernelCards::List()
{
    if (listed_.load(std::memory_order_acquire))
        return;
    std::vector<std::pair<uint32_t, std::string>> entries;
    for (std::string &entry : devices_.ClassEntries())
        if (const std::optional<uint32_t> number = EntryNumber(entry))
            entries.emplace_back(*number, std::move(entry));
    std::sort(entries.begin(), entries.end());

    // /dev/watchdog belongs to watchdog0 when there is one; otherwise to an
    // old driver that has no class entry.
    const bool hasWatchdog0 = !entries.empty() && entries.front().first == 0;
    if (!hasWatchdog0 && devices_.MiscWatchdogRegistered()) {
        auto card = std::make_unique<Card>();
        card->device = kOldDriverDevice;
        card->name = kOldDriverDevice;
        card->id = kOldDriverCardId;
        cards_.push_back(std::move(card));
    }

    for (const auto &[number, entry] : entries) {
        auto card = std::make_unique<Card>();
        const auto read = [&](std::string_view attribute) {
            return devices_.ReadAttribute(entry, attribute);
        };
        const auto numberOf = [&](std::string_view attribute) -> std::optional<uint32_t> {
            const std::optional<std::string> text = read(attribute);
            return text ? ParseNumber(*text) : std::nullopt;
        };
        card->entry = entry;
        card->device = "/dev/" + entry;
        const std::string identity(Trimmed(read("identity").value_or("")));
        card->name = PrintableName(identity.empty() ? entry : identity + " (" + entry + ")");
        card->id = kKernelCardIdBase + number;
        card->options = numberOf("options");
        card->minTimeout = numberOf("min_timeout");
        card->maxTimeout = numberOf("max_timeout");
        card->nowayout = numberOf("nowayout").value_or(0) != 0;
        card->reportsOwnReset = (card->options && (*card->options & WDIOF_CARDRESET)) ||
                                std::find(kDriversReportingOwnReset.begin(), kDriversReportingOwnReset.end(),
                                          identity) != kDriversReportingOwnReset.end();
        cards_.push_back(std::move(card));
    }
    listed_.store(true, std::memory_order_release);
}

KernelCards::Card *KernelCards::ListedCard(int32_t card)
{
    List();
    return CardIfListed(card);
}

KernelCards::Card *KernelCards::CardIfListed(int32_t card)
{
    if (!listed_.load(std::memory_order_acquire) || card < 0 || static_cast<size_t>(card) >= cards_.size())
        return nullptr;
    return cards_[static_cast<size_t>(card)].get();
}

int32_t KernelCards::GetNumCards()
{
    List();
    return static_cast<int32_t>(cards_.size());
}

uint32_t KernelCards::QueryCardID(int32_t index, uint32_t *id)
{
    Card *card = ListedCard(index);
    if (!card)
        return Status(DeviceStatus::NoDevice);
    if (!id)
        return Status(DeviceStatus::DeviceError);
    *id = card->id;
    return 0;
}

uint32_t KernelCards::QueryCardName(int32_t index, int32_t *length, char *name)
{
    Card *card = ListedCard(index);
    if (!card)
        return Status(DeviceStatus::NoDevice);
    if (!length || !name || *length < 0)
        return Status(DeviceStatus::DeviceError);
    const size_t written =
        std::min({static_cast<size_t>(*length), size_t{TRAVOSK_NAME_CAPACITY}, card->name.size()});
    std::memcpy(name, card->name.data(), written);
    name[written] = '\0';
    *length = static_cast<int32_t>(written);
    return 0;
}

// Nothing to prepare: the kernel's drivers are ready once loaded.
uint32_t KernelCards::WDGInit(int32_t index)
{
    return ListedCard(index) ? 0 : Status(DeviceStatus::NoDevice);
}

uint32_t KernelCards::WDGSetTimeout(int32_t index, double *timeout)
{
    Card *card = ListedCard(index);
    if (!card)
        return Status(DeviceStatus::NoDevice);
    if (!timeout)
        return Status(DeviceStatus::DeviceError);
    const std::optional<int> seconds = TimeoutSeconds(*timeout);
    if (!seconds || !WithinRange(*seconds, card->minTimeout, card->maxTimeout))
        return Status(DeviceStatus::TimeoutOutOfRange);
    if (card->options && !(*card->options & WDIOF_SETTIMEOUT))
        return Status(DeviceStatus::NotSupported);

    const int fd = card->fd.load();
    if (fd < 0) {
        // Setting it needs the device open, and opening starts it: WDGStart
        // applies it.
        card->askedSeconds = seconds;
        card->driverSeconds.reset();
        *timeout = Milliseconds(*seconds);
        return 0;
    }
    // Started, with this time-out applied: what the driver made of it, without
    // asking again (WDIOC_SETTIMEOUT would also pet the watchdog).
    if (card->askedSeconds == seconds && card->driverSeconds) {
        *timeout = Milliseconds(*card->driverSeconds);
        return 0;
    }
    int value = *seconds;
    if (const int error = devices_.Ioctl(fd, WDIOC_SETTIMEOUT, &value))
        return Status(TimeoutStatusForErrno(error));
    card->askedSeconds = seconds;
    card->driverSeconds = value;
    *timeout = Milliseconds(value);
    return 0;
}

uint32_t KernelCards::WDGSetResetDuration(int32_t, double *)
{
    return Status(DeviceStatus::NotSupported);
}

// WARNING: starts the watchdog; from here on it restarts the machine unless
// petted or stopped.
uint32_t KernelCards::WDGStart(int32_t index)
{
    Card *card = ListedCard(index);
    if (!card)
        return Status(DeviceStatus::NoDevice);
    int fd = card->fd.load();
    if (fd < 0) {
        if (const int error = devices_.Open(card->device, card->fd))
            return Status(StatusForErrno(error));
        fd = card->fd.load();
        if (fd < 0) // stopped meanwhile by a signal handler's WDGStop
            return Status(DeviceStatus::NotStarted);
    }
    // A failure after the open leaves nothing started, where the driver lets
    // the watchdog be stopped.
    const auto fail = [&](DeviceStatus status) {
        const uint32_t stop = Disarm(*card, fd);
        return stop != 0 ? stop : Status(status);
    };
    if (card->askedSeconds) {
        int value = *card->askedSeconds;
        if (const int error = devices_.Ioctl(fd, WDIOC_SETTIMEOUT, &value))
            return fail(TimeoutStatusForErrno(error));
        card->driverSeconds = value;
    }
    int enable = WDIOS_ENABLECARD;
    if (const int error = devices_.Ioctl(fd, WDIOC_SETOPTIONS, &enable); error && !LacksRequest(error))
        return fail(StatusForErrno(error));
    return 0;
}

// Async-signal-safe (see KernelCards.h).
uint32_t KernelCards::WDGStop(int32_t index)
{
    const ErrnoKeeper keepErrno;
    Card *card = CardIfListed(index);
    if (!card)
        return Status(listed_.load(std::memory_order_acquire) ? DeviceStatus::NoDevice
                                                              : DeviceStatus::NotStarted);
    const int fd = card->fd.load();
    if (fd < 0)
        return Status(DeviceStatus::NotStarted);
    return Disarm(*card, fd);
}

// WDIOS_DISABLECARD, the magic 'V', close. A watchdog that cannot be stopped
// stays open (and counting), so that it can still be petted.
uint32_t KernelCards::Disarm(Card &card, int fd)
{
    if (card.nowayout)
        return Status(DeviceStatus::CannotStop);
    int disable = WDIOS_DISABLECARD;
    const int error = devices_.Ioctl(fd, WDIOC_SETOPTIONS, &disable);
    if (error == EBUSY)
        return Status(DeviceStatus::CannotStop);
    if (error && !LacksRequest(error))
        return Status(StatusForErrno(error));
    // Without WDIOS_DISABLECARD only the magic close stops it.
    if (const int writeError = devices_.WriteByte(fd, 'V'); writeError && error)
        return Status(StatusForErrno(writeError));
    int expected = fd;
    if (card.fd.compare_exchange_strong(expected, -1))
        devices_.Close(fd);
    return 0;
}

// Async-signal-safe (see KernelCards.h).
uint32_t KernelCards::WDGPet(int32_t index)
{
    const ErrnoKeeper keepErrno;
    Card *card = CardIfListed(index);
    if (!card)
        return Status(listed_.load(std::memory_order_acquire) ? DeviceStatus::NoDevice
                                                              : DeviceStatus::NotStarted);
    const int fd = card->fd.load();
    if (fd < 0)
        return Status(DeviceStatus::NotStarted);
    int unused = 0;
    int error = devices_.Ioctl(fd, WDIOC_KEEPALIVE, &unused);
    // A driver without WDIOF_KEEPALIVEPING takes any write as a pet.
    if (error == EOPNOTSUPP || error == ENOTTY)
        error = devices_.WriteByte(fd, '\n');
    return error ? Status(StatusForErrno(error)) : 0;
}

uint32_t KernelCards::WDGReadStatus(int32_t index, uint32_t *status)
{
    Card *card = ListedCard(index);
    if (!card)
        return Status(DeviceStatus::NoDevice);
    if (!status)
        return Status(DeviceStatus::DeviceError);
    if (const int fd = card->fd.load(); fd >= 0) {
        int now = 0, boot = 0;
        for (auto [request, value] :
             {std::pair{WDIOC_GETSTATUS, &now}, std::pair{WDIOC_GETBOOTSTATUS, &boot}})
            if (const int error = devices_.Ioctl(fd, request, value); error && !LacksRequest(error))
                return Status(StatusForErrno(error));
        *status = StatusCell(true, static_cast<uint32_t>(now), static_cast<uint32_t>(boot));
        return 0;
    }
    // Not started: sysfs, where there is a class entry; an old driver tells
    // only through the open device.
    if (card->entry.empty())
        return Status(DeviceStatus::NotStarted);
    const std::optional<std::string> bootText = devices_.ReadAttribute(card->entry, "bootstatus");
    if (!bootText)
        return Status(DeviceStatus::NoDevice);
    const std::optional<uint32_t> boot = ParseNumber(*bootText);
    // A driver without a status function answers its boot status' flags to
    // WDIOC_GETSTATUS, as here.
    const std::optional<std::string> nowText = devices_.ReadAttribute(card->entry, "status");
    const std::optional<uint32_t> now = nowText ? ParseNumber(*nowText) : boot;
    if (!boot || !now)
        return Status(DeviceStatus::DeviceError);
    *status = StatusCell(false, *now, *boot);
    return 0;
}

// Only while started by this program: opening the device to read it would
// start the watchdog.
uint32_t KernelCards::WDGReadTemp(int32_t index, double *temperature)
{
    Card *card = ListedCard(index);
    if (!card)
        return Status(DeviceStatus::NoDevice);
    if (!temperature)
        return Status(DeviceStatus::DeviceError);
    const int fd = card->fd.load();
    if (fd < 0)
        return Status(DeviceStatus::NotStarted);
    int fahrenheit = 0;
    if (const int error = devices_.Ioctl(fd, WDIOC_GETTEMP, &fahrenheit))
        return Status(StatusForErrno(error));
    *temperature = FahrenheitToCelsius(fahrenheit);
    return 0;
}

uint32_t KernelCards::WDGHandleIRQ(int32_t, uint32_t)
{
    return Status(DeviceStatus::NotSupported);
}

// No IRQ wait is ever pending: WDGHandleIRQ starts none.
uint32_t KernelCards::AbortRequest(int32_t)
{
    return Status(DeviceStatus::NotSupported);
}

uint32_t KernelCards::DI_ReadAll(int32_t, uint8_t *)
{
    return Status(DeviceStatus::NotSupported);
}

uint32_t KernelCards::DO_WriteAll(int32_t, uint32_t)
{
    return Status(DeviceStatus::NotSupported);
}

uint32_t KernelCards::AI_ReadAll(int32_t, double *)
{
    return Status(DeviceStatus::NotSupported);
}

uint32_t KernelCards::GenericVendorWrite(int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)
{
    return Status(DeviceStatus::NotSupported);
}

uint32_t KernelCards::WDGQueryDevice(int32_t index, uint32_t *flags, char *device)
{
    Card *card = ListedCard(index);
    if (!card)
        return Status(DeviceStatus::NoDevice);
    if (!flags || !device)
        return Status(DeviceStatus::DeviceError);
    const bool alarmOnly = card->options && (*card->options & WDIOF_ALARMONLY);
    *flags = (alarmOnly ? 0u : TRAVOSK_DEVICE_RESTARTS_MACHINE) |
             (card->reportsOwnReset ? TRAVOSK_DEVICE_REPORTS_OWN_RESET : 0u) |
             (card->nowayout ? TRAVOSK_DEVICE_NOWAYOUT : 0u);
    const size_t length = std::min(card->device.size(), size_t{TRAVOSK_NAME_CAPACITY});
    std::memcpy(device, card->device.data(), length);
    device[length] = '\0';
    return 0;
}
