// The search's last resort: "kivexe" in the directory of the executable
// (this program lies next to one that holds a kernel library).
#include <unistd.h>

#include <string>

#include "bridge_fixture.h"
#include "kernel/bridge/boot_library_search.h"

namespace {

std::string executableDirectory() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    std::string directory(path, length > 0 ? length : 0);
    return directory.substr(0, directory.rfind('/') + 1);
}

TEST_F(BootTest, FindsTheKernelInKivexeNextToTheExecutable) {
    setVariable("ZRPATH", "/nonexistent");
    ZRBootBlock block{};
    char errorText[ZR_BOOT_ERROR_CAPACITY] = {};
    block.errorText = errorText;
    block.errorCapacity = sizeof errorText;
    ASSERT_TRUE(locateKernelLibrary(0, nullptr, &block)) << errorText;
    EXPECT_NE(block.bootEntry, nullptr);
    EXPECT_EQ(variable("ZR_PATHLIST"), executableDirectory() + "kivexe");
}

}  // namespace
