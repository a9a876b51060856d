/*
 * Exercises base64Encode and base64Decode through a recording pool and through caller buffers. The
 * cases cover the standard alphabet with padding, the exact sizes asked for, refusal of bad text
 * or short buffers, and a round trip over every byte value. Text to decode sits in ExactBuffer
 * copies without a terminator, so an overread shows up in the sanitizer build. Each case gets a
 * fresh pool, so lastRequest and liveBlocks reflect only that call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exact_buffer.h"
#include "kernel/text/base64.h"
#include "recording_pool.h"

namespace {

// Encodes into a pool block and checks that the text is NUL-terminated at length with no earlier
// NUL. It then copies the text and gives the block back; on failure it returns an empty string and
// leaves the status for the caller.
std::string encodeWithPool(RecordingPool& pool, const std::string& data, ZRStatus* status) {
    char* output = nullptr;
    uint64_t length = 0;
    *status = base64Encode(pool.pool(), reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                           &output, &length);
    if (*status != ZR_OK) {
        return {};
    }
    EXPECT_EQ(output[length], '\0');
    EXPECT_EQ(std::strlen(output), length);
    std::string text(output, length);
    pool.release(output);
    return text;
}

struct EncodeCase {
    std::string data;
    std::string text;
};

TEST(Base64Encode, GivesTheStandardAlphabetWithPadding) {
    const std::vector<EncodeCase> cases = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\xBF", 3), "+/+/"},
        {std::string("\0\0\0", 3), "AAAA"},
    };
    for (const EncodeCase& c : cases) {
        RecordingPool pool;
        // Preset to 1 so that the check below rests on the status the helper stores.
        ZRStatus status = 1;
        EXPECT_EQ(encodeWithPool(pool, c.data, &status), c.text) << c.text;
        EXPECT_EQ(status, ZR_OK);
        // The pool is asked for four characters per started group of three bytes plus a
        // terminator: for "fooba" (5 bytes), (5 + 2) / 3 * 4 + 1 = 9.
        EXPECT_EQ(pool.lastRequest(), (c.data.size() + 2) / 3 * 4 + 1);
    }
}

TEST(Base64Encode, CallerBufferOfTheExactSizeSufficesAndOneByteLessIsRefused) {
    for (uint64_t n = 0; n <= 7; ++n) {
        const std::string data(n, '\x5A');
        // For n = 4: (4 + 2) / 3 * 4 + 1 = 9, eight characters and a NUL; n = 0 needs only the
        // terminator.
        const uint64_t needed = (n + 2) / 3 * 4 + 1;

        std::vector<char> exact(needed, '#');
        char* output = exact.data();
        // With a null pool, output and length describe the caller's buffer; on success length
        // comes back as the text length, one less than the room used.
        uint64_t length = needed;
        EXPECT_EQ(base64Encode(nullptr, reinterpret_cast<const uint8_t*>(data.data()), n, &output,
                               &length),
                  ZR_OK);
        EXPECT_EQ(output, exact.data());
        EXPECT_EQ(length, needed - 1);
        EXPECT_EQ(exact[needed - 1], '\0');

        // The buffer is real but declared one byte short.
        std::vector<char> small(needed, '#');
        output = small.data();
        length = needed - 1;
        EXPECT_EQ(base64Encode(nullptr, reinterpret_cast<const uint8_t*>(data.data()), n, &output,
                               &length),
                  ZR_BAD_INPUT);
        EXPECT_EQ(output, small.data());
        EXPECT_EQ(length, needed - 1);
        // A refused call writes nothing, not even the first group: every '#' is still in place.
        EXPECT_EQ(std::string(small.begin(), small.end()), std::string(needed, '#'));
    }
}

TEST(Base64Encode, PoolWithoutMemoryGivesNoMemory) {
    RecordingPool pool;
    pool.failAllocations = true;
    char* output = nullptr;
    uint64_t length = 0;
    const uint8_t data[] = {1, 2, 3};
    // No block can be had, so the encoder gives ZR_NO_MEMORY and output stays null.
    EXPECT_EQ(base64Encode(pool.pool(), data, 3, &output, &length), ZR_NO_MEMORY);
    EXPECT_EQ(output, nullptr);
}

struct DecodeCase {
    std::string text;
    std::string data;
};

TEST(Base64Decode, DecodesFullAndPaddedGroups) {
    const std::vector<DecodeCase> cases = {
        {"", ""},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWJj", "abc"},
        {"Zm9vYmFy", "foobar"},
        {"Zm9vYmE=", "fooba"},
        {"+/+/", "\xFB\xFF\xBF"},
        // A pad in the third place ends the group; the fourth is not looked at.
        {"YQ=x", "a"},
    };
    for (const DecodeCase& c : cases) {
        RecordingPool pool;
        const ExactBuffer text(c.text);
        uint8_t* output = nullptr;
        // Preset to 99 so the check below shows the decoder overwrote it.
        uint64_t length = 99;
        ASSERT_EQ(base64Decode(pool.pool(), text.bytes(), text.size(), &output, &length), ZR_OK)
            << c.text;
        // Room is asked for three bytes per started group of four characters, before padding is
        // known: "YQ==" asks for 3 though it gives 1.
        EXPECT_EQ(pool.lastRequest(), (c.text.size() + 3) / 4 * 3);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(output), length), c.data) << c.text;
        pool.release(output);
    }
}

TEST(Base64Decode, RefusesTextOutsideTheAlphabetAndMisplacedPadding) {
    // Refused are characters outside the alphabet, lengths that are not a multiple of four, any
    // group after a padded one, and a pad before the third place.
    const std::vector<std::string> texts = {
        "YWJj\nYWJj",    // line break
        "YW Jj",         // blank
        "YW\nJ",
        "YW-J",
        "YWJjZ",         // five characters
        "YWJ",
        "YWJjYQ==YWJj",  // a group after a padded one
        "YQ==YQ==",
        "=WJj",
        "Y=Jj",
        "YW=",
    };
    for (const std::string& t : texts) {
        RecordingPool pool;
        const ExactBuffer text(t);
        uint8_t* output = nullptr;
        uint64_t length = 99;
        EXPECT_EQ(base64Decode(pool.pool(), text.bytes(), text.size(), &output, &length),
                  ZR_BAD_INPUT)
            << t;
        // The block it took is back in the pool.
        EXPECT_EQ(output, nullptr) << t;
        // Into a pool block, a failure also resets length to 0, while a caller buffer keeps its
        // length (next test).
        EXPECT_EQ(length, 0u) << t;
        EXPECT_EQ(pool.liveBlocks(), 0u) << t;
    }
}

TEST(Base64Decode, CallerBufferKeepsItsLengthOnFailure) {
    std::vector<uint8_t> buffer(12, 0);
    uint8_t* output = buffer.data();
    uint64_t length = buffer.size();
    const std::string text = "YWJj YWJj";
    // Only eight characters are passed, "YWJj YWJ", so the blank at index 4 lies inside the text
    // and makes it bad.
    EXPECT_EQ(base64Decode(nullptr, text.data(), 8, &output, &length), ZR_BAD_INPUT);
    EXPECT_EQ(output, buffer.data());
    EXPECT_EQ(length, 12u);
}

TEST(Base64Decode, CallerBufferIsSizedByStartedGroups) {
    // "YQ==" gives one byte but asks room for three.
    std::vector<uint8_t> exact(3, 0);
    uint8_t* output = exact.data();
    uint64_t length = 3;
    EXPECT_EQ(base64Decode(nullptr, "YQ==", 4, &output, &length), ZR_OK);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(exact[0], 'a');

    // The room check uses the started-group size, so two bytes are refused although the one
    // decoded byte would fit, and nothing is written.
    std::vector<uint8_t> small(2, 0xEE);
    output = small.data();
    length = 2;
    EXPECT_EQ(base64Decode(nullptr, "YQ==", 4, &output, &length), ZR_BAD_INPUT);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(small[0], 0xEE);
}

TEST(Base64Decode, PoolWithoutMemoryGivesNoMemoryAlsoForEmptyText) {
    RecordingPool pool;
    pool.failAllocations = true;
    uint8_t* output = nullptr;
    uint64_t length = 0;
    // Even empty text goes to the pool for its block, so a failing pool turns it into
    // ZR_NO_MEMORY.
    EXPECT_EQ(base64Decode(pool.pool(), "", 0, &output, &length), ZR_NO_MEMORY);
    EXPECT_EQ(output, nullptr);
}

TEST(Base64, EveryByteValueSurvivesTheRoundTrip) {
    std::string data;
    for (int value = 0; value < 256; ++value) {
        data.push_back(static_cast<char>(value));
    }
    // Dropping 0, 1 or 2 leading bytes gives 256, 255 and 254 bytes, leaving 1, 0 and 2 bytes in
    // the last group, so both padded forms and the unpadded one are covered.
    for (size_t cut = 0; cut < 3; ++cut) {
        RecordingPool pool;
        const std::string piece = data.substr(cut);
        ZRStatus status = 1;
        const std::string text = encodeWithPool(pool, piece, &status);
        ASSERT_EQ(status, ZR_OK);
        uint8_t* output = nullptr;
        uint64_t length = 0;
        ASSERT_EQ(base64Decode(pool.pool(), text.data(), text.size(), &output, &length), ZR_OK);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(output), length), piece);
        pool.release(output);
    }
}

}  // namespace
