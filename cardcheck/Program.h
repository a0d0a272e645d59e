#pragma once

#include <string_view>

// The program as its messages, reports and exit statuses name it.

inline constexpr std::string_view kProgramName = "halvoric-cardcheck";

// The project's version, as --version and the JSON report give it.
std::string_view ProgramVersion();

// Exit statuses a test station can act on.
inline constexpr int kExitPassed = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUnusable = 2;
inline constexpr int kExitInconclusive = 3; // nothing failed, but a check could not tell: retry

// After stop signal N the program ends with kExitSignalBase + N, as a shell
// reports a process that signal N ended.
inline constexpr int kExitSignalBase = 128;
