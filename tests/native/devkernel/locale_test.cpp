// Number parsing and writing of the locales.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel_loader.h"

using namespace devkernel_test;

namespace {

// Each test works on the default locale from the NLS service and releases it in TearDown.
class DevkernelLocale : public testing::Test {
protected:
    void SetUp() override {
        ZRHndl* table = bootKernel();
        locale = table->nls->getDefaultLocale(table->nls);
        ASSERT_NE(locale, nullptr);
    }
    void TearDown() override { locale->release(locale); }
    ZRLocale* locale = nullptr;
};

}  // namespace

TEST_F(DevkernelLocale, ParseInt32ReadsTheLeadingNumber) {
    // `consumed` counts units read, including leading space: " 3" gives 2. A lone "-" fails.
    // 2147483648 fails instead of wrapping, while -2147483648 fits.
    struct Case {
        std::u16string text;
        bool ok;
        int32_t value;
        uint64_t consumed;
    } cases[] = {
        {u"12.", true, 12, 2},
        {u"7", true, 7, 1},
        {u"-5x", true, -5, 2},
        {u" 3", true, 3, 2},
        {u".", false, 0, 0},
        {u"", false, 0, 0},
        {u"-", false, 0, 0},
        {u"2147483647", true, 2147483647, 10},
        {u"-2147483648", true, -2147483647 - 1, 11},
        {u"2147483648", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Both outputs start at 99, so each case proves they are written: set to 0 on failure and
        // to the result on success.
        int32_t value = 99;
        uint64_t consumed = 99;
        ZRStatus status = locale->parseInt32(locale, c.text.data(), c.text.size(), 0, &value, &consumed);
        EXPECT_EQ(status == ZR_OK, c.ok) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(consumed, c.consumed);
    }
}

TEST_F(DevkernelLocale, StrictParseInt32TakesOnlyAWholeNumber) {
    int32_t value = 0;
    uint64_t consumed = 0;
    EXPECT_EQ(locale->parseInt32Strict(locale, u"42", 2, 0, &value, &consumed), ZR_OK);
    EXPECT_EQ(value, 42);
    // The strict parse fails when anything follows the digits, even though the plain parse would
    // read 42 from the same text.
    EXPECT_NE(locale->parseInt32Strict(locale, u"42.", 3, 0, &value, &consumed), ZR_OK);
}

TEST_F(DevkernelLocale, ParseInt64WholeTextMustBeANumber) {
    // With ZR_PARSE_WHOLE_TEXT, surrounding spaces are accepted and `end` stops after the digits
    // (" 42 " ends at 3), but trailing letters fail. Without the flag, "12abc" yields 12 with
    // `end` after "12". On failure, `end` is the start of the text.
    struct Case {
        const char* text;
        uint32_t flags;
        bool ok;
        int64_t value;
        size_t end;
    } cases[] = {
        {"123", ZR_PARSE_WHOLE_TEXT, true, 123, 3},
        {" 42 ", ZR_PARSE_WHOLE_TEXT, true, 42, 3},
        {"-9223372036854775808", ZR_PARSE_WHOLE_TEXT, true, INT64_MIN, 20},
        {"9223372036854775807", ZR_PARSE_WHOLE_TEXT, true, INT64_MAX, 19},
        {"9223372036854775808", ZR_PARSE_WHOLE_TEXT, false, 0, 0},
        {"12abc", ZR_PARSE_WHOLE_TEXT, false, 0, 0},
        {"", ZR_PARSE_WHOLE_TEXT, false, 0, 0},
        {"abc", ZR_PARSE_WHOLE_TEXT, false, 0, 0},
        {"12abc", 0, true, 12, 2},
    };
    for (const Case& c : cases) {
        int64_t value = 99;
        const char* end = nullptr;
        ZRStatus status = locale->parseInt64(locale, c.text, std::strlen(c.text), c.flags, &value, &end);
        EXPECT_EQ(status == ZR_OK, c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(end, c.text + c.end) << c.text;
    }
    // The length counts: digits beyond it are not read.
    int64_t value = 0;
    // A length of 2 limits the text to "12", and a null end pointer is accepted.
    EXPECT_EQ(locale->parseInt64(locale, "12345", 2, ZR_PARSE_WHOLE_TEXT, &value, nullptr), ZR_OK);
    EXPECT_EQ(value, 12);
}

TEST_F(DevkernelLocale, ParseNumberReportsTheBytesTaken) {
    int64_t value = 0;
    uint64_t consumed = 0;
    // A length of 2 covers only "17", so ']' is never seen. On failure, `consumed` is set to 0.
    EXPECT_EQ(locale->parseNumber(locale, "17]", 2, 0, &value, &consumed), ZR_OK);
    EXPECT_EQ(value, 17);
    EXPECT_EQ(consumed, 2u);
    EXPECT_NE(locale->parseNumber(locale, "x]", 1, 0, &value, &consumed), ZR_OK);
    EXPECT_EQ(consumed, 0u);
}

TEST_F(DevkernelLocale, FormatNumberWritesIntoTheField) {
    struct Case {
        int64_t value;
        int32_t minDigits;
        int32_t leftAlign;
        uint64_t capacity;
        ZRStatus status;
        // The expected field shows the rules. minDigits pads with zeros after the sign (-7 with 3
        // gives "-007"). leftAlign 0 right-aligns with spaces across the whole capacity. A value
        // or a minDigits too large for the capacity fails and leaves the field untouched.
        // INT64_MIN fills exactly 20 units with no terminator.
        std::string field;   // the whole field afterwards, '#' where nothing was written
    } cases[] = {
        {41, 1, 1, 4, ZR_OK, "41##"},
        {-7, 3, 1, 5, ZR_OK, "-007#"},
        {5, 1, 0, 4, ZR_OK, "   5"},
        {12345, 1, 1, 4, ZR_OUTPUT_FULL, "####"},
        {1, 9, 1, 4, ZR_OUTPUT_FULL, "####"},
        {INT64_MIN, 1, 1, 20, ZR_OK, "-9223372036854775808"},
    };
    for (const Case& c : cases) {
        std::string field(c.capacity, '#');
        uint64_t written = 99;
        ZRStatus status = locale->formatNumber(locale, c.value, c.minDigits, c.leftAlign, 0, field.data(),
                                               c.capacity, &written);
        EXPECT_EQ(status, c.status) << c.value;
        EXPECT_EQ(field, c.field) << c.value;
        // On success, `written` is the count of units before the trailing '#' run, for example 2
        // for "41##" and 4 for "   5". On failure it is 0.
        EXPECT_EQ(written, c.status == ZR_OK ? c.field.find_last_not_of('#') + 1 : 0u) << c.value;
    }
}
