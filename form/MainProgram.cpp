/*
 * Binds the card library before any window exists and hands it to the window callback, or reports
 * the load failure twice and ends with status 1.
 */
#include "form/MainProgram.h"

#include "cards/TravoskLibrary.h"

#include <cstdio>
#include <memory>

int RunMainProgram(const std::function<void(const std::string &message)> &showLoadFailure,
                   const std::function<int(CardLibrary &cards)> &runWindow)
{
    // Declared outside the try so the library outlives runWindow, whose own exceptions are not
    // caught here.
    std::unique_ptr<TravoskLibrary> cards;
    try {
        cards = TravoskLibrary::Load();
    } catch (const CardLibraryLoadError &error) {
        const std::string message = ExplainLoadFailure(error, "halvoric-sample-sim");
        std::fprintf(stderr, "%s: %s\n", kMainProgramName, message.c_str());
        std::fflush(stderr);
        showLoadFailure(message);
        return 1;
    }
    return runWindow(*cards);
}
