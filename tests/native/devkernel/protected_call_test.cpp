// callProtected: the function's status reaches the result slot, and an
// exception thrown inside becomes a status instead of unwinding.
#include <gtest/gtest.h>

#include <stdexcept>

#include "devkernel/threads/protected_call.h"
#include "kernel_loader.h"
#include "recording_device.h"

using namespace devkernel_test;

namespace {

// Argument block for worker: it counts the calls and holds the status worker returns.
struct Block {
    int calls = 0;
    ZRStatus give = ZR_OK;
};

ZRStatus worker(void* argumentBlock) {
    auto* block = static_cast<Block*>(argumentBlock);
    ++block->calls;
    return block->give;
}

// Throws a standard exception whose what() text the journal line must carry.
ZRStatus throwsStandard(void*) { throw std::runtime_error("worker broke"); }

// Throws an int, which is not an exception class, to show that callProtected catches any thrown
// type.
ZRStatus throwsAnything(void*) { throw 42; }

}  // namespace

TEST(DevkernelProtectedCall, TheFunctionsStatusReachesTheResultSlot) {
    ZRHndl* table = bootKernel();
    Block block;
    block.give = 0x89fff819;
    ZRStatus result = 0;
    // The worker's non-OK status passes through unchanged, both as the return value and in the
    // result slot.
    EXPECT_EQ(table->callProtected(table, worker, &block, &result, 0, nullptr), 0x89fff819u);
    EXPECT_EQ(result, 0x89fff819u);
    EXPECT_EQ(block.calls, 1);
    block.give = ZR_OK;
    EXPECT_EQ(table->callProtected(table, worker, &block, &result, 0, nullptr), ZR_OK);
    EXPECT_EQ(result, ZR_OK);
}

TEST(DevkernelProtectedCall, AnExceptionBecomesAStatusNotedOnTheJournal) {
    ZRHndl* table = bootKernel();
    RecordingDevice recorder;
    ZRJournalDescriptor descriptor = recorder.descriptor();
    ZRJournal* journal = table->createJournal(table, &descriptor, nullptr, "protected");
    // Each thrower ends with protectedCallAborted and adds one journal line, which makes the two
    // lines checked below.
    for (ZRProtectedFunction thrower : {throwsStandard, throwsAnything}) {
        ZRStatus result = 0;
        EXPECT_EQ(table->callProtected(table, thrower, nullptr, &result, 0, journal), zrdev::protectedCallAborted);
        EXPECT_EQ(result, zrdev::protectedCallAborted);
    }
    ASSERT_EQ(recorder.lines.size(), 2u);
    // The first line carries the standard exception's what() text; only that line's text is
    // compared.
    EXPECT_EQ(narrowAscii(recorder.lines[0].text), "ERROR: A protected call ended by an exception: worker broke");
    EXPECT_EQ(recorder.lines[0].level, ZR_LEVEL_ERROR);
    journal->release(journal);

    // Without a journal the note goes to stderr.
    ZRStatus result = 0;
    // With a null journal the same note goes to stderr instead.
    std::string written = capturedStderr([&] { table->callProtected(table, throwsStandard, nullptr, &result, 0, nullptr); });
    EXPECT_NE(written.find("worker broke"), std::string::npos);
}

TEST(DevkernelProtectedCall, NoFunctionIsBadInput) {
    ZRHndl* table = bootKernel();
    ZRStatus result = 0;
    // A null function is refused with ZR_BAD_INPUT, both returned and stored in the result slot.
    EXPECT_EQ(table->callProtected(table, nullptr, nullptr, &result, 0, nullptr), ZR_BAD_INPUT);
    EXPECT_EQ(result, ZR_BAD_INPUT);
}
