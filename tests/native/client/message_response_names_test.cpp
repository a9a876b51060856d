// The name tables of messages and responses over records the test lays out
// itself, for codes the test server never sends.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kernel/kernel_table.h"
#include "qor/message.h"
#include "qor/response.h"
#include "stand_in_kernel.h"

namespace {

// A kernel that only attaches threads: the getters read records and must
// not need anything else of it while the records are complete.
class NameTablesTest : public testing::Test {
protected:
    // SetUp copies the full table first, so the two thread entries can be put back after
    // everything else is cleared to zero.
    void SetUp() override {
        const ZRHndl full = kernel_.table;
        kernel_.table = ZRHndl{};
        kernel_.table.attachThread = full.attachThread;
        kernel_.table.detachThread = full.detachThread;
    }

    // A journal that is never written to: it only marks the object as one
    // made by a client function.
    ZRJournal* unusedJournal() { return reinterpret_cast<ZRJournal*>(&journalStandIn_); }

    // A null result maps to "(null)", so an expected nullptr and an actual name compare as strings
    // and both print on failure.
    std::string text(const char* name) { return name == nullptr ? "(null)" : name; }

    StandInKernel kernel_;
    // Only its address is used, as the journal pointer of the records.
    int journalStandIn_ = 0;
};

TEST_F(NameTablesTest, MessageTagsAndTypes) {
    ZRPobMessage info{};
    QORMessage message{};
    message.kernel = &kernel_.table;
    message.journal = unusedJournal();
    message.info = &info;
    const struct {
        int32_t code;
        const char* tag;
        const char* type;
    } cases[] = {
        {0, "client", "response"}, {1, "ident", "ident"},  {2, "client", "request"},
        {3, "control", "response"}, {4, "data", nullptr},  {8, "ssl-config-error", nullptr},
        {9, "unknown", nullptr},   {99, "unknown", nullptr}, {-1, "unknown", nullptr},
        {100, "user", "user"},     {150, "user", "user"},
    };
    // Tag and type get the same code, so one loop checks both tables. For example, code 4 has the
    // tag "data" but no type name, and -1 becomes 0xFFFFFFFF, which the tag table reads as
    // "unknown".
    for (const auto& c : cases) {
        info.tag = static_cast<uint32_t>(c.code);
        info.type = static_cast<uint32_t>(c.code);
        EXPECT_EQ(text(QORMessage_getTag(&message)), text(c.tag)) << c.code;
        EXPECT_EQ(text(QORMessage_getType(&message)), text(c.type)) << c.code;
    }
    // A flag word with the top bit set must come back unchanged, and a message that has no error
    // reports an empty string rather than null.
    info.flags = 0x80000001u;
    EXPECT_EQ(QORMessage_getFlags(&message), 0x80000001u);
    EXPECT_STREQ(QORMessage_getLastErrorMessage(&message), "");
}

// This fixture adds a decoded response, a disposition and two log message records, which each test
// wires in as it needs. From SetUp on, response_ reads decoded_.
class ResponseNamesTest : public NameTablesTest {
protected:
    void SetUp() override {
        NameTablesTest::SetUp();
        response_.journal = unusedJournal();
        response_.decoded = &decoded_;
    }
    QORDecodedResponse decoded_{};
    QORDispositionRecord disposition_{};
    QORLogMessageRecord messages_[2]{};
    // The decoded record takes an array of pointers, so these point at the two records above.
    QORLogMessageRecord* messagePointers_[2]{&messages_[0], &messages_[1]};
    QORResponse response_{};
};

TEST_F(ResponseNamesTest, UpdateFlagsInBitOrderOnce) {
    decoded_.updateFlags = 0x105;  // bits 0 and 2, and bit 8, which names nothing
    // The count covers only bits that have names, so 0x105 gives 2 and bit 8 is left out.
    EXPECT_EQ(QORResponse_getNUpdateFlags(&response_), 2u);
    EXPECT_EQ(text(QORResponse_getNextUpdateFlag(&response_)), "update-qorlibs");
    EXPECT_EQ(text(QORResponse_getNextUpdateFlag(&response_)), "update-actionsets");
    // Once the cursor has passed the last named bit, every further call keeps returning null.
    EXPECT_EQ(QORResponse_getNextUpdateFlag(&response_), nullptr);
    EXPECT_EQ(QORResponse_getNextUpdateFlag(&response_), nullptr);
    decoded_.updateFlags = 0x80;
    // Clearing updateFlagCursor starts the walk over for the new word 0x80, whose only set bit is
    // bit 7.
    response_.updateFlagCursor = 0;
    EXPECT_EQ(text(QORResponse_getNextUpdateFlag(&response_)), "update-perm-admins");
}

TEST_F(ResponseNamesTest, DispositionReasons) {
    EXPECT_EQ(QORResponse_getDispositionReason(&response_), nullptr);  // no disposition
    decoded_.disposition = &disposition_;
    const struct {
        int32_t reason;
        const char* name;
    } cases[] = {{0, nullptr},     {1, "authorization"},  {5, "exception"}, {13, "expired-ticket"},
                 {14, "unknown"},  {-1, "unknown"}};
    // Reason 0 has no name. Reasons past the table, such as 14, and negative ones read as
    // "unknown".
    for (const auto& c : cases) {
        disposition_.reason = c.reason;
        EXPECT_EQ(text(QORResponse_getDispositionReason(&response_)), text(c.name)) << c.reason;
    }
}

TEST_F(ResponseNamesTest, MessageLevelIsThatOfTheNextMessage) {
    // The first member of each record is its level: 4 names "warn" and 7 names nothing.
    messages_[0] = {4, 0, "first"};
    messages_[1] = {7, 0, "odd"};
    decoded_.logMessages = messagePointers_;
    decoded_.logMessageCount = 2;
    // The level is read before getNextMessage advances, so it belongs to the message the next call
    // returns. After the last message it is null.
    EXPECT_EQ(text(QORResponse_getMessageLevel(&response_)), "warn");
    EXPECT_EQ(text(QORResponse_getNextMessage(&response_)), "first");
    EXPECT_EQ(QORResponse_getMessageLevel(&response_), nullptr);  // a level outside the table
    EXPECT_EQ(text(QORResponse_getNextMessage(&response_)), "odd");
    EXPECT_EQ(QORResponse_getMessageLevel(&response_), nullptr);
    EXPECT_EQ(QORResponse_getNextMessage(&response_), nullptr);
    // Walking the messages leaves the count unchanged.
    EXPECT_EQ(QORResponse_getNMessages(&response_), 2u);
}

}  // namespace
