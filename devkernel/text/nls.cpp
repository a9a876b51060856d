/*
 * Builds the national-language service's function table once and returns that same static table on
 * every call. Each character function goes through unicode::lookup, whose record for a code point
 * gives class bits and signed upper and lower case deltas. Case mapping adds a delta with unsigned
 * wraparound, so a negative delta moves the code point down. Locales and transcoders come from
 * createLocale, createDefaultLocale and createTranscoder.
 */
#include "devkernel/text/nls.h"

#include "devkernel/locales/locales.h"
#include "devkernel/misuse/misuse.h"
#include "devkernel/text/transcoders.h"
#include "devkernel/text/unicode_data.h"

namespace zrdev {
namespace {

struct NlsOwner {
    static constexpr const char* name = "national-language service";
};

uint32_t upperOf(uint32_t codePoint) {
    // The cast and unsigned addition wrap, so a delta of -32 on 0x61 yields 0x41, and a zero delta
    // maps a code point to itself.
    return codePoint + static_cast<uint32_t>(unicode::lookup(codePoint).upperDelta);
}

uint32_t lowerOf(uint32_t codePoint) {
    return codePoint + static_cast<uint32_t>(unicode::lookup(codePoint).lowerDelta);
}

ZRStatus charInfo(ZRNls*, uint32_t codePoint, ZRCharInfo* info) {
    if (info == nullptr) return ZR_BAD_INPUT;
    *info = ZRCharInfo{};
    info->codePoint = codePoint;
    // Out-of-range values return before lookup is called, with only codePoint set.
    if (codePoint >= unicode::codePointLimit) return ZR_BAD_INPUT;
    const unicode::CharRecord& record = unicode::lookup(codePoint);
    info->classMask = record.classes;
    if (record.upperDelta != 0) info->upperCase = upperOf(codePoint);
    if (record.lowerDelta != 0) info->lowerCase = lowerOf(codePoint);
    // Case-insensitive comparison folds an upper-case letter to its
    // lower-case form; everything else compares as itself.
    if ((record.classes & ZR_CLASS_UPPER) != 0 && record.lowerDelta != 0) {
        info->casePartner = info->lowerCase;
    }
    return ZR_OK;
}

uint32_t mapCaseUpper(ZRNls*, uint32_t codePoint, int32_t) { return upperOf(codePoint); }

uint32_t mapCaseLower(ZRNls*, uint32_t codePoint, int32_t) { return lowerOf(codePoint); }

ZRLocale* getLocale(ZRNls*, const char16_t* name, uint64_t units) { return createLocale(name, units); }

uint32_t classify(ZRNls*, uint32_t unit, uint32_t mask, uint32_t) {
    return unicode::lookup(unit).classes & mask;
}

ZRLocale* getDefaultLocale(ZRNls*) { return createDefaultLocale(); }

}  // namespace

ZRNls* nlsService() {
    // A function-local static is initialised once, even with concurrent first calls. The mapCase
    // slot gets the lower-case mapping, and the trailing int32 arguments of both mappers are
    // ignored.
    static ZRNls nls = [] {
        ZRNls table;
        fillUnusedSlots<NlsOwner>(table);
        table.createTranscoder = createTranscoder;
        table.charInfo = charInfo;
        table.mapCaseUpper = mapCaseUpper;
        table.mapCase = mapCaseLower;
        table.getLocale = getLocale;
        table.classify = classify;
        table.getDefaultLocale = getDefaultLocale;
        return table;
    }();
    return &nls;
}

}  // namespace zrdev
