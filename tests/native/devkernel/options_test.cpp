// Kernel options: the environment through "OSENV.", the kernel's own table,
// text and binary kinds with their byte lengths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel_loader.h"

using namespace devkernel_test;

namespace {

// Each test boots the kernel afresh in SetUp; the helpers pass each option name as a pointer and a
// count of UTF-16 units, never as a terminated string.
class DevkernelOptions : public testing::Test {
protected:
    void SetUp() override { table = bootKernel(); }
    // On entry length holds the buffer's size in bytes; on return it holds the option's size in
    // bytes, also when the buffer was too small.
    ZRStatus get(std::u16string_view name, int32_t kind, void* value, uint64_t* length) {
        return table->getOption(table, name.data(), name.size(), kind, value, length);
    }
    ZRStatus set(std::u16string_view name, int32_t kind, const void* value, uint64_t length) {
        // The three extra arguments are zero in every call these tests make.
        return table->setOption(table, name.data(), name.size(), 0, kind, value, length, 0, 0);
    }
    // Returns 1 for a name that resolves to an option and 0 for one that does not.
    int32_t exists(std::u16string_view name) { return table->optionExists(table, name.data(), name.size()); }
    ZRHndl* table = nullptr;
};

}  // namespace

TEST_F(DevkernelOptions, EnvironmentVariablesReadAsText) {
    setenv("DEVKERNEL_TEST_VALUE", "h\xc3\xa9llo", 1);
    EXPECT_EQ(exists(u"OSENV.DEVKERNEL_TEST_VALUE"), 1);
    // The boot's way: a zeroed buffer of 1024 units, the length set to 1024.
    char16_t buffer[1024] = {};
    uint64_t length = 1024;
    EXPECT_EQ(get(u"OSENV.DEVKERNEL_TEST_VALUE", ZR_OPTION_TEXT, buffer, &length), ZR_OK);
    // The value is five UTF-16 units, so 5 × 2 = 10 bytes; the count leaves out the terminator,
    // which the zeroed buffer supplies.
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(std::u16string(buffer), u"h\u00e9llo");

    char16_t small[4];
    length = sizeof small;
    // Four units make 8 bytes, fewer than the 10 needed, so the call asks for a retry and still
    // reports the full 10.
    EXPECT_EQ(get(u"OSENV.DEVKERNEL_TEST_VALUE", ZR_OPTION_TEXT, small, &length), ZR_RETRY_LARGER);
    EXPECT_EQ(length, 10u);

    unsetenv("DEVKERNEL_TEST_VALUE");
    EXPECT_EQ(exists(u"OSENV.DEVKERNEL_TEST_VALUE"), 0);
    length = 1024;
    // Once the variable is gone the name no longer resolves, so reading it fails.
    EXPECT_NE(get(u"OSENV.DEVKERNEL_TEST_VALUE", ZR_OPTION_TEXT, buffer, &length), ZR_OK);
    // The prefix alone names no variable and so no option.
    EXPECT_EQ(exists(u"OSENV."), 0);
}

TEST_F(DevkernelOptions, EnvironmentIsNotWrittenThroughOptions) {
    unsetenv("DEVKERNEL_TEST_SET");
    const char16_t value[] = u"x";
    // The 2 bytes are the single unit of "x" without its terminator; the write is refused and the
    // environment stays untouched.
    EXPECT_NE(set(u"OSENV.DEVKERNEL_TEST_SET", ZR_OPTION_TEXT, value, 2), ZR_OK);
    EXPECT_EQ(std::getenv("DEVKERNEL_TEST_SET"), nullptr);
}

TEST_F(DevkernelOptions, TableOptionsKeepTheirKindAndBytes) {
    EXPECT_EQ(exists(u"devkernel.test.text"), 0);
    const char16_t text[] = u"value";
    // Ten bytes are the five units of "value"; no terminator is passed.
    EXPECT_EQ(set(u"devkernel.test.text", ZR_OPTION_TEXT, text, 10), ZR_OK);
    EXPECT_EQ(exists(u"devkernel.test.text"), 1);
    char16_t read[8];
    // Filling with 0xFF first means the check on read[5] only passes if the kernel writes the
    // terminator itself.
    std::memset(read, 0xFF, sizeof read);
    uint64_t length = sizeof read;
    EXPECT_EQ(get(u"devkernel.test.text", ZR_OPTION_TEXT, read, &length), ZR_OK);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(std::u16string(read, 5), u"value");
    EXPECT_EQ(read[5], u'\0');
    length = sizeof read;
    // Reading a table option under a kind other than the one it was stored with fails.
    EXPECT_NE(get(u"devkernel.test.text", ZR_OPTION_BINARY, read, &length), ZR_OK);

    int64_t number = -12345;
    EXPECT_EQ(set(u"devkernel.test.binary", ZR_OPTION_BINARY, &number, sizeof number), ZR_OK);
    int64_t back = 0;
    length = sizeof back;
    EXPECT_EQ(get(u"devkernel.test.binary", ZR_OPTION_BINARY, &back, &length), ZR_OK);
    EXPECT_EQ(back, number);
    EXPECT_EQ(length, sizeof number);

    // Three bytes are not a whole number of UTF-16 units, so a text value of that length is
    // refused.
    EXPECT_NE(set(u"devkernel.test.odd", ZR_OPTION_TEXT, text, 3), ZR_OK);
    // Kind 9 is neither text nor binary and is refused.
    EXPECT_NE(set(u"devkernel.test.kind", 9, text, 2), ZR_OK);
    length = sizeof read;
    EXPECT_NE(get(u"devkernel.test.missing", ZR_OPTION_TEXT, read, &length), ZR_OK);
}

// The formatter's pattern: save the session encoding, set it to UTF-8 (20),
// restore what was saved.
TEST_F(DevkernelOptions, SessionEncodingSavesSetsAndRestores) {
    const std::u16string_view name = u"ZRNLS.GEF_SESSION_CEI";
    EXPECT_EQ(exists(name), 1);
    uint64_t saved = 0;
    uint64_t savedLength = sizeof saved;
    ASSERT_EQ(get(name, ZR_OPTION_BINARY, &saved, &savedLength), ZR_OK);
    // Only 4 bytes come back although 8 were offered; saved started at zero, so on a little-endian
    // host the cast reads exactly those 4 bytes.
    EXPECT_EQ(savedLength, 4u);
    EXPECT_EQ(static_cast<int32_t>(saved), ZR_ENCODING_UTF8);
    int32_t other = 1252;
    EXPECT_EQ(set(name, ZR_OPTION_BINARY, &other, 4), ZR_OK);
    int32_t now = 0;
    uint64_t nowLength = 4;
    EXPECT_EQ(get(name, ZR_OPTION_BINARY, &now, &nowLength), ZR_OK);
    EXPECT_EQ(now, 1252);
    // savedLength is 4 here, so only the first four bytes of saved are written back.
    EXPECT_EQ(set(name, ZR_OPTION_BINARY, &saved, savedLength), ZR_OK);
    nowLength = 4;
    get(name, ZR_OPTION_BINARY, &now, &nowLength);
    EXPECT_EQ(now, ZR_ENCODING_UTF8);
}
