// The image-server route of the kernel library search, with and without
// the test image-server library on the search path.
#include <string>

#include "bridge_fixture.h"
#include "fake_image_server.h"
#include "kernel/bridge/boot_library_search.h"

namespace {

const std::string kKernelDir = FAKE_KERNEL_DIR;
const std::string kImageServerDir = IMAGE_SERVER_DIR;

// A boot block whose error text points into this object's own buffer; a copy would still point
// into the original.
struct SearchBlock {
    SearchBlock() {
        block.errorText = errorText;
        block.errorCapacity = sizeof errorText;
    }
    ZRBootBlock block{};
    char errorText[ZR_BOOT_ERROR_CAPACITY] = {};
};

class ImageServerTest : public BootTest {
protected:
    // The server's state belongs to the library and outlives a single test, so it is cleared
    // first. The search path starts with a missing directory and PATH holds only one, so the
    // library is found only in its own directory.
    void SetUp() override {
        library_.entry<void (*)()>("fakeImageServerReset")();
        setVariable("LD_LIBRARY_PATH", "/nonexistent:" + kImageServerDir);
        setVariable("PATH", "/nonexistent");
    }
    FakeImageServerState& server() {
        return *library_.entry<FakeImageServerStateEntry>("fakeImageServerState")();
    }
    bool search(int32_t count = 0, const char** arguments = nullptr) {
        return locateKernelLibrary(count, arguments, &search_.block);
    }

    // Gives the tests the image-server library's state entries.
    TestLibrary library_{kImageServerDir + "/wfeln.dll"};
    SearchBlock search_;
};

class RouteChoiceTest : public ImageServerTest, public testing::WithParamInterface<const char*> {};

// Only a three-character WUSEIS calls felninit; ZRVU lets the standard route find the kernel in
// every case.
TEST_P(RouteChoiceTest, OnlyThreeCharactersOfWuseisTakeTheRoute) {
    const std::string value = GetParam();
    setVariable("WUSEIS", value);
    setVariable("ZRVU", kKernelDir);
    ASSERT_TRUE(search());
    EXPECT_EQ(server().inits, value.size() == 3 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Wuseis, RouteChoiceTest, testing::Values("ab", "abc", "abcd"));

TEST_F(ImageServerTest, TheImageServersDirectoriesFindTheKernel) {
    setVariable("WUSEIS", "yes");
    setVariable("FAKEFELN_RESULT", kKernelDir);
    setVariable("FAKEFELN_NUMBER", "11");
    ASSERT_TRUE(search()) << search_.errorText;

    const FakeImageServerState& state = server();
    EXPECT_EQ(state.initFlags, 1);   // "wfeln"
    EXPECT_EQ(state.creates, 1);
    EXPECT_EQ(state.reserved, 0);
    // The caller gives 4096 units and passes the cursor at the start of the result buffer.
    EXPECT_EQ(state.capacity, 4096u);
    EXPECT_TRUE(state.cursorAtResult);
    // With ZRREPL and ZRISPATH unset, the block carries these texts.
    EXPECT_EQ(narrow(state.repl), "/tst;/kiv");
    EXPECT_EQ(narrow(state.isPath), "/kivgen;/u");
    EXPECT_FALSE(state.hasPp);
    EXPECT_FALSE(state.hasRoot);
    EXPECT_FALSE(state.hasPlvbox);

    // The kernel file found in the server's directory is both added and queried; with
    // FAKEFELN_NUMBER 11 the test expects 71 in the block.
    const std::string path = kKernelDir + "/zrvu.dll";
    ASSERT_EQ(state.paths, 1);
    EXPECT_EQ(narrow(state.path[0]), path);
    EXPECT_EQ(narrow(state.queriedPath), path);
    EXPECT_EQ(search_.block.imageServerValue, 71);
    EXPECT_EQ(state.finishes, 1);
    EXPECT_EQ(variable("ZR_PATHLIST"), kKernelDir + ";");
}

TEST_F(ImageServerTest, OptionBlockCarriesTheEnvironmentsTexts) {
    setVariable("WUSEIS", "yes");
    setVariable("ZRREPL", "/r");
    setVariable("ZRPP", "pp");
    setVariable("ZRISPATH", "/is");
    setVariable("ZRROOT", "/root");
    setVariable("PLVBOX", "box");
    setVariable("ZRVU", kKernelDir);
    ASSERT_TRUE(search());
    const FakeImageServerState& state = server();
    EXPECT_EQ(narrow(state.repl), "/r");
    EXPECT_EQ(narrow(state.pp), "pp");
    EXPECT_EQ(narrow(state.isPath), "/is");
    EXPECT_EQ(narrow(state.root), "/root");
    EXPECT_EQ(narrow(state.plvbox), "box");
}

// The list is pre, ZRPATH, default, x8664 and post, with the default standing where the server's
// result would go; DEF_ZRPATH is emptied, each entry reaches addPath, and the failed query leaves
// the value 0.
TEST_F(ImageServerTest, ListOrderPutsDefaultPathInPlaceOfTheImageServersResult) {
    setVariable("WUSEIS", "yes");
    setVariable("FAKEFELN_RESULT", "/from-server");
    setVariable("PRE_ZRPATH", "/pre");
    setVariable("ZRPATH", "/zrpath");
    setVariable("DEF_ZRPATH", "/default");
    setVariable("ZRPATHX8664", "/x8664");
    setVariable("POST_ZRPATH", kKernelDir);
    setVariable("FAKEFELN_QUERY_FAIL", "1");
    ASSERT_TRUE(search());
    EXPECT_EQ(variable("ZR_PATHLIST"), "/pre;/zrpath;/default;/x8664;" + kKernelDir + ";");
    EXPECT_EQ(variable("DEF_ZRPATH"), "");
    EXPECT_EQ(server().paths, 5);
    EXPECT_EQ(search_.block.imageServerValue, 0);
}

// Without WUSEIS, "-set imgsrv" chooses the route and the -kivhost host comes first. With
// FAKEFELN_PDB each path appears twice, the second time with its last three characters replaced by
// "pdb".
TEST_F(ImageServerTest, ArgumentsChooseTheRouteSetVariablesAndNameHosts) {
    setVariable("FAKEFELN_PDB", "1");
    const std::string directory = kKernelDir;
    const char* arguments[] = {"prog", "-set", "imgsrv", "-kivhost", "host.example", "-set", "wzrpath",
                               directory.c_str()};
    ASSERT_TRUE(search(8, arguments)) << search_.errorText;
    const FakeImageServerState& state = server();
    EXPECT_EQ(state.argumentCount, 8);
    // "-set wzrpath" filled the cleared "CMDLINE_ZRPATH", which the list read.
    EXPECT_EQ(variable("ZR_PATHLIST"), kKernelDir + ";");
    ASSERT_EQ(state.paths, 4);
    EXPECT_EQ(narrow(state.path[0]), "host.example");
    EXPECT_EQ(narrow(state.path[1]), "host.exampdb");
    EXPECT_EQ(narrow(state.path[2]), kKernelDir + "/zrvu.dll");
    EXPECT_EQ(narrow(state.path[3]), kKernelDir + "/zrvu.pdb");
}

// A result naming a missing directory falls back to the standard route; finish is still called
// once and ZR_PATHLIST stays unset.
TEST_F(ImageServerTest, AFailedImageServerSearchGoesOnWithTheStandardRoute) {
    setVariable("WUSEIS", "yes");
    setVariable("FAKEFELN_RESULT", "/nonexistent");
    setVariable("ZRVU", kKernelDir);
    ASSERT_TRUE(search());
    EXPECT_EQ(server().finishes, 1);
    EXPECT_EQ(variable("ZR_PATHLIST"), std::nullopt);
}

// The server is asked for once, but with no object no path is handed over.
TEST_F(ImageServerTest, NoImageServerObjectMeansTheStandardRoute) {
    setVariable("WUSEIS", "yes");
    setVariable("FAKEFELN_NO_SERVER", "1");
    setVariable("ZRVU", kKernelDir);
    ASSERT_TRUE(search());
    EXPECT_EQ(server().creates, 1);
    EXPECT_EQ(server().paths, 0);
}

// The image-server library is not on the search path, so the standard route through ZRVU must find
// the kernel alone.
TEST_F(BootTest, WithoutTheImageServerLibraryTheStandardRouteFindsTheKernel) {
    setVariable("WUSEIS", "yes");
    setVariable("LD_LIBRARY_PATH", "/nonexistent");
    setVariable("PATH", "/nonexistent");
    setVariable("ZRVU", kKernelDir);
    SearchBlock search;
    ASSERT_TRUE(locateKernelLibrary(0, nullptr, &search.block)) << search.errorText;
}

}  // namespace
