#pragma once

// Windows only: the console and the timer set up for the run, each undone
// at exit.
// - stdout and stderr in binary mode: reports byte for byte as elsewhere,
//   no CR before each LF;
// - UTF-8 on the console (° and ± in the reports), the code page it had
//   given back at exit, since it belongs to the console, not the program;
// - the system timer at 1 ms (timeBeginPeriod): by default Windows wakes a
//   sleeping thread on a 15.6 ms tick, too coarse for the watchdog's 5 ms reads.
void PrepareWindowsConsole();

// Turns on the console's handling of escape sequences for the stream, where
// the console has one (Windows 10 and later); false for a file, a pipe or an
// older console, which would show the sequences as text.
bool EnableConsoleColour(void *streamHandle);
