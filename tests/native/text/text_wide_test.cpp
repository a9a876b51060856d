/*
 * Exercises the wide-text routines of kernel/text: the class test for UTF-16 units, the ASCII
 * character records, the white-space range table, lower-casing, the UTF-8 encoder and decoder, and
 * the UTF-16 substring search. Most tests are table-driven and stream the failing unit in hex, so
 * a broken row is easy to find. Tests that build a StandInKernel and read its call counters check
 * that the NLS service is asked only for units above ASCII. They also check that its answer wins
 * over the built-in tables, and that the tables serve again when the kernel's nls pointer is null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exact_buffer.h"
#include "kernel/text/text_wide.h"
#include "kernel/text/unicode_tables.h"
#include "stand_in_kernel.h"

namespace {

// With no kernel in play, the answers come from the built-in digit ranges. Each range is probed at
// its edges: '/' and ':' flank '0'..'9', 0x066A lies just past 0x0669, and 0xFF1A lies just past
// 0xFF19. The function takes only a unit and answers 1 or 0.
TEST(WideCharHasClass, AnswersDigitsFromTheBuiltInRanges) {
    const std::vector<std::pair<char16_t, int32_t>> cases = {
        {u'0', 1}, {u'7', 1}, {u'9', 1}, {u'/', 0}, {u':', 0}, {u'x', 0},
        {0x0663, 1},   // Arabic-Indic digit three
        {0x0669, 1}, {0x066A, 0}, {0x0F29, 1}, {0xFF10, 1}, {0xFF19, 1}, {0xFF1A, 0},
        {0x00B2, 0},   // superscript two is no decimal digit
        {0x2460, 0},
        {0xFFFF, 0},
    };
    // Streaming the unit in hex makes a failing row name its code unit.
    for (const auto& [unit, expected] : cases) {
        EXPECT_EQ(wideCharHasClass(unit), expected) << std::hex << static_cast<uint32_t>(unit);
    }
}

TEST(WideCharHasClass, AsksTheKernelAboveAsciiAndTheAsciiRecordsBelow) {
    StandInKernel kernel;
    // Only these three units are known to the kernel; any other non-ASCII unit gets the kernel's
    // empty answer.
    kernel.nls.classes[0x0663] = ZR_CLASS_DIGIT;
    kernel.nls.classes[0x2460] = ZR_CLASS_DIGIT | ZR_CLASS_MATH;
    // U+00C0 carries only the upper-case class, so the digit test must answer 0 even though the
    // kernel knows the unit.
    kernel.nls.classes[0x00C0] = ZR_CLASS_UPPER;   // classes outside the mask do not count

    EXPECT_EQ(wideCharHasClass(u'7'), 1);
    EXPECT_EQ(wideCharHasClass(u'x'), 0);
    // ASCII units are answered from kAsciiCharRecords without calling classify.
    EXPECT_EQ(kernel.nls.classifyCalls, 0);

    EXPECT_EQ(wideCharHasClass(0x0663), 1);
    EXPECT_EQ(wideCharHasClass(0x2460), 1);
    EXPECT_EQ(wideCharHasClass(0x00C0), 0);
    // 0x0664 lies between 0x0663 and 0x0669, both digits by the table, yet it answers 0 because
    // the kernel was asked and has no class for it.
    EXPECT_EQ(wideCharHasClass(0x0664), 0);        // the kernel's answer wins over the table
    // Four non-ASCII queries cost exactly one classify call each.
    EXPECT_EQ(kernel.nls.classifyCalls, 4);
}

TEST(WideCharHasClass, UsesTheTablesWhenTheKernelHasNoNlsService) {
    StandInKernel kernel;
    // A null nls pointer must send every lookup back to the built-in ranges rather than
    // dereference it.
    kernel.table.nls = nullptr;
    EXPECT_EQ(wideCharHasClass(0x0663), 1);
    EXPECT_EQ(wideCharHasClass(u'x'), 0);
}

// The records are indexed directly by code unit. Some masks are compared as raw numbers and some
// through the named ZR_CLASS_ constants, and both forms must match the table.
TEST(AsciiRecords, CarryTheClassMasks) {
    EXPECT_EQ(kAsciiCharRecords[u'A'].classMask, 0x40000001u);
    EXPECT_EQ(kAsciiCharRecords[u'f'].classMask, 0x40000002u);
    EXPECT_EQ(kAsciiCharRecords[u'g'].classMask, ZR_CLASS_LOWER);
    EXPECT_EQ(kAsciiCharRecords[u'0'].classMask, ZR_CLASS_DIGIT);
    EXPECT_EQ(kAsciiCharRecords[u'\t'].classMask, 0x1800u);
    EXPECT_EQ(kAsciiCharRecords[u' '].classMask, ZR_CLASS_SPACE);
    EXPECT_EQ(kAsciiCharRecords[u'_'].classMask, ZR_CLASS_CONNECTOR);
    EXPECT_EQ(kAsciiCharRecords[u'-'].classMask, ZR_CLASS_DASH);
    EXPECT_EQ(kAsciiCharRecords[u'$'].classMask, ZR_CLASS_CURRENCY);
    EXPECT_EQ(kAsciiCharRecords[u'^'].classMask, ZR_CLASS_MODIFIER);
    EXPECT_EQ(kAsciiCharRecords[u'A'].lowerCase, static_cast<uint32_t>(u'a'));
    EXPECT_EQ(kAsciiCharRecords[u'a'].upperCase, static_cast<uint32_t>(u'A'));
    // Each of the 128 records holds its own index as codePoint, which is what makes direct
    // indexing by unit valid.
    for (uint32_t unit = 0; unit < 128; ++unit) {
        EXPECT_EQ(kAsciiCharRecords[unit].codePoint, unit);
    }
}

// Each white-space range is probed at its first unit and at the unit just past it, for example
// 0x0009..0x000D with 0x0008 and 0x000E outside, and 0x2000..0x200A with 0x200B outside. 0x180E
// and 0xFEFF must answer 0.
TEST(IsInRangeTable, KnowsTheWhiteSpaceRangesAndTheirEdges) {
    const std::vector<std::pair<char16_t, int32_t>> cases = {
        {0x0008, 0}, {0x0009, 1}, {0x000D, 1}, {0x000E, 0}, {0x001F, 0}, {0x0020, 1},
        {0x0021, 0}, {0x0085, 1}, {0x00A0, 1}, {0x1680, 1}, {0x180E, 0}, {0x1FFF, 0},
        {0x2000, 1}, {0x200A, 1}, {0x200B, 0}, {0x2028, 1}, {0x2029, 1}, {0x202A, 0},
        {0x202F, 1}, {0x205F, 1}, {0x2060, 0}, {0x3000, 1}, {0x3001, 0}, {0xFEFF, 0},
        {0xFFFF, 0},
    };
    for (const auto& [unit, expected] : cases) {
        EXPECT_EQ(isInRangeTable(unit), expected) << std::hex << static_cast<uint32_t>(unit);
    }
}

// Lowers one unit by passing a one-unit span of the local copy to wideToLower, so the caller's
// value is untouched.
char16_t lowered(char16_t unit) {
    wideToLower(&unit, 1);
    return unit;
}

TEST(WideToLower, MapsThroughTheBuiltInTable) {
    const std::vector<std::pair<char16_t, char16_t>> cases = {
        {u'A', u'a'}, {u'Z', u'z'}, {u'a', u'a'}, {u'@', u'@'}, {u'[', u'['},
        {0x00C0, 0x00E0}, {0x00D7, 0x00D7}, {0x0178, 0x00FF},
        {0x0181, 0x0253},   // beyond an 8-bit delta: the escape list
        {0x0130, 0x0130},   // lower-casing keeps the dotted capital I
        {0x0391, 0x03B1}, {0x0410, 0x0430},
        {0x1FF8, 0x1F78},   // a delta of exactly -128 must go through the escape list
        {0x10A0, 0x2D00}, {0x212A, 0x006B}, {0x2126, 0x03C9},
        {0xFF21, 0xFF41}, {0xD800, 0xD800}, {0xFFFF, 0xFFFF},
    };
    for (const auto& [unit, expected] : cases) {
        EXPECT_EQ(lowered(unit), expected) << std::hex << static_cast<uint32_t>(unit);
    }

    // A mixed string checks that every unit of the span is visited. It must lower an escape-list
    // unit (0x0181) and a Latin-1 letter, and leave the space and '!' as they are.
    std::u16string text = u"Hello \u0181\u00C9!";
    wideToLower(text.data(), text.size());
    EXPECT_EQ(text, u"hello \u0253\u00E9!");
}

// Walks every BMP unit, surrogates included, and checks two things: the number of units that
// lowering changes equals kLowerCaseChangedUnits, and lowering a changed unit a second time leaves
// it alone. The counter is uint32_t because a char16_t counter would wrap from 0xFFFF to 0 and the
// loop would never end.
TEST(WideToLower, TableChangesAsManyUnitsAsTheDatabaseAndNeverTwice) {
    uint64_t changed = 0;
    for (uint32_t unit = 0; unit < 0x10000; ++unit) {
        const char16_t once = lowered(static_cast<char16_t>(unit));
        if (once != unit) {
            ++changed;
            EXPECT_EQ(lowered(once), once) << std::hex << static_cast<uint32_t>(unit);
        }
    }
    EXPECT_EQ(changed, kLowerCaseChangedUnits);
}

TEST(WideToLower, AsksTheKernelAboveAscii) {
    StandInKernel kernel;
    // The kernel maps U+0130 to 'i', while the table keeps U+0130 as it is.
    kernel.nls.lower[0x0130] = u'i';
    kernel.nls.lower[u'Q'] = u'!';   // never asked: ASCII stays with the table
    std::u16string text = u"Q\u0130\u0181";
    wideToLower(text.data(), text.size());
    // This kernel knows no mapping of U+0181, so it stays.
    EXPECT_EQ(text, u"qi\u0181");
    // Two calls, one for each non-ASCII unit (U+0130 and U+0181). The kernel's missing mapping for
    // U+0181 also wins over the table's 0x0253.
    EXPECT_EQ(kernel.nls.mapCaseCalls, 2);
}

// One decoder row: the input bytes, the expected code point, the number of bytes reported as
// consumed, and the expected status.
struct DecodeCase {
    std::string bytes;
    uint32_t codePoint;
    uint64_t length;
    ZRStatus status;
};

// Every failing row reports U+FFFD. A truncated sequence reports the bytes available ("\xE2\x82"
// gives 2). For a bad lead byte, the length follows the table length of that byte, is capped at
// the bytes available, and stops at the first byte that is not a continuation: "\xFE\x80\x41"
// gives 2 because 0x41 ends it. Trailing bytes after a complete sequence are not counted
// ("\xC3\xA9z" gives 2).
TEST(Utf8DecodeCodePoint, DecodesOrReportsWithProgress) {
    const std::vector<DecodeCase> cases = {
        {"A", 0x41, 1, ZR_OK},
        {"\xC3\xA9", 0xE9, 2, ZR_OK},
        {"\xC3\xA9z", 0xE9, 2, ZR_OK},
        {"\xE2\x82\xAC", 0x20AC, 3, ZR_OK},
        {"\xF0\x9F\x98\x80", 0x1F600, 4, ZR_OK},
        {"\xC3", 0xFFFD, 1, ZR_TRUNCATED_UTF8},
        {"\xE2\x82", 0xFFFD, 2, ZR_TRUNCATED_UTF8},
        {"\xFF", 0xFFFD, 1, ZR_INVALID_UTF8},
        {"\x80\x80", 0xFFFD, 1, ZR_INVALID_UTF8},
        {"\xC0\x80\x80", 0xFFFD, 2, ZR_INVALID_UTF8},   // up to the table length of C0
        {"\xF5\x80", 0xFFFD, 2, ZR_INVALID_UTF8},       // up to the bytes available
        {"\xF8\x80\x80\x80\x80\x80", 0xFFFD, 5, ZR_INVALID_UTF8},
        {"\xFF\x80\x80\x80\x80\x80\x80", 0xFFFD, 6, ZR_INVALID_UTF8},
        {"\xFE\x80\x41\x80", 0xFFFD, 2, ZR_INVALID_UTF8},
    };
    for (const DecodeCase& c : cases) {
        const ExactBuffer bytes(c.bytes);
        uint32_t codePoint = 0;
        uint64_t length = 0;
        EXPECT_EQ(utf8DecodeCodePoint(bytes.bytes(), bytes.size(), &codePoint, &length), c.status)
            << c.bytes;
        EXPECT_EQ(codePoint, c.codePoint) << c.bytes;
        EXPECT_EQ(length, c.length) << c.bytes;
    }
}

// With a null pointer and zero length, the decoder must still write U+FFFD and reset length from 9
// to 0 without reading anything.
TEST(Utf8DecodeCodePoint, ReadsNothingWhenNothingIsAvailable) {
    uint32_t codePoint = 0;
    uint64_t length = 9;
    EXPECT_EQ(utf8DecodeCodePoint(nullptr, 0, &codePoint, &length), ZR_TRUNCATED_UTF8);
    EXPECT_EQ(codePoint, 0xFFFDu);
    EXPECT_EQ(length, 0u);
}

// The rows sit on each length boundary (0x7F/0x80, 0x7FF/0x800, 0xFFFF/0x10000) and on the top
// value 0x10FFFF. The capacity passed is exactly the expected size, so each encoding must fit with
// no spare byte. The row for 0x00 is built with std::string(1, '\0') because a "\0" literal would
// make an empty string.
TEST(Utf8EncodeCodePoint, WritesOneToFourBytes) {
    const std::vector<std::pair<uint32_t, std::string>> cases = {
        {0x00, std::string(1, '\0')}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"}, {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [codePoint, expected] : cases) {
        char buffer[4] = {};
        uint64_t length = 0;
        EXPECT_EQ(utf8EncodeCodePoint(codePoint, buffer, expected.size(), &length), ZR_OK);
        EXPECT_EQ(std::string(buffer, length), expected) << std::hex << codePoint;
    }
}

// 0x20AC needs three bytes, so a capacity of 2 must fail with ZR_OUTPUT_FULL, set length to 0 and
// write no partial bytes.
TEST(Utf8EncodeCodePoint, RefusesTooSmallABufferAndTouchesNothing) {
    char buffer[3] = {'#', '#', '#'};
    uint64_t length = 7;
    EXPECT_EQ(utf8EncodeCodePoint(0x20AC, buffer, 2, &length), ZR_OUTPUT_FULL);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(std::string(buffer, 3), "###");
    // A zero capacity is refused even for a one-byte code point.
    EXPECT_EQ(utf8EncodeCodePoint(u'A', buffer, 0, &length), ZR_OUTPUT_FULL);
}

// Covers every value up to 0x10FFFF, the surrogate range included, and requires each to round-trip
// with the same byte count in both directions. ASSERT stops at the first failure instead of
// flooding the log over a million iterations.
TEST(Utf8Codec, EveryCodePointSurvivesEncodeAndDecode) {
    for (uint32_t codePoint = 0; codePoint < 0x110000; ++codePoint) {
        char buffer[4];
        uint64_t written = 0;
        ASSERT_EQ(utf8EncodeCodePoint(codePoint, buffer, sizeof(buffer), &written), ZR_OK);
        uint32_t decoded = 0;
        uint64_t read = 0;
        ASSERT_EQ(utf8DecodeCodePoint(buffer, written, &decoded, &read), ZR_OK) << codePoint;
        ASSERT_EQ(decoded, codePoint);
        ASSERT_EQ(read, written);
    }
}

// expected is the index of the first match, or -1 when there is none.
struct WideFindCase {
    std::u16string text;
    std::u16string pattern;
    int64_t expected;
};

// An empty pattern matches at 0 even in empty text, and a pattern longer than the text gives -1.
// "aaab"/"ab" gives 2, which needs the search to resume after the partial matches at 0 and 1.
// Lengths come from the u16string sizes.
TEST(FindWideSubstring, GivesTheFirstMatchingStart) {
    const std::vector<WideFindCase> cases = {
        {u"", u"", 0},     {u"abc", u"", 0},      {u"", u"a", -1},
        {u"ab", u"abc", -1}, {u"abc", u"abc", 0}, {u"hello", u"lo", 3},
        {u"aaab", u"ab", 2}, {u"abc", u"bd", -1}, {u"x\u20ACy", u"\u20ACy", 1},
    };
    for (const WideFindCase& c : cases) {
        const ExactBuffer text(c.text);
        const ExactBuffer pattern(c.pattern);
        EXPECT_EQ(findWideSubstring(text.units(), c.text.size(), pattern.units(), c.pattern.size()),
                  c.expected);
    }
}

}  // namespace
