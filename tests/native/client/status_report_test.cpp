// Typed status reporting: what the compile-time check reads of a format, and
// the texts the development kernel makes of typed codes, 64-bit numbers
// shown whole.  That a code's wrong arguments do not build is shown by the
// compile checks beside this file (status_misuse.cpp).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "client/src/object_internal.h"
#include "kernel/format_arguments.h"
#include "kernel/kernel_table.h"
#include "kernel_loader.h"

namespace {

using zrformat::Argument;

std::vector<Argument> read(const char16_t* format) {
    const zrformat::Arguments arguments = zrformat::argumentsOf(format);
    return {arguments.read, arguments.read + arguments.count};
}

TEST(StatusFormatArguments, ReadsWhatTheKernelsFormatterReads) {
    const struct {
        const char16_t* format;
        std::vector<Argument> expected;
    } cases[] = {
        {u"Index %lld is outside the range %lld to %lld.", {Argument::integer64, Argument::integer64, Argument::integer64}},
        {u"%d %i %ld %zd %jd %td %hd %hhd", {Argument::integer, Argument::integer, Argument::integer64,
                                            Argument::integer64, Argument::integer64, Argument::integer64,
                                            Argument::integer, Argument::integer}},
        {u"%u %08x %llX %o %c", {Argument::unsignedInteger, Argument::unsignedInteger, Argument::unsignedInteger64,
                                 Argument::unsignedInteger, Argument::integer}},
        {u"%hs %Us %s %ls", {Argument::narrowText, Argument::narrowText, Argument::wideText, Argument::wideText}},
        // Each * reads an int before the argument it bounds.
        {u"\"%.*hs\" %*d %-*.*f", {Argument::integer, Argument::narrowText, Argument::integer, Argument::integer,
                                  Argument::integer, Argument::integer, Argument::real}},
        {u"%+ #0-12.3e %g %p", {Argument::real, Argument::real, Argument::pointer}},
        // What the formatter copies as it stands reads nothing.
        {u"100%% %n %y %", {}},
        {u"%5", {}},
        {u"no directive", {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(read(cases[i].format), cases[i].expected) << "case " << i;
    }
    EXPECT_FALSE(zrformat::argumentsOf(u"%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d").overflow);
    EXPECT_TRUE(zrformat::argumentsOf(u"%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d").overflow);
}

// Objects with a journal of the development kernel, as a client function
// makes them.
class StatusReport : public testing::Test {
protected:
    void SetUp() override {
        kernel_ = devkernel_test::bootKernel();
        saved_ = kernelTable;
        kernelTable = kernel_;
        ZRJournalDescriptor descriptor{};
        object_.locale = descriptor.locale = kernel_->nls->getDefaultLocale(kernel_->nls);
        object_.journal = kernel_->createJournal(kernel_, &descriptor, nullptr, "status report");
    }
    void TearDown() override {
        object_.journal->release(object_.journal);
        if (object_.locale != nullptr) object_.locale->release(object_.locale);
        kernelTable = saved_;
    }
    std::string text() const { return object_.errorText; }

    ZRHndl* kernel_ = nullptr;
    ZRHndl* saved_ = nullptr;
    QORError object_{};
};

TEST_F(StatusReport, SixtyFourBitNumbersShowWhole) {
    qorclient::reportStatus(&object_, QOR_E_INDEX, int64_t{1} << 40, 0, int64_t{12});
    EXPECT_EQ(text(), "Index 1099511627776 is outside the range 0 to 12.");
    qorclient::reportStatus(&object_, QOR_E_INDEX, INT64_MIN, 0, INT64_MAX);
    EXPECT_EQ(text(), "Index -9223372036854775808 is outside the range 0 to 9223372036854775807.");
    qorclient::reportStatus(&object_, QOR_E_ITEM_INDEX, int64_t{-1}, 0, (int64_t{1} << 40) - 1);
    EXPECT_EQ(text(), "Column -1 has no item in the range 0 to 1099511627775.");
    qorclient::reportStatus(&object_, QOR_E_CONNECT, "db.example.com", int64_t{1} << 33);
    EXPECT_EQ(text(), "Could not connect to db.example.com on port 8589934592.");
}

TEST_F(StatusReport, ThirtyTwoBitArgumentsTextsAndBareCodes) {
    qorclient::reportStatus(&object_, QOR_E_COLUMN_ATTRIBUTE_TYPE_CODE, "price", INT32_MIN);
    EXPECT_EQ(text(), "An attribute of column price has the unknown type -2147483648.");
    qorclient::reportStatus(&object_, QOR_E_UNKNOWN_FORMAT, 4, "BEST12.");
    EXPECT_EQ(text(), "Unknown format \"BEST\".");
    qorclient::reportStatus(&object_, QOR_E_NOT_CONNECTED);
    EXPECT_EQ(text(), "The connection is not connected.");
    // A status known only at run time: a kernel code passed through.
    const uint32_t passedThrough = ZR_NO_MEMORY;
    qorclient::reportStatus(&object_, passedThrough);
    EXPECT_EQ(text(), "Out of memory.");
}

// A text longer than the 199 bytes the last-error field holds is cut to
// whole characters within them, the terminator in the 200th byte at most,
// and nothing after the field is touched: a text formatted from a code, and
// a server's text copied as it stands.
TEST_F(StatusReport, ALongTextIsCutWithinTheFieldAndNothingPastItIsWritten) {
    const std::string prefix = "Could not open the file ";   // the code's text is prefix, name, "."
    constexpr size_t kGuardStart = offsetof(QORObjectHeader, errorText) + QOR_ERROR_TEXT_BYTES;
    constexpr size_t kGuardEnd = offsetof(QORObjectHeader, locale);
    static_assert(kGuardEnd > kGuardStart);
    const std::string e2 = "\xC3\xA9", e4 = "\xF0\x9F\x98\x80";
    // A name of `a`s that puts the text's next byte at `at`.
    auto upTo = [&](size_t at) { return std::string(at - prefix.size(), 'a'); };
    const struct {
        std::string name;
        size_t kept;   // the bytes of the text that stay
    } cases[] = {
        {upTo(197), 198},
        {upTo(198), 199},
        {upTo(199), 199},
        {upTo(5000), 199},   // formatted in scratch memory
        // A character that would end past the 199th byte is left out whole.
        {upTo(197) + e2, 199},
        {upTo(198) + e2, 198},
        {upTo(195) + e4, 199},
        {upTo(196) + e4, 196},
        {upTo(197) + e4, 197},
        {upTo(198) + e4, 198},
    };
    auto* bytes = reinterpret_cast<unsigned char*>(static_cast<QORObjectHeader*>(&object_));
    auto guarded = [&](auto write) {
        std::memset(object_.errorText, 'Z', QOR_ERROR_TEXT_BYTES);
        std::memset(bytes + kGuardStart, 0xA5, kGuardEnd - kGuardStart);
        write();
        size_t untouched = kGuardStart;
        while (untouched < kGuardEnd && bytes[untouched] == 0xA5) ++untouched;
        object_.soptions = nullptr;
        return untouched == kGuardEnd;
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string whole = prefix + cases[i].name + ".";
        const std::string kept = whole.substr(0, cases[i].kept);
        ASSERT_TRUE(guarded([&] { qorclient::reportStatus(&object_, QOR_E_UPLOAD_OPEN, cases[i].name.c_str()); }))
            << "case " << i << ": reportStatus wrote past the field";
        EXPECT_EQ(text(), kept) << "case " << i;
        EXPECT_EQ(object_.errorText[cases[i].kept], '\0') << "case " << i;
        ASSERT_TRUE(guarded([&] { qorclient::copyErrorText(&object_, whole.c_str()); }))
            << "case " << i << ": copyErrorText wrote past the field";
        EXPECT_EQ(text(), kept) << "case " << i;
        EXPECT_EQ(object_.errorText[cases[i].kept], '\0') << "case " << i;
    }
    // Without a text, or with an empty one, the field is empty.
    ASSERT_TRUE(guarded([&] { qorclient::copyErrorText(&object_, nullptr); }));
    EXPECT_EQ(text(), "");
    ASSERT_TRUE(guarded([&] { qorclient::copyErrorText(&object_, ""); }));
    EXPECT_EQ(text(), "");
}

}  // namespace
