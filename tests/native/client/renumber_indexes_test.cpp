// The rewrite of bracketed parameter indexes in the server's log texts for
// callers that count parameters from zero.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "client/src/connection_internal.h"

namespace {

// Decimal numbers with an optional leading minus, as the kernel's locales
// parse them: the digits read so far count as consumed.
ZRStatus parseDecimal(ZRLocale*, const char* text, uint64_t length, uint32_t, int64_t* value, uint64_t* consumed) {
    uint64_t at = 0;
    bool negative = false;
    if (at < length && text[at] == '-') {
        negative = true;
        ++at;
    }
    const uint64_t digitsFrom = at;
    int64_t number = 0;
    while (at < length && text[at] >= '0' && text[at] <= '9') number = number * 10 + (text[at++] - '0');
    *value = negative ? -number : number;
    *consumed = at;
    return at > digitsFrom ? 0 : 1;
}

// Writes from the field's start; a number that does not fit writes nothing.
ZRStatus formatLeft(ZRLocale*, int64_t value, int32_t, int32_t, uint32_t, char* buffer, uint64_t capacity,
                    uint64_t* written) {
    const std::string text = std::to_string(value);
    *written = 0;
    if (text.size() > capacity) return 1;
    std::memcpy(buffer, text.data(), text.size());
    *written = text.size();
    return 0;
}

std::string renumbered(const std::string& original) {
    ZRLocale locale{};
    locale.parseNumber = parseDecimal;
    locale.formatNumber = formatLeft;
    std::string text = original;
    qorclient::renumberBracketedIndexes(text.data(), &locale);
    return std::string(text.c_str());
}

struct Case {
    const char* name;
    const char* text;
    const char* expected;
};

class RenumberTest : public testing::TestWithParam<Case> {};

TEST_P(RenumberTest, RewritesTheText) { EXPECT_EQ(renumbered(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Indexes, RenumberTest,
    testing::Values(
        Case{"one_digit", "Parameter [3] is wrong", "Parameter [2] is wrong"},
        Case{"one_becomes_zero", "item[1]", "item[0]"},
        // The field closes up by one byte and nothing of the rest is lost
        // or doubled.
        Case{"loses_a_digit", "a[10]b", "a[9]b"},
        Case{"loses_a_digit_at_the_end", "list[100]", "list[99]"},
        Case{"every_index", "x[2].y[10][3] z", "x[1].y[9][2] z"},
        Case{"not_a_number", "[abc] and [2x] stay, [4] moves", "[abc] and [2x] stay, [3] moves"},
        Case{"empty_brackets", "[] [5]", "[] [4]"},
        Case{"closing_bracket_first", "a] b[7]", "a] b[6]"},
        Case{"no_closing_bracket", "open [5 forever", "open [5 forever"},
        // "-1" does not fit the one byte of "0": the text stays as it was.
        Case{"zero_stays", "first [0] then [2]", "first [0] then [1]"},
        // Not a 32-bit index.
        Case{"beyond_32_bits", "[99999999999]", "[99999999999]"},
        Case{"leading_zeros", "[0010]", "[9  ]"},
        Case{"no_brackets", "nothing here", "nothing here"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(RenumberTest, StopsBeforeAnIncompleteLastCharacter) {
    // The cut-off lead byte of a two-byte character ends the part searched.
    EXPECT_EQ(renumbered("[4] \xC3"), "[3] \xC3");
    EXPECT_EQ(renumbered("[4]\xC3[5]"), "[3]\xC3[4]");
}

TEST(RenumberTest, NullTextOrLocaleChangesNothing) {
    qorclient::renumberBracketedIndexes(nullptr, nullptr);
    char text[] = "[3]";
    qorclient::renumberBracketedIndexes(text, nullptr);
    EXPECT_STREQ(text, "[3]");
}

TEST(ParameterIndexesTest, OnlyParameterErrorsWithLogMessagesCarryThem) {
    QORDispositionRecord disposition{};
    QORLogMessageRecord message{};
    QORLogMessageRecord* messages[] = {&message};
    QORDecodedResponse reply{};
    reply.disposition = &disposition;
    reply.logMessages = messages;
    reply.logMessageCount = 1;
    for (uint32_t code : {2720000u, 2729999u}) {
        disposition.statusCode = static_cast<int32_t>(code);
        EXPECT_TRUE(qorclient::carriesParameterIndexes(&reply)) << code;
    }
    for (uint32_t code : {2719999u, 2730000u, 0u, 0x89fff801u}) {
        disposition.statusCode = static_cast<int32_t>(code);
        EXPECT_FALSE(qorclient::carriesParameterIndexes(&reply)) << code;
    }
    disposition.statusCode = 2720001;
    reply.logMessageCount = 0;
    EXPECT_FALSE(qorclient::carriesParameterIndexes(&reply));
    reply.logMessageCount = 1;
    reply.disposition = nullptr;
    EXPECT_FALSE(qorclient::carriesParameterIndexes(&reply));
}

TEST(CountDigitsTest, CountsDecimalDigits) {
    EXPECT_EQ(QORConnection_countDigits(0), 1u);
    EXPECT_EQ(QORConnection_countDigits(9), 1u);
    EXPECT_EQ(QORConnection_countDigits(10), 2u);
    EXPECT_EQ(QORConnection_countDigits(99), 2u);
    EXPECT_EQ(QORConnection_countDigits(100), 3u);
    EXPECT_EQ(QORConnection_countDigits(INT64_MAX), 19u);
}

}  // namespace
