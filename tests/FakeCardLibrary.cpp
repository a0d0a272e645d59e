/*
 * Answers card library calls from one script per card, so a test sets what each card reports and
 * afterwards looks at what was called. An operation first passes through Record, which stores the
 * call and runs the test's hook, and then reaches its Answer function here. Scripted queues are
 * used up as they are read, so the order of calls decides the answers. Nothing here locks, so
 * calls must not overlap across threads.
 */
#include "tests/FakeCardLibrary.h"

#include "cards/DeviceStatus.h"

#include <algorithm>
#include <cstring>
#include <ostream>

std::ostream &operator<<(std::ostream &out, const FakeCall &call)
{
    out << call.name << '(';
    for (size_t i = 0; i < call.args.size(); ++i)
        out << (i ? ", " : "") << call.args[i];
    return out << ')';
}

FakeCardLibrary::FakeCardLibrary(int32_t count) : count(count)
{
    // A count of 2 scripts "Card 0" and "Card 1"; zero or a negative count scripts none.
    for (int32_t card = 0; card < count; ++card)
        cards[card].name = "Card " + std::to_string(card);
}

std::vector<FakeCall> FakeCardLibrary::CallsTo(const std::string &name) const
{
    std::vector<FakeCall> matching;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(matching),
                 [&](const FakeCall &call) { return call.name == name; });
    return matching;
}

std::vector<std::string> FakeCardLibrary::CallNames() const
{
    std::vector<std::string> names;
    for (const FakeCall &call : calls)
        names.push_back(call.name);
    return names;
}

void FakeCardLibrary::Record(std::string name, std::vector<double> args)
{
    // Stored before the hook runs, so a call whose hook throws is still on record. The hook's
    // reference points into calls and is good only until that vector grows or is cleared.
    calls.push_back({std::move(name), std::move(args)});
    if (onCall)
        onCall(calls.back());
}

FakeCard &FakeCardLibrary::Script(int32_t card)
{
    // An index without a script gets a default card here, whose name is empty. References stay
    // valid as more cards are added, since map entries do not move.
    return cards[card];
}

int32_t FakeCardLibrary::AnswerGetNumCards()
{
    return count;
}

uint32_t FakeCardLibrary::AnswerQueryCardID(int32_t card, uint32_t *id)
{
    FakeCard &script = Script(card);
    if (script.idStatus == 0)
        *id = script.id;
    return script.idStatus;
}

uint32_t FakeCardLibrary::AnswerQueryCardName(int32_t card, int32_t *length, char *name)
{
    FakeCard &script = Script(card);
    if (script.nameStatus != 0)
        return script.nameStatus;
    if (script.terminateName) {
        // The length passed in caps the copy, and a negative one counts as 0. The zero byte comes
        // on top: with length 256 the buffer needs 257 bytes, and "Card 0" cut to length 3 becomes
        // "Car".
        const size_t size = std::min<size_t>(script.name.size(), size_t(std::max(*length, 0)));
        std::memcpy(name, script.name.data(), size);
        name[size] = '\0';
        *length = int32_t(size);
    } else {
        // A careless library: the whole buffer and its last byte filled.
        const size_t written = 257 + script.nameOverrun;
        std::memset(name, 'X', written);
        std::memcpy(name, script.name.data(), std::min(script.name.size(), written));
        *length = 256;
    }
    // Applied last, so the length reported can disagree with the bytes written in either branch.
    if (script.reportedLength)
        *length = *script.reportedLength;
    return 0;
}

uint32_t FakeCardLibrary::AnswerWDGInit(int32_t)
{
    return 0;
}

uint32_t FakeCardLibrary::AnswerWDGSetTimeout(int32_t card, double *timeout)
{
    FakeCard &script = Script(card);
    if (!script.timeoutsWrittenBack.empty()) {
        *timeout = script.timeoutsWrittenBack.front();
        // The last entry stays: 1500 then 2000 writes back 1500 once and 2000 from then on.
        if (script.timeoutsWrittenBack.size() > 1)
            script.timeoutsWrittenBack.pop_front();
    }
    return 0;
}

uint32_t FakeCardLibrary::AnswerWDGSetResetDuration(int32_t, double *)
{
    return 0;
}

uint32_t FakeCardLibrary::AnswerWDGStart(int32_t)
{
    return 0;
}

uint32_t FakeCardLibrary::AnswerWDGStop(int32_t)
{
    return 0;
}

uint32_t FakeCardLibrary::AnswerWDGPet(int32_t)
{
    return 0;
}

uint32_t FakeCardLibrary::AnswerWDGReadStatus(int32_t card, uint32_t *status)
{
    FakeCard &script = Script(card);
    if (script.statusReadStatus != 0)
        return script.statusReadStatus;
    // With no cells left in the script the caller's value stays untouched, yet the call still
    // succeeds.
    if (!script.statusCells.empty()) {
        *status = script.statusCells.front();
        if (script.statusCells.size() > 1)
            script.statusCells.pop_front();
    }
    return 0;
}

uint32_t FakeCardLibrary::AnswerWDGReadTemp(int32_t card, double *temperature)
{
    FakeCard &script = Script(card);
    // With writeTemperature off, the call can succeed while the caller keeps its own initial
    // value.
    if (script.tempStatus == 0 && script.writeTemperature)
        *temperature = script.temperature;
    return script.tempStatus;
}

uint32_t FakeCardLibrary::AnswerWDGQueryDevice(int32_t card, uint32_t *flags, char *device)
{
    const FakeCard &script = Script(card);
    if (!script.deviceFlags)
        return StatusCode(DeviceStatus::NotSupported);
    *flags = *script.deviceFlags;
    // The path is cut to the capacity and the zero byte follows it, so the buffer needs one byte
    // more than the capacity.
    const size_t length = std::min<size_t>(script.devicePath.size(), TRAVOSK_NAME_CAPACITY);
    std::memcpy(device, script.devicePath.data(), length);
    device[length] = '\0';
    return 0;
}

uint32_t FakeCardLibrary::AnswerWDGHandleIRQ(int32_t, uint32_t)
{
    return 0;
}

uint32_t FakeCardLibrary::AnswerAbortRequest(int32_t card)
{
    return Script(card).abortStatus;
}

uint32_t FakeCardLibrary::AnswerDI_ReadAll(int32_t card, uint8_t *inputs)
{
    *inputs = Script(card).digitalInputs;
    return 0;
}

uint32_t FakeCardLibrary::AnswerDO_WriteAll(int32_t, uint32_t)
{
    return 0;
}

uint32_t FakeCardLibrary::AnswerAI_ReadAll(int32_t card, double readings[6])
{
    std::copy(Script(card).analogReadings.begin(), Script(card).analogReadings.end(), readings);
    return 0;
}

uint32_t FakeCardLibrary::AnswerGenericVendorWrite(int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)
{
    return 0;
}
