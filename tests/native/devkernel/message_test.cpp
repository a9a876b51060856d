// The message table: a short text for every client code and the kernel
// codes the module formats, the arguments in the order the client passes
// them, and the text of a code the table does not know.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>

#include "kernel_loader.h"
#include "recording_device.h"

using namespace devkernel_test;

namespace {

// A message's status and its text. The text is empty unless the status is ZR_OK.
struct Formatted {
    ZRStatus status;
    std::u16string text;
};

class DevkernelMessages : public testing::Test {
protected:
    void SetUp() override {
        table = bootKernel();
        ZRJournalDescriptor descriptor = recorder.descriptor();
        journal = table->createJournal(table, &descriptor, nullptr, "message journal");
    }
    void TearDown() override { journal->release(journal); }

    // Formats a code's text into 1024 units.
    Formatted message(uint32_t code, ...) {
        char16_t buffer[1024];
        uint64_t length = 0;
        va_list args;
        va_start(args, code);
        ZRStatus status = journal->formatMessage(journal, code, buffer, 1024, &length, args);
        va_end(args);
        return {status, std::u16string(buffer, status == ZR_OK ? length : 0)};
    }
    // Lets the caller choose the capacity, for the grow-and-retry test.
    ZRStatus formatInto(char16_t* buffer, uint64_t capacity, uint64_t* length, uint32_t code, ...) {
        va_list args;
        va_start(args, code);
        ZRStatus status = journal->formatMessage(journal, code, buffer, capacity, length, args);
        va_end(args);
        return status;
    }

    ZRHndl* table = nullptr;
    RecordingDevice recorder;
    ZRJournal* journal = nullptr;
};

// The 59 client codes in use.
constexpr uint32_t clientCodes[] = {
    0x89fff801, 0x89fff802, 0x89fff803, 0x89fff804, 0x89fff805, 0x89fff806, 0x89fff808, 0x89fff80a,
    0x89fff80b, 0x89fff80c, 0x89fff80d, 0x89fff80e, 0x89fff80f, 0x89fff810, 0x89fff812, 0x89fff813,
    0x89fff814, 0x89fff815, 0x89fff816, 0x89fff817, 0x89fff818, 0x89fff819, 0x89fff81a, 0x89fff81b,
    0x89fff81c, 0x89fff81d, 0x89fff81e, 0x89fff81f, 0x89fff820, 0x89fff821, 0x89fff822, 0x89fff823,
    0x89fff824, 0x89fff825, 0x89fff826, 0x89fff827, 0x89fff828, 0x89fff829, 0x89fff82a, 0x89fff82b,
    0x89fff82c, 0x89fff82d, 0x89fff82e, 0x89fff82f, 0x89fff830, 0x89fff831, 0x89fff832, 0x89fff833,
    0x89fff834, 0x89fff835, 0x89fff836, 0x89fff837, 0x89fff838, 0x89fff839, 0x89fff83b, 0x89fff83c,
    0x89fff83d, 0x89fff83e, 0x89fff83f,
};
// Keeps the list at the 59 codes its comment counts.
static_assert(std::size(clientCodes) == 59);

// Kernel status codes. They are formatted below with no arguments.
constexpr uint32_t kernelCodes[] = {
    ZR_NO_MEMORY,       ZR_BAD_INPUT,      ZR_NO_SERVICE,     ZR_RETRY_LARGER,  ZR_NO_NLS,
    ZR_OUTPUT_FULL,     ZR_INVALID_UTF8,   ZR_CONVERSION_LOSS, ZR_TRUNCATED_UTF8, ZR_LOCALE_REFUSED,
    ZRNUD_END_OF_FILE,  ZRPOB_SEND_ABORTED,
};

}  // namespace

TEST_F(DevkernelMessages, EveryCodeHasAShortTextOfItsOwn) {
    // Texts take texts and integers; a pointer serves as either (an integer
    // directive reads part of it), so every text can be formatted here.
    const char* name = "argument-text";
    for (uint32_t code : clientCodes) {
        // Every client code gets the same four pointer arguments. Each text must be non-empty,
        // must not be the fallback, and must be at most 150 characters.
        Formatted f = message(code, name, name, name, name);
        EXPECT_EQ(f.status, ZR_OK) << std::hex << code;
        std::string text = narrowAscii(f.text);
        EXPECT_FALSE(text.empty()) << std::hex << code;
        EXPECT_EQ(text.find("Unknown status"), std::string::npos) << std::hex << code;
        EXPECT_LE(text.size(), 150u) << std::hex << code;
    }
    for (uint32_t code : kernelCodes) {
        Formatted f = message(code);
        EXPECT_EQ(f.status, ZR_OK);
        EXPECT_EQ(narrowAscii(f.text).find("Unknown status"), std::string::npos) << std::hex << code;
    }
}

// These cases fix the argument types each code reads. For code 0x89fff820, the integer 4 bounds
// the text that follows, so only "BEST" appears. A null text prints "(null)".
TEST_F(DevkernelMessages, ArgumentsFollowTheClientsOrder) {
    struct Case {
        Formatted formatted;
        const char* expected;
    } cases[] = {
        {message(0x89fff80a, "db.example.com", int64_t{5570}), "Could not connect to db.example.com on port 5570."},
        {message(0x89fff814, 7LL, 0LL, 3LL), "Index 7 is outside the range 0 to 3."},
        {message(0x89fff814, 1LL << 40, 0LL, LLONG_MAX), "Index 1099511627776 is outside the range 0 to 9223372036854775807."},
        {message(0x89fff81d, int64_t{-1}, 0, int64_t{9}), "Row -1 is outside the range 0 to 9."},
        {message(0x89fff820, 4, "BEST12."), "Unknown format \"BEST\"."},
        {message(0x89fff828, "trace_actions"), "No option is named trace_actions."},
        {message(0x89fff82b, static_cast<const char*>(nullptr)), "The server refused the locale (null)."},
        {message(0x89fff831, "price", 7), "An attribute of column price has the unknown type 7."},
        {message(0x89fff832, "price", "unit"), "Column price has no attribute with the key unit."},
        {message(0x89fff833, "unit", "price"), "The attribute unit of column price has another type."},
        {message(0x89fff83f), "The thread could not be attached to the kernel."},
        {message(ZR_NO_MEMORY), "Out of memory."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.formatted.status, ZR_OK);
        EXPECT_EQ(narrowAscii(c.formatted.text), c.expected);
    }
}

TEST_F(DevkernelMessages, UnknownCodeGetsAFallbackText) {
    EXPECT_EQ(narrowAscii(message(0x12345678).text), "Unknown status 0x12345678");
    // 0x89fff807 falls between codes in the list but is not one of them, so it gets the fallback
    // with the code in hex.
    EXPECT_EQ(narrowAscii(message(0x89fff807).text), "Unknown status 0x89fff807");
}

TEST_F(DevkernelMessages, FormatMessageGrowsAndRetries) {
    char16_t small[8];
    uint64_t needed = 0;
    // Eight units are too few. `needed` receives the full length, and a buffer of exactly that
    // size then succeeds with `length` equal to it.
    EXPECT_EQ(formatInto(small, 8, &needed, 0x89fff838), ZR_RETRY_LARGER);
    std::u16string exact(needed, u'#');
    uint64_t length = 0;
    EXPECT_EQ(formatInto(exact.data(), needed, &length, 0x89fff838), ZR_OK);
    EXPECT_EQ(length, needed);
    // The buffer was filled with '#' beforehand, so this checks that every unit was replaced by
    // the text.
    EXPECT_EQ(narrowAscii(exact), "The connection is not connected.");
}
