// Linked into every test program: a known environment before any test runs.
// Windows go to Qt's offscreen platform, and the simulated card library gets
// no scenario or trace from the developer's shell, and the reset test's
// records are looked for in a directory that is not there, never in the
// developer's own (the window judges and deletes those it finds).
#include "tests/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#if !defined(_WIN32)
#include <unistd.h>
#endif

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
    const std::filesystem::path state =
        std::filesystem::temp_directory_path() / ("halvoric-test-no-state-" + std::to_string(getpid()));
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    return true;
}();
#endif

} // namespace

#if defined(_WIN32)
void SetTestVariable(const char *name, const char *value)
{
    _putenv_s(name, value);
}

void UnsetTestVariable(const char *name)
{
    _putenv_s(name, ""); // an empty value removes it
}
#else
void SetTestVariable(const char *name, const char *value)
{
    setenv(name, value, 1);
}

void UnsetTestVariable(const char *name)
{
    unsetenv(name);
}
#endif
