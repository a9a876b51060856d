// The option-string tokenizer: pairs separated by white space, no quoting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor/object.h"

namespace {

// hasValue tells "k=" (an empty value) apart from "k" (no value at all), which the value text
// alone cannot do. The defaulted == lets EXPECT_EQ compare whole vectors.
struct Pair {
    std::string key;
    std::string value;
    bool hasValue;
    bool operator==(const Pair&) const = default;
};

// Each call resumes from the pointer the previous call returned, until it returns null. For a key
// with no "=", value is null, so valueLength is ignored.
std::vector<Pair> pairsOf(const char* text) {
    std::vector<Pair> pairs;
    const char *key, *value;
    uint32_t keyLength, valueLength;
    for (const char* p = QORObject_nextSOptionPair(text, &key, &keyLength, &value, &valueLength); p != nullptr;
         p = QORObject_nextSOptionPair(p, &key, &keyLength, &value, &valueLength)) {
        pairs.push_back({std::string(key, keyLength), value ? std::string(value, valueLength) : "", value != nullptr});
        if (pairs.size() > 16) break;  // a tokenizer that stops advancing must not hang the test
    }
    return pairs;
}

}  // namespace

TEST(SOptionTokenizer, PairsAndWhiteSpace) {
    EXPECT_EQ(pairsOf("locale=de_DE session=abc"),
              (std::vector<Pair>{{"locale", "de_DE", true}, {"session", "abc", true}}));
    // Every ASCII white-space character, including those around "=", separates and is dropped, so
    // " a = 1 " yields key a with value 1.
    EXPECT_EQ(pairsOf("\t a = 1 \r\n\v\f b=2  "), (std::vector<Pair>{{"a", "1", true}, {"b", "2", true}}));
}

TEST(SOptionTokenizer, KeysWithoutValues) {
    // A word that no "=" follows is a key of its own; the pair after it follows.
    EXPECT_EQ(pairsOf("flag locale=en"), (std::vector<Pair>{{"flag", "", false}, {"locale", "en", true}}));
    EXPECT_EQ(pairsOf("last"), (std::vector<Pair>{{"last", "", false}}));
    // A trailing "=" gives a value that is empty but present.
    EXPECT_EQ(pairsOf("empty="), (std::vector<Pair>{{"empty", "", true}}));
    // A leading "=" gives an empty key.
    EXPECT_EQ(pairsOf("=v"), (std::vector<Pair>{{"", "v", true}}));
}

TEST(SOptionTokenizer, NothingToRead) {
    // The outputs start non-null and nonzero, so the test shows the tokenizer clears all four even
    // when it finds nothing.
    const char *key = "x", *value = "x";
    uint32_t keyLength = 9, valueLength = 9;
    for (const char* text : {static_cast<const char*>(nullptr), "", "   \t"}) {
        EXPECT_EQ(QORObject_nextSOptionPair(text, &key, &keyLength, &value, &valueLength), nullptr);
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(keyLength, 0u);
        EXPECT_EQ(value, nullptr);
        EXPECT_EQ(valueLength, 0u);
    }
}

TEST(SOptionTokenizer, BytesAboveAsciiBelongToWords) {
    // Bytes above 0x7F are not taken as white space or separators and stay unchanged in the value.
    EXPECT_EQ(pairsOf("k=\xc3\xa9\xff v"), (std::vector<Pair>{{"k", "\xc3\xa9\xff", true}, {"v", "", false}}));
}
