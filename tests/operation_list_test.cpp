// The card libraries built here against the operation lists of
// cards/travosk.h: their linker version scripts (written from the lists by
// the build) and exported names; and the loader tests' recording library with
// its hand-written exports.
#include "cards/CardLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

using Names = std::set<std::string>;

Names OperationNames()
{
    return Names(kCardOperationNames.begin(), kCardOperationNames.end());
}

// The operations and the optional ones.
Names OperationAndExtensionNames()
{
    Names names = OperationNames();
#define EXTENSION_NAME(result, name, params, args) names.insert(#name);
    TRAVOSK_EXTENSIONS(EXTENSION_NAME)
#undef EXTENSION_NAME
    return names;
}

// The names between "global:" and "local:" of a version script.
Names VersionScriptGlobals(const std::string &path)
{
    std::ifstream file(path);
    EXPECT_TRUE(file) << "cannot read " << path;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (size_t comment; (comment = text.find("/*")) != std::string::npos;)
        text.erase(comment, text.find("*/", comment) + 2 - comment);
    const size_t global = text.find("global:");
    const size_t local = text.find("local:");
    EXPECT_NE(global, std::string::npos);
    EXPECT_NE(local, std::string::npos);
    if (global == std::string::npos || local == std::string::npos || local < global)
        return {};
    std::string list = text.substr(global + 7, local - global - 7);
    for (char &c : list)
        if (c == ';')
            c = ' ';
    std::istringstream words(list);
    return Names(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
}

// The names a shared library defines in its dynamic symbol table, by nm.
Names DynamicSymbols(const std::string &library)
{
    const std::string command = std::string(NM_PROGRAM) + " -D --defined-only '" + library + "'";
    std::unique_ptr<FILE, int (*)(FILE *)> output(popen(command.c_str(), "r"), pclose);
    if (!output) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    Names names;
    char line[4096];
    while (std::fgets(line, sizeof line, output.get())) {
        // "address type name", the address left out for some types.
        std::istringstream fields(line);
        std::string first, second, third;
        fields >> first >> second >> third;
        names.insert(third.empty() ? second : third);
    }
    EXPECT_EQ(pclose(output.release()), 0) << command;
    return names;
}

// The names (default: the operations) that do not resolve to a definition in
// the library itself.
Names UnresolvedOperations(const std::string &library, const Names &names = OperationNames())
{
    void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        ADD_FAILURE() << dlerror();
        return names;
    }
    Names unresolved;
    for (const std::string &name : names) {
        void *symbol = dlsym(handle, name.c_str());
        Dl_info where{};
        if (!symbol || !dladdr(symbol, &where) || where.dli_fname != library)
            unresolved.insert(name);
    }
    dlclose(handle);
    return unresolved;
}

// Names defined with C linkage, leaving out C++ names and the toolchain's own.
Names CNames(const Names &names)
{
    Names plain;
    for (const std::string &name : names)
        if (!name.starts_with('_'))
            plain.insert(name);
    return plain;
}

TEST(OperationList, SimulatorVersionScriptKeepsExactlyTheOperations)
{
    EXPECT_EQ(VersionScriptGlobals(SIM_VERSION_SCRIPT), OperationNames());
}

TEST(OperationList, SimulatorExportsTheOperationsAndNothingElse)
{
    EXPECT_EQ(DynamicSymbols(SIM_LIBRARY), OperationNames());
    EXPECT_EQ(UnresolvedOperations(SIM_LIBRARY), Names());
}

TEST(OperationList, KernelLibraryVersionScriptKeepsTheOperationsAndExtensions)
{
    EXPECT_EQ(VersionScriptGlobals(KERNEL_VERSION_SCRIPT), OperationAndExtensionNames());
}

TEST(OperationList, KernelLibraryExportsTheOperationsAndExtensionsAndNothingElse)
{
    EXPECT_EQ(DynamicSymbols(KERNEL_LIBRARY), OperationAndExtensionNames());
    EXPECT_EQ(UnresolvedOperations(KERNEL_LIBRARY, OperationAndExtensionNames()), Names());
}

TEST(OperationList, RecordingLibrariesDefineEveryOperationButTheOneLeftOut)
{
    const struct {
        const char *library;
        Names lacking;
    } cases[] = {
        {RECORDING_LIBRARY, {}},
        {INCOMPLETE_LIBRARY, {"WDGPet"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.library);
        EXPECT_EQ(UnresolvedOperations(c.library), c.lacking);

        // No C name beyond the operations and the recorder's own, such as an
        // operation renamed in the list but not here.
        Names expected = OperationNames();
        for (const std::string &name : c.lacking)
            expected.erase(name);
        expected.insert("RecordingLastCall");
        EXPECT_EQ(CNames(DynamicSymbols(c.library)), expected);
    }
}

} // namespace
