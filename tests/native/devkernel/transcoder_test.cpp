// The transcoders: round trips, output full on a character boundary, and
// input that does not decode.  Sources sit in heap blocks of their exact
// size, so that the sanitizer build catches any read beyond them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel_loader.h"

using namespace devkernel_test;

namespace {

// Holds what one transcoder call hands back: the status, the written bytes trimmed to the reported
// count, and the total the state says the whole input needs.
struct Converted {
    ZRStatus status;
    std::vector<unsigned char> bytes;
    uint64_t neededBytes;   // what the conversion state reports
};

// Runs one conversion with a fresh ZRConversionState and checks two rules on every call: the
// reported count never exceeds the capacity, and the 8 guard bytes after the capacity keep their
// 0xEE fill. The source length is passed in bytes, so six UTF-16 units go in as 12.
template <typename Unit>
Converted convert(ZRTranscoder* transcoder, const std::basic_string<Unit>& source, uint64_t capacity) {
    std::unique_ptr<Unit[]> exact(new Unit[source.size()]);
    std::copy(source.begin(), source.end(), exact.get());
    std::vector<unsigned char> out(capacity + 8, 0xEE);
    // 999 is above every capacity used here, so a transcoder that leaves written unset fails the
    // EXPECT_LE below.
    uint64_t written = 999;
    ZRConversionState state{};
    ZRStatus status = transcoder->convert(transcoder, exact.get(), source.size() * sizeof(Unit),
                                          out.data(), capacity, &written, &state);
    EXPECT_LE(written, capacity);
    for (size_t i = capacity; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "wrote past the capacity";
    // Only the bytes the transcoder reports as written take part in the comparisons.
    out.resize(written);
    return {status, out, state.neededBytes};
}

std::vector<unsigned char> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Gives the UTF-16 units in their in-memory byte order, which is also the order in which the
// UTF-8-to-UTF-16 output is compared.
std::vector<unsigned char> bytesOf(const std::u16string& text) {
    auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    return {begin, begin + text.size() * 2};
}

class DevkernelTranscoder : public testing::Test {
protected:
    void SetUp() override {
        table = bootKernel();
        // As these tests use them, slot 0 turns UTF-16 into UTF-8 and slot 1 turns UTF-8 into
        // UTF-16.
        toNarrow = table->transcoders->transcoders[0];
        toWide = table->transcoders->transcoders[1];
    }
    ZRHndl* table = nullptr;
    ZRTranscoder* toNarrow = nullptr;
    ZRTranscoder* toWide = nullptr;
};

// This is six UTF-16 units, because the emoji is a surrogate pair. mixedNarrow holds the same five
// characters in 1+2+3+4+1 = 11 UTF-8 bytes, and the round-trip test checks the two against each
// other in both directions.
const std::u16string mixedWide = u"a\u00e9\u20ac\U0001F600z";
const std::string mixedNarrow = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z";

}  // namespace

TEST_F(DevkernelTranscoder, RoundTripsEveryCharacterLength) {
    Converted narrow = convert(toNarrow, mixedWide, 64);
    EXPECT_EQ(narrow.status, ZR_OK);
    EXPECT_EQ(narrow.bytes, bytesOf(mixedNarrow));
    Converted wide = convert(toWide, mixedNarrow, 64);
    EXPECT_EQ(wide.status, ZR_OK);
    EXPECT_EQ(wide.bytes, bytesOf(mixedWide));
}

TEST_F(DevkernelTranscoder, OutputFullCutsOnACharacterBoundary) {
    // Narrow lengths of the characters: a 1, é 2, € 3, the emoji 4, z 1.
    struct Case {
        uint64_t capacity;
        size_t keptBytes;
        ZRStatus status;
    } cases[] = {
        {0, 0, ZR_OUTPUT_FULL}, {1, 1, ZR_OUTPUT_FULL},  {2, 1, ZR_OUTPUT_FULL},
        {3, 3, ZR_OUTPUT_FULL}, {5, 3, ZR_OUTPUT_FULL},  {6, 6, ZR_OUTPUT_FULL},
        {9, 6, ZR_OUTPUT_FULL}, {10, 10, ZR_OUTPUT_FULL}, {11, 11, ZR_OK},
    };
    // Capacity 5 keeps 3 bytes: after a and é, the euro sign would need bytes 4 to 6, so it is
    // left out whole. Capacity 10 fits the emoji but still reports ZR_OUTPUT_FULL because z does
    // not fit. Only a capacity of 11 is enough.
    for (const Case& c : cases) {
        Converted narrow = convert(toNarrow, mixedWide, c.capacity);
        EXPECT_EQ(narrow.status, c.status) << "capacity " << c.capacity;
        EXPECT_EQ(narrow.bytes, bytesOf(mixedNarrow.substr(0, c.keptBytes))) << "capacity " << c.capacity;
        if (c.status == ZR_OUTPUT_FULL) {
            // The state reports the whole 11 bytes whatever the capacity, not just what was left
            // over.
            EXPECT_EQ(narrow.neededBytes, 11u) << "capacity " << c.capacity;
        }
    }
    // UTF-16 output: the emoji needs two units and is never split; an odd
    // capacity counts whole units only.
    Converted wide = convert(toWide, mixedNarrow, 9);
    // With capacity 9, the characters a, é and € take 6 bytes, and the emoji's pair would bring
    // that to 10, so only 3 units are kept. neededBytes is then 6 units times 2, which is 12.
    EXPECT_EQ(wide.status, ZR_OUTPUT_FULL);
    EXPECT_EQ(wide.bytes, bytesOf(mixedWide.substr(0, 3)));
    EXPECT_EQ(wide.neededBytes, mixedWide.size() * 2);
}

TEST_F(DevkernelTranscoder, InputThatDoesNotDecodeBecomesReplacementWithLoss) {
    const std::string replacement = "\xef\xbf\xbd";
    struct WideCase {
        std::u16string source;
        std::string expected;
    } wideCases[] = {
        {std::u16string(u"a") + char16_t(0xD800) + u"b", "a" + replacement + "b"},
        {std::u16string(u"a") + char16_t(0xDC00), "a" + replacement},
        {std::u16string(1, char16_t(0xD83D)), replacement},
    };
    // An unpaired surrogate, whether high or low, at the end or before another character, becomes
    // one replacement, and the characters around it are kept.
    for (const WideCase& c : wideCases) {
        Converted narrow = convert(toNarrow, c.source, 32);
        EXPECT_EQ(narrow.status, ZR_CONVERSION_LOSS);
        EXPECT_EQ(narrow.bytes, bytesOf(c.expected));
    }
    struct NarrowCase {
        std::string source;
        std::u16string expected;
    } narrowCases[] = {
        {"\xc3(", u"\ufffd("},
        {"a\xe2\x82", u"a\ufffd"},            // cut in the middle of a character
        {"\xc0\xaf", u"\ufffd\ufffd"},         // overlong
        {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},  // encoded surrogate
        {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // beyond U+10FFFF
        {"\xff", u"\ufffd"},
    };
    // A sequence that begins well but is cut short gives one replacement. Overlong, surrogate and
    // out-of-range forms give one replacement per byte, so four bytes give four replacements.
    for (const NarrowCase& c : narrowCases) {
        Converted wide = convert(toWide, c.source, 64);
        EXPECT_EQ(wide.status, ZR_CONVERSION_LOSS) << c.source;
        EXPECT_EQ(wide.bytes, bytesOf(c.expected)) << c.source;
    }
}

TEST_F(DevkernelTranscoder, NlsMakesReleasableUtf8Transcoders) {
    ZRTranscoder* made = table->nls->createTranscoder(table->nls, ZR_ENCODING_UTF8, 0, nullptr);
    ZRTranscoder* second = table->nls->createTranscoder(table->nls, ZR_ENCODING_UTF8, 0, nullptr);
    ASSERT_NE(made, nullptr);
    // Each call makes a separate transcoder, and each one is released on its own below.
    EXPECT_NE(made, second);
    Converted narrow = convert(made, mixedWide, 64);
    EXPECT_EQ(narrow.bytes, bytesOf(mixedNarrow));
    made->release(made);
    second->release(second);
    // An encoding number that the NLS does not handle gives nullptr instead of a transcoder.
    EXPECT_EQ(table->nls->createTranscoder(table->nls, 1252, 0, nullptr), nullptr);
}
