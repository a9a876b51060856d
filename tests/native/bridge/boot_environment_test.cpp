// The environment steps that every call of getZRHandle and
// getZRHandleWithPath runs, booted or not.
#include <optional>
#include <string>

#include "bridge_fixture.h"
#include "kernel/bridge/boot_handle.h"
#include "stand_in_kernel.h"

namespace {

// One case of the table below: which variables are set before the call, which entry is called with
// what argument, and the "ZRPATH" expected afterwards.
struct KernelPathCase {
    const char* name;
    std::optional<std::string> pathList;   // "ZR_PATHLIST"
    std::optional<std::string> zrPath;     // "ZRPATH"
    bool withPath;                         // getZRHandleWithPath(argument), else getZRHandle()
    const char* argument;
    std::string expected;                  // "ZRPATH" afterwards
};

// Parameterized over KernelPathCase on top of BootTest's setup.
class KernelPathTest : public BootTest, public testing::WithParamInterface<KernelPathCase> {};

TEST_P(KernelPathTest, SetsZrPathOnEveryCallOfABootedModule) {
    const KernelPathCase& c = GetParam();
    if (c.pathList) setVariable("ZR_PATHLIST", *c.pathList);
    if (c.zrPath) setVariable("ZRPATH", *c.zrPath);
    // With this kernel object in scope the call must return its table, as checked below, rather
    // than boot.
    StandInKernel booted;

    ZRHndl* table = c.withPath ? getZRHandleWithPath(c.argument) : getZRHandle();

    // Besides the table, an unset "URVOPT" must come out as "delayproxy", and no Python error may
    // be left pending.
    EXPECT_EQ(table, &booted.table);
    EXPECT_EQ(variable("ZRPATH"), c.expected);
    EXPECT_EQ(variable("URVOPT"), "delayproxy");
    EXPECT_FALSE(takePythonError());
}

// The cases give this order: a non-empty argument, then a non-empty "ZR_PATHLIST", then "ZRPATH",
// then "C:\\MIVO-ZR;". For example, path_list_first keeps "/a;" over "/opt/zr", and empty_argument
// falls through to "/a;".
INSTANTIATE_TEST_SUITE_P(
    Sources, KernelPathTest,
    testing::Values(
        KernelPathCase{"nothing_set", std::nullopt, std::nullopt, false, nullptr, "C:\\MIVO-ZR;"},
        KernelPathCase{"zrpath_only", std::nullopt, "/opt/zr", false, nullptr, "/opt/zr"},
        KernelPathCase{"path_list_only", "/a;/b;", std::nullopt, false, nullptr, "/a;/b;"},
        KernelPathCase{"path_list_first", "/a;", "/opt/zr", false, nullptr, "/a;"},
        // A search empties "ZR_PATHLIST"; empty counts as unset.
        KernelPathCase{"emptied_path_list", "", "/opt/zr", false, nullptr, "/opt/zr"},
        KernelPathCase{"null_argument", "/a;", "/opt/zr", true, nullptr, "/a;"},
        KernelPathCase{"argument_first", "/a;", "/opt/zr", true, "/given", "/given"},
        KernelPathCase{"empty_argument", "/a;", "/opt/zr", true, "", "/a;"},
        KernelPathCase{"empty_argument_nothing_set", std::nullopt, std::nullopt, true, "", "C:\\MIVO-ZR;"}),
    [](const testing::TestParamInfo<KernelPathCase>& info) { return std::string(info.param.name); });

// A "URVOPT" that is already set is kept as it is and not replaced with "delayproxy".
TEST_F(BootTest, LeavesASetUrvoptAsItIs) {
    setVariable("URVOPT", "direct");
    StandInKernel booted;
    getZRHandle();
    EXPECT_EQ(variable("URVOPT"), "direct");
}

}  // namespace
