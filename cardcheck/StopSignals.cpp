/*
 * Holds the process-wide work record and the stop request that refers to it, and gives both to the
 * handler.
 */
#include "cardcheck/StopSignals.h"

#include "cardcheck/StopRequest.h"
#include "cardcheck/SystemLayer.h"

namespace {

OutstandingWork work;
StopRequest request(work);

} // namespace

OutstandingWork &ProgramWork()
{
    return work;
}

int StopSignal()
{
    return request.Signal();
}

void InstallStopSignals()
{
    InstallStopHandler(request, work);
}
