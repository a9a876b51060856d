// Journals: printing through the output device with the level, messages,
// formatting with grow-and-retry, and the stderr journal.
#include <gtest/gtest.h>

#include <cstdarg>

#include "kernel_loader.h"
#include "recording_device.h"

using namespace devkernel_test;

namespace {

// Forwards a variadic format to the journal's print entry, with 0 in the format-length position as
// in the formatter tests.
ZRStatus printTo(ZRJournal* journal, int32_t level, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    ZRStatus status = journal->print(journal, level, format, 0, args);
    va_end(args);
    return status;
}

// Each test gets a journal whose output device is the recording device, so printed lines and their
// levels can be checked in recorder.lines.
class DevkernelJournal : public testing::Test {
protected:
    void SetUp() override {
        table = bootKernel();
        ZRJournalDescriptor descriptor = recorder.descriptor();
        journal = table->createJournal(table, &descriptor, nullptr, "test journal");
        ASSERT_NE(journal, nullptr);
    }
    void TearDown() override {
        // Tests that release the journal themselves set it to null, so TearDown does not release
        // it a second time.
        if (journal != nullptr) journal->release(journal);
    }

    // Passes a message code instead of a format. The journal formats the code's text from the
    // message table with the given arguments.
    ZRStatus printMessage(int32_t level, uint32_t code, ...) {
        va_list args;
        va_start(args, code);
        ZRStatus status = journal->printMessage(journal, level, code, args);
        va_end(args);
        return status;
    }
    // Exposes the journal's formatter with a caller-chosen capacity, so tests can see the
    // grow-and-retry status and the reported length.
    ZRStatus formatToWide(char16_t* buffer, uint64_t capacity, uint64_t* length, const char16_t* format, ...) {
        va_list args;
        va_start(args, format);
        ZRStatus status = journal->formatToWide(journal, format, 0, buffer, capacity, length, args);
        va_end(args);
        return status;
    }

    ZRHndl* table = nullptr;
    RecordingDevice recorder;
    ZRJournal* journal = nullptr;
};

}  // namespace

TEST_F(DevkernelJournal, PrintWritesOneLineWithItsLevel) {
    EXPECT_EQ(printTo(journal, ZR_LEVEL_NOTE, u"[%hs]", "action"), ZR_OK);
    EXPECT_EQ(printTo(journal, ZR_LEVEL_ERROR, u"%Us", "failed: \xc3\xa9"), ZR_OK);
    EXPECT_EQ(printTo(journal, ZR_LEVEL_NOTE, u""), ZR_OK);
    ASSERT_EQ(recorder.lines.size(), 3u);
    EXPECT_EQ(recorder.lines[0].text, u"[action]");
    EXPECT_EQ(recorder.lines[0].level, ZR_LEVEL_NOTE);
    EXPECT_EQ(recorder.lines[1].text, u"failed: \u00e9");
    EXPECT_EQ(recorder.lines[1].level, ZR_LEVEL_ERROR);
    EXPECT_EQ(recorder.lines[2].text, u"");
    EXPECT_EQ(journal->flush(journal), ZR_OK);
}

TEST_F(DevkernelJournal, LongLinesArriveWhole) {
    std::string long_text(3000, 'x');
    // A 3000-character line reaches the device as one line, not split into pieces.
    printTo(journal, ZR_LEVEL_NOTE, u"%hs", long_text.c_str());
    ASSERT_EQ(recorder.lines.size(), 1u);
    EXPECT_EQ(recorder.lines[0].text.size(), 3000u);
}

TEST_F(DevkernelJournal, PrintMessageWritesTheCodesText) {
    // "QORError" fills the single text argument of this code's message.
    printMessage(ZR_LEVEL_ERROR, 0x89fff801, "QORError");
    ASSERT_EQ(recorder.lines.size(), 1u);
    EXPECT_EQ(narrowAscii(recorder.lines[0].text), "Could not create the memory pool for QORError.");
    EXPECT_EQ(recorder.lines[0].level, ZR_LEVEL_ERROR);
}

TEST_F(DevkernelJournal, ReleaseNeverClosesTheDevice) {
    journal->release(journal);
    journal = nullptr;
    // A close count of zero shows that releasing the journal leaves the device it was given open.
    EXPECT_EQ(recorder.closes, 0);
}

TEST_F(DevkernelJournal, FormatToWideGrowsAndRetries) {
    // The formatter's widening of a format text: width = its byte length.
    char16_t small[4];
    uint64_t length = 0;
    // "F." with width 3 gains one space of padding: three units in a capacity of 4.
    EXPECT_EQ(formatToWide(small, 4, &length, u"%*hs", 3, "F."), ZR_OK);
    EXPECT_EQ(std::u16string(small, length), u" F.");
    // Not enough room: the kernel asks for the length it needs.
    EXPECT_EQ(formatToWide(small, 4, &length, u"%*hs", 7, "BEST12."), ZR_RETRY_LARGER);
    // The reported length is the exact need, with no room counted for a NUL. The next call, with
    // capacity 7, succeeds.
    EXPECT_EQ(length, 7u);
    char16_t exact[7];
    EXPECT_EQ(formatToWide(exact, 7, &length, u"%*hs", 7, "BEST12."), ZR_OK);
    EXPECT_EQ(std::u16string(exact, length), u"BEST12.");
}

TEST(DevkernelStderrJournal, WithoutDevicePrintsToStderr) {
    ZRHndl* table = bootKernel();
    // An all-zero descriptor gives a journal that writes each line to stderr as UTF-8 followed by
    // a newline, so é comes out as its two bytes.
    ZRJournalDescriptor none{};
    ZRJournal* journal = table->createJournal(table, &none, nullptr, "stderr journal");
    ASSERT_NE(journal, nullptr);
    std::string written = capturedStderr([&] {
        printTo(journal, ZR_LEVEL_ERROR, u"plain %hs", "\xc3\xa9");
        journal->flush(journal);
    });
    EXPECT_EQ(written, "plain \xc3\xa9\n");
    journal->release(journal);
}
