// The standard route of the kernel library search, and the directory lists
// it tries.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "kernel/bridge/boot_environment.h"
#include "kernel/bridge/boot_library_search.h"
#include "platform_codepage.h"
#include "stand_in_boot.h"

namespace {

// Directories fixed at build time: one holding a kernel library, one holding the debug kernel, and
// one whose library lacks zrBoot6, as ErrorTextNamesTheReasonAndThePath shows.
const std::string kKernelDir = FAKE_KERNEL_DIR;
const std::string kDebugKernelDir = FAKE_DEBUG_KERNEL_DIR;
const std::string kNotAKernelDir = NOT_A_KERNEL_DIR;

// If readlink fails, length is clamped to 0. rfind then returns npos, and npos + 1 wraps to 0, so
// the result is an empty string.
std::string executableDirectory() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    std::string directory(path, length > 0 ? length : 0);
    return directory.substr(0, directory.rfind('/') + 1);
}

// A boot block as bootKernel starts it, with its own error text.
struct SearchBlock {
    // Points the block at this object's own error array, so each SearchBlock reports its own
    // failure text.
    SearchBlock() {
        block.errorText = errorText;
        block.errorCapacity = sizeof errorText;
    }
    std::string error() const { return errorText; }
    ZRBootBlock block{};
    char errorText[ZR_BOOT_ERROR_CAPACITY] = {};
};

class LibrarySearchTest : public BootTest {
protected:
    // Calls the loaded library's "standInBootCall" entry to get the record of what the kernel was
    // handed.
    StandInBootCall& bootCall() { return *kernel_.entry<StandInBootCallEntry>("standInBootCall")(); }

    // Loaded by the test itself so that entry addresses can be compared with those the search
    // stores in the block.
    TestLibrary kernel_{kKernelDir + "/zrvu.dll"};
    SearchBlock search_;
};

// ZRVU is tried before ZRPATH. The search succeeds from ZRVU although ZRPATH names a non-kernel,
// and no ZR_PATHLIST is set on this route.
TEST_F(LibrarySearchTest, ZrvuNamesTheDirectoryWithoutKeepingAPathList) {
    setVariable("ZRVU", kKernelDir);
    setVariable("ZRPATH", kNotAKernelDir);
    ASSERT_TRUE(locateKernelLibrary(0, nullptr, &search_.block)) << search_.error();
    EXPECT_EQ(search_.block.bootEntry, kernel_.entry<void*>("zrBoot6"));
    EXPECT_NE(search_.block.libraryHandle, nullptr);
    EXPECT_EQ(search_.block.usageDataTable, kernel_.entry<void*>("__usage_data_table"));
    EXPECT_EQ(search_.block.imageServerValue, 0);
    EXPECT_EQ(narrow(search_.block.libraryName), "zrvu.dll");
    EXPECT_EQ(bootCall().installPathBuffer, getInstallPathBuffer());
    EXPECT_EQ(variable("ZR_PATHLIST"), std::nullopt);
}

// The library without zrBoot6 is unloaded again. ZRPATHX8664 comes after the ZRPATH entries, and
// every entry is followed by ';'.
TEST_F(LibrarySearchTest, ZrpathListSkipsALibraryWithoutTheBootEntry) {
    setVariable("ZRVU", "/nonexistent");
    setVariable("ZRPATH", kNotAKernelDir + ";" + kKernelDir);
    setVariable("ZRPATHX8664", "/x8664");
    ASSERT_TRUE(locateKernelLibrary(0, nullptr, &search_.block)) << search_.error();
    EXPECT_EQ(search_.block.bootEntry, kernel_.entry<void*>("zrBoot6"));
    EXPECT_FALSE(libraryIsLoaded(kNotAKernelDir + "/zrvu.dll"));
    // The whole list built is kept.
    EXPECT_EQ(variable("ZR_PATHLIST"), kNotAKernelDir + ";" + kKernelDir + ";/x8664;");
}

// DEF_ZRPATH is appended after ZRPATH and is then set to empty, not removed.
TEST_F(LibrarySearchTest, DefaultPathJoinsTheListAndIsUsedUp) {
    setVariable("ZRPATH", "/first");
    setVariable("DEF_ZRPATH", kKernelDir);
    ASSERT_TRUE(locateKernelLibrary(0, nullptr, &search_.block)) << search_.error();
    EXPECT_EQ(variable("ZR_PATHLIST"), "/first;" + kKernelDir + ";");
    EXPECT_EQ(variable("DEF_ZRPATH"), "");
}

// The directory in ZRVU yields no kernel under the plain name. With ZRDEBUG set, the library name
// becomes zrvud.dll and the load succeeds.
TEST_F(LibrarySearchTest, ZrdebugAsksForTheDebugKernel) {
    setVariable("ZRVU", kDebugKernelDir);
    EXPECT_FALSE(locateKernelLibrary(0, nullptr, &search_.block));

    setVariable("ZRDEBUG", "1");
    // A fresh block is used, because the failed first attempt left its error text in search_.
    SearchBlock debug;
    ASSERT_TRUE(locateKernelLibrary(0, nullptr, &debug.block)) << debug.error();
    EXPECT_EQ(narrow(debug.block.libraryName), "zrvud.dll");
}

// The value after -setzrpath is used before ZRVU. Like ZRVU, it leaves ZR_PATHLIST unset.
TEST_F(LibrarySearchTest, SetZrpathArgumentComesFirst) {
    setVariable("ZRVU", kNotAKernelDir);
    const std::string value = kKernelDir;
    const char* arguments[] = {"prog", "-setzrpath", value.c_str()};
    ASSERT_TRUE(locateKernelLibrary(3, arguments, &search_.block)) << search_.error();
    EXPECT_EQ(variable("ZR_PATHLIST"), std::nullopt);
}

// When every route fails, the error text ends with the last path tried, kivexe next to this
// executable. Each listed variable that had a value is set to empty.
TEST_F(LibrarySearchTest, AFailedSearchEndsWithTheExecutablesKivexeAndEmptiesTheVariables) {
    for (const char* name : {"ZR_CMDLINE_OPTIONS", "ZR_PATHLIST", "CMDLINE_ZRPATH", "ZR_Default_Options"}) {
        setVariable(name, "before");
    }
    setVariable("DEF_ZRPATH", "/nonexistent-default");
    EXPECT_FALSE(locateKernelLibrary(0, nullptr, &search_.block));
    for (const char* name : {"ZR_CMDLINE_OPTIONS", "ZR_PATHLIST", "CMDLINE_ZRPATH", "ZR_Default_Options",
                             "DEF_ZRPATH"}) {
        EXPECT_EQ(variable(name), "") << name;
    }
    const std::string last = ":  " + executableDirectory() + "kivexe/zrvu.dll";
    const std::string error = search_.error();
    ASSERT_GE(error.size(), last.size());
    EXPECT_EQ(error.substr(error.size() - last.size()), last) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// Unlike the previous test, variables that were never set are not created by a failed search.
TEST_F(LibrarySearchTest, VariablesNeverSetStayUnset) {
    EXPECT_FALSE(locateKernelLibrary(0, nullptr, &search_.block));
    EXPECT_EQ(variable("ZR_PATHLIST"), std::nullopt);
    EXPECT_EQ(variable("DEF_ZRPATH"), std::nullopt);
}

// An image-server object of the test's own, to see every path tried.
struct PathRecorder : ZRImageServer {
    // ZRImageServer{} zero-fills the base, so pdbFlag stays 0 unless a test sets it.
    PathRecorder() : ZRImageServer{} {
        table.addPath = record;
        table.queryLoadedPath = [](const char16_t*, int32_t* number) {
            *number = 5;
            return 0;
        };
        operations = &table;
    }
    // The cast is valid because the server passed back is the PathRecorder whose table holds this
    // function.
    static void record(ZRImageServer* server, const char16_t* text) {
        static_cast<PathRecorder*>(server)->paths.push_back(narrow(text));
    }
    ZRImageServerOperations table{};
    std::vector<std::string> paths;
};

struct ListCase {
    const char* name;
    std::u16string list;
    std::vector<std::string> paths;
};

class PathListTest : public BootTest, public testing::WithParamInterface<ListCase> {};

TEST_P(PathListTest, TriesEachDirectoryOnce) {
    SearchBlock search;
    // sizeof the literal includes its terminating NUL, so the name is copied terminated.
    std::memcpy(search.block.libraryName, u"zrvu.dll", sizeof u"zrvu.dll");
    PathRecorder recorder;
    EXPECT_FALSE(loadKernelFromPathList(&recorder, GetParam().list.c_str(), &search.block));
    EXPECT_EQ(recorder.paths, GetParam().paths);
}

// Empty entries are skipped, yet an empty list still tries "/zrvu.dll" once. A 1015-unit directory
// would need 1025 units, so it is skipped and the next entry tried.
INSTANTIATE_TEST_SUITE_P(
    Lists, PathListTest,
    testing::Values(ListCase{"empty", u"", {"/zrvu.dll"}},
                    ListCase{"separators_only", u";;;", {"/zrvu.dll"}},
                    ListCase{"runs_of_separators", u";;/a;;/b;", {"/a/zrvu.dll", "/b/zrvu.dll"}},
                    ListCase{"no_trailing_separator", u"/a", {"/a/zrvu.dll"}},
                    // 1014 units, '/', 8 and the NUL make 1024: the limit.
                    ListCase{"longest_directory", u"/" + std::u16string(1013, u'd'),
                             {"/" + std::string(1013, 'd') + "/zrvu.dll"}},
                    ListCase{"too_long_directory_skipped", u"/" + std::u16string(1014, u'd') + u";/b",
                             {"/b/zrvu.dll"}}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// With pdbFlag set, each directory is also announced with a .pdb path. After the successful load,
// imageServerValue holds 65.
TEST_F(BootTest, ImageServerHearsEveryPathTwiceWhenItAsksForPdb) {
    SearchBlock search;
    std::memcpy(search.block.libraryName, u"zrvu.dll", sizeof u"zrvu.dll");
    PathRecorder recorder;
    recorder.pdbFlag = 1;
    const std::u16string list = platform::narrowToWide(("/nonexistent;" + kKernelDir).c_str());
    ASSERT_TRUE(loadKernelFromPathList(&recorder, list.c_str(), &search.block));
    EXPECT_EQ(recorder.paths, (std::vector<std::string>{"/nonexistent/zrvu.dll", "/nonexistent/zrvu.pdb",
                                                         kKernelDir + "/zrvu.dll", kKernelDir + "/zrvu.pdb"}));
    EXPECT_EQ(search.block.imageServerValue, 65);
}

// The error text is the loader's reason, a colon, two spaces, then the full path.
TEST_F(BootTest, ErrorTextNamesTheReasonAndThePath) {
    SearchBlock search;
    std::memcpy(search.block.libraryName, u"zrvu.dll", sizeof u"zrvu.dll");
    const std::u16string list = platform::narrowToWide(kNotAKernelDir.c_str());
    EXPECT_FALSE(loadKernelFromPathList(nullptr, list.c_str(), &search.block));
    EXPECT_EQ(search.error(), "undefined symbol: zrBoot6:  " + kNotAKernelDir + "/zrvu.dll");
}

// An 80-byte error text cannot hold the 200-unit directory, so the text ends with just the file
// name and stays under 80 bytes.
TEST_F(BootTest, ErrorTextTooSmallForThePathNamesTheFile) {
    SearchBlock search;
    search.block.errorCapacity = 80;
    std::memcpy(search.block.libraryName, u"zrvu.dll", sizeof u"zrvu.dll");
    const std::u16string list = u"/" + std::u16string(200, u'n');
    EXPECT_FALSE(loadKernelFromPathList(nullptr, list.c_str(), &search.block));
    const std::string error = search.error();
    EXPECT_LT(error.size(), 80u);
    EXPECT_EQ(error.substr(error.size() - 11), ":  zrvu.dll") << error;
}

struct SetOptionCase {
    const char* name;
    std::vector<const char*> arguments;
    bool withTable;
    std::vector<std::pair<const char*, const char*>> expected;   // variable, value (null: unset)
};

class SetOptionTest : public BootTest, public testing::WithParamInterface<SetOptionCase> {};

// When a case has no table, an empty span is passed, so only -rtrace can take effect.
TEST_P(SetOptionTest, SetsTheNamedVariables) {
    const SetOptionCase& c = GetParam();
    std::vector<const char*> arguments = c.arguments;
    applySetOptions(static_cast<int32_t>(arguments.size()), arguments.data(),
                    c.withTable ? imageServerSetOptions : std::span<const SetOptionName>());
    for (const auto& [name, value] : c.expected) {
        EXPECT_EQ(variable(name), value != nullptr ? std::optional<std::string>(value) : std::nullopt) << name;
    }
}

// Table names match in either case. An unknown name consumes only itself, since the following
// "-set zrconfig C" still applies. "-set" without a value sets nothing.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SetOptionTest,
    testing::Values(
        SetOptionCase{"table_row", {"prog", "-set", "zropt", "A", "-set", "wzrpath", "/w"}, true,
                      {{"ZR_CMDLINE_OPTIONS", "A"}, {"CMDLINE_ZRPATH", "/w"}}},
        SetOptionCase{"both_spellings", {"-set", "zrdebug", "1", "-set", "ZRVUNAME", "zrx"}, true,
                      {{"ZRDEBUG", "1"}, {"ZRVUNAME", "zrx"}}},
        SetOptionCase{"unknown_name_skipped", {"-set", "other", "-set", "zrconfig", "C"}, true,
                      {{"ZRCONFIG", "C"}}},
        SetOptionCase{"missing_value_ends", {"-set", "zropt"}, true, {{"ZR_CMDLINE_OPTIONS", nullptr}}},
        SetOptionCase{"rtrace", {"-rtrace", "5", "-set", "zropt", "B"}, true,
                      {{"ZR_RTRACE_ON", "5"}, {"ZR_CMDLINE_OPTIONS", "B"}}},
        SetOptionCase{"empty_table_only_rtrace", {"-set", "zropt", "A", "-rtrace", "on"}, false,
                      {{"ZR_CMDLINE_OPTIONS", nullptr}, {"ZR_RTRACE_ON", "on"}}}),
    [](const testing::TestParamInfo<SetOptionCase>& info) { return std::string(info.param.name); });

}  // namespace
