/*
 * Plays a set of watchdog cards in memory, faults included, behind the operations of the card
 * library. No timer runs: a start or pet stores a deadline, and Settle later works out which
 * deadlines have passed, so a card must be settled before its watchdog state is read. The
 * operations change a card and queue trace lines, which WriteQueuedTrace hands to the sink outside
 * the lock. The mutex guards the cards and the trace queue. Sensor readings follow waves over the
 * time since construction, the analog ones with noise seeded per card.
 */
#include "sim/SimulatedCards.h"

#include "cards/travosk.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

namespace {

using namespace sim_status;

constexpr uint32_t kIndexSoundOff = 0x8000;
constexpr uint32_t kIndexSound = 0x8001;
constexpr uint32_t kIndexBattery = 0x8002;
constexpr uint32_t kBatteryOn = 0x8000;
constexpr uint32_t kBatteryOff = 0;

struct NamedSound {
    uint32_t value;
    const char *text;
};
// Looked up before a value is taken as a tone in hertz: 0xFFFF is the siren, while 1000 gives
// "speaker tone 1000 Hz".
constexpr NamedSound kNamedSounds[] = {
    {0xFFFF, "siren loudest"},
    {0xFF80, "siren loud"},
    {0xFF20, "siren quiet"},
    {0xFEFF, "speaker tone fastest"},
};

constexpr uint32_t kIrqDisableBit = 0x1;
constexpr uint32_t kMaxIrqAction = 5;
constexpr uint32_t kMaxOutputs = 0x1F;
// Bits of two different words: output bits 0 and 4 loop back to input bits 4 and 5, so 0x10 means
// TTL output 1 in one and TTL input 0 in the other.
constexpr uint8_t kTtlOut0 = 0x01;
constexpr uint8_t kTtlOut1 = 0x10;
constexpr uint8_t kTtlIn0 = 0x10;
constexpr uint8_t kTtlIn1 = 0x20;

std::string Hex(uint32_t value, int minDigits = 1)
{
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    const std::string text(digits, end);
    return "0x" +
           std::string(static_cast<size_t>(std::max(0, minDigits - static_cast<int>(text.size()))), '0') +
           text;
}

// Locale-independent, unlike printf: a Qt program sets the C locale from the
// environment.
std::string Decimal(double value, std::optional<int> fractionDigits = std::nullopt)
{
    char text[64];
    const auto result = fractionDigits ? std::to_chars(text, text + sizeof text, value,
                                                       std::chars_format::fixed, *fractionDigits)
                                       : std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string IrqActionText(uint32_t action)
{
    std::string text = "action " + std::to_string(action) + " (";
    switch (action & ~kIrqDisableBit) {
    case 2: text += "soft restart"; break;
    case 4: text += "mostly soft restart"; break;
    default: text += "no restart"; break;
    }
    if (action & kIrqDisableBit)
        text += ", disable watchdog";
    return text + ")";
}

double Wave(double seconds, double periodSeconds, double phase = 0.0)
{
    return std::sin(2.0 * std::numbers::pi * seconds / periodSeconds + phase);
}

} // namespace

SimulatedCards::Waiting SimulatedCards::RealWaiting()
{
    return {[](Clock::duration delay) { std::this_thread::sleep_for(delay); },
            [] {
                // Short sleeps in a loop: a signal still runs the program's
                // handler, and one that ends the program ends it.
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            }};
}

// start_ is read through clock_, and members are initialised in the order the class declares them,
// so clock_ must be declared before start_. The moment of construction is second 0 of the trace
// times and the sensor waves.
SimulatedCards::SimulatedCards(Scenario scenario, TraceSink trace, ClockSource clock, Waiting waiting)
    : trace_(std::move(trace)), clock_(std::move(clock)), start_(clock_()), waiting_(std::move(waiting))
{
    for (size_t k = 0; k < scenario.cards.size(); ++k) {
        Card card;
        card.index = static_cast<int>(k);
        card.setup = std::move(scenario.cards[k]);
        // A fixed seed repeats the same noise in each run, different per card. It starts at 1
        // because this generator replaces a seed of 0 with 1, which would give cards 0 and 1 the
        // same noise.
        card.noise = std::minstd_rand(static_cast<std::minstd_rand::result_type>(k + 1));
        cards_.push_back(std::move(card));
    }
}

// Brings each card up to the present by acting on deadlines that have passed. It takes no lock
// itself, so its caller must hold the mutex. A deadline is handled once, and the trace gives the
// deadline's own time, not the later moment at which it was noticed.
SimulatedCards::Clock::time_point SimulatedCards::Settle()
{
    const Clock::time_point now = clock_();
    for (Card &card : cards_) {
        if (!card.due || now < card.deadline)
            continue;
        card.due = false;
        const std::string when = " at " + Decimal(Seconds(card.deadline), 3) + " s, " +
                                 Decimal(std::chrono::duration<double, std::milli>(card.countdown).count()) +
                                 " ms after the last start or pet";
        if (card.setup.neverTimesOut) {
            // Status bit 0 stays set until a stop; a pet sets a new deadline.
            Trace(card, "watchdog did not time out" + when + ": this card never times out");
            continue;
        }
        // enabled stays set, which is what lets a later pet start a new countdown.
        card.counting = false;
        Trace(card, "watchdog timed out" + when +
                        (card.setup.lateBy.count() > 0
                             ? ", " + std::to_string(card.setup.lateBy.count()) + " ms late"
                             : std::string()));
        if (card.irqAction && card.setup.noIrq) {
            Trace(card, "IRQ not raised: the wait for " + IrqActionText(*card.irqAction) + " stays pending");
        } else if (card.irqAction) {
            // The wait is used up by one time-out and has to be armed again. The action is copied
            // first, as the reset clears it.
            const uint32_t action = *card.irqAction;
            card.irqAction.reset();
            // With this bit, later pets are ignored until the next WDGStart.
            if (action & kIrqDisableBit)
                card.enabled = false;
            Trace(card, "IRQ action performed, " + IrqActionText(action));
        }
    }
    return now;
}

void SimulatedCards::Hang(const Card &card, CardOperation which)
{
    Locked([&](Clock::time_point) {
        Trace(card, std::string(kCardOperationNames[static_cast<size_t>(which)]) +
                        " called: this call never returns");
        return 0;
    });
    // Hangs after the callback has returned, so that nothing Locked holds for it stays held for
    // ever.
    waiting_.hang();
}

SimulatedCards::Card *SimulatedCards::Find(int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < cards_.size() ? &cards_[static_cast<size_t>(index)]
                                                                    : nullptr;
}

const SimulatedCards::Card *SimulatedCards::Find(int32_t index) const
{
    return const_cast<SimulatedCards *>(this)->Find(index);
}

void SimulatedCards::StartCountdown(Card &card, Clock::time_point now)
{
    // lateBy is added to an early time-out as well: early 500 and late 200 give 700 ms, whatever
    // timeoutMs is. The length is fixed here, so a new time-out counts from the next start or pet.
    card.countdown =
        card.setup.lateBy + (card.setup.earlyTimeout
                                 ? Clock::duration(*card.setup.earlyTimeout)
                                 : std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double, std::milli>(card.timeoutMs)));
    card.deadline = now + card.countdown;
    // counting is what the status read shows; due says that Settle still has this deadline to
    // handle. They part on a card that never times out, where counting stays set after due is
    // cleared.
    card.counting = true;
    card.due = true;
}

void SimulatedCards::Trace(const Card &card, const std::string &what)
{
    if (!trace_)
        return;
    // A blocked sink must not let the queue grow without end, so the newest lines are dropped and
    // counted.
    if (traceQueue_.size() >= kMaxQueuedTraceLines) {
        ++traceDropped_;
        return;
    }
    traceQueue_.push_back("travosk-sim: card " + std::to_string(card.index) + ": " + what);
}

// Takes no lock itself, so the caller must hold the mutex. On true the caller has the writer's
// role and must go on to WriteQueuedTrace, which gives it back; otherwise no later line could be
// written.
bool SimulatedCards::ClaimTraceWriter()
{
    // A thread already writing (this one, when the sink calls back in) takes
    // these lines on its next round, which keeps them in order.
    if (traceWriting_ || traceQueue_.empty())
        return false;
    traceWriting_ = true;
    return true;
}

void SimulatedCards::WriteQueuedTrace()
{
    for (;;) {
        std::vector<std::string> lines;
        {
            std::lock_guard lock(mutex_);
            // Emptiness is tested and the role given up under one lock, so a line queued meanwhile
            // is either seen here or finds the role free.
            if (traceQueue_.empty()) {
                traceWriting_ = false;
                return;
            }
            // Swapping takes the whole batch in a short lock, and the sink then runs without it,
            // so a slow sink does not hold up other card calls.
            lines.swap(traceQueue_);
            if (traceDropped_ > 0) {
                lines.push_back("travosk-sim: " + std::to_string(traceDropped_) +
                                " trace lines dropped while the trace output was blocked");
                traceDropped_ = 0;
            }
        }
        try {
            for (const std::string &line : lines)
                trace_(line);
        } catch (...) {
            // When the sink throws, the rest of the batch is lost, but the role must be freed or
            // later lines would never be written.
            std::lock_guard lock(mutex_);
            traceWriting_ = false;
            throw;
        }
    }
}

double SimulatedCards::Seconds(Clock::time_point moment) const
{
    return std::chrono::duration<double>(moment - start_).count();
}

double SimulatedCards::Noise(Card &card, double amplitude)
{
    return std::uniform_real_distribution<double>(-amplitude, amplitude)(card.noise);
}

int32_t SimulatedCards::GetNumCards()
{
    return Locked([&](Clock::time_point) { return static_cast<int32_t>(cards_.size()); });
}

uint32_t SimulatedCards::QueryCardID(int32_t index, uint32_t *id)
{
    return OnCard(CardOperation::QueryCardID, index, [&](Card &card, Clock::time_point) -> uint32_t {
        if (!id)
            return kNullPointer;
        if (card.setup.idStatus != 0)
            return card.setup.idStatus;
        *id = card.setup.id;
        return 0;
    });
}

uint32_t SimulatedCards::QueryCardName(int32_t index, int32_t *length, char *name)
{
    return OnCard(CardOperation::QueryCardName, index, [&](Card &card, Clock::time_point) -> uint32_t {
        if (!length || !name)
            return kNullPointer;
        if (card.setup.nameStatus != 0)
            return card.setup.nameStatus;
        if (*length < 0)
            return kInvalidArgument;
        // length comes in as the room for characters and leaves as the count written, unless the
        // scenario reports another. The terminating zero is extra: with length 10 and a
        // 25-character name, 10 are copied and the zero goes to name[10], so the buffer needs 11
        // bytes.
        const size_t written =
            std::min({static_cast<size_t>(*length), size_t{TRAVOSK_NAME_CAPACITY}, card.setup.name.size()});
        std::memcpy(name, card.setup.name.data(), written);
        name[written] = '\0';
        *length = card.setup.reportedNameLength.value_or(static_cast<int32_t>(written));
        return 0;
    });
}

uint32_t SimulatedCards::WDGInit(int32_t index)
{
    return OnCard(CardOperation::WDGInit, index, [&](Card &card, Clock::time_point) -> uint32_t {
        // Sets the watchdog back to its defaults; an armed IRQ wait, the outputs and the sound
        // stay as they were.
        card.enabled = false;
        card.counting = false;
        card.due = false;
        card.timeoutMs = kDefaultTimeoutMs;
        card.resetDurationS = kDefaultResetDurationS;
        Trace(card, "watchdog initialised");
        return 0;
    });
}

uint32_t SimulatedCards::WDGSetTimeout(int32_t index, double *timeout)
{
    return OnCard(CardOperation::WDGSetTimeout, index, [&](Card &card, Clock::time_point) -> uint32_t {
        if (!timeout)
            return kNullPointer;
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too.
        if (!(*timeout > 0.0 && *timeout <= kMaxTimeoutMs)) {
            Trace(card, "watchdog time-out " + Decimal(*timeout) + " ms refused: not above 0 and up to " +
                            Decimal(kMaxTimeoutMs) + " ms");
            return kInvalidArgument;
        }
        // Only stored: a countdown already running keeps its deadline.
        card.timeoutMs = *timeout;
        Trace(card, "watchdog time-out set to " + Decimal(*timeout) + " ms");
        return 0;
    });
}

uint32_t SimulatedCards::WDGSetResetDuration(int32_t index, double *duration)
{
    return OnCard(CardOperation::WDGSetResetDuration, index, [&](Card &card, Clock::time_point) -> uint32_t {
        if (!duration)
            return kNullPointer;
        if (!(*duration >= 0.0 && *duration <= kMaxResetDurationS)) {
            Trace(card, "watchdog reset duration " + Decimal(*duration) + " s refused: not 0 to " +
                            Decimal(kMaxResetDurationS) + " s");
            return kInvalidArgument;
        }
        card.resetDurationS = *duration;
        Trace(card, "watchdog reset duration set to " + Decimal(*duration) + " s");
        return 0;
    });
}

uint32_t SimulatedCards::WDGStart(int32_t index)
{
    return OnCard(CardOperation::WDGStart, index, [&](Card &card, Clock::time_point now) -> uint32_t {
        card.enabled = true;
        StartCountdown(card, now);
        Trace(card, "watchdog started");
        return 0;
    });
}

uint32_t SimulatedCards::WDGStop(int32_t index)
{
    return OnCard(CardOperation::WDGStop, index, [&](Card &card, Clock::time_point) -> uint32_t {
        card.enabled = false;
        card.counting = false;
        // Without this, Settle would still report a time-out for the stopped watchdog. An armed
        // IRQ wait stays pending.
        card.due = false;
        Trace(card, "watchdog stopped");
        return 0;
    });
}

uint32_t SimulatedCards::WDGPet(int32_t index)
{
    return OnCard(CardOperation::WDGPet, index, [&](Card &card, Clock::time_point now) -> uint32_t {
        // Like the hardware's counter reload: a pet also restarts a watchdog that
        // has timed out, as long as nothing stopped or disabled it.
        if (!card.enabled) {
            Trace(card, "watchdog pet ignored, watchdog stopped");
            // An ignored pet still returns 0, so the caller cannot tell it from the return value.
            return 0;
        }
        StartCountdown(card, now);
        Trace(card, "watchdog petted");
        return 0;
    });
}

uint32_t SimulatedCards::WDGReadStatus(int32_t index, uint32_t *status)
{
    return OnCard(CardOperation::WDGReadStatus, index, [&](Card &card, Clock::time_point) -> uint32_t {
        if (!status)
            return kNullPointer;
        *status = card.counting ? 1u : 0u;
        return 0;
    });
}

uint32_t SimulatedCards::WDGReadTemp(int32_t index, double *temperature)
{
    return OnCard(CardOperation::WDGReadTemp, index, [&](Card &card, Clock::time_point now) -> uint32_t {
        if (!temperature)
            return kNullPointer;
        if (card.setup.tempStatus != 0)
            return card.setup.tempStatus;
        // The sensor reads in steps of 1/8 °C.
        const double celsius = 38.0 + 1.5 * card.index + 1.5 * Wave(Seconds(now), 180.0, card.index);
        *temperature = std::round(celsius * 8.0) / 8.0;
        return 0;
    });
}

uint32_t SimulatedCards::WDGHandleIRQ(int32_t index, uint32_t action)
{
    return OnCard(CardOperation::WDGHandleIRQ, index, [&](Card &card, Clock::time_point) -> uint32_t {
        if (action > kMaxIrqAction) {
            Trace(card, "IRQ wait refused: action " + std::to_string(action) + " is not 0 to 5");
            return kInvalidArgument;
        }
        // Nothing waits here; Settle carries out the action when the watchdog times out. Arming
        // again replaces the pending action.
        card.irqAction = action;
        Trace(card, "IRQ armed, " + IrqActionText(action));
        return 0;
    });
}

uint32_t SimulatedCards::AbortRequest(int32_t index)
{
    return OnCard(CardOperation::AbortRequest, index, [&](Card &card, Clock::time_point) -> uint32_t {
        // A wait that a time-out has used up is gone as well, so aborting it afterwards gives this
        // status; on a card with noIrq it is still there to abort.
        if (!card.irqAction) {
            Trace(card, "IRQ abort: no wait pending");
            return kNoIrqWaitPending;
        }
        card.irqAction.reset();
        Trace(card, "IRQ wait aborted");
        return 0;
    });
}

uint32_t SimulatedCards::DI_ReadAll(int32_t index, uint8_t *inputs)
{
    return OnCard(CardOperation::DI_ReadAll, index, [&](Card &card, Clock::time_point now) -> uint32_t {
        if (!inputs)
            return kNullPointer;
        // Isolated input k flips every 5 + 2k seconds.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - start_).count();
        uint8_t byte = 0;
        // Whether the number of whole periods elapsed is odd gives the level. At 12 s on card 0
        // the counts are 2, 1, 1 and 1, so these bits make 0x0E; an odd card index inverts all
        // four.
        for (int k = 0; k < 4; ++k)
            if ((seconds / (5 + 2 * k) + card.index) % 2)
                byte |= static_cast<uint8_t>(1u << k);
        if (!card.setup.noLoopback && (card.outputs & kTtlOut0))
            byte |= kTtlIn0;
        if (!card.setup.noLoopback && (card.outputs & kTtlOut1))
            byte |= kTtlIn1;
        *inputs = byte;
        return 0;
    });
}

uint32_t SimulatedCards::DO_WriteAll(int32_t index, uint32_t outputs)
{
    return OnCard(CardOperation::DO_WriteAll, index, [&](Card &card, Clock::time_point) -> uint32_t {
        if (outputs > kMaxOutputs) {
            Trace(card, "outputs " + Hex(outputs, 2) + " refused: only bits 0 to 4 are outputs");
            return kInvalidArgument;
        }
        card.outputs = outputs;
        Trace(card, "outputs written " + Hex(outputs, 2) +
                        (card.setup.noLoopback ? ", TTL inputs stay 0: loopback broken" : ""));
        return 0;
    });
}

uint32_t SimulatedCards::AI_ReadAll(int32_t index, double readings[6])
{
    return OnCard(CardOperation::AI_ReadAll, index, [&](Card &card, Clock::time_point now) -> uint32_t {
        if (!readings)
            return kNullPointer;
        const double t = Seconds(now);
        const double phase = card.index;
        // The order of these lines decides which noise draw each channel gets. Swing and noise add
        // up, so the light reading stays between 990 and 2010 mV.
        readings[0] = 35.0 + 1.0 * Wave(t, 240.0, phase) + Noise(card, 0.05);     // internal °C
        readings[1] = 45.0 + 3.0 * Wave(t, 300.0, phase) + Noise(card, 0.2);      // %RH
        readings[2] = 12000.0 + Noise(card, 25.0);                                // 12 V rail, mV
        readings[3] = 3300.0 + Noise(card, 5.0);                                  // 3.3 V rail, mV
        readings[4] = 650.0 + 40.0 * Wave(t, 200.0, phase) + Noise(card, 1.5);    // external, raw
        readings[5] = 1500.0 + 500.0 * Wave(t, 600.0, phase) + Noise(card, 10.0); // light, mV
        return 0;
    });
}

uint32_t SimulatedCards::GenericVendorWrite(int32_t index, uint32_t request, uint32_t value,
                                            uint32_t commandIndex, uint32_t zero1, uint32_t zero2)
{
    return OnCard(CardOperation::GenericVendorWrite, index, [&](Card &card, Clock::time_point) -> uint32_t {
        const std::string command = "vendor command value " + Hex(value) + " index " + Hex(commandIndex);
        // Each refusal comes before a card member is changed, so a refused command leaves sound
        // and battery as they were.
        const auto refuse = [&](const std::string &why) {
            Trace(card, command + " refused: " + why);
            return kInvalidArgument;
        };
        if (request != TRAVOSK_VENDOR_REQUEST)
            return refuse("request " + Hex(request) + " is not 0x40");
        if (zero1 != 0 || zero2 != 0)
            return refuse("the last two arguments must be 0");
        // The value is a 16-bit word; anything above would be a sign-extended one.
        if (value > 0xFFFF)
            return refuse("value above 0xffff");

        std::string effect;
        if (commandIndex == kIndexSoundOff) {
            effect = card.sound = "all sound off";
        } else if (commandIndex == kIndexSound) {
            const auto named =
                std::find_if(std::begin(kNamedSounds), std::end(kNamedSounds),
                             [value](const NamedSound &sound) { return sound.value == value; });
            effect = card.sound = named != std::end(kNamedSounds)
                                      ? std::string(named->text)
                                      : "speaker tone " + std::to_string(value) + " Hz";
        } else if (commandIndex == kIndexBattery && (value == kBatteryOn || value == kBatteryOff)) {
            card.batteryEnabled = value == kBatteryOn;
            effect = card.batteryEnabled ? "battery power enabled" : "battery power disabled";
        } else if (commandIndex == kIndexBattery) {
            return refuse("battery value must be 0x8000 or 0");
        } else {
            return refuse("unknown index");
        }
        Trace(card, command + ": " + effect);
        return 0;
    });
}

std::optional<std::string> SimulatedCards::SoundSetting(int32_t index) const
{
    // Locks the mutex directly and does not settle, as time-outs do not change the sound. The
    // setting is copied while the lock is held, and an index with no card gives an empty result.
    std::lock_guard lock(mutex_);
    const Card *card = Find(index);
    return card ? std::optional(card->sound) : std::nullopt;
}

std::optional<bool> SimulatedCards::BatteryEnabled(int32_t index) const
{
    // An empty result means no such card, which a caller must keep apart from false for battery
    // power disabled.
    std::lock_guard lock(mutex_);
    const Card *card = Find(index);
    return card ? std::optional(card->batteryEnabled) : std::nullopt;
}
