// What the Windows build does differently: card names in the ANSI code page,
// the loader's search rules and messages, deadlines never woken early.
#include "cardcheck/Clock.h"
#include "cards/CardEnumeration.h"
#include "cards/TravoskLibrary.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// 0xB0 and 0xE9 in the code pages a card's name may come in: the degree sign
// is the same in all of these, the letter is not.
struct CodePageCase {
    UINT codePage;
    const char *expected;
};
constexpr CodePageCase kCodePages[] = {
    {1252, "Card 20\u00B0 \u00E9"}, // Western: é
    {1250, "Card 20\u00B0 \u00E9"}, // Central European: é
    {1251, "Card 20\u00B0 \u0439"}, // Cyrillic: й
    {1253, "Card 20\u00B0 \u03B9"}, // Greek: ι
};

TEST(WindowsCardNames, AreDecodedFromTheAnsiCodePage)
{
    const char name[] = "Card 20\xB0 \xE9";
    std::printf("ANSI code page %u\n", GetACP());
    for (const CodePageCase &c : kCodePages)
        if (c.codePage == GetACP()) {
            EXPECT_EQ(DecodeCardName(name, int32_t(sizeof name - 1)), c.expected)
                << "code page " << c.codePage;
            return;
        }
    GTEST_SKIP() << "no expectation for the ANSI code page " << GetACP();
}

TEST(WindowsCardNames, StopAtTheReportedLengthOrAZero)
{
    EXPECT_EQ(DecodeCardName("ab\0cd", 5), "ab");
    EXPECT_EQ(DecodeCardName("abcd", 2), "ab");
    EXPECT_EQ(DecodeCardName("abcd", -1), "");
}

std::string LoadFailureMessage(const std::string &file, LoadFailure &kind)
{
    try {
        TravoskLibrary::Load(file);
    } catch (const CardLibraryLoadError &error) {
        kind = error.Kind();
        return error.what();
    }
    return "loaded";
}

TEST(WindowsCardLibraryLoader, MissingLibraryNamesTheFileAndWindowsReason)
{
    SetEnvironmentVariableW(L"HALVORIC_CARD_LIBRARY_DIR", nullptr);
    LoadFailure kind{};
    const std::string message = LoadFailureMessage("TRAVOSK-not-installed.dll", kind);
    EXPECT_EQ(kind, LoadFailure::NotLoadable);
    EXPECT_TRUE(message.starts_with("Cannot load the card library TRAVOSK-not-installed.dll: ")) << message;
    EXPECT_GT(message.size(),
              std::string("Cannot load the card library TRAVOSK-not-installed.dll: ").size() + 3);
    const std::string explained = ExplainLoadFailure(CardLibraryLoadError(kind, message), "program-sim.cmd");
    EXPECT_NE(explained.find("looked for in the program's folder ("), std::string::npos) << explained;
    EXPECT_NE(explained.find("never in the current directory or in PATH"), std::string::npos) << explained;
    EXPECT_NE(explained.find("run program-sim.cmd"), std::string::npos) << explained;
}

// A path that depends on the current directory or drive is never loaded.
TEST(WindowsCardLibraryLoader, RefusesRelativePathsAndFolders)
{
    struct Case {
        const wchar_t *folder;
        const char *file;
        const char *says;
    };
    const Case cases[] = {
        {nullptr, "sim\\TRAVOSK.dll", "not a full path"},
        {nullptr, "\\sim\\TRAVOSK.dll", "not a full path"},
        {L"sim", "TRAVOSK.dll", "HALVORIC_CARD_LIBRARY_DIR (sim) is not a full path"},
        {L"C:sim", "TRAVOSK.dll", "is not a full path"},
    };
    for (const Case &c : cases) {
        SetEnvironmentVariableW(L"HALVORIC_CARD_LIBRARY_DIR", c.folder);
        LoadFailure kind{};
        const std::string message = LoadFailureMessage(c.file, kind);
        EXPECT_NE(message.find(c.says), std::string::npos) << c.file << ": " << message;
    }
    SetEnvironmentVariableW(L"HALVORIC_CARD_LIBRARY_DIR", nullptr);
}

TEST(WindowsCardLibraryLoader, TakesTheLibraryFromTheNamedFolder)
{
    const std::wstring folder = std::wstring(SIM_FOLDER);
    SetEnvironmentVariableW(L"HALVORIC_CARD_LIBRARY_DIR", folder.c_str());
    std::unique_ptr<TravoskLibrary> library = TravoskLibrary::Load();
    SetEnvironmentVariableW(L"HALVORIC_CARD_LIBRARY_DIR", nullptr);
    EXPECT_EQ(library->GetNumCards(), 2);
    uint32_t id = 0;
    EXPECT_EQ(library->QueryCardID(1, &id), 0u);
    EXPECT_EQ(id, 0x8081u);
}

// Every operation called with zeros and null pointers, which the stand-in
// never reads through.
template <typename Result, typename... Arguments>
Result CallWithZeros(CardLibrary &library, Result (CardLibrary::*operation)(Arguments...))
{
    return (library.*operation)(Arguments{}...);
}

// A 32-bit card library may export only _Name@N or Name@N, N counted as on a
// 32-bit stack even in this 64-bit program.
TEST(WindowsCardLibraryLoader, FindsOperationsUnderTheirDecoratedNamesOnly)
{
    const std::wstring folder = DECORATED_FOLDER;
    SetEnvironmentVariableW(L"HALVORIC_CARD_LIBRARY_DIR", folder.c_str());
    std::unique_ptr<TravoskLibrary> library = TravoskLibrary::Load();
    SetEnvironmentVariableW(L"HALVORIC_CARD_LIBRARY_DIR", nullptr);
    const HMODULE module = GetModuleHandleW((folder + L"\\TRAVOSK.dll").c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "GetNumCards"), nullptr) << "the stand-in exports a plain name";
    const auto lastCall = reinterpret_cast<const char *(*)()>(
        reinterpret_cast<void *>(GetProcAddress(module, "DecoratedLastCall")));
    ASSERT_NE(lastCall, nullptr);
#define CALL_OPERATION(result, name, params, args)                                                           \
    EXPECT_EQ(CallWithZeros(*library, &CardLibrary::name), result{0}) << #name;                              \
    EXPECT_STREQ(lastCall(), #name);
    TRAVOSK_OPERATIONS(CALL_OPERATION)
#undef CALL_OPERATION
}

// Many short sleeps: each returns at its deadline or after it, never before.
TEST(WindowsSteadyClock, NeverWakesBeforeTheDeadline)
{
    SteadyClock clock;
    for (int i = 0; i < 200; ++i) {
        const Clock::time_point deadline = clock.now() + std::chrono::microseconds(100 + 37 * (i % 50));
        clock.sleepUntil(deadline);
        ASSERT_GE(clock.now(), deadline) << "sleep " << i;
    }
}

} // namespace
