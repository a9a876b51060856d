#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exact_buffer.h"
#include "kernel/text/text_utf8.h"
#include "stand_in_objects.h"

namespace {

TEST(NullSafeLength, CountsUpToTheTerminatorAndZeroForNull) {
    EXPECT_EQ(strlenNullSafe(nullptr), 0u);
    EXPECT_EQ(strlenNullSafe(""), 0u);
    EXPECT_EQ(strlenNullSafe("abc"), 3u);
    EXPECT_EQ(wcslenNullSafe(nullptr), 0u);
    EXPECT_EQ(wcslenNullSafe(u""), 0u);
    EXPECT_EQ(wcslenNullSafe(u"ab\u20AC"), 3u);
}

// The sequence length is known both from the table and from the lead byte's
// bits; the two must agree for every byte.
uint64_t lengthFromBits(uint8_t lead) {
    if (lead < 0x80 || !(lead & 0x40)) return 1;
    if (!(lead & 0x20)) return 2;
    if (!(lead & 0x10)) return 3;
    if (!(lead & 0x08)) return 4;
    return (lead & 0x04) ? 6 : 5;
}

TEST(Utf8SequenceLength, FollowsTheLeadByteForEveryByte) {
    for (int value = 0; value < 256; ++value) {
        const char lead = static_cast<char>(value);
        EXPECT_EQ(utf8SequenceLength(&lead), lengthFromBits(static_cast<uint8_t>(value))) << value;
    }
    const char samples[] = {'\x7F', '\xBF', '\xC0', '\xE0', '\xF0', '\xF8', '\xFC'};
    const uint64_t expected[] = {1, 1, 2, 3, 4, 5, 6};
    for (size_t i = 0; i < sizeof(samples); ++i) {
        EXPECT_EQ(utf8SequenceLength(&samples[i]), expected[i]);
    }
}

struct CompleteCase {
    std::string text;
    uint64_t expected;
};

TEST(Utf8CompleteLength, CutsBackToTheLastCompleteCharacter) {
    const std::vector<CompleteCase> cases = {
        {"", 0},
        {"abc", 3},
        {"abc\xE2\x82", 3},          // incomplete three-byte character
        {"\x80\xBF\x80", 0},         // only continuation bytes
        {"ab\xFF", 0},               // unresolvable end drops the whole text
        {"ab\xC0\x80", 0},           // overlong lead is not a valid lead
        {"\xC3\xA9\xA9", 2},         // surplus continuation byte after a complete character
        {"\xC3\xA9", 2},
        {"a\xF0\x9F\x98\x80", 5},
        {"a\xF0\x9F\x98", 1},
        {"\xE2\x82\xAC\x41", 4},
    };
    for (const CompleteCase& c : cases) {
        const ExactBuffer text(c.text);
        EXPECT_EQ(utf8CompleteLengthN(text.bytes(), text.size()), c.expected) << c.text;
        EXPECT_EQ(utf8CompleteLength(c.text.c_str()), c.expected) << c.text;
    }
    EXPECT_EQ(utf8CompleteLength(nullptr), 0u);
    EXPECT_EQ(utf8CompleteLengthN(nullptr, 5), 0u);
}

struct TrimCase {
    std::string text;
    int32_t mode;
    uint64_t expected;
};

TEST(TrimTrailingBlanks, DropsTheBlanksOfEachMode) {
    const std::vector<TrimCase> cases = {
        {"", 0, 0},
        {"   ", 0, 0},
        {"ab  ", 0, 2},
        {" ab", 0, 3},
        {"ab\t", 0, 3},                  // mode 0 keeps a tab
        {"ab\xC2\xA0", 0, 4},            // and a no-break space
        {"ab \xC2\xA0 \xE3\x80\x80\xE2\x80\xAF", 2, 2},
        {"ab\xE1\x9A\x80\xE2\x80\x8A\xE2\x81\x9F\xE2\x80\xA8", 2, 2},
        {"ab\xE2\x80\x8B", 2, 5},        // zero-width space is no blank
        {"ab\t", 2, 3},                  // mode 2 keeps controls
        {"ab\xC2\x85", 2, 4},            // and NEL
        {"ab\xE2\x80", 2, 4},            // a blank cut short is no blank
        {"\x80\x80 ", 2, 2},             // stepping back stops at the first byte
        {"\xC2\xA0\xA0", 2, 3},          // surplus byte: the character is no blank
        {"ab\t\r\n\v\f\xC2\x85 \xC2\xA0", 1, 2},
        {"ab\x08", 1, 3},
        {" \t", -1, 0},
    };
    for (const TrimCase& c : cases) {
        const ExactBuffer text(c.text);
        EXPECT_EQ(trimTrailingBlanks(text.bytes(), text.size(), c.mode), c.expected)
            << c.text << " mode " << c.mode;
    }
}

TEST(FindByte, GivesTheFirstOffsetOrMinusOne) {
    const ExactBuffer text(std::string_view("abcabc"));
    EXPECT_EQ(findByte(text.bytes(), text.size(), 'c'), 2);
    EXPECT_EQ(findByte(text.bytes(), text.size(), 'x'), -1);
    EXPECT_EQ(findByte(text.bytes(), 0, 'a'), -1);
    EXPECT_EQ(findByte(nullptr, 5, 'a'), -1);
}

struct FindCase {
    std::string text;
    std::string pattern;
    int64_t expected;
};

TEST(FindSubstring, FindsTheFirstMatchByCharacters) {
    const std::vector<FindCase> cases = {
        {"", "", 0},
        {"abc", "", 0},
        {"", "a", -1},
        {"ab", "abc", -1},
        {"hello", "ll", 2},
        {"hello", "o", 4},
        {"hello", "lo", 3},
        {"hello", "xy", -1},
        {"xaxab", "ab", 3},
        {"aXa", "ab", -1},             // the pattern stops fitting
        {"abab", "abab", 0},
        // After the first byte's match the search moves by whole characters:
        // the lead byte E2 announces three bytes, so the "ab" at offset 2
        // lies inside that character and is passed over.
        {"a\xE2" "abab", "ab", 4},
    };
    for (const FindCase& c : cases) {
        const ExactBuffer text(c.text);
        const ExactBuffer pattern(c.pattern);
        EXPECT_EQ(findSubstring(text.bytes(), text.size(), pattern.bytes(), pattern.size()),
                  c.expected)
            << c.text << " / " << c.pattern;
    }
}

TEST(AllEqual, HoldsForEveryElementAndForNone) {
    EXPECT_EQ(allBytesEqual(' ', "   ", 3), 1);
    EXPECT_EQ(allBytesEqual(' ', "  x", 3), 0);
    EXPECT_EQ(allBytesEqual(' ', nullptr, 0), 1);
    EXPECT_EQ(allUnitsEqual(u'\u3000', u"\u3000\u3000", 2), 1);
    EXPECT_EQ(allUnitsEqual(u'\u3000', u"\u3000 ", 2), 0);
    EXPECT_EQ(allUnitsEqual(u'a', nullptr, 0), 1);
}

TEST(LocaleForwarders, PassEverythingToTheLocaleAndGiveItsStatus) {
    StandInLocale locale;
    locale.status = 0x803fe819;
    const char* text = "1234";
    int64_t value = 0;
    const char* end = nullptr;
    uint64_t consumed = 0;

    EXPECT_EQ(localeParseInt64(&locale, text, 4, ZR_PARSE_WHOLE_TEXT, &value, &end), 0x803fe819u);
    EXPECT_EQ(locale.text, text);
    EXPECT_EQ(locale.length, 4u);
    EXPECT_EQ(locale.flags, ZR_PARSE_WHOLE_TEXT);
    EXPECT_EQ(locale.valueOut, &value);
    EXPECT_EQ(locale.countOut, &end);

    locale.status = ZR_OK;
    EXPECT_EQ(localeParseNumber(&locale, text, 3, 7, &value, &consumed), ZR_OK);
    EXPECT_EQ(locale.length, 3u);
    EXPECT_EQ(locale.flags, 7u);
    EXPECT_EQ(locale.countOut, &consumed);

    char buffer[21];
    uint64_t written = 0;
    EXPECT_EQ(localeFormatNumber(&locale, -42, 3, 1, 9, buffer, sizeof(buffer), &written), ZR_OK);
    EXPECT_EQ(locale.number, -42);
    EXPECT_EQ(locale.minDigits, 3);
    EXPECT_EQ(locale.leftAlign, 1);
    EXPECT_EQ(locale.flags, 9u);
    EXPECT_EQ(locale.buffer, buffer);
    EXPECT_EQ(locale.capacity, sizeof(buffer));
    EXPECT_EQ(locale.countOut, &written);
}

}  // namespace
