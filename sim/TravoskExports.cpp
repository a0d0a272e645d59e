// The 17 exported operations of libtravosk.so, each handed to one process-wide
// SimulatedCards built from TRAVOSK_SIM at the first call.
#include "travosk.h"

#include "SimulatedCards.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void WriteTraceLine(const std::string &line)
{
    const std::string text = line + '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

SimulatedCards MakeCardsFromEnvironment()
{
    const char *scenarioText = std::getenv("TRAVOSK_SIM");
    std::string error;
    std::optional<Scenario> scenario = ParseScenario(scenarioText ? scenarioText : "", error);
    if (!scenario) {
        WriteTraceLine("travosk-sim: TRAVOSK_SIM " + error + "; using the default two cards");
        scenario = DefaultScenario();
    }
    const char *traceSetting = std::getenv("TRAVOSK_SIM_TRACE");
    const bool trace = traceSetting && std::string(traceSetting) == "1";
    return SimulatedCards(std::move(*scenario), trace ? WriteTraceLine : SimulatedCards::TraceSink());
}

SimulatedCards &Cards()
{
    static SimulatedCards cards = MakeCardsFromEnvironment();
    return cards;
}

} // namespace

extern "C" {

int32_t TRAVOSK_CALL GetNumCards(void) { return Cards().GetNumCards(); }
uint32_t TRAVOSK_CALL QueryCardID(int32_t card, uint32_t *id) { return Cards().QueryCardID(card, id); }
uint32_t TRAVOSK_CALL QueryCardName(int32_t card, int32_t *length, char *name)
{
    return Cards().QueryCardName(card, length, name);
}
uint32_t TRAVOSK_CALL WDGInit(int32_t card) { return Cards().WDGInit(card); }
uint32_t TRAVOSK_CALL WDGSetTimeout(int32_t card, double *timeout) { return Cards().WDGSetTimeout(card, timeout); }
uint32_t TRAVOSK_CALL WDGSetResetDuration(int32_t card, double *duration)
{
    return Cards().WDGSetResetDuration(card, duration);
}
uint32_t TRAVOSK_CALL WDGStart(int32_t card) { return Cards().WDGStart(card); }
uint32_t TRAVOSK_CALL WDGStop(int32_t card) { return Cards().WDGStop(card); }
uint32_t TRAVOSK_CALL WDGPet(int32_t card) { return Cards().WDGPet(card); }
uint32_t TRAVOSK_CALL WDGReadStatus(int32_t card, uint32_t *status) { return Cards().WDGReadStatus(card, status); }
uint32_t TRAVOSK_CALL WDGReadTemp(int32_t card, double *temperature)
{
    return Cards().WDGReadTemp(card, temperature);
}
uint32_t TRAVOSK_CALL WDGHandleIRQ(int32_t card, uint32_t action) { return Cards().WDGHandleIRQ(card, action); }
uint32_t TRAVOSK_CALL AbortRequest(int32_t card) { return Cards().AbortRequest(card); }
uint32_t TRAVOSK_CALL DI_ReadAll(int32_t card, uint8_t *inputs) { return Cards().DI_ReadAll(card, inputs); }
uint32_t TRAVOSK_CALL DO_WriteAll(int32_t card, uint32_t outputs) { return Cards().DO_WriteAll(card, outputs); }
uint32_t TRAVOSK_CALL AI_ReadAll(int32_t card, double readings[6]) { return Cards().AI_ReadAll(card, readings); }
uint32_t TRAVOSK_CALL GenericVendorWrite(int32_t card, uint32_t request, uint32_t value, uint32_t index,
                                         uint32_t zero1, uint32_t zero2)
{
    return Cards().GenericVendorWrite(card, request, value, index, zero1, zero2);
}

} // extern "C"
