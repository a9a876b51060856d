// Kernel messages formatted into a caller's narrow buffer, and small texts
// through the kernel's wide formatter.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "kernel/bridge/bridge_messages.h"
#include "stand_in_kernel.h"

namespace {

constexpr uint32_t kCode = 0x89fff80a;
// The size every client object passes with its 200-byte last-error buffer.
constexpr uint64_t kLastErrorSize = 199;

class MessageFormatTest : public testing::Test {
protected:
    // Formats into a 200-byte buffer as the client layer does, storing the
    // NUL itself.
    ZRStatus format(uint32_t code, ...) {
        // Filling with 'Z' shows which bytes the formatter wrote, and that it wrote no terminator.
        std::memset(buffer_, 'Z', sizeof buffer_);
        va_list arguments;
        va_start(arguments, code);
        const ZRStatus status = formatKernelMessageV(journal_, code, buffer_, kLastErrorSize, &length_, arguments);
        va_end(arguments);
        return status;
    }
    std::string text() const { return std::string(buffer_, length_); }

    KernelGlobals globals_;
    StandInKernel kernel_;
    StandInJournal* journal_ = kernel_.newJournal();
    char buffer_[200];
    // Starts at 99 so a test can tell that a failure reset it to 0.
    uint64_t length_ = 99;
};

TEST_F(MessageFormatTest, AShortMessageFitsOnTheStack) {
    kernel_.messages[kCode] = u"Could not connect to %s";
    EXPECT_EQ(format(kCode, "qor.example"), ZR_OK);
    EXPECT_EQ(text(), "Could not connect to qor.example");
    EXPECT_EQ(buffer_[length_], 'Z');   // no NUL of its own
    // A message that fits is formatted in one attempt at capacity 199, using no scratch memory.
    EXPECT_EQ(kernel_.messageCapacities, std::vector<uint64_t>{199});
    EXPECT_EQ(kernel_.scratchTakes, 0);
}

// The 99 two-byte characters make 198 bytes. A 100th would need bytes 198 and 199, past the 199
// allowed, so the cut falls there and ZR_OUTPUT_FULL is returned.
TEST_F(MessageFormatTest, ANarrowFormLongerThanTheBufferIsCutAndStillShown) {
    // 150 units fit the work buffer; their 300 bytes do not fit 199.
    kernel_.messages[kCode] = std::u16string(150, u'\u00e9');
    EXPECT_EQ(format(kCode), ZR_OUTPUT_FULL);
    EXPECT_EQ(length_, 198u);
    EXPECT_EQ(text(), [] {
        std::string e;
        for (int i = 0; i < 99; ++i) e += "\xC3\xA9";
        return e;
    }());
    EXPECT_EQ(kernel_.scratchTakes, 0);
}

// 250 units exceed 199, so a second attempt at capacity 250 is made in a 500-byte scratch block,
// two bytes for each unit, which is freed afterwards.
TEST_F(MessageFormatTest, AMessageLongerThanTheBufferTakesTheScratchPool) {
    kernel_.messages[kCode] = std::u16string(250, u'a');
    EXPECT_EQ(format(kCode), ZR_OUTPUT_FULL);
    EXPECT_EQ(text(), std::string(199, 'a'));
    EXPECT_EQ(kernel_.messageCapacities, (std::vector<uint64_t>{199, 250}));
    EXPECT_EQ(kernel_.scratchTakes, 1);
    EXPECT_EQ(kernel_.scratchReleases, 1);
    EXPECT_EQ(kernel_.scratch.sizes, std::vector<uint64_t>{500});
    EXPECT_EQ(kernel_.scratch.flags, std::vector<uint32_t>{0});
    EXPECT_EQ(kernel_.scratch.liveBlocks(), 0u);
}

// Two attempts are made, and the second still finds the %s argument, so the argument list is read
// afresh for each attempt.
TEST_F(MessageFormatTest, EveryAttemptReadsTheArgumentsAfresh) {
    kernel_.messages[kCode] = u"Cannot open %s";
    const std::string name = "/data/" + std::string(300, 'f');
    EXPECT_EQ(format(kCode, name.c_str()), ZR_OUTPUT_FULL);
    EXPECT_EQ(text(), ("Cannot open " + name).substr(0, 199));
    EXPECT_EQ(kernel_.messageCapacities.size(), 2u);
}

// Latin-1 narrowing keeps é as the single byte 0xE9 and turns the snowman into '?', returning
// ZR_CONVERSION_LOSS.
TEST_F(MessageFormatTest, CharactersTheNarrowEncodingCannotHoldKeepTheRestOfTheText) {
    kernel_.narrow.latin1 = true;
    kernel_.messages[kCode] = u"Could not open %s";
    EXPECT_EQ(format(kCode, "caf\u00e9 \u2603"), ZR_CONVERSION_LOSS);
    EXPECT_EQ(text(), "Could not open caf\xe9 ?");

    // Cut where the buffer ends as well: the cut counts.
    kernel_.messages[kCode] = u"\u2603" + std::u16string(250, u'a');
    // When the text is also cut, the status is ZR_OUTPUT_FULL rather than ZR_CONVERSION_LOSS.
    EXPECT_EQ(format(kCode), ZR_OUTPUT_FULL);
    EXPECT_EQ(text(), "?" + std::string(198, 'a'));

    char key[32];
    uint64_t length = 0;
    EXPECT_EQ(formatWideToBuffer(nullptr, u"%s%s%s", 0, key, sizeof key, &length, "k", ".", "\u2603"),
              ZR_CONVERSION_LOSS);
    EXPECT_EQ(std::string(key), "k.?");
    EXPECT_EQ(length, 3u);
}

// The stubborn kernel never reports enough room. After four attempts at 199, ZR_RETRY_LARGER is
// returned with length 0 and the buffer untouched.
TEST_F(MessageFormatTest, AKernelThatNeverHasRoomEnoughIsAskedFourTimes) {
    kernel_.messages[kCode] = u"text";
    kernel_.stubborn = true;
    EXPECT_EQ(format(kCode), ZR_RETRY_LARGER);
    EXPECT_EQ(length_, 0u);
    EXPECT_EQ(kernel_.messageCapacities, (std::vector<uint64_t>(4, 199)));
    EXPECT_EQ(buffer_[0], 'Z');
}

// The kernel's own status for a code without a text is passed through unchanged.
TEST_F(MessageFormatTest, ACodeWithoutATextGivesTheKernelsStatusAndNoText) {
    EXPECT_EQ(format(0x89ffffee), StandInKernel::kUnknownCode);
    EXPECT_EQ(length_, 0u);
    EXPECT_EQ(buffer_[0], 'Z');
}

// Either a missing scratch pool or a failing scratch allocation gives ZR_NO_MEMORY. Every scratch
// take is still matched by a release.
TEST_F(MessageFormatTest, WithoutTheScratchPoolThereIsNoMemory) {
    kernel_.messages[kCode] = std::u16string(250, u'a');
    kernel_.noScratchPool = true;
    EXPECT_EQ(format(kCode), ZR_NO_MEMORY);
    EXPECT_EQ(length_, 0u);

    kernel_.noScratchPool = false;
    kernel_.scratch.failAllocations = true;
    EXPECT_EQ(format(kCode), ZR_NO_MEMORY);
    EXPECT_EQ(kernel_.scratchReleases, kernel_.scratchTakes);
}

// A 2000-byte buffer takes a 4000-byte scratch block at once, and one attempt at capacity 2000
// suffices.
TEST_F(MessageFormatTest, ALargeBufferIsFormattedInScratchMemoryFromTheStart) {
    kernel_.messages[kCode] = u"short";
    char large[2000];
    uint64_t length = 0;
    EXPECT_EQ(formatKernelMessage(journal_, kCode, large, sizeof large, &length), ZR_OK);
    EXPECT_EQ(std::string(large, length), "short");
    EXPECT_EQ(kernel_.scratch.sizes, std::vector<uint64_t>{4000});
    EXPECT_EQ(kernel_.messageCapacities, std::vector<uint64_t>{2000});
}

TEST_F(MessageFormatTest, WithoutAKernelNothingIsFormatted) {
    ZRHndl* installed = kernelTable;
    kernelTable = nullptr;
    EXPECT_EQ(format(kCode), ZR_NO_SERVICE);
    EXPECT_EQ(length_, 0u);
    kernelTable = installed;
}

// --- the wide formatter ----------------------------------------------------

struct NumberCase {
    const char* name;
    long long value;
    uint64_t capacity;
    ZRStatus status;
    std::string text;
};

class NumberTextTest : public MessageFormatTest, public testing::WithParamInterface<NumberCase> {};

// The capacity counts the NUL. LLONG_MIN needs 20 characters plus 1, and "1234" plus NUL fills 5.
// The byte at the capacity is never touched.
TEST_P(NumberTextTest, FitsTheCapacityWithItsNul) {
    const NumberCase& c = GetParam();
    std::vector<char> number(c.capacity + 1, 'Z');
    uint64_t length = 99;
    EXPECT_EQ(formatWideToBuffer(nullptr, u"%lld", 0, number.data(), c.capacity, &length, c.value), c.status);
    EXPECT_EQ(length, c.text.size());
    EXPECT_EQ(std::string(number.data()), c.text);
    EXPECT_EQ(number[c.capacity], 'Z');   // nothing past the capacity
    ASSERT_FALSE(kernel_.wideCapacities.empty());
    EXPECT_EQ(kernel_.wideCapacities[0], c.capacity);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberTextTest,
    testing::Values(NumberCase{"smallest", LLONG_MIN, 21, ZR_OK, "-9223372036854775808"},
                    NumberCase{"largest", LLONG_MAX, 21, ZR_OK, "9223372036854775807"},
                    NumberCase{"zero", 0, 21, ZR_OK, "0"},
                    NumberCase{"too_long", 1234567, 5, ZR_OUTPUT_FULL, "1234"}),
    [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

TEST_F(MessageFormatTest, TheWideFormatterWorksThroughTheLocalesKernel) {
    char text[32];
    uint64_t length = 0;
    ZRHndl* installed = kernelTable;
    // With the global table cleared, a successful call proves the locale's own kernel was used.
    kernelTable = nullptr;   // the locale's own table must be the one used
    EXPECT_EQ(formatWideToBuffer(&kernel_.defaultLocale, u"%s%s%s[%d]", 0, text, sizeof text, &length, "a", ".",
                                 "b", 3),
              ZR_OK);
    kernelTable = installed;
    EXPECT_EQ(std::string(text), "a.b[3]");
    EXPECT_EQ(kernel_.wideLocales, std::vector<ZRLocale*>{&kernel_.defaultLocale});
}

// 100 'w's do not fit 64, so a second attempt at 100 runs in scratch memory. The text is then cut
// to 63 characters plus the NUL, and the scratch block is freed.
TEST_F(MessageFormatTest, AWideTextLongerThanTheStackCapacityIsRetriedInScratchMemory) {
    char text[64];
    uint64_t length = 0;
    const std::string word(100, 'w');
    EXPECT_EQ(formatWideToBuffer(nullptr, u"%s", 0, text, sizeof text, &length, word.c_str()), ZR_OUTPUT_FULL);
    EXPECT_EQ(std::string(text), std::string(63, 'w'));
    EXPECT_EQ(kernel_.wideCapacities, (std::vector<uint64_t>{64, 100}));
    EXPECT_EQ(kernel_.scratch.liveBlocks(), 0u);
}

}  // namespace
