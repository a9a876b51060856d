// What the kernel's printf-style formatter reads for a format, worked out at
// compile time, so that a caller can check the arguments it passes against a
// format it knows before anything is formatted.
//
// The grammar is the formatter's own: after '%' the flags - 0 + space #, a
// width and a precision (digits or *, each * reading an int), a size (h, hh,
// U, l, ll, z, j, t) and the conversion.  d and i read an int, or with l, ll,
// z, j or t a 64-bit integer (a long long); u x X o the unsigned forms; the
// floating conversions a double; p a pointer; c an int; s a UTF-8 text with h
// or U before it, else a UTF-16 text.  %% and anything the formatter copies
// as it stands read nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zrformat {

enum class Argument : uint8_t {
    integer,           // int
    integer64,         // long long
    unsignedInteger,   // unsigned int
    unsignedInteger64, // unsigned long long
    real,              // double
    pointer,           // void*
    narrowText,        // const char*, UTF-8
    wideText,          // const char16_t*, UTF-16
};

// The arguments of one format, in order.  A format that reads more than
// `capacity` has `overflow` set and is no format a caller can check.
struct Arguments {
    static constexpr size_t capacity = 16;
    Argument read[capacity] = {};
    size_t count = 0;
    bool overflow = false;

    constexpr void add(Argument argument) {
        if (count < capacity) read[count++] = argument;
        else overflow = true;
    }
};

// The arguments `format` (NUL-terminated UTF-16) reads, in order.
constexpr Arguments argumentsOf(const char16_t* format) {
    Arguments arguments;
    if (format == nullptr) return arguments;
    size_t at = 0;
    auto peek = [&] { return format[at]; };
    auto isDigit = [](char16_t unit) { return unit >= u'0' && unit <= u'9'; };
    while (format[at] != u'\0') {
        if (format[at++] != u'%') continue;
        while (peek() == u'-' || peek() == u'0' || peek() == u'+' || peek() == u' ' || peek() == u'#') ++at;
        if (peek() == u'*') {
            ++at;
            arguments.add(Argument::integer);
        } else {
            while (isDigit(peek())) ++at;
        }
        if (peek() == u'.') {
            ++at;
            if (peek() == u'*') {
                ++at;
                arguments.add(Argument::integer);
            } else {
                while (isDigit(peek())) ++at;
            }
        }
        bool wide64 = false;
        bool narrowText = false;
        switch (peek()) {
        case u'h':
            ++at;
            if (peek() == u'h') ++at;
            narrowText = true;
            break;
        case u'U':
            ++at;
            narrowText = true;
            break;
        case u'l':
            ++at;
            if (peek() == u'l') ++at;
            wide64 = true;
            break;
        case u'z':
        case u'j':
        case u't':
            ++at;
            wide64 = true;
            break;
        default:
            break;
        }
        if (peek() == u'\0') break;
        switch (format[at++]) {
        case u'd':
        case u'i':
            arguments.add(wide64 ? Argument::integer64 : Argument::integer);
            break;
        case u'u':
        case u'x':
        case u'X':
        case u'o':
            arguments.add(wide64 ? Argument::unsignedInteger64 : Argument::unsignedInteger);
            break;
        case u'g':
        case u'G':
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'a':
        case u'A':
            arguments.add(Argument::real);
            break;
        case u'p':
            arguments.add(Argument::pointer);
            break;
        case u'c':
            arguments.add(Argument::integer);
            break;
        case u's':
            arguments.add(narrowText ? Argument::narrowText : Argument::wideText);
            break;
        default:
            break;
        }
    }
    return arguments;
}

}  // namespace zrformat
