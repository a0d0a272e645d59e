#pragma once

#include "cards/CardLibrary.h"

#include <functional>
#include <string>

inline constexpr const char *kMainProgramName = "halvoric-sample";

// The program around its window. The card library is bound before any
// window exists; without it the program has nothing to do, and ends with
// status 1 after writing the explained failure to stderr and passing it to
// `showLoadFailure`. Otherwise `runWindow` shows the window on the library
// and returns the exit status once it has closed; the cards' records go
// with the window's form.
int RunMainProgram(const std::function<void(const std::string &message)> &showLoadFailure,
                   const std::function<int(CardLibrary &cards)> &runWindow);
