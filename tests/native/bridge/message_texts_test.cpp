// Message texts by code: against the development kernel, whose "zrobrasin"
// and message table hold the texts, and against an in-process kernel whose
// message source and transcoder each test arranges.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "kernel/bridge/message_texts.h"
#include "kernel_loader.h"
#include "stand_in_kernel.h"

namespace {

// Read as signed 32-bit values these codes are negative, which sends them to the kernel's message
// table; positive codes such as 1 or 0x7fffffff go to zrobrasin first.
constexpr uint32_t kObjectIsNull = 0x89fff80b;   // "The object is null."
constexpr uint32_t kIndexOutOfRange = 0x89fff814;   // "Index %lld is outside the range %lld to %lld."
// A negative code that no source in these tests holds a text for, so only the fallbacks can give
// something for it.
constexpr uint32_t kUnknownStatus = 0x89ffffee;
// The development kernel's text for ZR_MESSAGE_WITHOUT_TEXT, which a dynamic code that zrobrasin
// lacks falls back to.
const std::string kWithoutText = "The message has no text.";

// Turns a null result into "(null)" so that EXPECT_EQ can compare std::string values and print a
// readable failure, rather than building a std::string from a null pointer.
std::string shown(const char* text) { return text != nullptr ? text : "(null)"; }

// Gives the form kernelMessageTextOrCode is expected to produce: "0x" and eight lowercase hex
// digits, so 1 gives "0x00000001".
std::string codeText(uint32_t code) {
    // Sixteen bytes hold the ten characters of the longest result, "0xffffffff", and the
    // terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", code);
    return text;
}

// --- the development kernel --------------------------------------------------

class DevkernelMessageTexts : public testing::Test {
protected:
    // Every text these tests get is a block of pool_, so the pool must exist before any lookup; a
    // failed ASSERT here stops the test before its body runs.
    void SetUp() override {
        kernelTable = devkernel_test::bootKernel();
        ASSERT_NE(kernelTable, nullptr);
        // A value-initialized descriptor, so each of its fields starts at zero.
        const ZRPoolDescriptor descriptor{};
        pool_ = kernelTable->createPool(kernelTable, &descriptor, nullptr, "message texts");
        ASSERT_NE(pool_, nullptr);
    }
    // Destroying the pool frees every text the test was handed; the null check covers a SetUp that
    // stopped before the pool was made.
    void TearDown() override {
        if (pool_ != nullptr) pool_->destroy(pool_);
    }

    KernelGlobals globals_;
    ZRPool* pool_ = nullptr;
};

// Each case is checked against all three lookups, so one table covers a text, the fallback to
// another code and the fallback to the code's own hex form.
TEST_F(DevkernelMessageTexts, EachCodeFindsItsTextOrWhatStandsInForIt) {
    // text: what kernelMessageText gives (null: no text that can be shown);
    // the fallback variant then gives the text of kObjectIsNull, the code
    // variant the code in hexadecimal.
    struct Case {
        uint32_t code;
        const char* text;
    } cases[] = {
        {1, "The session is ready."},                // a dynamic text
        {4, "Caf\xC3\xA9 closed."},
        {2, "The upload is 100%% done."},            // "%%" needs no argument
        {3, nullptr},                                // "Waiting for %s."
        {99, kWithoutText.c_str()},                  // a dynamic code without text
        {0x7fffffff, kWithoutText.c_str()},
        {0, kWithoutText.c_str()},                   // not positive, not negative
        {ZR_MESSAGE_WITHOUT_TEXT, kWithoutText.c_str()},
        {kObjectIsNull, "The object is null."},      // a status, from the message table
        {ZR_NO_MEMORY, "Out of memory."},
        {kIndexOutOfRange, nullptr},                 // a format with arguments
        {kUnknownStatus, nullptr},                   // a status stays itself, without text
    };
    // A null text in a case means no usable text, which is when both fallbacks take over.
    for (const Case& c : cases) {
        const std::string expected = shown(c.text);
        // Labels any failure in this iteration with the code, e.g. "0x89fff814".
        SCOPED_TRACE(codeText(c.code));
        EXPECT_EQ(shown(kernelMessageText(pool_, c.code)), expected);
        // With no usable text, the fallback code kObjectIsNull supplies its own text instead.
        EXPECT_EQ(shown(kernelMessageTextOr(pool_, c.code, kObjectIsNull)),
                  c.text != nullptr ? expected : "The object is null.");
        // With no usable text the code itself is shown, so kUnknownStatus gives "0x89ffffee".
        EXPECT_EQ(shown(kernelMessageTextOrCode(pool_, c.code)), c.text != nullptr ? expected : codeText(c.code));
    }
}

// The fallback code is looked up once and is not itself followed by a further fallback, so a
// fallback without a usable text gives null.
TEST_F(DevkernelMessageTexts, AFallbackWithoutAUsableTextGivesNull) {
    // Code 3 has an argument-taking format, and so does kIndexOutOfRange, so neither text is
    // usable.
    EXPECT_EQ(kernelMessageTextOr(pool_, 3, kIndexOutOfRange), nullptr);
    EXPECT_EQ(kernelMessageTextOr(pool_, kUnknownStatus, kUnknownStatus), nullptr);
    // A fallback may be a dynamic code, whose text comes from zrobrasin.
    EXPECT_EQ(shown(kernelMessageTextOr(pool_, kUnknownStatus, 1)), "The session is ready.");
}

TEST_F(DevkernelMessageTexts, TheTextsLiveInThePool) {
    // Both pointers are kept across the next lookup, which loads the extension and converts again,
    // to show that earlier results stay valid.
    const char* dynamic = kernelMessageText(pool_, 1);
    const char* status = kernelMessageText(pool_, kObjectIsNull);
    ASSERT_NE(dynamic, nullptr);
    ASSERT_NE(status, nullptr);
    // Both outlive the extension and the conversion that made them.
    EXPECT_STREQ(kernelMessageText(pool_, 2), "The upload is 100%% done.");
    EXPECT_STREQ(dynamic, "The session is ready.");
    EXPECT_STREQ(status, "The object is null.");
}

// Without a booted kernel only the hex form can be produced, and even that needs a pool to
// allocate in.
TEST(MessageTexts, NoKernelNoText) {
    KernelGlobals globals;
    // A pool independent of the kernel, so the hex text has somewhere to live.
    RecordingPool pool("texts");
    EXPECT_EQ(kernelMessageText(pool.pool(), 1), nullptr);
    EXPECT_EQ(kernelMessageTextOr(pool.pool(), 1, kObjectIsNull), nullptr);
    EXPECT_EQ(shown(kernelMessageTextOrCode(pool.pool(), 1)), "0x00000001");
    // A null pool gives null even for the hex form.
    EXPECT_EQ(kernelMessageTextOrCode(nullptr, 1), nullptr);
}

// --- the '%' check -------------------------------------------------------------

TEST(MessageTexts, ATextTakesArgumentsWhenAPercentSignStandsAlone) {
    // takes is an int32_t flag, 0 or 1, as the function returns it.
    struct Case {
        const char* text;
        int32_t takes;
    } cases[] = {
        {nullptr, 0}, {"", 0}, {"plain", 0}, {"%%", 0}, {"100%% done", 0}, {"%%%%", 0},
        {"%", 1}, {"ends in %", 1}, {"%%%", 1}, {"%s", 1}, {"%% then %d", 1}, {"% ", 1},
    };
    // Percent signs are taken in pairs from the left, so "%%%" pairs the first two and leaves the
    // third alone, and "% " counts although no conversion letter follows; null and "" take none.
    for (const Case& c : cases) {
        EXPECT_EQ(messageTextTakesArguments(c.text), c.takes) << shown(c.text);
    }
}

// --- an in-process kernel ------------------------------------------------------

class StandInMessageSource;
// The kernel table's entries are plain function pointers with no context argument, so the static
// callbacks reach the current instance through this pointer; only one instance may exist at a
// time.
StandInMessageSource* source = nullptr;

// The message source and "zrobrasin" of the in-process kernel, with a record
// of what was asked.
class StandInMessageSource {
public:
    explicit StandInMessageSource(StandInKernel& kernel) {
        source = this;
        kernel.table.loadExtension = loadExtension;
        kernel.table.messageText = narrowText;
        kernel.table.messageTextWide = wideText;
        extension_.release = release;
        extension_.messageText = dynamicText;
    }
    // Cleared so a callback after the instance is gone dereferences null rather than a destroyed
    // object.
    ~StandInMessageSource() { source = nullptr; }

    // Texts of the kernel's narrow message source, keyed by code.
    std::map<uint32_t, std::string> narrow;
    // Texts of the kernel's UTF-16 message source, keyed by code.
    std::map<uint32_t, std::u16string> wide;
    // Texts zrobrasin gives for dynamic codes.
    std::map<uint32_t, std::string> dynamic;
    // Every code each source was asked for, in order, so tests can check which sources were
    // reached and how often.
    std::vector<uint32_t> narrowAsked, wideAsked, dynamicAsked;
    // The names of loaded extensions, built from the pointer and unit count the caller passed.
    std::vector<std::u16string> loaded;
    std::vector<ZRJournal*> loadJournals;
    // How many times the zrobrasin handle was released; each load should be matched by one
    // release.
    int releases = 0;

private:
    // Hands out the same extension whatever name is asked for, after recording the name and the
    // journal.
    static ZRExtension* loadExtension(ZRHndl*, const char16_t* name, uint64_t units, ZRJournal* journal) {
        source->loaded.emplace_back(name, units);
        source->loadJournals.push_back(journal);
        return reinterpret_cast<ZRExtension*>(&source->extension_);
    }
    static void release(ZRObrasin*) { ++source->releases; }
    // Copies the found text into a block of the caller's pool with its terminator, so the text
    // outlives the extension, as the development kernel's does.
    static ZRStatus dynamicText(ZRObrasin*, uint32_t code, ZRPool* pool, char** text, uint64_t* length) {
        source->dynamicAsked.push_back(code);
        const auto found = source->dynamic.find(code);
        // Returning ZR_TEXT_NOT_FOUND here is what makes the caller fall back to the narrow text
        // of ZR_MESSAGE_WITHOUT_TEXT.
        if (found == source->dynamic.end()) return ZR_TEXT_NOT_FOUND;
        *text = static_cast<char*>(pool->alloc(pool, found->second.size() + 1, 0));
        std::memcpy(*text, found->second.c_str(), found->second.size() + 1);
        *length = found->second.size();
        return ZR_OK;
    }
    // Hands out a pointer into the map's own string without copying, which
    // TheNarrowFormIsTheKernelsOwnAndTakesNoMemory checks by comparing pointers.
    static ZRStatus narrowText(ZRHndl*, uint32_t code, const char** text, uint64_t* length) {
        source->narrowAsked.push_back(code);
        const auto found = source->narrow.find(code);
        if (found == source->narrow.end()) return ZR_TEXT_NOT_FOUND;
        *text = found->second.c_str();
        *length = found->second.size();
        return ZR_OK;
    }
    // Reports the length in UTF-16 units, not bytes.
    static ZRStatus wideText(ZRHndl*, uint32_t code, const char16_t** text, uint64_t* units) {
        source->wideAsked.push_back(code);
        const auto found = source->wide.find(code);
        if (found == source->wide.end()) return ZR_TEXT_NOT_FOUND;
        *text = found->second.data();
        *units = found->second.size();
        return ZR_OK;
    }

    // Zero-initialized, so any entry the constructor does not set is null.
    ZRObrasin extension_{};
};

// A narrow encoding that writes every unit as "\uXXXX": six bytes a unit,
// more than the first block allows.  Like a kernel transcoder it stops on a
// unit that does not fit and reports the bytes the whole text needs.
ZRStatus escapeUnits(ZRTranscoder* transcoder, const void* source, uint64_t sourceBytes, void* destination,
                     uint64_t capacity, uint64_t* written, ZRConversionState* state) {
    // The transcoder handed in is a StandInTranscoder, whose conversion count the tests read.
    ++static_cast<StandInTranscoder*>(transcoder)->conversions;
    const auto* units = static_cast<const char16_t*>(source);
    // A byte count turned into UTF-16 units; an odd trailing byte is ignored.
    const uint64_t count = sourceBytes / sizeof(char16_t);
    *written = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // For "été" in the first, 13-byte block, the third unit would end at byte 18 and so does
        // not fit.
        if (*written + 6 > capacity) {
            // The whole text's need, not the remainder's: three units need 18 bytes, and the retry
            // comes as a 19-byte block.
            state->neededBytes = count * 6;
            return ZR_OUTPUT_FULL;
        }
        // Seven bytes leave room for snprintf's terminator; only the six characters are copied, so
        // the output is not terminated here.
        char escaped[7];
        // A UTF-16 unit is at most 0xffff, so %04x always gives exactly four digits and each unit
        // takes exactly six bytes.
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(units[i]));
        std::memcpy(static_cast<char*>(destination) + *written, escaped, 6);
        *written += 6;
    }
    return ZR_OK;
}

// Always out of room, and always asking for the same again.
ZRStatus neverFits(ZRTranscoder* transcoder, const void*, uint64_t, void*, uint64_t capacity, uint64_t* written,
                   ZRConversionState* state) {
    // Counted, so tests can see that only one retry is made.
    ++static_cast<StandInTranscoder*>(transcoder)->conversions;
    *written = 0;
    // Always one more than it was given, so a retried conversion fails as well; for "abc" the
    // blocks come out as 13 and then 14.
    state->neededBytes = capacity + 1;
    return ZR_OUTPUT_FULL;
}

// Converts, but reports that characters were replaced.
ZRStatus withLoss(ZRTranscoder*, const void*, uint64_t, void* destination, uint64_t, uint64_t* written,
                  ZRConversionState*) {
    // Writes four bytes without a terminator and ignores the capacity; the loss status alone must
    // not make the text unusable.
    std::memcpy(destination, "caf?", 4);
    *written = 4;
    return ZR_CONVERSION_LOSS;
}

// Members are built in declaration order, so kernel_ exists before source_ takes it and installs
// its entries; pool_ records the size and flags of each allocation.
class StandInMessageTexts : public testing::Test {
protected:
    KernelGlobals globals_;
    StandInKernel kernel_;
    StandInMessageSource source_{kernel_};
    RecordingPool pool_{"texts"};
    ZRPool* pool() { return pool_.pool(); }
};

// A positive code loads zrobrasin with no journal, asks it once, and releases it once; the
// kernel's own sources are not touched.
TEST_F(StandInMessageTexts, APositiveCodeAsksZrobrasinAndReleasesIt) {
    source_.dynamic[7] = "Seven.";
    EXPECT_EQ(shown(kernelMessageText(pool(), 7)), "Seven.");
    EXPECT_EQ(source_.loaded, std::vector<std::u16string>{u"zrobrasin"});
    EXPECT_EQ(source_.loadJournals, std::vector<ZRJournal*>{nullptr});
    EXPECT_EQ(source_.dynamicAsked, std::vector<uint32_t>{7});
    EXPECT_EQ(source_.releases, 1);
    EXPECT_TRUE(source_.narrowAsked.empty());
    EXPECT_TRUE(source_.wideAsked.empty());
}

// Code 8 is missing from zrobrasin, so the narrow text of ZR_MESSAGE_WITHOUT_TEXT is used; the
// extension is still released.
TEST_F(StandInMessageTexts, ACodeZrobrasinLacksFallsBackToTheMessageSource) {
    source_.narrow[ZR_MESSAGE_WITHOUT_TEXT] = "No text.";
    EXPECT_EQ(shown(kernelMessageText(pool(), 8)), "No text.");
    EXPECT_EQ(source_.dynamicAsked, std::vector<uint32_t>{8});
    EXPECT_EQ(source_.releases, 1);
    EXPECT_EQ(source_.narrowAsked, std::vector<uint32_t>{ZR_MESSAGE_WITHOUT_TEXT});
    EXPECT_TRUE(source_.wideAsked.empty());
}

// A negative code loads no extension; the narrow source and then the UTF-16 source are each asked
// for the code itself, and the stored text of ZR_MESSAGE_WITHOUT_TEXT is not used in its place.
TEST_F(StandInMessageTexts, ANegativeCodeGoesToTheMessageSourceAsItIs) {
    source_.narrow[ZR_MESSAGE_WITHOUT_TEXT] = "No text.";
    EXPECT_EQ(kernelMessageText(pool(), kUnknownStatus), nullptr);
    EXPECT_TRUE(source_.loaded.empty());
    EXPECT_EQ(source_.narrowAsked, std::vector<uint32_t>{kUnknownStatus});
    EXPECT_EQ(source_.wideAsked, std::vector<uint32_t>{kUnknownStatus});
}

// A narrow text found first is returned as it stands: no UTF-16 lookup and no pool allocation.
TEST_F(StandInMessageTexts, TheNarrowFormIsTheKernelsOwnAndTakesNoMemory) {
    source_.narrow[kObjectIsNull] = "Null.";
    source_.wide[kObjectIsNull] = u"Wide.";
    EXPECT_EQ(kernelMessageText(pool(), kObjectIsNull), source_.narrow[kObjectIsNull].c_str());
    EXPECT_TRUE(source_.wideAsked.empty());
    EXPECT_TRUE(pool_.sizes.empty());
}

// Four units at four bytes each plus a terminator make the 17-byte block, allocated with flags 0;
// the narrow source is tried first.
TEST_F(StandInMessageTexts, TheUtf16FormIsNarrowedIntoFourBytesAUnit) {
    source_.wide[kObjectIsNull] = u"caf\u00e9";
    EXPECT_EQ(shown(kernelMessageText(pool(), kObjectIsNull)), "caf\xC3\xA9");
    EXPECT_EQ(pool_.sizes, std::vector<uint64_t>{17});
    EXPECT_EQ(pool_.flags, std::vector<uint32_t>{0});
    EXPECT_EQ(source_.narrowAsked, std::vector<uint32_t>{kObjectIsNull});
}

// The first block of 3 × 4 + 1 = 13 bytes is too small for 18 escaped bytes, so one retry with a
// block of 19 follows.
TEST_F(StandInMessageTexts, AnOutputFullIsRetriedOnceWithTheLengthTheConversionNeeds) {
    source_.wide[kObjectIsNull] = u"\u00e9t\u00e9";
    kernel_.narrow.convert = escapeUnits;
    EXPECT_EQ(shown(kernelMessageText(pool(), kObjectIsNull)), "\\u00e9\\u0074\\u00e9");
    EXPECT_EQ(pool_.sizes, (std::vector<uint64_t>{13, 19}));
    EXPECT_EQ(pool_.liveBlocks(), 1u);   // the first block went back
    // One conversion per block.
    EXPECT_EQ(kernel_.narrow.conversions, 2);
}

// After the retry also reports a full output, the lookup gives up and both blocks go back to the
// pool.
TEST_F(StandInMessageTexts, ASecondOutputFullGivesNoText) {
    source_.wide[kObjectIsNull] = u"abc";
    kernel_.narrow.convert = neverFits;
    EXPECT_EQ(kernelMessageText(pool(), kObjectIsNull), nullptr);
    EXPECT_EQ(kernel_.narrow.conversions, 2);
    EXPECT_EQ(pool_.sizes, (std::vector<uint64_t>{13, 14}));
    EXPECT_EQ(pool_.liveBlocks(), 0u);
}

// ZR_CONVERSION_LOSS still counts as a converted text.
TEST_F(StandInMessageTexts, AConversionLossStillGivesTheText) {
    source_.wide[kObjectIsNull] = u"caf\u00e9";
    kernel_.narrow.convert = withLoss;
    EXPECT_EQ(shown(kernelMessageText(pool(), kObjectIsNull)), "caf?");
}

// A conversion that fails outright gives null without a retry and frees its block.
TEST_F(StandInMessageTexts, AFailedConversionGivesNoTextAndItsBlockBack) {
    source_.wide[kObjectIsNull] = u"abc";
    kernel_.narrow.failing = true;
    EXPECT_EQ(kernelMessageText(pool(), kObjectIsNull), nullptr);
    EXPECT_EQ(kernel_.narrow.conversions, 1);
    EXPECT_EQ(pool_.liveBlocks(), 0u);
    // A pool that cannot allocate gives null before any conversion.
    pool_.failAllocations = true;
    kernel_.narrow.failing = false;
    EXPECT_EQ(kernelMessageText(pool(), kObjectIsNull), nullptr);
}

// A dynamic text and a converted UTF-16 text with a lone '%' are both rejected after being made,
// and each block is freed.
TEST_F(StandInMessageTexts, ATextWithALonePercentSignIsNotUsedAndItsBlockGoesBack) {
    source_.dynamic[5] = "50% done";
    source_.wide[kIndexOutOfRange] = u"Index %d";
    source_.narrow[kObjectIsNull] = "Null.";
    // Code 5 is positive and so reaches zrobrasin; kIndexOutOfRange is negative and reaches the
    // UTF-16 source.
    for (uint32_t code : {5u, kIndexOutOfRange}) {
        SCOPED_TRACE(codeText(code));
        EXPECT_EQ(kernelMessageText(pool(), code), nullptr);
        // The fallback's narrow text is returned in place of the rejected one.
        EXPECT_EQ(shown(kernelMessageTextOr(pool(), code, kObjectIsNull)), "Null.");
        pool_.sizes.clear();
        const char* text = kernelMessageTextOrCode(pool(), code);
        EXPECT_EQ(shown(text), codeText(code));
        // The hex form of the code is written into a 32-byte block.
        EXPECT_EQ(pool_.sizes.back(), 32u);
        EXPECT_EQ(pool_.liveBlocks(), 1u);   // only the block of the code's text is left
        // The caller owns the hex text; freeing it keeps the live-block count at one in the next
        // iteration.
        pool_.pool()->free(pool_.pool(), const_cast<char*>(text));
    }
    // A dynamic text that cannot be used is not replaced by the message source's.
    EXPECT_EQ(std::count(source_.narrowAsked.begin(), source_.narrowAsked.end(), ZR_MESSAGE_WITHOUT_TEXT), 0);
}

// The largest code still takes only ten characters, well within the 32-byte block.
TEST_F(StandInMessageTexts, TheCodeTextTakesAtMostThirtyOneCharacters) {
    const char* text = kernelMessageTextOrCode(pool(), 0xffffffff);
    EXPECT_EQ(shown(text), "0xffffffff");
    EXPECT_EQ(pool_.sizes, std::vector<uint64_t>{32});
    EXPECT_LE(std::strlen(text), 31u);
}

}  // namespace
