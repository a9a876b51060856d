// The password service "zrhasmet": the encoded form of a password.
#include <gtest/gtest.h>

#include <string>

#include "kernel_loader.h"

using namespace devkernel_test;

namespace {

// One known-answer case: name labels the generated test, password is the input, and encoded is the
// whole expected text, prefix included.
struct KnownAnswer {
    const char* name;
    std::string password;
    const char* encoded;   // computed with Python's hashlib and base64
};

class PasswordService : public testing::TestWithParam<KnownAnswer> {
protected:
    void SetUp() override {
        kernel = bootKernel();
        // The extension name is passed with its length of 8 UTF-16 units.
        service = reinterpret_cast<ZRHasmet*>(kernel->loadExtension(kernel, u"zrhasmet", 8, nullptr));
        ASSERT_NE(service, nullptr);
    }
    void TearDown() override { service->release(service); }
    ZRHndl* kernel = nullptr;
    ZRHasmet* service = nullptr;
};

}  // namespace

// With the 11-byte prefix, 44 bytes of password make 55 bytes of input, which still fits one
// 64-byte SHA-256 block with its padding byte and 8-byte length; 45 bytes make 56 and need a
// second block, and 100 bytes make 111, which fit in two.
TEST_P(PasswordService, EncodesIntoTheKiv002Form) {
    const std::string& password = GetParam().password;
    char* encoded = nullptr;
    uint64_t length = 0;
    ASSERT_EQ(service->encodePassword(service, password.data(), password.size(), &encoded, &length,
                                      ZRHASMET_MODE_ENCODE, nullptr),
              ZR_OK);
    ASSERT_NE(encoded, nullptr);
    EXPECT_EQ(std::string(encoded, length), GetParam().encoded);
    // The service puts a NUL one byte past length, so the text can also be read as a C string.
    EXPECT_EQ(encoded[length], '\0');
    // The caller may overwrite the text before it gives it back.
    std::fill(encoded, encoded + length, ' ');
    // The buffer is kernel memory and goes back through freeMemory, not the service.
    kernel->freeMemory(encoded);
}

// The lengths around 55 and 56 bytes of hashed input (with the 11-byte
// prefix) are where SHA-256 needs one padding block more.
INSTANTIATE_TEST_SUITE_P(
    Passwords, PasswordService,
    testing::Values(KnownAnswer{"TestUser", "pw-for-tests-only", "{KIV002}F6Gfw1YZeqm3L/HuCPwVSACMHYDVDuJVEWbk1ImvWPs="},
                    KnownAnswer{"Empty", "", "{KIV002}nQ4UMysYpzgsCWLamnaEazGGRa12Ih8FFL2MAztm4Bw="},
                    KnownAnswer{"Utf8", "p\xc3\xa4ssw\xc3\xb6rd", "{KIV002}mTrhTNRsV2TmF31aukXJZk2EoCS1vb6MXsQxuKBTryo="},
                    KnownAnswer{"OneBlock", std::string(44, 'y'), "{KIV002}y11zy9cww96qJEFcvVIeeVyGG7Y3sb6qTR9SkROJFPs="},
                    KnownAnswer{"PaddingBlock", std::string(45, 'y'), "{KIV002}Z+n5N5XxQv+0meHEz/L44gaiiILRFExrxOIfcDNgJ3U="},
                    KnownAnswer{"TwoBlocks", std::string(100, 'x'), "{KIV002}/ixDEz7jTHw+0nPCHlqpyhS8YZLxLty9lVFOifAqHmc="}),
    [](const testing::TestParamInfo<KnownAnswer>& info) { return info.param.name; });

TEST(PasswordServiceUse, OnlyTheEncodingModeIsServed) {
    ZRHndl* kernel = bootKernel();
    auto* service = reinterpret_cast<ZRHasmet*>(kernel->loadExtension(kernel, u"zrhasmet", 8, nullptr));
    ASSERT_NE(service, nullptr);
    // A non-null starting value shows that the refusing call writes null back.
    char* encoded = reinterpret_cast<char*>(1);
    uint64_t length = 0;
    // Mode 1 is refused, and no buffer is handed out.
    EXPECT_NE(service->encodePassword(service, "pw", 2, &encoded, &length, 1, nullptr), ZR_OK);
    EXPECT_EQ(encoded, nullptr);
    service->release(service);
}
