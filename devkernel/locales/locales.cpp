/*
 * Builds locale objects that share one function table, copied from a template, and one information
 * block that points at the kernel table. createLocale accepts only exact, case-sensitive matches
 * against the known names, and createDefaultLocale uses the default name. The parse entries pass
 * byte or UTF-16 text to parseDecimal with the int32 or int64 range. formatNumber lays decimalText
 * output into a fixed field. A locale's release deletes that object alone; the template and
 * information block stay for the life of the process.
 */
#include "devkernel/locales/locales.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "devkernel/core/kernel_table.h"
#include "devkernel/locales/number_text.h"
#include "devkernel/misuse/misuse.h"

namespace zrdev {
namespace {

struct LocaleOwner {
    static constexpr const char* name = "locale";
};
struct LocaleInfoOwner {
    static constexpr const char* name = "locale information";
};

// Compared with all the requested units, so "en" followed by more text, or "en_us", matches
// nothing.
constexpr const char16_t* knownNames[] = {u"en", u"en_US", u"de_DE", u"fr_FR"};
constexpr const char16_t* defaultName = u"en_US";

struct LocaleObject {
    ZRLocale table;          // first, so that the ZRLocale* is the object
    // Always one of knownNames or defaultName, never the caller's buffer, so the name outlives the
    // text passed to createLocale.
    const char16_t* name;
};

void releaseLocale(ZRLocale* locale) { delete reinterpret_cast<LocaleObject*>(locale); }

ZRStatus parseInt32With(const char16_t* text, uint64_t units, bool whole, int32_t* value,
                        uint64_t* consumed) {
    ParsedInteger parsed = parseDecimal(text, units, whole, std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max());
    // A failed parse still writes both outputs: parseDecimal's failure result carries value 0 and
    // consumed 0.
    if (value != nullptr) *value = static_cast<int32_t>(parsed.value);
    if (consumed != nullptr) *consumed = parsed.consumed;
    return parsed.ok ? ZR_OK : ZR_BAD_INPUT;
}

// Entry 49 takes only a text that is a number as a whole; entry 50 reads the
// number at the start and reports how far it got.
ZRStatus parseInt32Strict(ZRLocale*, const char16_t* text, uint64_t units, uint32_t, int32_t* value,
                          uint64_t* consumed) {
    return parseInt32With(text, units, true, value, consumed);
}

ZRStatus parseInt32(ZRLocale*, const char16_t* text, uint64_t units, uint32_t flags, int32_t* value,
                    uint64_t* consumed) {
    return parseInt32With(text, units, (flags & ZR_PARSE_WHOLE_TEXT) != 0, value, consumed);
}

ZRStatus parseInt64(ZRLocale*, const char* text, uint64_t length, uint32_t flags, int64_t* value,
                    const char** end) {
    ParsedInteger parsed = parseDecimal(text, length, (flags & ZR_PARSE_WHOLE_TEXT) != 0,
                                        std::numeric_limits<int64_t>::min(),
                                        std::numeric_limits<int64_t>::max());
    if (value != nullptr) *value = parsed.value;
    // On failure consumed is 0, so end points back at the start of the text.
    if (end != nullptr) *end = text == nullptr ? nullptr : text + parsed.consumed;
    return parsed.ok ? ZR_OK : ZR_BAD_INPUT;
}

ZRStatus parseNumber(ZRLocale*, const char* text, uint64_t length, uint32_t flags, int64_t* value,
                     uint64_t* consumed) {
    ParsedInteger parsed = parseDecimal(text, length, (flags & ZR_PARSE_WHOLE_TEXT) != 0,
                                        std::numeric_limits<int64_t>::min(),
                                        std::numeric_limits<int64_t>::max());
    if (value != nullptr) *value = parsed.value;
    if (consumed != nullptr) *consumed = parsed.consumed;
    return parsed.ok ? ZR_OK : ZR_BAD_INPUT;
}

// Writes the number into a field of `capacity` bytes without a terminator:
// from the field's start when leftAlign is set, else at its end behind
// blanks.  A number that does not fit writes nothing.
ZRStatus formatNumber(ZRLocale*, int64_t value, int32_t minDigits, int32_t leftAlign, uint32_t,
                      char* buffer, uint64_t capacity, uint64_t* written) {
    if (written != nullptr) *written = 0;
    // More digits than the field holds cannot fit anyway; the bound keeps a
    // wild minimum from costing memory.
    int32_t digits = static_cast<int32_t>(std::min<uint64_t>(std::max(minDigits, 1), capacity + 1));
    // Example: minDigits 1000 with capacity 4 is clamped to 5 digits, so 42 becomes "00042", one
    // byte too many, and the call returns ZR_OUTPUT_FULL.
    std::string text = decimalText(value, digits);
    // A null buffer gets the same status as a number that is too long.
    if (text.size() > capacity || buffer == nullptr) return ZR_OUTPUT_FULL;
    if (leftAlign != 0) {
        std::memcpy(buffer, text.data(), text.size());
        if (written != nullptr) *written = text.size();
        return ZR_OK;
    }
    // Example: -7 with minDigits 2 in 5 bytes gives "-07" behind two blanks, and written reports
    // all 5 bytes; left-aligned, it reports 3.
    size_t padding = capacity - text.size();
    std::memset(buffer, ' ', padding);
    std::memcpy(buffer + padding, text.data(), text.size());
    if (written != nullptr) *written = capacity;
    return ZR_OK;
}

struct LocaleInfoBlock {
    ZRLocaleInfo info;

    LocaleInfoBlock() {
        fillUnusedSlots<LocaleInfoOwner>(info);
        info.kernel = kernelTable();
    }
};

// One block, built on first use, serves the info slot of every locale.
ZRLocaleInfo* localeInfo() {
    static LocaleInfoBlock block;
    return &block.info;
}

const ZRLocale& localeTemplate() {
    // Built on the first call; makeLocale copies it whole into each new object.
    static const ZRLocale table = [] {
        ZRLocale t;
        fillUnusedSlots<LocaleOwner>(t);
        t.release = releaseLocale;
        t.info = localeInfo();
        t.parseInt32Strict = parseInt32Strict;
        t.parseInt32 = parseInt32;
        t.parseInt64 = parseInt64;
        t.formatNumber = formatNumber;
        t.parseNumber = parseNumber;
        return t;
    }();
    return table;
}

ZRLocale* makeLocale(const char16_t* name) {
    auto* locale = new (std::nothrow) LocaleObject{localeTemplate(), name};
    return locale == nullptr ? nullptr : &locale->table;
}

}  // namespace

ZRLocale* createLocale(const char16_t* name, uint64_t units) {
    if (name == nullptr) return nullptr;
    std::u16string_view asked(name, units);
    for (const char16_t* known : knownNames) {
        if (asked == known) return makeLocale(known);
    }
    return nullptr;
}

ZRLocale* createDefaultLocale() { return makeLocale(defaultName); }

}  // namespace zrdev
