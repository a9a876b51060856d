#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exact_buffer.h"
#include "kernel/text/text_utf8.h"
#include "stand_in_kernel.h"

namespace {

// Both texts live in heap blocks of exactly their length, so that a walk
// past either end is reported by the sanitizer build.
int32_t compareNoCase(std::string_view a, std::string_view b) {
    const ExactBuffer left(a);
    const ExactBuffer right(b);
    return utf8CompareNoCase(left.bytes(), left.size(), right.bytes(), right.size());
}

int32_t equalNoCase(std::string_view a, std::string_view b) {
    const ExactBuffer left(a);
    const ExactBuffer right(b);
    return utf8CompareNoCaseN(left.bytes(), left.size(), right.bytes(), right.size());
}

struct CompareCase {
    std::string a;
    std::string b;
    int32_t expected;
};

TEST(Utf8CompareNoCase, OrdersByCaseThenByRawCharacters) {
    const std::vector<CompareCase> cases = {
        {"", "", 0},
        {"abc", "abc", 0},
        {"abc", "ABC", 1},
        {"ABC", "abc", -1},
        {"aBc", "AbC", 1},             // the first case difference decides
        {"abc", "abd", -2},
        {"ABD", "abc", 2},
        {"abcd", "abc", 2},
        {"abc", "abcd", -2},
        {"ABC", "abc  ", -1},          // trailing blanks do not count
        {"abc  ", "abc", 0},
        {"", "  ", 0},
        {"", "a", -2},
        {"abc x", "abc", 2},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 0},
        {"\xC3\xA9", "\xC3\x89", 1},   // é against É, through the built-in table
        {"\xC3\x89", "\xC3\xA9", -1},
        {"\xC3\xA9", "e", 2},
        {"a\xC3\xA9", "A\xC3\x89", 1},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(compareNoCase(c.a, c.b), c.expected) << c.a << " / " << c.b;
    }
}

TEST(Utf8CompareNoCase, NeverReadsPastTheShorterEncoding) {
    // U+212A KELVIN SIGN takes three bytes and lower-cases to 'k': after one
    // character a has used one byte and b all three of its bytes.
    const std::string kelvin = "\xE2\x84\xAA";
    EXPECT_EQ(compareNoCase("kkk", kelvin), 2);
    EXPECT_EQ(compareNoCase(kelvin, "kkk"), -2);
    EXPECT_EQ(compareNoCase("k  ", kelvin), -1);
    EXPECT_EQ(compareNoCase(kelvin, "K"), 1);
    // Equal lead bytes, but b ends inside the character.
    EXPECT_EQ(compareNoCase("x\xC3\xA9", "x\xC3"), -2);
    EXPECT_EQ(compareNoCase("x\xC3", "x\xC3\xA9"), 2);
}

TEST(Utf8CompareNoCase, LowerCasesThroughTheKernelWhenItIsThere) {
    // U+0130 keeps its form in the built-in table; this kernel maps it to 'i'.
    const std::string dottedI = "\xC4\xB0";
    EXPECT_EQ(compareNoCase(dottedI, "i"), 2);
    StandInKernel kernel;
    kernel.nls.lower[0x130] = 'i';
    EXPECT_EQ(compareNoCase(dottedI, "i"), 1);
    // Once the bytes differ in kind, ASCII goes through the kernel as well.
    EXPECT_EQ(compareNoCase("I", dottedI), -2);
    kernel.nls.lower['I'] = 'i';
    EXPECT_EQ(compareNoCase("I", dottedI), -1);
    EXPECT_GT(kernel.nls.mapCaseCalls, 0);
}

TEST(Utf8CompareNoCaseN, IsOneOnlyForTextsEqualButForCase) {
    const std::vector<CompareCase> cases = {
        {"", "", 1},
        {"", "a", 0},
        {"a", "", 0},
        {"abc", "ABC", 1},
        {"abc", "abd", 0},
        {"abc", "ab", 0},
        {"ab", "abc", 0},
        {"abc ", "abc", 0},            // no blank padding here
        {"\xC3\xA9T\xC3\xA9", "\xC3\x89t\xC3\x89", 1},
        {"stra\xC3\x9F" "e", "STRASSE", 0},  // no full case folding
        {"\xE2\x84\xAA", "k", 1},      // Kelvin sign folds to 'k'
        {"\xC3\xA9", "\xC3", 0},       // b ends inside the character
        {"\xC3", "\xC3\xA9", 0},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(equalNoCase(c.a, c.b), c.expected) << c.a << " / " << c.b;
    }
}

TEST(Utf8CompareNoCaseN, FoldsCharactersAboveTheBmpByTheirCasePartner) {
    const std::string deseretCapital = "\xF0\x90\x90\x80";  // U+10400
    const std::string deseretSmall = "\xF0\x90\x90\xA8";    // U+10428
    EXPECT_EQ(equalNoCase(deseretCapital, deseretSmall), 0);

    StandInKernel kernel;
    kernel.nls.partners[0x10400] = 0x10428;
    EXPECT_EQ(equalNoCase(deseretCapital, deseretSmall), 1);
    EXPECT_EQ(equalNoCase(deseretSmall, deseretCapital), 1);
    EXPECT_EQ(kernel.nls.charInfoCalls, 4);

    // Characters of the BMP go through the kernel's lower-casing.
    kernel.nls.lower[0x130] = 'i';
    EXPECT_EQ(equalNoCase("\xC4\xB0", "I"), 1);
}

}  // namespace
