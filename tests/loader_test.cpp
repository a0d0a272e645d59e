// The card library reached through the real dlopen path.
#include "cards/StackBytes.h"
#include "cards/TravoskLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Loads real shared objects through TravoskLibrary and checks both outcomes: the kind and text of
// the error when a load fails, and the values that cross the boundary when it succeeds. The
// contract tests call an operation through the loaded library, then ask the recording library
// through this helper which arguments arrived. The helper works only while that library is already
// in the process, so a test has to load it first. One test also compares the table of stack sizes
// with figures worked out by hand.
std::string LastCall()
{
    // RTLD_NOLOAD returns a handle to the copy already in the process and loads nothing. It has to
    // be that copy, because the recorded text is kept in a variable of its own.
    void *handle = dlopen(RECORDING_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    auto lastCall = reinterpret_cast<const char *(*)()>(dlsym(handle, "RecordingLastCall"));
    // The pointer leads into the library's own string, which the next recorded call replaces, so
    // the text is copied.
    std::string text = lastCall();
    dlclose(handle);
    return text;
}

} // namespace

// The N of _Name@N is the 32-bit figure on every build: a pointer or an
// array parameter takes 4 bytes even where pointers are 8.
TEST(CardLibraryLoader, DecoratedNamesCountThirtyTwoBitStackBytes)
{
    // QueryCardName has a card number and two pointers: 3 times 4 is 12. WDGSetTimeout passes its
    // double by pointer, so it counts 4 + 4 = 8, not 12. GenericVendorWrite has six words, 24.
    const OperationStackBytes expected[] = {
        {"GetNumCards", 0},   {"WDGPet", 4},     {"QueryCardName", 12},
        {"WDGSetTimeout", 8}, {"AI_ReadAll", 8}, {"GenericVendorWrite", 24},
    };
    for (const OperationStackBytes &c : expected) {
        const auto found = std::find_if(std::begin(kOperationStackBytes), std::end(kOperationStackBytes),
                                        [&c](const OperationStackBytes &o) { return o.name == c.name; });
        // The test must end here when the name is absent, since the next line reads through the
        // iterator.
        ASSERT_NE(found, std::end(kOperationStackBytes)) << c.name;
        EXPECT_EQ(found->bytes, c.bytes) << c.name;
    }
    // Values by size: a double takes 8, a byte a whole slot.
    EXPECT_EQ(StackBytes(static_cast<void(TRAVOSK_CALL *)(double, uint8_t, char *)>(nullptr)), 16u);
}

TEST(CardLibraryLoader, MissingLibraryNamesTheFileAndTheLoadersReason)
{
    try {
        TravoskLibrary::Load("libtravosk-not-installed.so");
        FAIL() << "a missing library must not load";
    } catch (const CardLibraryLoadError &error) {
        EXPECT_EQ(error.Kind(), LoadFailure::NotLoadable);
        const std::string message = error.what();
        EXPECT_NE(message.find("Cannot load the card library libtravosk-not-installed.so: "),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find("No such file"), std::string::npos) << message;
    }
}

TEST(CardLibraryLoader, LibraryWithoutAnOperationNamesTheOperation)
{
    try {
        TravoskLibrary::Load(INCOMPLETE_LIBRARY);
        FAIL() << "a library lacking WDGPet must not load";
    } catch (const CardLibraryLoadError &error) {
        EXPECT_EQ(error.Kind(), LoadFailure::OperationMissing);
        const std::string message = error.what();
        EXPECT_NE(message.find(std::string("The card library ") + INCOMPLETE_LIBRARY +
                               " lacks the operation WDGPet: "),
                  std::string::npos)
            << message;
        // This part is the dynamic loader's own wording, passed on after the colon.
        EXPECT_NE(message.find("undefined symbol"), std::string::npos) << message;
    }
}

// An empty LD_LIBRARY_PATH entry stands for the current directory, which
// alone holds the library here: the loader refuses it.
TEST(CardLibraryLoader, LibraryOnlyInTheCurrentDirectoryIsRefused)
{
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("loader_test." + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    // Overwriting lets the test run even if an earlier process with the same id left its directory
    // behind.
    std::filesystem::copy_file(RECORDING_LIBRARY, directory / "libtravosk-cwd.so",
                               std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path before = std::filesystem::current_path();
    const char *searchPath = std::getenv("LD_LIBRARY_PATH");
    // The text is copied because setenv below may make the pointer from getenv invalid. The null
    // pointer is looked at again at the end, to tell an unset variable from an empty one.
    const std::string savedSearchPath = searchPath ? searchPath : "";
    std::filesystem::current_path(directory);
    setenv("LD_LIBRARY_PATH", "/nonexistent:", 1);
    try {
        TravoskLibrary::Load("libtravosk-cwd.so");
        // ADD_FAILURE lets the test go on. FAIL would return from here and leave the changed
        // directory and search path to the tests that follow.
        ADD_FAILURE() << "a library only the current directory holds must not load";
    } catch (const CardLibraryLoadError &error) {
        EXPECT_EQ(error.Kind(), LoadFailure::OnlyInCurrentDirectory);
        EXPECT_NE(std::string(error.what()).find("LD_LIBRARY_PATH has an empty entry"), std::string::npos)
            << error.what();
    }
    if (searchPath)
        setenv("LD_LIBRARY_PATH", savedSearchPath.c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");
    // The process steps out of the temporary directory before the directory is removed.
    std::filesystem::current_path(before);
    std::filesystem::remove_all(directory);
}

// Where the library is looked for, and the simulator's launcher, are told
// whenever the library was not found there; a library lacking an operation
// was found, so its message stands alone.
TEST(CardLibraryLoader, ExplanationFollowsTheKindOfFailure)
{
    const struct {
        LoadFailure kind;
        bool explained;
    } cases[] = {
        {LoadFailure::NotLoadable, true},
        {LoadFailure::OnlyInCurrentDirectory, true},
        {LoadFailure::OperationMissing, false},
    };
    for (const auto &c : cases) {
        const std::string text =
            ExplainLoadFailure(CardLibraryLoadError(c.kind, "the message"), "sim-launcher");
        EXPECT_TRUE(text.starts_with("the message")) << text;
        EXPECT_EQ(text.find("sim-launcher") != std::string::npos, c.explained) << text;
        EXPECT_EQ(text.find("LD_LIBRARY_PATH") != std::string::npos, c.explained) << text;
    }
}

class CardLibraryContract : public ::testing::Test {
protected:
    // Each test loads the library anew while its fixture is built; a load that throws fails that
    // test before its body runs.
    std::unique_ptr<TravoskLibrary> library = TravoskLibrary::Load(RECORDING_LIBRARY);
};

TEST_F(CardLibraryContract, DoublesTravelByReferenceBothWays)
{
    double timeout = 2000.0;
    library->WDGSetTimeout(1, &timeout);
    EXPECT_EQ(LastCall(), "WDGSetTimeout(1, 2000)");
    // The recording library writes 1234.5 back, so the caller's own variable was passed and not a
    // copy.
    EXPECT_EQ(timeout, 1234.5);

    double duration = 1.0;
    library->WDGSetResetDuration(0, &duration);
    EXPECT_EQ(LastCall(), "WDGSetResetDuration(0, 1)");

    double temperature = -1.0;
    EXPECT_EQ(library->WDGReadTemp(2, &temperature), 0u);
    EXPECT_EQ(LastCall(), "WDGReadTemp(2, -1)");
    EXPECT_EQ(temperature, 41.25);
}

TEST_F(CardLibraryContract, WordsAreZeroExtended)
{
    // 0xFFFF must arrive as 0x0000ffff. Had it been widened as a signed 16-bit value, the record
    // would show 0xffffffff.
    library->GenericVendorWrite(0, 0x40, 0xFFFF, 0x8001, 0, 0);
    EXPECT_EQ(LastCall(), "GenericVendorWrite(0, 0x00000040, 0x0000ffff, 0x00008001, 0, 0)");
    library->DO_WriteAll(1, 0x12);
    EXPECT_EQ(LastCall(), "DO_WriteAll(1, 0x00000012)");
    EXPECT_EQ(library->AbortRequest(2), 0xFFFFFFFFu);
}

TEST_F(CardLibraryContract, NameBufferAndLengthGoBothWays)
{
    // The library fills length + 1 bytes before it writes the name, so a length of 256 needs 257
    // bytes here.
    char name[257];
    int32_t length = 256;
    EXPECT_EQ(library->QueryCardName(0, &length, name), 0u);
    EXPECT_EQ(LastCall(), "QueryCardName(0, 256)");
    EXPECT_EQ(length, 8);
    EXPECT_STREQ(name, "Recorder");
}

TEST_F(CardLibraryContract, OutCellsAreWritten)
{
    EXPECT_EQ(library->GetNumCards(), 3);
    uint32_t id = 0;
    library->QueryCardID(2, &id);
    EXPECT_EQ(id, 0x8081u);
    uint32_t status = 0;
    library->WDGReadStatus(0, &status);
    EXPECT_EQ(status, 0x1A5u);
    uint8_t inputs = 0;
    library->DI_ReadAll(0, &inputs);
    EXPECT_EQ(inputs, 0x15);
    double readings[6] = {};
    library->AI_ReadAll(0, readings);
    // The library stores i + 0.5 in each place, so 5.5 in the last one shows that all six were
    // reached.
    EXPECT_EQ(readings[5], 5.5);
    library->WDGHandleIRQ(1, 5);
    EXPECT_EQ(LastCall(), "WDGHandleIRQ(1, 5)");
}

// A card maker's library may still run its IRQ-wait thread when the program
// ends, so the loader never unloads it.
TEST(CardLibraryLoader, TheLibraryStaysLoadedAfterTheLoaderIsGone)
{
    TravoskLibrary::Load(RECORDING_LIBRARY).reset();
    void *handle = dlopen(RECORDING_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    if (handle)
        dlclose(handle);
}
