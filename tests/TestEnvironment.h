#pragma once

// Sets or removes an environment variable for the test process, on every
// system (TestEnvironment.cpp).
void SetTestVariable(const char *name, const char *value);
void UnsetTestVariable(const char *name);
