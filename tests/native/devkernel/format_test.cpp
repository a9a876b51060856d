// The kernel's wide formatter (ZRHndl.formatWide): the directives the module
// passes and the grow-and-retry protocol.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel_loader.h"
#include "recording_device.h"

using namespace devkernel_test;

namespace {

// Boots the kernel and calls its formatWide entry with a fresh zeroed context. Every helper here
// passes 0 as the format length, while FormatLengthIsHonoured passes a count to cut the format
// short; the 0 after `needed` is the same in every call.
ZRStatus formatV(const char16_t* format, uint64_t formatUnits, char16_t* buffer, uint64_t capacity,
                 int64_t* needed, va_list args) {
    ZRHndl* table = bootKernel();
    ZRFormatContext context{};
    return table->formatWide(table, &context, format, formatUnits, buffer, capacity, needed, 0, args);
}

// Formats into an 8192-unit buffer and narrows the result to ASCII. On any status other than ZR_OK
// the test is already marked failed, and "<failed>" is returned so that `needed`, which may still
// be -1, is never used as a length.
std::string formatted(const char16_t* format, ...) {
    std::vector<char16_t> buffer(8192);
    int64_t needed = -1;
    va_list args;
    va_start(args, format);
    ZRStatus status = formatV(format, 0, buffer.data(), buffer.size(), &needed, args);
    va_end(args);
    EXPECT_EQ(status, ZR_OK);
    return status == ZR_OK ? narrowAscii(std::u16string(buffer.data(), needed)) : "<failed>";
}

// Keeps the UTF-16 result as it is, so that checks can see characters outside ASCII. The texts
// given to it are short enough for 64 units. A failed call yields an empty string.
std::u16string formattedWide(const char16_t* format, ...) {
    char16_t buffer[64];
    int64_t needed = -1;
    va_list args;
    va_start(args, format);
    ZRStatus status = formatV(format, 0, buffer, 64, &needed, args);
    va_end(args);
    EXPECT_EQ(status, ZR_OK);
    return std::u16string(buffer, status == ZR_OK ? needed : 0);
}

// The retry pattern of a caller: format, and when told to grow, format the
// same va_list again with the capacity the kernel asked for.
struct Retried {
    // Status of the first call, made with the caller's capacity.
    ZRStatus firstStatus;
    // Units the first call reported. On ZR_RETRY_LARGER this becomes the capacity of the second
    // call.
    int64_t firstNeeded;
    ZRStatus secondStatus;
    std::u16string text;
    // True only when the second call left a NUL right after the text, inside the capacity.
    bool terminated;
};

// Each buffer gets one unit beyond its capacity, so the extra slot can hold a '#' guard. Only a
// ZR_RETRY_LARGER first status changes the capacity; otherwise the second call repeats the first
// size.
Retried formatWithRetry(uint64_t firstCapacity, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    Retried result{};
    std::unique_ptr<char16_t[]> first(new char16_t[firstCapacity + 1]);
    result.firstStatus = formatV(format, 0, first.get(), firstCapacity, &result.firstNeeded, args);
    // Example: "%lld" with INT64_MIN and capacity 5. The kernel answers ZR_RETRY_LARGER with a
    // need of 20, so the second buffer holds 20 units plus the guard.
    uint64_t capacity = result.firstStatus == ZR_RETRY_LARGER ? result.firstNeeded : firstCapacity;
    std::unique_ptr<char16_t[]> second(new char16_t[capacity + 1]);
    // The guard sits at index `capacity`; the check below reports any write past the units
    // granted.
    second[capacity] = u'#';
    int64_t length = -1;
    result.secondStatus = formatV(format, 0, second.get(), capacity, &length, args);
    va_end(args);
    if (result.secondStatus == ZR_OK) result.text.assign(second.get(), length);
    // The cast turns a length of -1, left by a failed call, into a huge value, so the comparison
    // fails before `second` is indexed. With capacity 21 and 20 characters, index 20 is inside the
    // buffer and must hold NUL. With capacity exactly 20 there is no room, and `terminated` stays
    // false.
    result.terminated = static_cast<uint64_t>(length) < capacity && second[length] == u'\0';
    EXPECT_EQ(second[capacity], u'#') << "wrote past the capacity";
    return result;
}

}  // namespace

// %Us and %hs take UTF-8 byte strings and widen them: two bytes become é, three become the euro
// sign. %s and %ls take UTF-16 strings. A null pointer for any of them prints "(null)".
TEST(DevkernelFormat, TextDirectives) {
    EXPECT_EQ(formattedWide(u"%Us", "h\xc3\xa9!"), u"h\u00e9!");
    EXPECT_EQ(formattedWide(u"%hs", "\xe2\x82\xac"), u"\u20ac");
    EXPECT_EQ(formatted(u"%s", u"wide"), "wide");
    EXPECT_EQ(formatted(u"%ls", u"wide"), "wide");
    EXPECT_EQ(formatted(u"[%hs]", static_cast<const char*>(nullptr)), "[(null)]");
    EXPECT_EQ(formatted(u"[%Us]", static_cast<const char*>(nullptr)), "[(null)]");
    EXPECT_EQ(formatted(u"[%s]", static_cast<const char16_t*>(nullptr)), "[(null)]");
    // A star width is read from the arguments. A longer text is not cut to the width (next line).
    // A minus flag or a negative width pads on the right, so -4 with "ab" gives "ab" and two
    // spaces.
    EXPECT_EQ(formatted(u"%*hs|", 5, "ab"), "   ab|");
    EXPECT_EQ(formatted(u"%*hs|", 2, "abcd"), "abcd|");
    EXPECT_EQ(formatted(u"%-*hs|", 5, "ab"), "ab   |");
    EXPECT_EQ(formatted(u"%*hs|", -4, "ab"), "ab  |");
    EXPECT_EQ(formatted(u"%6s|%-4hs|", u"ab", "c"), "    ab|c   |");
    EXPECT_EQ(formatted(u"%.2hs", "abc"), "ab");
    EXPECT_EQ(formatted(u"%c%c", 'O', 'K'), "OK");
    // The fourth argument is two spaces, and the literal space before '=' adds a third; together
    // they give the three spaces in the expected text.
    EXPECT_EQ(formatted(u"   %hs%hs%hs%hs = \"%hs\" (string)", "p", ".", "key", "  ", "v"),
              "   p.key   = \"v\" (string)");
    EXPECT_EQ(formatted(u"%hs%hs%hs[%d]", "a", ".", "b", 3), "a.b[3]");
}

TEST(DevkernelFormat, PrecisionBoundsWhatATextReads) {
    // Three bytes of text with no terminator behind them: the sanitizer
    // build fails if the formatter reads a byte more.
    std::unique_ptr<char[]> exact(new char[3]{'a', 'b', 'c'});
    // Precision 3 over exactly three bytes: reading stops at the precision instead of searching
    // for a NUL.
    EXPECT_EQ(formatted(u"%.*hs", 3, exact.get()), "abc");
    std::unique_ptr<char16_t[]> wide(new char16_t[2]{u'x', u'y'});
    EXPECT_EQ(formatted(u"%.*s", 2, wide.get()), "xy");
    // A precision that ends inside a character leaves the character out.
    EXPECT_EQ(formattedWide(u"%.2Us|", "a\xc3\xa9"), u"a|");
    // The emoji is a surrogate pair of two UTF-16 units. Precision 1 covers only the high half, so
    // nothing is written.
    EXPECT_EQ(formattedWide(u"%.1s|", u"\U0001F600"), u"|");
}

TEST(DevkernelFormat, NumberDirectives) {
    EXPECT_EQ(formatted(u"%d", -42), "-42");
    // The magnitude of INT64_MIN does not fit in int64_t; this case checks the digits at that end
    // of the range.
    EXPECT_EQ(formatted(u"%ld", INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(formatted(u"%lld", INT64_MAX), "9223372036854775807");
    EXPECT_EQ(formatted(u"%u", 4294967295u), "4294967295");
    EXPECT_EQ(formatted(u"%x", 0xbeefu), "beef");
    // 0x803fc0c9 already has eight digits, so the zero padding adds nothing.
    EXPECT_EQ(formatted(u"0x%08x", 0x803fc0c9u), "0x803fc0c9");
    EXPECT_EQ(formatted(u"%g|%g", 1.5, 1e20), "1.5|1e+20");
    EXPECT_EQ(formatted(u"%5d|%-5d|%05d", 42, 42, 42), "   42|42   |00042");
    EXPECT_EQ(formatted(u"%*d", 4, 7), "   7");
    // %.0d with the value 0 prints no digits at all, which leaves the empty field between the
    // bars.
    EXPECT_EQ(formatted(u"%.3d|%.0d|%+d", 7, 0, 5), "007||+5");
    // The run of zeros is read as repeated zero flags followed by width 6.
    EXPECT_EQ(formatted(u"%00000000000000000000000000000000006d", 42), "000042");
    EXPECT_EQ(formatted(u"100%%"), "100%");
}

TEST(DevkernelFormat, WhatIsNoDirectiveIsCopied) {
    int untouched = 5;
    // %q and %n are copied as text and take no argument, so the int behind the pointer keeps its
    // value 5.
    EXPECT_EQ(formatted(u"%q %n|", &untouched), "%q %n|");
    EXPECT_EQ(untouched, 5);
    EXPECT_EQ(formatted(u"50%"), "50%");
    // A '%' followed only by a width at the end of the format is copied as written.
    EXPECT_EQ(formatted(u"end %5"), "end %5");
}

TEST(DevkernelFormat, FormatLengthIsHonoured) {
    char16_t buffer[32];
    int64_t needed = 0;
    auto call = [&](const char16_t* format, uint64_t units, ...) {
        va_list args;
        va_start(args, units);
        ZRStatus status = formatV(format, units, buffer, 32, &needed, args);
        va_end(args);
        return status;
    };
    // A format length of 2 limits the format to "%d", so "XYZ" is never read and only "7" is
    // produced.
    EXPECT_EQ(call(u"%dXYZ", 2, 7), ZR_OK);
    EXPECT_EQ(std::u16string(buffer, needed), u"7");
}

TEST(DevkernelFormat, GrowAndRetryGivesTheExactNeed) {
    Retried number = formatWithRetry(5, u"%lld", INT64_MIN);
    EXPECT_EQ(number.firstStatus, ZR_RETRY_LARGER);
    // Twenty units: the sign and nineteen digits. The need leaves out a terminator, and the retry
    // with exactly 20 units succeeds.
    EXPECT_EQ(number.firstNeeded, 20);
    EXPECT_EQ(number.secondStatus, ZR_OK);
    EXPECT_EQ(number.text, u"-9223372036854775808");

    // The module's number texts: capacity 21 holds 20 characters and a NUL.
    Retried fits = formatWithRetry(21, u"%lld", INT64_MIN);
    EXPECT_EQ(fits.firstStatus, ZR_OK);
    EXPECT_EQ(fits.text, u"-9223372036854775808");
    EXPECT_TRUE(fits.terminated);

    // The same va_list serves the retry, strings and all.
    Retried mixed = formatWithRetry(3, u"%hs=%d (%s)", "key", 12, u"int32");
    EXPECT_EQ(mixed.firstStatus, ZR_RETRY_LARGER);
    EXPECT_EQ(mixed.secondStatus, ZR_OK);
    EXPECT_EQ(mixed.text, u"key=12 (int32)");

    // An empty format with capacity 0 succeeds with a need of 0.
    Retried empty = formatWithRetry(0, u"");
    EXPECT_EQ(empty.firstStatus, ZR_OK);
    EXPECT_EQ(empty.firstNeeded, 0);
}

TEST(DevkernelFormat, RunawayWidthIsBounded) {
    // A star width of 2^30 is capped. The output is exactly 4096 characters with the digit last,
    // well below the 8192-unit buffer.
    std::string wide = formatted(u"%*d", 1 << 30, 1);
    EXPECT_EQ(wide.size(), 4096u);
    EXPECT_EQ(wide.back(), '1');
}
