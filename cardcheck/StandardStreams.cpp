/*
 * Probes the three standard descriptors in rising order and fills each gap, which works only
 * before other files are opened; on Windows it reports none closed.
 */
#include "cardcheck/StandardStreams.h"

#if defined(_WIN32)

ClosedStandardStreams OpenClosedStandardStreams()
{
    return {};
}

#else

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool OpenIfClosed(int descriptor)
{
    // Only EBADF means closed; after any other failure the descriptor is left alone.
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
        return false;
    const int opened = open("/dev/null", O_RDWR);
    // The lowest free number: this one, as the lower ones are open by now.
    if (opened >= 0 && opened != descriptor) {
        dup2(opened, descriptor);
        close(opened);
    }
    return true;
}

} // namespace

ClosedStandardStreams OpenClosedStandardStreams()
{
    ClosedStandardStreams closed;
    closed.input = OpenIfClosed(STDIN_FILENO);
    closed.output = OpenIfClosed(STDOUT_FILENO);
    closed.error = OpenIfClosed(STDERR_FILENO);
    return closed;
}

#endif
