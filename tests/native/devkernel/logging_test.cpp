// The logging service: a configuration file that can be read configures it,
// one that cannot fails and changes nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kernel_loader.h"

using namespace devkernel_test;

namespace {

// Widens by copying each byte into one unit.
std::u16string widenAscii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Only the file name and its length are set; the rest of the block stays zeroed.
ZRStatus load(ZRLogging* logging, const std::u16string& name, uint64_t units) {
    ZRLogConfigBlock block{};
    block.fileName = name.data();
    block.fileNameUnits = units;
    return logging->loadConfiguration(logging, &block);
}

}  // namespace

TEST(DevkernelLogging, OnlyAReadableFileConfigures) {
    ZRHndl* table = bootKernel();
    ZRLogging* logging = table->logging;
    ASSERT_NE(logging, nullptr);
    EXPECT_EQ(logging->isConfigured(logging), 0);

    // The process id in the name keeps directories of concurrent test runs apart. mkdir fails, and
    // so stops the test, if the directory already exists.
    std::string directory = testing::TempDir() + "devkernel_logging_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    std::string missing = directory + "/missing.cfg";
    std::string present = directory + "/log.cfg";
    std::FILE* file = std::fopen(present.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("root=INFO\n", file);
    std::fclose(file);

    // The failing cases are a missing file, a directory, a length of zero, and a name with a NUL
    // inside the counted length. Each must fail and leave the service unconfigured.
    struct Failing {
        std::u16string name;
        uint64_t units;
    } failing[] = {
        {widenAscii(missing), missing.size()},
        {widenAscii(directory), directory.size()},
        {widenAscii(present), 0},
        {widenAscii(present) + u'\0' + u"x", present.size() + 2},
    };
    for (const Failing& f : failing) {
        EXPECT_NE(load(logging, f.name, f.units), ZR_OK);
        EXPECT_EQ(logging->isConfigured(logging), 0);
    }
    EXPECT_NE(logging->loadConfiguration(logging, nullptr), ZR_OK);

    std::u16string name = widenAscii(present);
    EXPECT_EQ(load(logging, name, name.size()), ZR_OK);
    EXPECT_EQ(logging->isConfigured(logging), 1);
    // A length that counts the terminator names the same file.
    EXPECT_EQ(load(logging, name, name.size() + 1), ZR_OK);

    std::remove(present.c_str());
    rmdir(directory.c_str());
}
