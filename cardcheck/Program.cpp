/*
 * Returns the version text that the macro HALVORIC_VERSION stands for.
 */
#include "cardcheck/Program.h"

std::string_view ProgramVersion()
{
    return HALVORIC_VERSION;
}
