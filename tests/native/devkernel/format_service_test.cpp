// "zroxab": the tagged object, the lookup of format names and what a format
// object writes into its caller's buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "kernel_loader.h"

using namespace devkernel_test;

namespace {

// Each test loads "zroxab" after a boot. The extension object is also read as a ZROxabTagged to
// reach its operations.
class FormatService : public testing::Test {
protected:
    void SetUp() override {
        table_ = bootKernel();
        service_ = table_->loadExtension(table_, u"zroxab", 6, nullptr);
        ASSERT_NE(service_, nullptr);
    }
    void TearDown() override {
        if (service_ != nullptr) service_->release(service_);
    }

    ZROxabFormat* find(std::u16string_view name) {
        auto* tagged = reinterpret_cast<ZROxabTagged*>(service_);
        // ZROXAB_LOOKUP asks for an existing format; a name that is not known gives null.
        return tagged->operations->findFormat(service_, name.data(), name.size(), nullptr, ZROXAB_LOOKUP, nullptr);
    }

    // The text the named format writes, or "<status>" when it refuses.
    std::string write(std::u16string_view name, double value, uint32_t width, uint32_t decimals,
                      uint32_t capacity = 100) {
        ZROxabFormat* format = find(name);
        if (format == nullptr) return "<unknown>";
        char16_t output[100];
        // Filling with '#' makes any unit written past the reported length show up.
        std::fill(std::begin(output), std::end(output), u'#');
        format->width = width;
        format->decimals = decimals;
        format->value = &value;
        format->valueSize = sizeof value;
        format->output = output;
        format->outputCapacity = capacity;
        // 12345 only has to be overwritten; the check below needs the result to be within the
        // capacity.
        format->outputLength = 12345;
        if (format->format(format, nullptr) != ZR_OK) return "<refused>";
        EXPECT_LE(format->outputLength, capacity);
        // Nothing is written past the units it reports.
        if (format->outputLength < 100) {
            EXPECT_EQ(output[format->outputLength], u'#');
        }
        // Narrowing each unit to char is enough for the ASCII text these cases expect.
        return std::string(output, output + format->outputLength);
    }

    ZRHndl* table_ = nullptr;
    ZRExtension* service_ = nullptr;
};

TEST_F(FormatService, ObjectCarriesTheTagAndItsOperations) {
    auto* tagged = reinterpret_cast<ZROxabTagged*>(service_);
    EXPECT_EQ(std::memcmp(tagged->tag, u"ZRFM", sizeof tagged->tag), 0);
    ASSERT_NE(tagged->operations, nullptr);
    // Lookup ignores case and gives back the same object, so values set through one call stay
    // until the next write sets them.
    EXPECT_EQ(find(u"BEST"), find(u"best"));   // one object per format, kept by the service
    EXPECT_NE(find(u"BEST"), find(u"F"));
}

TEST_F(FormatService, UnknownNamesGiveNull) {
    // An empty name, a prefix, a name with extra letters, an unknown name and a name with a
    // trailing digit all give null.
    for (std::u16string_view name : {u"", u"BES", u"BESTX", u"ABC", u"F1", u"$$"}) {
        EXPECT_EQ(find(name), nullptr) << std::string(name.begin(), name.end());
    }
}

TEST_F(FormatService, FormatsRightAlignInTheirWidth) {
    struct Case {
        std::u16string_view name;
        double value;
        uint32_t width, decimals;
        const char* expected;
    } cases[] = {
        {u"BEST", 3.5, 8, 0, "     3.5"},
        {u"BEST", 1.0 / 3, 12, 0, "0.3333333333"},
        {u"BEST", -0.00000000001, 6, 0, "-1E-11"},
        {u"BEST", 1e-30, 3, 0, "***"},
        {u"BEST", 123456789, 8, 0, "1.23E+08"},
        {u"BEST", -1e-20, 12, 0, "      -1E-20"},
        {u"F", 2.345, 6, 2, "  2.35"},
        {u"F", -0.001, 5, 2, " 0.00"},        // no sign on a value that rounds to zero
        {u"F", 123456.5, 5, 1, "1E+05"},      // too wide for the field: the best fit
        {u"COMMA", -1234567.5, 12, 1, "-1,234,567.5"},
        {u"COMMA", 999, 5, 0, "  999"},
        {u"E", 12346, 9, 0, "1.235E+04"},
        {u"$", 42, 4, 0, "  42"},
        {u"BEST", NAN, 3, 0, "  ."},
        {u"F", INFINITY, 4, 0, "****"},
        {u"BEST", 7, 0, 0, "           7"},   // no width: 12
    };
    // Each row sets width and decimals and checks the exact text, padded on the left. For example,
    // BEST 3.5 in width 8 gives five spaces and "3.5".
    for (const Case& c : cases) {
        EXPECT_EQ(write(c.name, c.value, c.width, c.decimals), c.expected)
            << std::string(c.name.begin(), c.name.end()) << " " << c.value;
    }
}

TEST_F(FormatService, TheFieldNeverPassesTheCallersBuffer) {
    // Width 500 is cut to the 100-unit capacity: 95 spaces, then the five units of "12.25". With a
    // capacity of 2, 1.5 becomes " 2", and -1e300 in 3 units becomes stars.
    EXPECT_EQ(write(u"BEST", 12.25, 500, 0), std::string(95, ' ') + "12.25");
    EXPECT_EQ(write(u"F", 1.5, 12, 400, 6), "   1.5");    // decimals that cannot fit: the best fit
    EXPECT_EQ(write(u"BEST", 1.5, 12, 0, 2), " 2");
    EXPECT_EQ(write(u"BEST", -1e300, 12, 0, 3), "***");
}

TEST_F(FormatService, IncompleteRequestsAreRefused) {
    // A valueSize of 4, not a double's 8, is refused with outputLength set to 0. A null output is
    // then refused as well.
    ZROxabFormat* format = find(u"BEST");
    ASSERT_NE(format, nullptr);
    double value = 1;
    char16_t output[4];
    format->width = 4;
    format->value = &value;
    format->valueSize = 4;
    format->output = output;
    format->outputCapacity = 4;
    EXPECT_EQ(format->format(format, nullptr), ZR_BAD_INPUT);
    EXPECT_EQ(format->outputLength, 0u);
    format->valueSize = 8;
    format->output = nullptr;
    EXPECT_EQ(format->format(format, nullptr), ZR_BAD_INPUT);
}

}  // namespace
