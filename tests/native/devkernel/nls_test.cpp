// The national-language service over the Unicode data, and locales by name.
#include <gtest/gtest.h>

#include "kernel_loader.h"

using namespace devkernel_test;

namespace {

// Each test boots the kernel and uses its NLS service directly; the service is not released.
class DevkernelNls : public testing::Test {
protected:
    void SetUp() override {
        table = bootKernel();
        nls = table->nls;
    }
    ZRHndl* table = nullptr;
    ZRNls* nls = nullptr;
};

}  // namespace

TEST_F(DevkernelNls, ClassifyGivesTheClassBitsWithinTheMask) {
    struct Case {
        uint32_t unit;
        uint32_t classes;
    } cases[] = {
        {'A', ZR_CLASS_UPPER | ZR_CLASS_HEX_LETTER},
        {'g', ZR_CLASS_LOWER},
        {'7', ZR_CLASS_DIGIT},
        {'\t', ZR_CLASS_WHITE_CONTROL | ZR_CLASS_CONTROL},
        {' ', ZR_CLASS_SPACE},
        {0x00A0, ZR_CLASS_SPACE},
        {0x0663, ZR_CLASS_DIGIT},           // Arabic-Indic three
        {0xFF21, ZR_CLASS_UPPER | ZR_CLASS_HEX_LETTER},
        {'_', ZR_CLASS_CONNECTOR},
        {0x2013, ZR_CLASS_DASH},
        {'(', ZR_CLASS_OPEN},
        {']', ZR_CLASS_CLOSE},
        {'!', ZR_CLASS_PUNCT_OTHER},
        {'+', ZR_CLASS_MATH},
        {0x20AC, ZR_CLASS_CURRENCY},
        {'^', ZR_CLASS_MODIFIER},
        {0x4E00, 0},                        // a letter of no listed class
    };
    for (const Case& c : cases) {
        // The mask 0xFFFFFFFF asks for every class bit, so the result is the unit's full class
        // set. Every call passes the same code point in the last argument. 'A' is also a hex
        // letter, tab is both control classes, and the CJK letter gets 0.
        EXPECT_EQ(nls->classify(nls, c.unit, 0xFFFFFFFFu, c.unit), c.classes) << std::hex << c.unit;
    }
    // The mask filters the result: only digit for 'A' gives 0, while upper or digit gives just
    // upper.
    EXPECT_EQ(nls->classify(nls, 'A', ZR_CLASS_DIGIT, 'A'), 0u);
    EXPECT_EQ(nls->classify(nls, 'A', ZR_CLASS_UPPER | ZR_CLASS_DIGIT, 'A'), ZR_CLASS_UPPER);
}

TEST_F(DevkernelNls, CaseMappingsAreTheSimpleOnes) {
    struct Case {
        uint32_t codePoint;
        uint32_t lower;
        uint32_t upper;
    } cases[] = {
        {'A', 'a', 'A'},
        {'a', 'a', 'A'},
        {0x0181, 0x0253, 0x0181},
        {0x0253, 0x0253, 0x0181},
        {0x0130, 0x0130, 0x0130},   // dotted capital I keeps its dot
        {0x00DF, 0x00DF, 0x00DF},   // sharp s has no single upper-case form
        {0x1FB3, 0x1FB3, 0x1FBC},   // alpha with ypogegrammeni
        {0x10400, 0x10428, 0x10400},
        {'5', '5', '5'},
    };
    for (const Case& c : cases) {
        // The mappings are single code points: sharp s keeps its form when upper-cased, and 0x1FB3
        // maps to 0x1FBC. Mapping also works beyond the basic plane, as 0x10400 shows.
        EXPECT_EQ(nls->mapCase(nls, c.codePoint, 1), c.lower) << std::hex << c.codePoint;
        EXPECT_EQ(nls->mapCaseUpper(nls, c.codePoint, 1), c.upper) << std::hex << c.codePoint;
    }
}

TEST_F(DevkernelNls, CharInfoGivesTheCasePartnerOfUpperCaseLetters) {
    struct Case {
        uint32_t codePoint;
        uint32_t partner;
    } cases[] = {{'A', 'a'}, {'a', 0}, {0x0130, 0}, {0x10400, 0x10428}, {'1', 0}};
    for (const Case& c : cases) {
        ZRCharInfo info{};
        EXPECT_EQ(nls->charInfo(nls, c.codePoint, &info), ZR_OK);
        EXPECT_EQ(info.codePoint, c.codePoint);
        // A partner is given only for upper-case letters. 'a', digits and 0x0130 get 0.
        EXPECT_EQ(info.casePartner, c.partner) << std::hex << c.codePoint;
    }
    ZRCharInfo lower{};
    nls->charInfo(nls, 'q', &lower);
    EXPECT_EQ(lower.upperCase, uint32_t('Q'));
    // A lower-case letter reports its upper-case form, and 0 instead of itself as its lower case.
    EXPECT_EQ(lower.lowerCase, 0u);
    EXPECT_EQ(lower.classMask, ZR_CLASS_LOWER);
    ZRCharInfo beyond{};
    // 0x110000 lies beyond the Unicode range. The call fails, and the partner stays 0.
    EXPECT_NE(nls->charInfo(nls, 0x110000, &beyond), ZR_OK);
    EXPECT_EQ(beyond.casePartner, 0u);
}

TEST_F(DevkernelNls, LocalesByNameAreSeparateObjects) {
    for (const char16_t* name : {u"en", u"en_US", u"de_DE", u"fr_FR"}) {
        std::u16string_view text(name);
        // Two calls with the same name return distinct objects, each released on its own, and each
        // points back to the booted kernel through info->kernel.
        ZRLocale* first = nls->getLocale(nls, name, text.size());
        ZRLocale* second = nls->getLocale(nls, name, text.size());
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first, second);
        EXPECT_EQ(first->info->kernel, table);
        first->release(first);
        second->release(second);
    }
    // Unknown or over-long names, a zero length and a null name all give null.
    EXPECT_EQ(nls->getLocale(nls, u"xx_YY", 5), nullptr);
    EXPECT_EQ(nls->getLocale(nls, u"en_USA", 6), nullptr);
    EXPECT_EQ(nls->getLocale(nls, u"en_US", 0), nullptr);
    EXPECT_EQ(nls->getLocale(nls, nullptr, 2), nullptr);
    // Only the five counted units "de_DE" are read.
    ZRLocale* de = nls->getLocale(nls, u"de_DEXX", 5);   // the length counts, not the NUL
    EXPECT_NE(de, nullptr);
    de->release(de);
}

TEST_F(DevkernelNls, DefaultLocaleIsFreshEachCall) {
    ZRLocale* first = nls->getDefaultLocale(nls);
    ZRLocale* second = nls->getDefaultLocale(nls);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The default locale is also a new object on each call; releasing the first leaves the second
    // usable.
    EXPECT_NE(first, second);
    first->release(first);
    EXPECT_EQ(second->info->kernel, table);
    second->release(second);
}
