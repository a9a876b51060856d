/*
 * Formats printf-style UTF-16 text. WideFormatter walks the format one unit at a time: literal
 * units are copied, and each % directive is parsed into a Directive before its argument is fetched
 * with va_arg. Numbers go to the C library through a rebuilt narrow directive. Characters and
 * texts are cut and padded here. formatWideText runs the formatter, copyWideText hands the result
 * over under the grow-and-retry rules, and formatWide and formatWideEntry chain the two.
 */
#include "devkernel/messages/wide_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devkernel/text/utf.h"

namespace zrdev {
namespace {

// A width or precision beyond this is taken as this: no directive of the
// system needs more, and a runaway * argument must not make the kernel
// allocate without bound.
constexpr int fieldLimit = 4096;

// The length modifier: shortInt for h, charInt for hh, wide64 for l, ll, z, j and t, normal when
// none is given.
enum class Size { normal, shortInt, charInt, wide64 };

// flags holds only 0 + space and #, each at most once, while '-' is kept in leftAlign. A precision
// of -1 means none was given.
struct Directive {
    std::string flags;
    bool leftAlign = false;
    int width = 0;
    int precision = -1;
    Size size = Size::normal;
    bool narrowText = false;   // h or U before s; without them (or with l) a text is UTF-16
};

// Each byte becomes one UTF-16 unit of the same value; the C library's number output comes through
// here.
void appendAscii(std::u16string& out, const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) out.push_back(static_cast<unsigned char>(text[i]));
}

// Width is counted in UTF-16 units and padding is always spaces. For example, width 5 with "ab"
// gives three spaces before it, or after it when left-aligned.
void appendPadded(std::u16string& out, const std::u16string& text, const Directive& d) {
    size_t padding = d.width > 0 && text.size() < static_cast<size_t>(d.width) ? d.width - text.size() : 0;
    if (!d.leftAlign) out.append(padding, u' ');
    out += text;
    if (d.leftAlign) out.append(padding, u' ');
}

// Formats one number with the C library from a narrow directive built from
// the parsed one, so that flags, width and precision mean what printf says.
template <typename Value>
void appendNumber(std::u16string& out, const Directive& d, const char* size, char conversion, Value value) {
    char spec[32];
    // "%.0d" of 0 prints nothing, so a zero width or a missing precision leaves no trace. For
    // example, flag "+", left-aligned, width 6, precision 2 and 'd' give "%+-6.2d". Widths and
    // precisions are clamped to 4096, which keeps the spec within 32 bytes.
    std::snprintf(spec, sizeof spec, "%%%s%s%.0d%s%.0d%s%c", d.flags.c_str(), d.leftAlign ? "-" : "", d.width,
                  d.precision >= 0 ? "." : "", d.precision >= 0 ? d.precision : 0, size, conversion);
    char small[64];
    // A first pass goes into the stack buffer. needed excludes the NUL, so a result of 64 or more
    // is formatted a second time into a heap string of needed+1 bytes. A negative result adds
    // nothing.
    int needed = std::snprintf(small, sizeof small, spec, value);
    if (needed < 0) return;
    if (static_cast<size_t>(needed) < sizeof small) {
        appendAscii(out, small, needed);
        return;
    }
    std::string large(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(large.data(), large.size(), spec, value);
    appendAscii(out, large.data(), needed);
}

// With a precision, strnlen never reads beyond that many bytes, so a text need not be terminated
// within the precision.
std::u16string narrowArgument(const char* text, int precision) {
    if (text == nullptr) return u"(null)";
    size_t length = precision >= 0 ? strnlen(text, precision) : std::strlen(text);
    // A precision that ends inside a character drops that character whole.
    auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t end = 0;
    while (end < length) {
        utf::Decoded decoded = utf::decodeUtf8(bytes + end, length - end);
        // A truncated sequence is dropped only when a precision cut it; without a precision the
        // whole text goes to widen.
        if (decoded.truncated && precision >= 0) break;
        end += decoded.length;
    }
    return utf::widen(text, end);
}

// Counts units up to the precision or the first NUL. For example, precision 3 over "ab" followed
// by a surrogate pair stops on the high surrogate, and the length drops to 2.
std::u16string wideArgument(const char16_t* text, int precision) {
    if (text == nullptr) return u"(null)";
    size_t length = 0;
    while ((precision < 0 || length < static_cast<size_t>(precision)) && text[length] != 0) ++length;
    // Nor does a precision split a surrogate pair.
    if (precision >= 0 && length > 0 && length == static_cast<size_t>(precision) &&
        text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) {
        --length;
    }
    return std::u16string(text, length);
}

// Callers pass only non-negative values, so only the upper limit needs applying.
int clampField(long value) { return static_cast<int>(std::min<long>(value, fieldLimit)); }

class WideFormatter {
public:
    // With units 0 the format is read up to its NUL; otherwise exactly that many units are read,
    // embedded NULs included.
    WideFormatter(const char16_t* format, uint64_t units)
        : format_(format), end_(units != 0 ? units : std::char_traits<char16_t>::length(format)) {}

    // Every va_arg of one formatting happens in here, on the caller's copy.
    std::u16string run(va_list args) {
        std::u16string out;
        while (at_ < end_) {
            char16_t unit = format_[at_];
            if (unit != u'%') {
                out.push_back(unit);
                ++at_;
                continue;
            }
            // start keeps the position of '%' so that an unfinished or unknown directive can be
            // copied verbatim.
            size_t start = at_++;
            Directive d;
            parseFlags(d);
            if (peek() == u'*') {
                ++at_;
                int width = va_arg(args, int);
                // A negative * width means left alignment, as in printf. For example, -7 gives
                // width 7, left-aligned. INT32_MIN cannot be negated in int, so it maps straight
                // to the limit.
                if (width < 0) {
                    d.leftAlign = true;
                    width = width == INT32_MIN ? fieldLimit : -width;
                }
                d.width = clampField(width);
            } else {
                d.width = clampField(readDigits());
            }
            if (peek() == u'.') {
                ++at_;
                if (peek() == u'*') {
                    ++at_;
                    int precision = va_arg(args, int);
                    // A negative * precision counts as no precision.
                    d.precision = precision < 0 ? -1 : clampField(precision);
                } else {
                    d.precision = clampField(readDigits());
                }
            }
            parseSize(d);
            // The format ended before a conversion, so the partial directive is copied as written.
            // Any * arguments stay consumed.
            if (at_ >= end_) {
                out.append(format_ + start, end_ - start);
                break;
            }
            char16_t conversion = format_[at_++];
            switch (conversion) {
            case u'%':
                out.push_back(u'%');
                break;
            case u'd':
            case u'i':
                // The h and hh forms read the promoted int and then truncate it. For example, 300
                // with hh prints 44.
                if (d.size == Size::wide64) appendNumber(out, d, "ll", 'd', va_arg(args, long long));
                else if (d.size == Size::shortInt) appendNumber(out, d, "", 'd', int(short(va_arg(args, int))));
                else if (d.size == Size::charInt) appendNumber(out, d, "", 'd', int(static_cast<signed char>(va_arg(args, int))));
                else appendNumber(out, d, "", 'd', va_arg(args, int));
                break;
            case u'u':
            case u'x':
            case u'X':
            case u'o': {
                char c = static_cast<char>(conversion);
                // The same truncation applies to unsigned values: 70000 with h prints 4464, and
                // 300 with hh prints 44.
                if (d.size == Size::wide64) appendNumber(out, d, "ll", c, va_arg(args, unsigned long long));
                else if (d.size == Size::shortInt) appendNumber(out, d, "", c, unsigned(static_cast<unsigned short>(va_arg(args, unsigned))));
                else if (d.size == Size::charInt) appendNumber(out, d, "", c, unsigned(static_cast<unsigned char>(va_arg(args, unsigned))));
                else appendNumber(out, d, "", c, va_arg(args, unsigned));
                break;
            }
            case u'g':
            case u'G':
            case u'f':
            case u'F':
            case u'e':
            case u'E':
            case u'a':
            case u'A':
                // Floating conversions always read a double and pass no size modifier, whatever
                // was parsed.
                appendNumber(out, d, "", static_cast<char>(conversion), va_arg(args, double));
                break;
            case u'p':
                appendNumber(out, d, "", 'p', va_arg(args, void*));
                break;
            case u'c':
                // The int is cut to one UTF-16 unit, so a value above 0xFFFF keeps only its low 16
                // bits.
                appendPadded(out, std::u16string(1, static_cast<char16_t>(va_arg(args, int))), d);
                break;
            case u's':
                // h, hh or U make %s read a UTF-8 const char*; otherwise it reads UTF-16, l
                // included. The precision limits what is read, and the width pads the result.
                if (d.narrowText) appendPadded(out, narrowArgument(va_arg(args, const char*), d.precision), d);
                else appendPadded(out, wideArgument(va_arg(args, const char16_t*), d.precision), d);
                break;
            default:
                // Not a directive of this formatter (among them %n, which
                // would write through an argument): copied as it stands.
                out.append(format_ + start, at_ - start);
                break;
            }
        }
        return out;
    }

private:
    // Past the end, peek gives NUL, which matches no flag, digit or size, so every parsing loop
    // stops there.
    char16_t peek() const { return at_ < end_ ? format_[at_] : u'\0'; }

    void parseFlags(Directive& d) {
        for (;;) {
            char16_t unit = peek();
            if (unit == u'-') d.leftAlign = true;
            else if (unit == u'0' || unit == u'+' || unit == u' ' || unit == u'#') addFlag(d, static_cast<char>(unit));
            else return;
            ++at_;
        }
    }

    // Each flag once, which keeps the narrow directive short.
    static void addFlag(Directive& d, char flag) {
        if (d.flags.find(flag) == std::string::npos) d.flags += flag;
    }

    // Digits keep being consumed after the value passes fieldLimit, but they are no longer
    // accumulated, which keeps long runs from overflowing. For example, "99999" stops at 9999,
    // which the caller then clamps to 4096.
    long readDigits() {
        long value = 0;
        while (peek() >= u'0' && peek() <= u'9') {
            if (value <= fieldLimit) value = value * 10 + (peek() - u'0');
            ++at_;
        }
        return value;
    }

    void parseSize(Directive& d) {
        switch (peek()) {
        case u'h':
            ++at_;
            if (peek() == u'h') {
                ++at_;
                d.size = Size::charInt;
            } else {
                d.size = Size::shortInt;
            }
            // h also marks narrow text, so %hs reads UTF-8, whereas %ls stays UTF-16 because l
            // sets no text flag.
            d.narrowText = true;
            return;
        case u'U':
            ++at_;
            d.narrowText = true;
            return;
        case u'l':
            ++at_;
            if (peek() == u'l') ++at_;
            d.size = Size::wide64;
            return;
        case u'z':
        case u'j':
        case u't':
            ++at_;
            d.size = Size::wide64;
            return;
        default:
            return;
        }
    }

    // The format is borrowed, not owned, and must outlive the formatter. end_ is counted in units,
    // and at_ is the parsing cursor.
    const char16_t* format_;
    size_t end_;
    size_t at_ = 0;
};

}  // namespace

std::u16string formatWideText(const char16_t* format, uint64_t formatUnits, va_list args) {
    // A null format yields empty text without touching the arguments.
    if (format == nullptr) return {};
    va_list copy;
    va_copy(copy, args);
    std::u16string text = WideFormatter(format, formatUnits).run(copy);
    va_end(copy);
    return text;
}

// A variadic front end whose format is always read up to its NUL.
std::u16string formatWideTextArgs(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string text = formatWideText(format, 0, args);
    va_end(args);
    return text;
}

ZRStatus copyWideText(const std::u16string& text, char16_t* buffer, uint64_t capacity, uint64_t* length) {
    // The length is reported before any check, so a refused call still tells the caller the
    // capacity it needs.
    if (length != nullptr) *length = text.size();
    // Text longer than the capacity, or non-empty text with no buffer, is refused. For example, 5
    // units into a capacity of 4 gives ZR_RETRY_LARGER with length 5, while empty text succeeds
    // even with a null buffer.
    if (text.size() > capacity || (buffer == nullptr && !text.empty())) return ZR_RETRY_LARGER;
    if (!text.empty()) std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    // The NUL is written only when a unit is left over: 5 units in a capacity of 5 are copied
    // without a terminator.
    if (buffer != nullptr && text.size() < capacity) buffer[text.size()] = u'\0';
    return ZR_OK;
}

ZRStatus formatWide(const char16_t* format, uint64_t formatUnits, char16_t* buffer, uint64_t capacity,
                    uint64_t* length, va_list args) {
    // A null format gives length zero and ZR_BAD_INPUT, and leaves the buffer untouched.
    if (format == nullptr) {
        if (length != nullptr) *length = 0;
        return ZR_BAD_INPUT;
    }
    return copyWideText(formatWideText(format, formatUnits, args), buffer, capacity, length);
}

ZRStatus formatWideEntry(ZRHndl*, ZRFormatContext*, const char16_t* format, uint64_t formatUnits,
                         char16_t* buffer, uint64_t capacityUnits, int64_t* neededUnits, int32_t,
                         va_list args) {
    uint64_t length = 0;
    ZRStatus status = formatWide(format, formatUnits, buffer, capacityUnits, &length, args);
    // The context and the trailing int32 are ignored. The needed count is written for a refused
    // call too, so the caller can retry with it.
    if (neededUnits != nullptr) *neededUnits = static_cast<int64_t>(length);
    return status;
}

}  // namespace zrdev
