// Linked into every test program: a known environment before any test runs.
// Windows go to Qt's offscreen platform, and the simulated card library gets
// no scenario or trace from the developer's shell.
#include <cstdlib>

namespace {

#if defined(_WIN32)
const bool kEnvironmentSet = [] {
    _putenv_s("TRAVOSK_SIM", "");
    _putenv_s("TRAVOSK_SIM_TRACE", "");
    return true;
}();
#else
const bool kEnvironmentSet = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    unsetenv("TRAVOSK_SIM");
    unsetenv("TRAVOSK_SIM_TRACE");
    return true;
}();
#endif

} // namespace
