// The file input "zrnud": a file opened by its UTF-16 name and read piece by
// piece up to the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "kernel_loader.h"

using namespace devkernel_test;

namespace {

// Each test boots, loads "zrnud" and writes the ten bytes "0123456789" into a new file from
// mkstemp. TearDown unlinks the file and releases the input.
class FileInput : public testing::Test {
protected:
    void SetUp() override {
        kernel = bootKernel();
        input = reinterpret_cast<ZRNud*>(kernel->loadExtension(kernel, u"zrnud", 5, nullptr));
        ASSERT_NE(input, nullptr);
        // mkstemp needs a writable array ending in XXXXXX, which it replaces with the name it
        // made.
        char name[] = "/tmp/zrnud-test-XXXXXX";
        const int descriptor = mkstemp(name);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(write(descriptor, "0123456789", 10), 10);
        close(descriptor);
        path = name;
    }
    void TearDown() override {
        unlink(path.c_str());
        input->release(input);
    }

    ZRNudFile* open(const std::u16string& name, ZRStatus* status) {
        ZRNudOpenBlock block{};
        // The name's length comes from the string in UTF-16 units, so an embedded NUL is counted.
        return input->openFile(input, name.data(), name.size(), &block, 0, 0, "test", status, 0);
    }

    // Each char is widened on its own, which keeps the ASCII path mkstemp made.
    std::u16string widePath() const { return std::u16string(path.begin(), path.end()); }

    ZRHndl* kernel = nullptr;
    ZRNud* input = nullptr;
    std::string path;
};

}  // namespace

TEST_F(FileInput, ReadsInPiecesUpToTheEnd) {
    ZRStatus status = ZR_MISUSE;
    ZRNudFile* file = open(widePath(), &status);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(status, 0u);
    char buffer[8];
    // count is capacity in and bytes read out. Ten bytes through an 8-byte buffer give 8, then 2,
    // then ZRNUD_END_OF_FILE with 0.
    uint64_t count = sizeof buffer;
    EXPECT_EQ(file->read(file, buffer, &count, 0, 0, 0), 0u);
    EXPECT_EQ(std::string(buffer, count), "01234567");
    count = sizeof buffer;
    EXPECT_EQ(file->read(file, buffer, &count, 0, 0, 0), 0u);
    EXPECT_EQ(std::string(buffer, count), "89");
    count = sizeof buffer;
    EXPECT_EQ(file->read(file, buffer, &count, 0, 0, 0), ZRNUD_END_OF_FILE);
    EXPECT_EQ(count, 0u);
    file->release(file);
}

TEST_F(FileInput, AMissingFileOrANameWithANulDoesNotOpen) {
    ZRStatus status = 0;
    EXPECT_EQ(open(widePath() + u".missing", &status), nullptr);
    EXPECT_NE(status, 0u);
    // The name up to the NUL exists; the name given does not.
    status = 0;
    EXPECT_EQ(open(widePath() + std::u16string(1, u'\0') + u"x", &status), nullptr);
    EXPECT_NE(status, 0u);
}
