// The string service "zrpelvir": strings, their tokenizer, and transcoding.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kernel_loader.h"

using namespace devkernel_test;

namespace {

// Each test loads the service and one pool; every string made through make is recorded so that
// TearDown can release it.
class StringService : public testing::Test {
protected:
    void SetUp() override {
        kernel = bootKernel();
        service = reinterpret_cast<ZRPelvir*>(kernel->loadExtension(kernel, u"zrpelvir", 8, nullptr));
        ASSERT_NE(service, nullptr);
        ZRPoolDescriptor descriptor{};
        pool = kernel->createPool(kernel, &descriptor, nullptr, "string test pool");
    }
    // Strings are released before the pool they may live in is destroyed, and the service is
    // released last.
    void TearDown() override {
        for (ZRString* string : made) string->release(string);
        pool->destroy(pool);
        service->release(service);
    }
    // A length of -1 means the bytes run up to their NUL, so the 19-character text at 621 gives
    // length 19. Flag 0 keeps the caller's bytes and flag 1 takes a copy. A null pool is allowed.
    ZRString* make(const char* bytes, int64_t length, int32_t flag, ZRPool* in = nullptr) {
        ZRString* string = nullptr;
        EXPECT_EQ(service->createString(service, &string, in, bytes, length, flag), ZR_OK);
        if (string != nullptr) made.push_back(string);
        return string;
    }
    // Uses the stored length, not a terminator, because a shown string or a token points into a
    // larger text.
    static std::string textOf(const ZRString* string) { return {string->text, static_cast<size_t>(string->length)}; }

    ZRHndl* kernel = nullptr;
    ZRPelvir* service = nullptr;
    ZRPool* pool = nullptr;
    std::vector<ZRString*> made;
};

using Tokens = std::vector<std::pair<std::string, int32_t>>;

// expected pairs each token with the value next returned for it: the index of the delimiter that
// ended it, or -1 for the last token, which ends at the end of the text.
struct TokenCase {
    const char* name;
    std::string text;
    std::vector<std::string> delimiters;
    Tokens expected;   // each token with the result that came with it
};

}  // namespace

TEST_F(StringService, FlagZeroShowsTheCallersBytesAndFlagOneACopy) {
    const char text[] = "authinfo={{user=a}}";
    ZRString* shown = make(text, -1, 0, pool);
    ZRString* copied = make(text, 8, 1);
    EXPECT_EQ(shown->text, text);
    EXPECT_EQ(shown->length, 19);
    EXPECT_NE(copied->text, text);
    EXPECT_EQ(textOf(copied), "authinfo");
    // The predicates return nonzero for a match and zero otherwise.
    EXPECT_NE(shown->startsWith(shown, "authinfo={{", 11), 0);
    EXPECT_NE(shown->endsWith(shown, "}}", 2), 0);
    EXPECT_EQ(shown->endsWith(shown, "}}}", 3), 0);
    // copied holds only the 8 bytes "authinfo", which are shorter than the prefix, so there is no
    // match.
    EXPECT_EQ(copied->startsWith(copied, "authinfo={{", 11), 0);
    // The empty prefix matches any string.
    EXPECT_NE(copied->startsWith(copied, "", 0), 0);
    // Null bytes are accepted when the length is 0.
    ZRString* empty = make(nullptr, 0, 1, pool);
    EXPECT_EQ(empty->length, 0);
    ZRString* refused = nullptr;
    // Null bytes with a length of 3 are refused, and the out pointer stays null.
    EXPECT_NE(service->createString(service, &refused, pool, nullptr, 3, 0), ZR_OK);
    EXPECT_EQ(refused, nullptr);
}

// Reuses the service fixture's setup and teardown for the parameterized tokenizer cases.
class StringTokenizer : public StringService, public testing::WithParamInterface<TokenCase> {};

TEST_P(StringTokenizer, NextGivesEachTokenWithTheLowestDelimiterThatEndedIt) {
    const TokenCase& c = GetParam();
    ZRString* text = make(c.text.data(), static_cast<int64_t>(c.text.size()), 0, pool);
    std::vector<ZRString*> delimiters;
    for (const std::string& d : c.delimiters) delimiters.push_back(make(d.data(), static_cast<int64_t>(d.size()), 1, pool));
    ZRString* token = make(nullptr, 0, 1, pool);
    ZRTokenizer tokenizer{};
    ASSERT_EQ(text->initTokenizer(text, &tokenizer), ZR_OK);
    Tokens seen;
    // The loop runs up to two calls more than expected, so an extra token would show up in seen
    // and fail the comparison.
    for (size_t i = 0; i <= c.expected.size() + 1; ++i) {
        int32_t result = tokenizer.next(&tokenizer, delimiters.data(), static_cast<int32_t>(delimiters.size()), token);
        // A value below -1 means the text is used up; -1 still comes with a final token.
        if (result < -1) break;
        seen.emplace_back(textOf(token), result);
    }
    EXPECT_EQ(seen, c.expected);
}

// For Authinfo, "}" sits at index 1 and again at 2, and the lower index always wins, so every "}"
// reports 1. The text cuts into "authinfo=" (0), "" between the two "{" (0), "user=a" (1), "" (0),
// "password=b" (1), "" between the closing braces (1) and a last "" at the end (-1). In the two
// "x}}y" cases, whichever delimiter has index 0 is tried first: a single "}" cuts twice, while
// "}}" cuts once.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringTokenizer,
    testing::Values(
        // The connection's authinfo cut: "{{", "}{" and "}}" made one byte long.
        TokenCase{"Authinfo",
                  "authinfo={{user=a}{password=b}}",
                  {"{", "}", "}"},
                  {{"authinfo=", 0}, {"", 0}, {"user=a", 1}, {"", 0}, {"password=b", 1}, {"", 1}, {"", -1}}},
        TokenCase{"EmptyText", "", {" "}, {{"", -1}}},
        TokenCase{"DelimitersAtTheEndsAndDoubled", " a  b ", {" "}, {{"", 0}, {"a", 0}, {"", 0}, {"b", 0}, {"", -1}}},
        TokenCase{"LowerIndexWinsOverLongerMatch", "x}}y", {"}", "}}"}, {{"x", 0}, {"", 0}, {"y", -1}}},
        TokenCase{"LongerDelimiterFirst", "x}}y", {"}}", "}"}, {{"x", 0}, {"y", -1}}},
        TokenCase{"TwoKindsOfBreak", "a b\nc", {" ", "\n"}, {{"a", 0}, {"b", 1}, {"c", -1}}},
        TokenCase{"NoDelimiters", "whole", {}, {{"whole", -1}}}),
    [](const testing::TestParamInfo<TokenCase>& info) { return info.param.name; });

// nextToken takes one delimiter as a pointer and a length and returns 0 once no token is left; the
// cap of 10 stops a loop that would never end.
TEST_F(StringService, NextTokenCutsAHostListUntilNoTokenIsLeft) {
    const char hosts[] = "alpha  beta ";
    ZRString* text = make(hosts, -1, 0);
    ZRString* token = make(nullptr, 0, 0);
    ZRTokenizer tokenizer{};
    ASSERT_EQ(text->initTokenizer(text, &tokenizer), ZR_OK);
    std::vector<std::string> tokens;
    for (int i = 0; i < 10 && tokenizer.nextToken(&tokenizer, " ", 1, token) != 0; ++i) tokens.push_back(textOf(token));
    // The doubled space gives an empty token, and the final space gives an empty last token.
    EXPECT_EQ(tokens, (std::vector<std::string>{"alpha", "", "beta", ""}));
    // The text is 12 bytes long, so the last, empty token starts at its very end.
    EXPECT_EQ(token->text, hosts + 12);   // tokens show the text, not copies of it
}

TEST_F(StringService, WideStringsTranscodeToUtf8) {
    // A length of -1 counts up to the NUL. The last character lies outside the BMP and takes two
    // UTF-16 units.
    ZRString* wide = service->createStringFromWide(service, pool, u"  1,5 \u00e9\u20ac\U0001F600", -1, 0);
    ASSERT_NE(wide, nullptr);
    made.push_back(wide);
    ZRString* narrow = nullptr;
    ASSERT_EQ(wide->transcode(wide, &narrow, pool, ZR_ENCODING_UTF8), ZR_OK);
    made.push_back(narrow);
    // The three characters after the space become two, three and four UTF-8 bytes.
    EXPECT_EQ(textOf(narrow), "  1,5 \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    ZRString* again = nullptr;
    // Transcoding UTF-8 to UTF-8 with no pool still makes a new string with its own bytes, as the
    // next check shows.
    ASSERT_EQ(narrow->transcode(narrow, &again, nullptr, ZR_ENCODING_UTF8), ZR_OK);
    made.push_back(again);
    EXPECT_EQ(textOf(again), textOf(narrow));
    EXPECT_NE(again->text, narrow->text);
    ZRString* other = nullptr;
    // Encoding 1 is refused, and the out pointer stays null.
    EXPECT_NE(wide->transcode(wide, &other, pool, 1), ZR_OK);
    EXPECT_EQ(other, nullptr);
    // A count of 2 takes only the first two units, so the output is "ab".
    ZRString* counted = service->createStringFromWide(service, nullptr, u"abc", 2, 0);
    made.push_back(counted);
    ASSERT_EQ(counted->transcode(counted, &other, nullptr, ZR_ENCODING_UTF8), ZR_OK);
    made.push_back(other);
    EXPECT_EQ(textOf(other), "ab");
}
