#pragma once

// Which of the standard descriptors 0, 1 and 2 were closed when the program
// started. Each is then opened on the null device, so that no file the
// program or the card library opens later takes its number: the report
// must never land in the library's files, nor its messages in the report.
struct ClosedStandardStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};
ClosedStandardStreams OpenClosedStandardStreams();
