// The format text of a call: "<name><width>.<decimals>", both numbers
// optional, split from its end and looked up in the format service.
#include "formatter_parts.h"

#include <cstring>

#include "kernel/bridge_journal.h"
#include "kernel/text_utf8.h"
#include "kernel/text_wide.h"
#include "object_internal.h"
#include "qor/status.h"

namespace {

constexpr uint64_t kFormatTextUnits = 32;
constexpr uint32_t kDefaultWidth = 12;
constexpr char16_t kOptionName[] = u"ZRNLS.GEF_SESSION_CEI";
constexpr uint64_t kOptionUnits = sizeof kOptionName / sizeof(char16_t) - 1;

// A decimal number at the start of `units`; the units it took stay in
// `consumed` (0 when there is none).
int32_t parseNumber(const char16_t* units, uint64_t count, uint64_t* consumed) {
    *consumed = 0;
    int32_t value = 0;
    if (count == 0 || parseIntWithDefaultLocale(units, count, 0, consumed, &value) != 0) {
        // A failed parse says nothing of how far it read.
        uint64_t digits = 0;
        while (digits < count && wideCharHasClass(units[digits])) ++digits;
        *consumed = digits;
        return -1;
    }
    return value;
}

// The service's operation table: behind the "ZRFM" tag when the object
// carries one, else the object itself.
const ZROxabOperations* formatOperations(ZRExtension* extension) {
    auto* tagged = reinterpret_cast<const ZROxabTagged*>(extension);
    if (std::memcmp(tagged->tag, u"ZRFM", sizeof tagged->tag) == 0) return tagged->operations;
    return reinterpret_cast<const ZROxabOperations*>(extension);
}

}  // namespace

NarrowSessionEncoding::NarrowSessionEncoding(ZRHndl* kernel) : kernel_(kernel) {
    // Only a value that was read can be put back.
    restore_ = kernel_->getOption(kernel_, kOptionName, kOptionUnits, ZR_OPTION_BINARY, &saved_, &savedLength_) == 0 &&
               savedLength_ <= sizeof saved_;
    const int32_t narrow = ZR_ENCODING_UTF8;
    kernel_->setOption(kernel_, kOptionName, kOptionUnits, 0, ZR_OPTION_BINARY, &narrow, sizeof narrow, 0, 0);
}

NarrowSessionEncoding::~NarrowSessionEncoding() {
    if (!restore_) return;
    kernel_->setOption(kernel_, kOptionName, kOptionUnits, 0, ZR_OPTION_BINARY, &saved_, savedLength_, 0, 0);
}

bool lookUpFormat(QORFormatter* formatter, const char* formatText, const char* defaultText, char16_t emptyName,
                  int32_t widthArgument, FormatRequest* request) {
    if (formatText == nullptr || formatText[0] == '\0') formatText = defaultText;
    const uint64_t textBytes = strlenNullSafe(formatText);
    char16_t units[kFormatTextUnits] = {};
    uint64_t length = 0;
    formatToWideV(formatter->journal, u"%*hs", 4, units, kFormatTextUnits, &length, static_cast<int>(textBytes),
                  formatText);
    if (length > kFormatTextUnits) length = kFormatTextUnits;

    uint64_t nameEnd = length;
    while (nameEnd > 0 && (wideCharHasClass(units[nameEnd - 1]) || units[nameEnd - 1] == u'.')) --nameEnd;

    uint64_t widthUnits = 0;
    const int32_t width = parseNumber(units + nameEnd, length - nameEnd, &widthUnits);
    if (widthUnits > 0 && width >= 0) {
        request->width = static_cast<uint32_t>(width);
    } else {
        request->width = widthArgument > 0 ? static_cast<uint32_t>(widthArgument) : kDefaultWidth;
    }
    // The decimals follow the width and the one unit after it, the ".".
    const uint64_t decimalsStart = nameEnd + widthUnits + 1;
    uint64_t decimalsUnits = 0;
    const int32_t decimals =
        decimalsStart < length ? parseNumber(units + decimalsStart, length - decimalsStart, &decimalsUnits) : 0;
    request->decimals = decimalsUnits > 0 && decimals >= 0 ? static_cast<uint32_t>(decimals) : 0;

    const char16_t* name = units;
    uint64_t nameUnits = nameEnd;
    if (nameUnits == 0) {
        name = &emptyName;
        nameUnits = 1;
    }
    ZRExtension* service = formatter->formatExtension;
    request->format = formatOperations(service)->findFormat(service, name, nameUnits, formatter->locale,
                                                            ZROXAB_LOOKUP, formatter->journal);
    if (request->format == nullptr) {
        reportStatus(formatter, QOR_E_UNKNOWN_FORMAT, static_cast<int>(textBytes), formatText);
        return false;
    }
    return true;
}

char* copyResultText(QORFormatter* formatter, const char* text, uint64_t length) {
    char* copy = poolCopyText(formatter->pool, text, trimTrailingBlanks(text, length, 0));
    if (copy == nullptr) reportStatus(formatter, QOR_E_ALLOC);
    return copy;
}
