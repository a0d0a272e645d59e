// The exported operations of libtravosk.so, each handed to one process-wide
// SimulatedCards built from TRAVOSK_SIM at the first call.
#include "cards/travosk.h"

#include "sim/SimulatedCards.h"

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

#define TRAVOSK_EXPORT_OPERATION(result, name, params, args)                                       \
    result TRAVOSK_CALL name params { return Cards().name args; }
TRAVOSK_OPERATIONS(TRAVOSK_EXPORT_OPERATION)
#undef TRAVOSK_EXPORT_OPERATION

} // extern "C"
