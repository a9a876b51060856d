// The output device: how it is made and closed, where each line goes, in
// what pieces, and the hints after a failed secure negotiation.
#include <ostream>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "kernel/bridge/boot_exports.h"
#include "kernel/bridge/bridge_io_device.h"
#include "kernel/bridge/bridge_journal.h"
#include "platform_codepage.h"
#include "stand_in_kernel.h"

namespace {

using Writes = std::vector<std::string>;

class IODeviceTest : public testing::Test {
protected:
    void SetUp() override {
        device_ = createIODevice(nullptr, "QORConnection IO");
        ASSERT_NE(device_, nullptr);
    }
    void TearDown() override {
        // A test that closes the device itself sets device_ to null, so TearDown does not close it
        // a second time.
        if (device_ != nullptr) {
            ioDeviceClose(device_);
        }
        takePythonError();
    }
    // Passes the length in UTF-16 units, not bytes. The level defaults to the note level, so the
    // stream a line goes to depends on its text unless a test gives another level.
    void write(const std::u16string& text, int32_t level = ZR_LEVEL_NOTE) {
        EXPECT_EQ(device_->write(device_, text.data(), static_cast<int64_t>(text.size()), level), ZR_OK);
    }
    // Looks the pool up under the name given in SetUp and dereferences it without a check, so it
    // is only usable while that pool has been recorded.
    RecordingPool& devicePool() { return *kernel_.poolNamed("QORConnection IO"); }

    KernelGlobals globals_;
    StandInKernel kernel_;
    ZRIODevice* device_ = nullptr;
};

// The tag, the 128-byte size and the 0x80000000 flag are compared as they stand: the record is one
// block taken from a pool created for this device alone, with one transcoder of its own.
TEST_F(IODeviceTest, IsARecordInAPoolOfItsOwn) {
    EXPECT_EQ(device_->tag, 0x6f76656eu);
    EXPECT_EQ(device_->close, ioDeviceClose);
    EXPECT_EQ(device_->idle, _py313mivo);
    EXPECT_EQ(device_->entry6, nullptr);
    EXPECT_EQ(device_->write, ioDeviceWrite);
    EXPECT_EQ(device_->pool, devicePool().pool());
    ASSERT_EQ(kernel_.transcoders.size(), 1u);
    EXPECT_EQ(device_->transcoder, kernel_.transcoders[0].get());
    EXPECT_EQ(kernel_.transcoders[0]->encoding, 20);
    EXPECT_EQ(devicePool().sizes, std::vector<uint64_t>{128});
    EXPECT_EQ(devicePool().flags, std::vector<uint32_t>{0x80000000u});

    // Closing releases the transcoder exactly once and destroys the device's pool. device_ is
    // cleared afterwards so TearDown does not close it again.
    ioDeviceClose(device_);
    EXPECT_EQ(kernel_.transcoders[0]->releases, 1);
    EXPECT_TRUE(kernel_.poolNamed("QORConnection IO")->destroyed());
    device_ = nullptr;
}

// With a null name the device's pool is created under the name "io_mivostd".
TEST_F(IODeviceTest, TakesTheDefaultNameAndFailsWithoutPoolOrKernel) {
    ZRIODevice* unnamed = createIODevice(nullptr, nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_NE(kernel_.poolNamed("io_mivostd"), nullptr);
    ioDeviceClose(unnamed);

    // A pool that cannot be created makes createIODevice return null. The flag is reset at once so
    // later calls in this test succeed.
    kernel_.failPoolCreation = true;
    EXPECT_EQ(createIODevice(nullptr, "x"), nullptr);
    kernel_.failPoolCreation = false;

    // The first argument is not used: only the installed table counts.
    ZRHndl* installed = kernelTable;
    // kernelTable is cleared even though a table is passed in, and restored straight away so
    // TearDown and later tests still find a kernel.
    kernelTable = nullptr;
    EXPECT_EQ(createIODevice(installed, "x"), nullptr);
    kernelTable = installed;
}

// When the record cannot be allocated, the pool already created for it is destroyed before null is
// returned, rather than left behind.
TEST_F(IODeviceTest, ARecordThatCannotBeHadGivesThePoolBack) {
    kernel_.failNewPoolAllocations = true;
    EXPECT_EQ(createIODevice(nullptr, "Starved IO"), nullptr);
    ASSERT_NE(kernel_.poolNamed("Starved IO"), nullptr);
    EXPECT_TRUE(kernel_.poolNamed("Starved IO")->destroyed());
}

// One routing case: a line, its level, and whether the line is expected on standard error rather
// than standard output.
struct RouteCase {
    const char* name;
    std::u16string text;
    int32_t level;
    bool toStderr;
};

class RoutingTest : public IODeviceTest, public testing::WithParamInterface<RouteCase> {};

// Each line, followed by a newline, must appear on exactly one of the two streams and nothing on
// the other.
TEST_P(RoutingTest, ErrorLinesGoToStandardError) {
    CapturedStreams streams;
    write(GetParam().text, GetParam().level);
    const std::string line = narrow(GetParam().text) + "\n";
    EXPECT_EQ(streams.stderrText(), GetParam().toStderr ? line : "");
    EXPECT_EQ(streams.stdoutText(), GetParam().toStderr ? "" : line);
}

// A line goes to standard error when its level is ZR_LEVEL_ERROR, or when it starts with
// upper-case "ERROR:" and has at least one more character. "ERROR:" alone, lower-case "error:" and
// level 2 all go to standard output.
INSTANTIATE_TEST_SUITE_P(
    Lines, RoutingTest,
    testing::Values(RouteCase{"bare_error_word", u"ERROR:", ZR_LEVEL_NOTE, false},
                    RouteCase{"error_prefix", u"ERROR: disk full", ZR_LEVEL_NOTE, true},
                    RouteCase{"error_prefix_no_blank", u"ERROR:x", ZR_LEVEL_NOTE, true},
                    RouteCase{"lower_case_prefix", u"error: disk full", ZR_LEVEL_NOTE, false},
                    RouteCase{"level_four", u"disk full", ZR_LEVEL_ERROR, true},
                    RouteCase{"note", u"connected", ZR_LEVEL_NOTE, false},
                    RouteCase{"other_level", u"connected", 2, false}),
    [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

// An empty line produces no write at all, not even the newline.
TEST_F(IODeviceTest, AnEmptyLinePrintsNothing) {
    CapturedStreams streams;
    write(u"");
    EXPECT_TRUE(streams.stdoutWrites().empty());
    EXPECT_TRUE(streams.stderrWrites().empty());
}

// 2500 units take more than 1000 bytes, so they are written in pieces of at most 1000 bytes, then
// a separate newline. The second pool block is 3 × 2500 + 1 = 7501 bytes, three bytes for each
// unit plus one, and it is freed again.
TEST_F(IODeviceTest, ALongLineArrivesInPiecesAndItsBufferGoesBack) {
    CapturedStreams streams;
    write(std::u16string(1000, u'a') + std::u16string(1000, u'b') + std::u16string(500, u'c'));
    EXPECT_EQ(streams.stdoutWrites(),
              (Writes{std::string(1000, 'a'), std::string(1000, 'b'), std::string(500, 'c'), "\n"}));
    ASSERT_EQ(devicePool().sizes.size(), 2u);
    EXPECT_EQ(devicePool().sizes[1], 3u * 2500 + 1);
    EXPECT_EQ(devicePool().liveBlocks(), 1u);  // the record alone
}

// One character, its expected UTF-8 bytes and how many times it is repeated to build the line.
struct TextCase {
    const char* name;
    std::u16string unit;   // one character
    std::string utf8;
    int count;
};

class NonAsciiTest : public IODeviceTest, public testing::WithParamInterface<TextCase> {};

// Joining every write but the last must give back the whole UTF-8 text. Each piece may hold at
// most 1000 bytes, and the last write is the newline alone.
TEST_P(NonAsciiTest, ArrivesIntactInPiecesOfWholeCharacters) {
    CapturedStreams streams;
    std::u16string text;
    std::string expected;
    for (int i = 0; i < GetParam().count; ++i) {
        text += GetParam().unit;
        expected += GetParam().utf8;
    }
    write(text);
    const Writes writes = streams.stdoutWrites();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), "\n");
    std::string joined;
    for (size_t i = 0; i + 1 < writes.size(); ++i) {
        EXPECT_LE(writes[i].size(), 1000u);
        joined += writes[i];
    }
    EXPECT_EQ(joined, expected);
}

// U+1F600 is a surrogate pair, two UTF-16 units and four UTF-8 bytes, so 500 of them give 1000
// units and 2000 bytes.
INSTANTIATE_TEST_SUITE_P(
    Texts, NonAsciiTest,
    testing::Values(
        // More than 1000 bytes from fewer than 1000 units: narrowed on the stack.
        TextCase{"two_bytes_short_line", u"\u00e9", "\xC3\xA9", 800},
        TextCase{"three_bytes_short_line", u"\u20ac", "\xE2\x82\xAC", 1000},
        TextCase{"four_bytes_short_line", u"\U0001F600", "\xF0\x9F\x98\x80", 500},
        // More than 1000 units: narrowed in pool memory.
        TextCase{"three_bytes_long_line", u"\u20ac", "\xE2\x82\xAC", 1500}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// A character that starts within the last three bytes of a 1000-byte piece
// goes whole into the next one: every piece is UTF-8 of its own, and the
// pieces together are the line.
struct AcrossTheCut {
    const char* name;
    int before;              // ASCII bytes before the character
    std::u16string unit;     // the character
    std::string utf8;
    // The lengths must add up to the whole line's byte length, which the test asserts before
    // comparing.
    std::vector<size_t> pieces;   // the byte length of each piece
};

// Lets gtest name a failing case by its name instead of printing the raw bytes of its strings.
void PrintTo(const AcrossTheCut& line, std::ostream* out) { *out << line.name; }

class PieceCutTest : public IODeviceTest, public testing::WithParamInterface<AcrossTheCut> {};

// The line is `before` ASCII 'a's, the character, then ten 'b's. The expected writes are that
// line's UTF-8 cut by the listed piece lengths.
TEST_P(PieceCutTest, ACharacterAcrossAPieceEndGoesWholeIntoTheNextPiece) {
    const AcrossTheCut& line = GetParam();
    CapturedStreams streams;
    write(std::u16string(line.before, u'a') + line.unit + std::u16string(10, u'b'));
    const std::string whole = std::string(line.before, 'a') + line.utf8 + std::string(10, 'b');
    Writes expected;
    size_t at = 0;
    for (size_t length : line.pieces) {
        expected.push_back(whole.substr(at, length));
        at += length;
    }
    ASSERT_EQ(at, whole.size());
    expected.push_back("\n");
    EXPECT_EQ(streams.stdoutWrites(), expected);
}

// With 997 'a's, the four-byte character would end at byte 1001, past 1000, so the first piece
// stops at 997 and the next holds 4 + 10 = 14 bytes. With 996 'a's it ends exactly at 1000, giving
// pieces of 1000 and 10.
INSTANTIATE_TEST_SUITE_P(
    Pieces, PieceCutTest,
    testing::Values(
        AcrossTheCut{"four_bytes_ending_the_piece", 996, u"\U0001F600", "\xF0\x9F\x98\x80", {1000, 10}},
        AcrossTheCut{"four_bytes_from_997", 997, u"\U0001F600", "\xF0\x9F\x98\x80", {997, 14}},
        AcrossTheCut{"four_bytes_from_998", 998, u"\U0001F600", "\xF0\x9F\x98\x80", {998, 14}},
        AcrossTheCut{"four_bytes_from_999", 999, u"\U0001F600", "\xF0\x9F\x98\x80", {999, 14}},
        AcrossTheCut{"four_bytes_starting_the_next_piece", 1000, u"\U0001F600", "\xF0\x9F\x98\x80", {1000, 14}},
        AcrossTheCut{"four_bytes_across_the_second_cut", 1997, u"\U0001F600", "\xF0\x9F\x98\x80",
                     {1000, 997, 14}},
        AcrossTheCut{"three_bytes_from_998", 998, u"\u20ac", "\xE2\x82\xAC", {998, 13}},
        AcrossTheCut{"three_bytes_ending_the_piece", 997, u"\u20ac", "\xE2\x82\xAC", {1000, 10}},
        AcrossTheCut{"two_bytes_from_999", 999, u"\u00e9", "\xC3\xA9", {999, 12}}),
    [](const testing::TestParamInfo<AcrossTheCut>& info) { return std::string(info.param.name); });

// With the transcoder failing, the line is still printed by taking the low byte of each unit,
// which leaves ASCII text unchanged.
TEST_F(IODeviceTest, ALineThatCannotBeConvertedShowsItsLowBytes) {
    CapturedStreams streams;
    kernel_.transcoders[0]->failing = true;
    write(u"plain text");
    EXPECT_EQ(streams.stdoutText(), "plain text\n");
}

// The line is 999 + 2 + 500 = 1501 units, but no pool buffer can be had. Only the 999 'a's reach
// the output; the 'b's after the cut are lost as well.
TEST_F(IODeviceTest, WithoutMemoryALongLineIsCutToTheStackBuffer) {
    CapturedStreams streams;
    devicePool().failAllocations = true;
    write(std::u16string(999, u'a') + u"\U0001F600" + std::u16string(500, u'b'));
    // The pair across the cut is left out whole.
    EXPECT_EQ(streams.stdoutText(), std::string(999, 'a') + "\n");
}

// --- hints after a failed secure negotiation ------------------------------

class SecureNegotiationHintTest : public IODeviceTest {
protected:
    // Texts for four message codes. The expected hint lines repeat them behind an "ERROR: " or
    // "NOTE: " prefix.
    void SetUp() override {
        IODeviceTest::SetUp();
        kernel_.messages[0x89fff83b] = u"The server refused the client certificate";
        kernel_.messages[0x89fff83c] = u"No certificate store";
        kernel_.messages[0x89fff83d] = u"Secure connection not configured";
        kernel_.messages[0x89fff83e] = u"Check QOR_CLIENT certificates";
    }
};

// stderrWrites lists only the hint lines. The test adds the echoed line and a newline write after
// each entry.
struct HintCase {
    const char* name;
    std::u16string line;
    int32_t level;
    Writes stderrWrites;
};

class HintTest : public SecureNegotiationHintTest, public testing::WithParamInterface<HintCase> {};

// On standard error the line itself comes first, then each hint, each hint followed by its own
// newline write. Standard output stays empty.
TEST_P(HintTest, PrintsTheMessageForTheCause) {
    CapturedStreams streams;
    write(GetParam().line, GetParam().level);
    Writes expected{narrow(GetParam().line), "\n"};
    for (const std::string& hint : GetParam().stderrWrites) {
        expected.push_back(hint);
        expected.push_back("\n");
    }
    EXPECT_EQ(streams.stderrWrites(), expected);
    EXPECT_EQ(streams.stdoutText(), "");
}

// A hint needs "negClientSSL" in the line and a cause code with a registered text. In
// first_cause_wins the 807ff013 hint is expected even though 807ff008 comes first in the line. The
// refused-certificate cause also adds a NOTE line.
INSTANTIATE_TEST_SUITE_P(
    Causes, HintTest,
    testing::Values(
        HintCase{"certificate_refused", u"ERROR: negClientSSL failed: 807ff013", ZR_LEVEL_NOTE,
                 {"ERROR: The server refused the client certificate", "NOTE: Check QOR_CLIENT certificates"}},
        HintCase{"no_store", u"negClientSSL 807ff008", ZR_LEVEL_ERROR, {"ERROR: No certificate store"}},
        HintCase{"not_configured", u"negClientSSL 803fd068", ZR_LEVEL_ERROR,
                 {"ERROR: Secure connection not configured"}},
        HintCase{"first_cause_wins", u"negClientSSL 807ff008 807ff013", ZR_LEVEL_ERROR,
                 {"ERROR: The server refused the client certificate", "NOTE: Check QOR_CLIENT certificates"}},
        HintCase{"unknown_cause", u"negClientSSL 80000000", ZR_LEVEL_ERROR, {}},
        HintCase{"cause_without_negotiation", u"ERROR: 807ff013", ZR_LEVEL_NOTE, {}}),
    [](const testing::TestParamInfo<HintCase>& info) { return std::string(info.param.name); });

// The hint is formatted through one journal made for this device with the default locale. The
// journal and the locale are each released once, and the message is asked for with a capacity of
// 1000.
TEST_F(SecureNegotiationHintTest, UsesAJournalOfThisDeviceAndReleasesIt) {
    CapturedStreams streams;
    write(u"negClientSSL 807ff008", ZR_LEVEL_ERROR);
    ASSERT_EQ(kernel_.journals.size(), 1u);
    EXPECT_EQ(kernel_.journals[0]->device, device_);
    EXPECT_EQ(kernel_.journals[0]->locale, &kernel_.defaultLocale);
    EXPECT_EQ(kernel_.journals[0]->releases, 1);
    EXPECT_EQ(kernel_.defaultLocale.releases, 1);
    EXPECT_EQ(kernel_.messageCapacities, std::vector<uint64_t>{1000});
}

// Three ways of failing, each leaving only the echoed line: no default locale, a journal that
// cannot be created, and a message with no text.
TEST_F(SecureNegotiationHintTest, HintsThatCannotBeMadeAreLeftOut) {
    CapturedStreams streams;
    const std::u16string line = u"negClientSSL 807ff008";

    kernel_.noDefaultLocale = true;
    write(line, ZR_LEVEL_ERROR);
    kernel_.noDefaultLocale = false;

    kernel_.failJournalCreation = true;
    write(line, ZR_LEVEL_ERROR);
    // When journal creation fails, the locale already taken is still released, and only once.
    EXPECT_EQ(kernel_.defaultLocale.releases, 1);
    kernel_.failJournalCreation = false;

    // A message that cannot be formatted is not printed.
    kernel_.messages.erase(0x89fff83c);
    write(line, ZR_LEVEL_ERROR);

    // Three writes give three echoes and no hint lines.
    EXPECT_EQ(streams.stderrWrites(), (Writes{narrow(line), "\n", narrow(line), "\n", narrow(line), "\n"}));
}

// --- journals printing through the device ---------------------------------

TEST_F(IODeviceTest, JournalOutputReachesTheStreamsThroughTheDevice) {
    CapturedStreams streams;
    StandInJournal* journal = kernel_.newJournal(device_);
    kernel_.messages[0x89fff80a] = u"Could not connect to %s";
    EXPECT_EQ(journalPrint(journal, ZR_LEVEL_NOTE, u"[%s] %d", 0, "trace", 42), ZR_OK);
    EXPECT_EQ(journalMessage(journal, ZR_LEVEL_ERROR, 0x89fff80a, "qor.example"), ZR_OK);
    EXPECT_EQ(journalMessage(journal, ZR_LEVEL_ERROR, 0x89fffff0), StandInKernel::kUnknownCode);
    EXPECT_EQ(streams.stdoutText(), "[trace] 42\n");
    EXPECT_EQ(streams.stderrText(), "Could not connect to qor.example\n");

    // units receives the count of units written, without a terminator: 3 for "n-7".
    char16_t wide[32] = {};
    uint64_t units = 0;
    EXPECT_EQ(formatToWideV(journal, u"%s-%d", 0, wide, 32, &units, "n", 7), ZR_OK);
    EXPECT_EQ(std::u16string(wide, units), u"n-7");
}

}  // namespace
